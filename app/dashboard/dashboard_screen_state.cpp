#include "dashboard/dashboard_screen_state.h"

#include "api/api_repo_provider.h"
#include "common/bounded_wait.h"
#include "common/wait_gate.h"
#include "common/while_alive.h"
#include "marks/mark_argument.h"
#include "marks/mark_handler.h"
#include "platform/console.h"
#include "platform/position.h"
#include "profile/pushes.h"
#include "shell/navigator.h"
#include "shell/session_end.h"
#include "shell/shell_services.h"
#include "shell/widgets/toast_utils.h"
#include "signin/lock_screen.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"

#include <QScopeGuard>

#include <functional>

namespace darnovi {

namespace {
const QUrl kWhiteCloseIcon(QStringLiteral("qrc:/Darnovi/assets/icons/close.svg"));

// Mark rules a part of which is missing take the rule "required" everywhere but on the ORVANE server set.
RecConfig defaultRecConfig(BackendPathway serverSet) {
    RecConfig config;
    config.required = serverSet != BackendPathway::ORVANE;
    config.agreements_uuids = QStringList();
    return config;
}

RecConfig2 defaultFriendConfig() {
    RecConfig2 config;
    config.recognition_type = QStringLiteral("qr");
    config.send_photo = false;
    return config;
}

// A secure value for the PIN offer: the text (empty when the key has no entry), or none when the store could
// not read it. securityGet alone answers "no entry" for a failed read too, and an unreadable PIN must not
// pass for a missing one.
QCoro::Task<std::optional<QString>> readSecureForOffer(SecureKeys& keys, QString key) {
    auto reading = keys.store().read(key);
    const SecureRead read = co_await reading;
    if (read.status == SecureStatus::FAILED) {
        consoleLine(QStringLiteral("Secure store: \"") + key + QStringLiteral("\" could not be read"));
        co_return std::nullopt;
    }
    if (read.status == SecureStatus::OK) co_return read.value;
    auto plain = securityGet(keys, key);  // also moves a value older builds kept in the plain preferences
    std::optional<QString> value = co_await plain;
    co_return value.value_or(QString());
}

// The one-time PIN set-up offer: the page, then the note that it was made (also when the dashboard is gone by
// the time the page closes).
QCoro::Task<> offerPinSetUp(LockScreenHost& host, UserPreferences prefs) {
    auto page = host.open(kWhiteCloseIcon);
    co_await page;
    prefs.saveAskPin();
}
}  // namespace

DashboardScreenState::DashboardScreenState(QObject* parent) : QObject(parent) {
    _resendTimer.setInterval(kResendEveryMs);
    connect(&_resendTimer, &QTimer::timeout, this, &DashboardScreenState::silentRefresh);
}

DashboardScreenState::DashboardScreenState(AppServices& services, QObject* parent)
    : DashboardScreenState(parent) {
    setServices(&services);
}

DashboardScreenState::~DashboardScreenState() = default;

void DashboardScreenState::setServices(AppServices* services) {
    if (_started || _services == services) return;
    _services = services;
    if (_services) _setOnline(_services->marks().isOnline());
    emit servicesChanged();
}

void DashboardScreenState::componentComplete() {
    if (_autoStart) start();
}

void DashboardScreenState::start() {
    if (_started) return;
    if (!_services) {
        consoleLine(QStringLiteral("Dashboard: no services were handed in"));
        return;
    }
    _started = true;
    _depth = _services->navigator().depth();
    connect(&_services->connectivity(), &Connectivity::changed, this,
            &DashboardScreenState::updateConnectionStatus);
    _takeServices();
    _resendTimer.start();
    startUp();
}

void DashboardScreenState::_takeServices() {
    _api = &_services->repository();
    _userProvider = &_services->users();
    _user = _userProvider->user();
    _demandsProvider = &_services->demands();
    _markHandler = &_services->marks();
    _qrFetcher = &_services->qrFetcher();
    _avatarFetcher = &_services->avatarFetcher();
}

void DashboardScreenState::refresh() {
    if (_started) loadOnlineData(true);
}

void DashboardScreenState::_setOnline(bool online) {
    if (_online == online) return;
    _online = online;
    emit onlineChanged();
}

QString DashboardScreenState::_employeeUuid() const {
    return _user.employee_uuid.value_or(QString());
}

QUrl DashboardScreenState::avatar() const {
    if (!_avatarResult || !_avatarResult->image || !_avatarResult->notEmpty) return {};
    return QUrl::fromLocalFile(*_avatarResult->image);
}

bool DashboardScreenState::connectedInternet() const {
    for (ConnectivityResult online : {ConnectivityResult::wifi, ConnectivityResult::mobile,
                                      ConnectivityResult::ethernet, ConnectivityResult::other})
        if (_connectionStatus == toString(online)) return true;
    return false;
}

OrganizationSettings DashboardScreenState::completeSettings(std::optional<OrganizationSettings> settings,
                                                            BackendPathway serverSet) {
    OrganizationSettings out = settings.value_or(OrganizationSettings{});
    if (!out.app_reports_config) out.app_reports_config = AppReportsConfig{};
    AppReportsConfig& config = *out.app_reports_config;
    if (!config.geoposition_config) config.geoposition_config = defaultRecConfig(serverSet);
    if (!config.photo_recognition_config) config.photo_recognition_config = defaultRecConfig(serverSet);
    if (!config.another_employee_report_config) config.another_employee_report_config = defaultFriendConfig();
    return out;
}

void DashboardScreenState::_setSettings(std::optional<OrganizationSettings> settings) {
    _organizationSettings = completeSettings(std::move(settings), _services->storage().servers().build());
    _markHandler->setOrganizationSettings(_organizationSettings);
}

// A change of state the view shows; like a rebuild, it also runs the build step once the event loop is free.
void DashboardScreenState::_rebuild() {
    emit changed();
    if (_buildQueued) return;
    _buildQueued = true;
    QTimer::singleShot(0, this, [this] {
        _buildQueued = false;
        _build();
    });
}

// The build's one action: the connection came back, so refresh online, unless the start-up still runs.
void DashboardScreenState::_build() {
    if (!_reloadPending || _isBusy) return;
    _reloadPending = false;
    loadOnlineData(false);
}

QCoro::Task<> DashboardScreenState::startUp() {
    return runWhileAlive(_startUp());
}

QCoro::Task<> DashboardScreenState::loadOnlineData(bool forceLoad) {
    return runWhileAlive(_loadOnlineData(forceLoad));
}

QCoro::Task<> DashboardScreenState::startUpFromLocalData() {
    // Without start(): the services are taken here; without services there is nothing to start from.
    if (!_started && _services) _takeServices();
    if (!_avatarFetcher) {
        consoleLine(QStringLiteral("Dashboard: no services were handed in"));
        return []() -> QCoro::Task<> { co_return; }();
    }
    return runWhileAlive(_startUpLocal());
}

QCoro::Task<> DashboardScreenState::_startUp() {
    auto local = _startUpLocal();
    co_await local;
    auto online = _loadOnlineData(false);
    co_await online;
    emit startUpFinished();
}

// The start-up's local part: everything that comes from the device (the local stores, the cached permissions,
// mark rules and work objects, the cached avatar and QR image).
QCoro::Task<> DashboardScreenState::_startUpLocal() {
    if (!_markHandler && _services) _markHandler = &_services->marks();
    if (!_demandsProvider && _services) _demandsProvider = &_services->demands();
    if (!_started && _services) _user = _services->users().user();
    if (!_markHandler) co_return;
    _isBusy = true;
    _isStartingUp = true;
    _rebuild();

    // The three local stores, one after another.
    DataBaseService& embeddings = _services->storage().embeddings();
    if (!embeddings.isLoaded()) {
        const StoreResult loaded = embeddings.loadDB();
        if (!loaded.ok) consoleLine(QStringLiteral("Embeddings: ") + loaded.error);
    }
    _services->storage().seenDemands().init();
    auto queueLoading = whileAlive(this, _markHandler->init());
    co_await queueLoading;

    const UserPreferences prefs = _services->storage().preferences();
    _canShowQr = prefs.getCanShowQr();
    _canMakeMarks = prefs.getCanMakeMarks();
    _haveMarket = prefs.getHaveMarket();
    _haveCalendar = prefs.getHaveCalendar();

    _setSettings(prefs.getOrganizationSettings());

    std::vector<OObject> cached = prefs.getObjects();
    if (_demandsProvider) {
        if (!cached.empty()) _demandsProvider->setObjects(std::move(cached));
        _haveObjects = !_demandsProvider->objects().empty();
    }

    // The cached avatar and QR image, so that both show without a network.
    const QString uuid = _employeeUuid();
    const bool haveDescriptor = embeddings.contains(uuid);
    const QString noLink;
    auto avatarTask = whileAlive(this, _avatarFetcher->processFace(uuid, noLink, false, haveDescriptor));
    AvatarResult avatar = co_await avatarTask;
    _avatarResult = std::move(avatar);
    if (prefs.getCanShowQr()) {
        auto qrTask = whileAlive(this, _qrFetcher->processFace(uuid, false));
        co_await qrTask;
    }

    // Offline an own mark needs only a known work object.
    _canMakeMark = _haveObjects;
}

QCoro::Task<> DashboardScreenState::_loadOnlineData(bool forceLoad) {
    if (!_api) co_return;
    ApiRepoProvider& api = *_api;
    TimeSource& time = _services->timeSource();

    // 1. The connection: asked on phones (and wherever one is forced); the desktop counts as online.
    if (isPhone(_services->platform()) || _services->connectivity().isForced()) {
        auto check = whileAlive(this, _services->connectivity().checkConnectivity());
        std::optional<ConnectivityResult> result = co_await check;
        _connectionStatus = toString(result.value_or(ConnectivityResult::none));
    } else {
        _connectionStatus = toString(ConnectivityResult::wifi);
    }
    _markHandler->setOnline(connectedInternet());
    _setOnline(connectedInternet());

    // 2. Offline too the refresh goes on: each call then fails by itself.
    _isStartingUp = false;
    _isLoadingOnline = true;
    _rebuild();

    // 3. The employee profile (also stores the face-recognition flag and the trusted server time).
    auto profileTask = whileAlive(this, within(api.getUserData(), kProfileWaitMs, time));
    std::optional<BaseModel<UserData>> profile = co_await profileTask;
    const UserData* profileData = profile && profile->data ? &*profile->data : nullptr;

    // 4. The organisation's mark rules; without an answer the cached (or default) rules stay.
    auto settingsTask = whileAlive(this, within(api.orgSettings(), kSettingsWaitMs, time));
    std::optional<std::optional<OrganizationSettings>> settings = co_await settingsTask;
    const UserPreferences prefs = api.storage().preferences();
    if (settings && *settings) {
        _organizationSettings = **settings;
        prefs.saveOrganizationSettings(**settings);
    }
    _setSettings(_organizationSettings);

    // 5. The PIN set-up, offered once while a password is stored and no PIN is. A secure read that fails or
    // takes too long skips the offer (it may be made at the next start) rather than risk replacing a PIN.
    if (!forceLoad) {
        const QString secretKey = QStringLiteral("secret");
        const QString pinKey = QStringLiteral("pi");
        SecureKeys& secure = _services->storage().secure();
        auto secretTask =
            whileAlive(this, within(readSecureForOffer(secure, secretKey), kSecureWaitMs, time));
        std::optional<std::optional<QString>> secret = co_await secretTask;
        auto pinTask = whileAlive(this, within(readSecureForOffer(secure, pinKey), kSecureWaitMs, time));
        std::optional<std::optional<QString>> pin = co_await pinTask;
        const bool askPin = prefs.getAskPin();
        // Known only when both reads gave an answer in time; otherwise "askPin" stays for a later start.
        const bool known = secret && *secret && pin && *pin;
        if (known && askPin && !(*secret)->isEmpty() && (*pin)->isEmpty()) {
            auto offer = whileAlive(this, offerPinSetUp(_services->lockScreen(), prefs));
            co_await offer;
        }
    }

    // 6. The token the document images send.
    auto tokenTask = whileAlive(this, prefs.getToken());
    std::optional<QString> token = co_await tokenTask;
    if (_userProvider) _userProvider->setToken(token.value_or(QString()));

    // 7. An expired password leaves the dashboard for the renewal.
    if (profile && sessionEndOf(*profile) == SessionEnd::PASSWORD_EXPIRED) {
        leaveEndedSession(*_services, SessionEnd::PASSWORD_EXPIRED);
        co_return;
    }

    // 8. The face flag the marks follow.
    _markHandler->setFaceRecognitionEnabled(prefs.getFaceRecognitionEnabled());

    // 9. The push token (never on the desktop).
    if (!forceLoad) {
        auto pushTask = whileAlive(this, _services->pushes().saveTokenIfNeeded(api));
        co_await pushTask;
    }

    // 10. The user's own work object, for when the server lists none.
    std::optional<OObject> ownObject;
    if (profileData && profileData->object) ownObject = profileData->object->toObject();

    // 11. The work objects: the server's list (even an empty one) replaces the cache.
    auto objectsTask = whileAlive(this, api.getObjects2(kObjectsLimit, 0, std::nullopt));
    BaseModel<std::vector<OObject>> objects = co_await objectsTask;
    if (_demandsProvider) {
        std::vector<OObject> list = _demandsProvider->objects();
        if (objects.data) {
            prefs.saveObjects(*objects.data);
            list = std::move(*objects.data);
        } else {
            std::vector<OObject> cached = prefs.getObjects();
            if (!cached.empty()) list = std::move(cached);
        }
        if (list.empty() && ownObject) {
            list.push_back(*ownObject);
            prefs.saveObjects(list);
        }
        _haveObjects = !list.empty();
        _demandsProvider->setObjects(std::move(list));
    }

    // 12. The QR image, downloaded again.
    const QString uuid = _employeeUuid();
    if (prefs.getCanShowQr()) {
        auto qrTask = whileAlive(this, _qrFetcher->processFace(uuid, true));
        co_await qrTask;
    }

    // 13. The avatar and whether an own mark can be made.
    if (!_markHandler->faceRecognitionEnabled().value_or(false)) {
        _avatarResult = AvatarResult{};
        _canMakeMark = _haveObjects;
    } else if (!profileData) {
        // No profile came (server down or garbage): the cached avatar stays, and as offline a known work
        // object is enough for an own mark, which then waits in the queue.
        _canMakeMark = _haveObjects;
    } else if (profileData->standard_photo_image_uri && !profileData->standard_photo_image_uri->isEmpty()) {
        const QString link = *profileData->standard_photo_image_uri;
        const std::optional<QString> stored = prefs.getAvatarLink();
        const bool linkChanged = !stored || stored->isEmpty() || *stored != link;
        if (linkChanged) prefs.saveAvatarLink(link);
        const bool haveDescriptor = _services->storage().embeddings().contains(uuid);
        auto avatarTask =
            whileAlive(this, _avatarFetcher->processFace(uuid, link, linkChanged, haveDescriptor));
        AvatarResult avatar = co_await avatarTask;
        _avatarResult = std::move(avatar);
        _canMakeMark = _avatarResult->ok && _haveObjects;
    } else {
        _avatarResult = AvatarResult{};
        _canMakeMark = false;
    }

    // 14. The update prompt (phones only).
    if (_services->storage().session().isUpdateAvailable())
        _services->navigator().push(QStringLiteral("/maybeupdate"));

    // 15.
    _isBusy = false;
    _isLoadingOnline = false;
    _rebuild();
    emit refreshFinished();
}

void DashboardScreenState::updateConnectionStatus(std::optional<ConnectivityResult> result) {
    if (_isBusy) return;
    if (!result) {
        _connectionStatus = kConnectivityFailed;
    } else {
        _connectionStatus = toString(*result);
        if (isOnlineResult(*result)) _reloadPending = true;
    }
    const bool online = connectedInternet();
    _markHandler->setOnline(online);
    _setOnline(online);
    _rebuild();
}

bool DashboardScreenState::startMark(bool isSelf, bool isArrival) {
    if (!_services || _markFlowPreparing) return false;
    if (!(isSelf ? _canMakeMark : _haveObjects)) {
        _services->toast().show(trText("notEnoughDataForMark"));
        return false;
    }
    if (!_onTop()) return false;
    getLocationAndProceed(isSelf, isArrival);
    return true;
}

void DashboardScreenState::openQueue() {
    if (_onTop()) _services->navigator().push(QStringLiteral("/markqueue"));
}

bool DashboardScreenState::_onTop() const {
    return _services && _started && _services->navigator().depth() == _depth;
}

QCoro::Task<> DashboardScreenState::getLocationAndProceed(bool isSelf, bool isArrival) {
    return runWhileAlive(_getLocationAndProceed(isSelf, isArrival));
}

QCoro::Task<> DashboardScreenState::_getLocationAndProceed(bool isSelf, bool isArrival) {
    if (!_services || _markFlowPreparing) co_return;
    // Ends the preparation however the task ends; nothing to do once the state has gone.
    _markFlowPreparing = true;
    const QScopeGuard<std::function<void()>> preparing([state = QPointer<DashboardScreenState>(this)] {
        if (state) state->_markFlowPreparing = false;
    });
    if (_organizationSettings && _organizationSettings->geoRequired()) {
        auto prepare = whileAlive(this, _services->position().prepareGps());
        const GpsReady ready = co_await prepare;
        if (!ready.ok) {
            emit locationProblem(ready.message.contains(QLatin1String("Location permissions")));
            co_return;
        }
    }
    // The location check may have outlasted the dashboard's turn on top.
    if (!_onTop()) co_return;
    emit markFlowOpening();
    Argument argument;
    argument.isArrival = isArrival;
    argument.isSelf = isSelf;
    _services->navigator().push(QStringLiteral("/marks"), QVariant::fromValue(argument));
}

bool DashboardScreenState::hasSystemSettings() const {
    return AppServices::isPhoneOf(_services);
}

void DashboardScreenState::openSystemSettings(bool permissionProblem) const {
    // The phones' settings pages are reached through their platform; the desktop offers none.
    consoleLine(permissionProblem ? QStringLiteral("open app settings")
                                  : QStringLiteral("open location settings"));
}

QString DashboardScreenState::queueLabelNow() const {
    MarkHandler* handler = _markHandler ? _markHandler : (_services ? &_services->marks() : nullptr);
    const int queued = handler ? handler->marksStore().count() : 0;
    QString text = trText("reportsInQueue");
    if (queued > 0) text += QStringLiteral("(%1)").arg(queued);
    return text;
}

void DashboardScreenState::silentRefresh() {
    if (_isResending) return;
    _isResending = true;
    emit changed();
    runWhileAlive(_resendRun());
}

QCoro::Task<> DashboardScreenState::_resendRun() {
    // A run that fails or throws ends like any other: the flag is cleared and the next tick starts a new run.
    bool ok = true;
    try {
        auto run = sendOfflineMarks();
        co_await run;
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        ok = false;
        consoleLine(QStringLiteral("Resend: the run ended early: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        ok = false;
    }
    _isResending = false;
    if (ok && _queueLabelMounted) {
        _queueLabel = queueLabelNow();
        emit queueLabelChanged();
    }
    emit changed();
    emit resendFinished();
}

QCoro::Task<> DashboardScreenState::sendOfflineMarks() {
    if (!_api || !_markHandler) co_return;
    // Each mark queued when the run begins is tried once; marks queued meanwhile wait for the next run.
    MarkQueue::ResendOptions options;
    options.pauseMs = kResendPauseMs;
    options.stopOnUnauthorized = true;
    options.owner = this;
    auto run = whileAlive(this, _markHandler->marksStore().resend(*_api, options));
    const MarkQueue::ResendResult result = co_await run;
    if (!result.unauthorized) co_return;
    if (_services) endRefusedSession(*_services);
}

}  // namespace darnovi
