// The dashboard's state against the simulator over real HTTPS: what the start-up and the online refresh leave
// in the state, the mark handler and the stores, the one-time PIN offer, the connection watch and the resend
// of queued marks.
#include "app_test_env.h"
#include "manual_clock.h"

#include "dashboard/dashboard_screen_state.h"
#include "marks/mark_handler.h"
#include "shell/shell_services.h"
#include "signin/lock_screen.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"
#include "storage/app_paths.h"
#include "storage/local_stores.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace darnovi;
using namespace darnovi::test;

namespace {
const QString kEmployee = QStringLiteral("9c4d2a30-0000-4000-8000-300000000001");
const QString kProfilePath = QStringLiteral("/quarnApi/employees/") + kEmployee;
const QString kOwnObject = QStringLiteral("7a1b3c40-0000-4000-8000-400000000001");

// Stands in for the root view's PIN set-up page: counts the offers and closes the page with `answer`.
struct PinPage {
    int offers = 0;
    int answer = -1;
    QMetaObject::Connection connection;
    explicit PinPage(LockScreenHost& host) {
        connection = QObject::connect(&host, &LockScreenHost::openRequested, [this, &host] {
            ++offers;
            QTimer::singleShot(0, &host, [&host, a = answer] { host.finished(a); });
        });
    }
    ~PinPage() { QObject::disconnect(connection); }
};

Json profile(bool faceOn, const Json& photo, bool withObject = true) {
    Json p{{"uuid", kEmployee.toStdString()},
           {"face_recognition_enabled", faceOn},
           {"standard_photo_image_uri", photo}};
    if (withObject)
        p["object"] = Json{{"uuid", kOwnObject.toStdString()},
                           {"title", "Магазин на Тверской"},
                           {"address", "Тверская ул., 12"},
                           {"full_address", "г. Москва, Тверская ул., д. 12"}};
    return p;
}

// A secure store whose reads fail or answer late; writes succeed in memory.
class FlakySecureStore final : public SecureStore {
public:
    enum Mode { FAILS, SLOW };
    explicit FlakySecureStore(Mode mode) : _mode(mode) {}
    QCoro::Task<SecureRead> read(QString key) override {
        if (_mode == SLOW) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(3000);
            co_await timer;
            co_return SecureRead{
                SecureStatus::OK, key == QLatin1String("secret") ? QStringLiteral("pw") : QString(), {}};
        }
        co_return SecureRead{SecureStatus::FAILED, {}, QStringLiteral("locked")};
    }
    QCoro::Task<SecureWrite> write(QString, QString) override { co_return SecureWrite{}; }
    QCoro::Task<SecureWrite> remove(QString) override { co_return SecureWrite{}; }
    bool isDurable() const override { return true; }

private:
    Mode _mode;
};

QStringList uuids(const std::vector<OObject>& objects) {
    QStringList out;
    for (const OObject& o : objects) out << o.uuid.value_or(QString());
    return out;
}
}  // namespace

class TestDashboardState : public QObject {
    Q_OBJECT
    AppTestEnv _env;

    DemandsProvider& demands() { return _env.services().demands(); }

    // Runs the start-up of a new dashboard to its end.
    std::unique_ptr<DashboardScreenState> started() {
        auto state = std::make_unique<DashboardScreenState>(_env.services());
        QSignalSpy done(state.get(), &DashboardScreenState::startUpFinished);
        state->start();
        if (done.isEmpty()) done.wait(scaledMs(30000));
        return state;
    }

    void answer(const char* method, const QString& path, int status, const Json& body, int count = 1) {
        _env.queue(Json{{"method", method},
                        {"path", path.toStdString()},
                        {"status", status},
                        {"body", body},
                        {"count", count}});
    }

private slots:
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }

    void init() {
        _env.fresh();
        _env.markQueue().load();
        QVERIFY(QCoro::waitFor(_env.markQueue().empty()).ok);
        demands().setObjects({});
        QVERIFY(_env.signInDemo());
        _env.services().users().setUser(*_env.prefs().getUser());
        _env.sim.clearJournal();
    }

    // The offer is made once while a password is stored and no PIN; a forced refresh never makes it.
    void pinOffer_data() {
        QTest::addColumn<bool>("secret");
        QTest::addColumn<bool>("pin");
        QTest::addColumn<bool>("askPin");
        QTest::addColumn<int>("offers");
        QTest::newRow("password, no PIN, not asked yet") << true << false << true << 1;
        QTest::newRow("PIN already set") << true << true << true << 0;
        QTest::newRow("no stored password") << false << false << true << 0;
        QTest::newRow("asked before") << true << false << false << 0;
    }
    void pinOffer() {
        QFETCH(bool, secret);
        QFETCH(bool, pin);
        QFETCH(bool, askPin);
        QFETCH(int, offers);
        if (!secret) QVERIFY(QCoro::waitFor(securitySet(_env.secure(), "secret", "")));
        if (pin) QVERIFY(QCoro::waitFor(securitySet(_env.secure(), "pi", generateMd5("2026"))));
        if (!askPin) QVERIFY(_env.prefs().saveAskPin());
        PinPage page(_env.services().lockScreen());
        auto state = started();
        QCOMPARE(page.offers, offers);
        QCOMPARE(_env.prefs().getAskPin(), askPin && offers == 0);

        // Neither a forced refresh nor the next dashboard offers it again.
        QSignalSpy refreshed(state.get(), &DashboardScreenState::refreshFinished);
        state->refresh();
        QVERIFY(refreshed.wait(scaledMs(30000)));
        state.reset();
        state = started();
        QCOMPARE(page.offers, offers);
        QVERIFY(_env.consoleHides(kDemoPassword));
    }

    // Closing the page, or a failed write, still counts as the one offer.
    void pinOfferClosedIsNotRepeated() {
        PinPage page(_env.services().lockScreen());
        page.answer = -1;
        auto state = started();
        QCOMPARE(page.offers, 1);
        QVERIFY(!_env.prefs().getAskPin());
        QVERIFY(QCoro::waitFor(securityGet(_env.secure(), "pi")).value_or("").isEmpty());
    }

    // Without a view that shows the page the refresh does not hang.
    void pinOfferWithoutAViewGoesOn() {
        auto state = started();
        QVERIFY(!state->isBusy());
        QCOMPARE(state->connectionStatus(), toString(ConnectivityResult::wifi));
    }

    // Missing parts of the mark rules are filled part by part (required but on the ORVANE server set);
    // present parts stay as the server sent them.
    void markRuleDefaults() {
        const BackendPathway build = _env.storage.servers().build();
        QVERIFY(build != BackendPathway::ORVANE);
        const OrganizationSettings none = DashboardScreenState::completeSettings(std::nullopt, build);
        QVERIFY(none.geoRequired());
        QVERIFY(none.faceRequired());
        const OrganizationSettings orvane =
            DashboardScreenState::completeSettings(std::nullopt, BackendPathway::ORVANE);
        QVERIFY(!orvane.geoRequired());
        QVERIFY(!orvane.faceRequired());
        QCOMPARE(none.app_reports_config->another_employee_report_config->recognition_type.value(), "qr");
        QCOMPARE(none.app_reports_config->another_employee_report_config->send_photo.value(), false);
        QVERIFY(!none.app_reports_config->geoposition_config->send_photo);

        const Json partial = {
            {"app_reports_config",
             {{"geoposition_config", {{"required", false}, {"agreements_uuids", Json::array()}}},
              {"photo_recognition_config",
               {{"required", true}, {"agreements_uuids", {"a1"}}, {"send_photo", true}}}}}};
        const OrganizationSettings filled =
            DashboardScreenState::completeSettings(OrganizationSettings::fromJson(partial), build);
        QVERIFY(!filled.geoRequired());
        QVERIFY(
            filled.app_reports_config->photo_recognition_config->toJson() ==
            OrganizationSettings::fromJson(partial).app_reports_config->photo_recognition_config->toJson());
        QCOMPARE(filled.app_reports_config->another_employee_report_config->recognition_type.value(), "qr");
    }

    // The server's settings reach the mark handler and the cache; without them the cached ones stay.
    void markRulesFromServerOrCache() {
        const Json cached = {
            {"app_reports_config",
             {{"geoposition_config", {{"required", false}, {"agreements_uuids", Json::array()}}},
              {"photo_recognition_config", {{"required", false}, {"agreements_uuids", Json::array()}}},
              {"another_employee_report_config", {{"recognition_type", "photo"}, {"send_photo", true}}}}}};
        QVERIFY(_env.prefs().saveOrganizationSettingsJson(cached));
        answer("GET", "/quarnApi/organization-settings", 500, Json{{"message", "boom"}});
        auto state = started();
        QVERIFY(_env.services().marks().organizationSettings());
        QVERIFY(!_env.services().marks().organizationSettings()->geoRequired());
        QVERIFY(_env.services().marks().organizationSettings()->friendRecoTypeFace());

        QSignalSpy refreshed(state.get(), &DashboardScreenState::refreshFinished);
        state->refresh();
        QVERIFY(refreshed.wait(scaledMs(30000)));
        // The simulator's rules: a position required, another employee by QR code.
        QVERIFY(_env.services().marks().organizationSettings()->geoRequired());
        QVERIFY(!_env.services().marks().organizationSettings()->friendRecoTypeFace());
        const std::optional<OrganizationSettings> stored = _env.prefs().getOrganizationSettings();
        QVERIFY(stored && stored->geoRequired());
    }

    // The server's list, even an empty one, replaces the cache; the profile's own object fills an empty list;
    // without an answer the cache is used.
    void workObjects_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("profileObject");
        QTest::addColumn<QStringList>("expected");
        const QString cachedUuid = QStringLiteral("cached-object");
        QTest::newRow("empty list, profile object") << 200 << "[]" << true << QStringList{kOwnObject};
        QTest::newRow("server fails, cache used")
            << 500 << R"({"message":"boom"})" << true << QStringList{cachedUuid};
        QTest::newRow("garbage, cache used") << 200 << "<html>" << false << QStringList{cachedUuid};
    }
    void workObjects() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, profileObject);
        QFETCH(QStringList, expected);
        // A first start with one cached object: it shows before the server answers.
        QVERIFY(_env.prefs().saveObjectsJson(
            nlohmann::ordered_json::array({{{"uuid", "cached-object"}, {"title", "Кэш"}}})));
        const Json parsed = Json::parse(body.toStdString(), nullptr, false);
        _env.queue(Json{{"method", "GET"},
                        {"path", "/quarnApi/objects"},
                        {"status", status},
                        {"body", parsed.is_discarded() ? Json(body.toStdString()) : parsed}});
        answer("GET", kProfilePath, 200, profile(false, nullptr, profileObject));
        auto state = started();
        QCOMPARE(uuids(demands().objects()), expected);
        QVERIFY(state->haveObjects());
        QCOMPARE(uuids(_env.prefs().getObjects()), expected);
        // Face recognition off: a mark needs only an object, and no avatar shows.
        QVERIFY(state->canMakeMark());
        QVERIFY(state->avatar().isEmpty());
        QCOMPARE(_env.services().marks().faceRecognitionEnabled(), std::optional<bool>(false));
    }

    // Damaged local data and answers of the wrong shape: the cached objects count as none, the cached rules
    // stay, and the start-up and the refresh end.
    void damagedCacheAndWrongShapes_data() {
        QTest::addColumn<QString>("settings");
        QTest::newRow("rules not an object") << "[1,2]";
        QTest::newRow("rules of the wrong shape") << R"({"app_reports_config":[]})";
    }
    void damagedCacheAndWrongShapes() {
        QFETCH(QString, settings);
        QVERIFY(prefsSet(_env.storage.preferencesStore(), "objects", "{\"not\": json"));
        const Json cached = {
            {"app_reports_config",
             {{"geoposition_config", {{"required", false}, {"agreements_uuids", Json::array()}}}}}};
        QVERIFY(_env.prefs().saveOrganizationSettingsJson(cached));
        _env.rawAnswer("GET", "/quarnApi/organization-settings", 200, settings, false);
        _env.answer("GET", "/quarnApi/objects", 500, Json{{"message", "boom"}});
        answer("GET", kProfilePath, 200, profile(false, nullptr));
        auto state = started();
        QVERIFY(!state->isBusy());
        QVERIFY(!_env.services().marks().organizationSettings()->geoRequired());
        QCOMPARE(uuids(demands().objects()), QStringList{kOwnObject});  // the profile's own object
    }

    // Face recognition on: the profile's photo decides whether an own mark can be made.
    void faceOnWithoutPhotoRefusesOwnMarks() {
        answer("GET", kProfilePath, 200, profile(true, nullptr));
        auto state = started();
        QVERIFY(state->haveObjects());
        QVERIFY(!state->canMakeMark());
        QVERIFY(!state->startMark(true, true));
        QCOMPARE(_env.services().toast().text(), trText("notEnoughDataForMark"));
    }

    // A profile refused for an expired password leaves for the renewal.
    void expiredPasswordOpensTheRenewal() {
        answer("GET", kProfilePath, 403, Json{{"message", "Password expiration date has passed"}});
        auto state = started();
        QCOMPARE(_env.services().navigator().currentRoute(), QStringLiteral("/password"));
        QVERIFY(_env.storage.session().isPasswordExpired);
    }

    // Connection events: dropped while the start-up runs; afterwards an online event refreshes once.
    void connectionWatch() {
        auto state = std::make_unique<DashboardScreenState>(_env.services());
        QSignalSpy done(state.get(), &DashboardScreenState::startUpFinished);
        QSignalSpy refreshed(state.get(), &DashboardScreenState::refreshFinished);
        state->start();
        QVERIFY(state->isBusy());
        _env.services().connectivity().report(ConnectivityResult::none);
        QVERIFY(state->connectionStatus() != toString(ConnectivityResult::none));
        QVERIFY(state->online());
        QVERIFY(done.wait(scaledMs(30000)));
        QCOMPARE(refreshed.size(), 1);
        QVERIFY(state->online());

        _env.services().connectivity().report(ConnectivityResult::none);
        QVERIFY(!state->online());
        QVERIFY(!_env.services().marks().isOnline());
        _env.services().connectivity().report(std::nullopt);
        QCOMPARE(state->connectionStatus(), DashboardScreenState::kConnectivityFailed);
        QVERIFY(!state->connectedInternet());
        QTest::qWait(scaledMs(50));
        QCOMPARE(refreshed.size(), 1);

        _env.sim.clearJournal();
        _env.services().connectivity().report(ConnectivityResult::ethernet);
        QVERIFY(state->online());
        QVERIFY(_env.services().marks().isOnline());
        QVERIFY(refreshed.wait(scaledMs(30000)));
        QCOMPARE(_env.sent("GET", kProfilePath).size(), 1);
    }

    // Queued marks go one by one; delivered ones leave the queue, refused ones stay; a 401 signs out.
    void resendOfQueuedMarks() {
        auto state = started();
        auto mark = [](qint64 seconds) {
            MarkRequest r;
            r.employee_uuid = kEmployee;
            r.track_time = seconds;
            r.track_type = QStringLiteral("in");
            r.object_uuid = kOwnObject;
            return r;
        };
        for (qint64 t : {1000, 2000, 3000}) QVERIFY(_env.services().marks().marksStore().add(mark(t)).ok);
        answer("POST", "/quarnApi/mobile-track", 200, Json::object());
        answer("POST", "/quarnApi/mobile-track", 500, Json{{"message", "boom"}});
        answer("POST", "/quarnApi/mobile-track", 200, Json::object());
        state->setProperty("queueLabelMounted", true);
        QSignalSpy finished(state.get(), &DashboardScreenState::resendFinished);
        state->silentRefresh();
        state->silentRefresh();  // dropped: a run is under way
        QVERIFY(finished.wait(scaledMs(30000)));
        QCOMPARE(_env.sent("POST", "/quarnApi/mobile-track").size(), 3);
        QCOMPARE(_env.services().marks().marksStore().marks().size(), std::size_t(1));
        QCOMPARE(_env.services().marks().marksStore().marks().front().track_time.value(), 2000);
        QCOMPARE(state->queueLabel(), trText("reportsInQueue") + "(1)");

        // The token refused while the queue screen shows: nothing more is sent, the sign-in opens alone on
        // the stack, the token is gone, the marks stay.
        QVERIFY(_env.services().marks().marksStore().add(mark(4000)).ok);
        answer("POST", "/quarnApi/mobile-track", 401, Json{{"message", "Unauthorized"}});
        _env.sim.clearJournal();
        _env.services().navigator().push(QStringLiteral("/markqueue"));
        state->silentRefresh();
        QVERIFY(finished.wait(scaledMs(30000)));
        QCOMPARE(_env.sent("POST", "/quarnApi/mobile-track").size(), 1);
        QCOMPARE(_env.services().marks().marksStore().marks().size(), std::size_t(2));
        QCOMPARE(_env.services().navigator().routes(), QStringList{"/auth"});
        QTRY_VERIFY(!QCoro::waitFor(_env.prefs().getToken()).has_value());
    }

    // A dashboard handed services of its own (a repository on the simulator, fresh holders, its own mark
    // handler and connectivity): what it loads lands there, and the program's holders and handler hear
    // nothing.
    void ownServicesLeaveTheProgramsAlone() {
        QTemporaryDir queueFolder;
        OwnServices own(_env.storage, queueFolder.path());
        own.users.setUser(*_env.prefs().getUser());
        answer("GET", kProfilePath, 200, profile(false, nullptr));
        QSignalSpy programDemands(&demands(), &DemandsProvider::changed);
        QSignalSpy programUsers(&_env.services().users(), &UserProvider::changed);
        QSignalSpy programRules(&_env.services().marks(), &MarkHandler::organizationSettingsChanged);
        QSignalSpy programOnline(&_env.services().marks(), &MarkHandler::onlineChanged);
        QSignalSpy ownObjects(&own.demands, &DemandsProvider::changed);
        QSignalSpy ownOnline(&own.marks, &MarkHandler::onlineChanged);
        {
            DashboardScreenState state(own);
            QSignalSpy done(&state, &DashboardScreenState::startUpFinished);
            state.start();
            QVERIFY(done.wait(scaledMs(30000)));
            QCOMPARE(state.visibleName(), own.users.visibleName());
            QVERIFY(!own.demands.objects().empty());
            QVERIFY(ownObjects.isEmpty());  // the work objects are taken without a notification
            QVERIFY(own.marks.organizationSettings() && own.marks.organizationSettings()->geoRequired());
            QCOMPARE(own.marks.faceRecognitionEnabled(), std::optional<bool>(false));
            QCOMPARE(own.users.token(), QCoro::waitFor(_env.prefs().getToken()).value_or(QString()));
            QVERIFY(!own.users.token().isEmpty());

            own.connectivity.report(ConnectivityResult::none);
            QVERIFY(!state.online());
            QVERIFY(!own.marks.isOnline());
            QCOMPARE(ownOnline.size(), 1);
        }
        QVERIFY(demands().objects().empty());
        QVERIFY(programDemands.isEmpty());
        QVERIFY(programUsers.isEmpty());
        QVERIFY(programRules.isEmpty());
        QVERIFY(programOnline.isEmpty());
    }

    // The renewal opens on the dashboard's own navigator, and the missing-data toast on its own toast.
    void ownNavigatorAndToast() {
        OwnServices own(_env.storage);
        own.users.setUser(*_env.prefs().getUser());
        answer("GET", kProfilePath, 403, Json{{"message", "Password expiration date has passed"}});
        DashboardScreenState state(own);
        QSignalSpy done(&state, &DashboardScreenState::startUpFinished);
        state.start();
        QVERIFY(done.wait(scaledMs(30000)));
        QCOMPARE(own.navigator.currentRoute(), QStringLiteral("/password"));
        QCOMPARE(_env.services().navigator().depth(), 0);
        QVERIFY(!state.startMark(true, true));
        QCOMPARE(own.toast.text(), trText("notEnoughDataForMark"));
        QVERIFY(!_env.services().toast().showing());
    }

    // The start-up from the device's data alone works on the services it was made with, without start():
    // no server call, and a state without services says so instead of reading through nothing.
    void localStartUpWithoutStart() {
        OwnServices own(_env.storage);
        own.users.setUser(*_env.prefs().getUser());
        const qsizetype asked = _env.sent("GET", kProfilePath).size();
        {
            DashboardScreenState state(own);
            QCoro::waitFor(state.startUpFromLocalData());
        }
        QCOMPARE(_env.sent("GET", kProfilePath).size(), asked);
        _env.lines.clear();
        DashboardScreenState bare;
        QCoro::waitFor(bare.startUpFromLocalData());
        QVERIFY(!bare.haveObjects());
        QVERIFY(_env.lines.contains(QStringLiteral("Dashboard: no services were handed in")));
    }

    // A dashboard closed while its start-up waits for the server stops there: nothing after that step is
    // asked or changed, and nothing reaches the gone state.
    void closedWhileWaitingStopsAtThatStep() {
        ManualClock clock;
        clock.attachToSim();
        OwnServices own(_env.storage);
        own.users.setUser(*_env.prefs().getUser());
        _env.queue(Json{{"method", "GET"},
                        {"path", kProfilePath.toStdString()},
                        {"status", 200},
                        {"body", profile(false, nullptr)},
                        {"delay_ms", 1500}});
        auto state = std::make_unique<DashboardScreenState>(own);
        state->start();
        QTRY_COMPARE_WITH_TIMEOUT(_env.sent("GET", kProfilePath).size(), 1, scaledMs(10000));
        state.reset();
        // The answer comes after all, and the client reads it: what would follow it goes out before the
        // answer to a request the same client makes after that.
        _env.lines.clear();
        clock.advance(1500);
        QTRY_VERIFY_WITH_TIMEOUT(_env.lines.join('\n').contains(QStringLiteral("*** Response *** 200")),
                                 scaledMs(10000));
        QVERIFY(QCoro::waitFor(own.repository.getOwnerUnit()).data);
        QVERIFY(_env.sent("GET", "/quarnApi/organization-settings").isEmpty());
        QVERIFY(_env.sent("GET", "/quarnApi/objects").isEmpty());
        QVERIFY(!own.marks.faceRecognitionEnabled().has_value());
        QVERIFY(own.demands.objects().empty());
    }

    // A secure read that fails or passes its bound skips the offer this time and leaves "askPin" set.
    void unreadablePinSkipsTheOffer_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("store refuses") << int(FlakySecureStore::FAILS);
        QTest::newRow("store too slow") << int(FlakySecureStore::SLOW);
    }
    void unreadablePinSkipsTheOffer() {
        QFETCH(int, mode);
        _env.secure().setStore(std::make_unique<FlakySecureStore>(FlakySecureStore::Mode(mode)));
        PinPage page(_env.services().lockScreen());
        auto state = started();
        QVERIFY(!state->isBusy());
        QCOMPARE(page.offers, 0);
        QVERIFY(_env.prefs().getAskPin());
        _env.secure().setStore(std::make_unique<MemorySecureStore>(true));
    }

    // Failed QR and avatar downloads count as no new image: the start-up and the refresh still end.
    void failedImageFetchesLetTheStartUpEnd_data() {
        QTest::addColumn<bool>("drop");
        QTest::newRow("server error") << false;
        QTest::newRow("no answer") << true;
    }
    void failedImageFetchesLetTheStartUpEnd() {
        QFETCH(bool, drop);
        QVERIFY(_env.prefs().getCanShowQr());
        // Nothing cached from an earlier run.
        QFile::remove(documentsDir() + "/" + kEmployee);
        QFile::remove(documentsDir() + "/qr_" + kEmployee);
        _env.services().qrFetcher().setTimeoutMs(2000);
        _env.services().avatarFetcher().setTimeoutMs(2000);
        const QString photo = _env.sim.url(QStringLiteral("/quarnApi/files/missing-photo.jpg")).toString();
        answer("GET", kProfilePath, 200, profile(true, photo.toStdString()));
        const QString qrPath = QStringLiteral("/quarnApi/employee-qr/") + kEmployee;
        for (const QString& path : {qrPath, QStringLiteral("/quarnApi/files/missing-photo.jpg")})
            _env.rawAnswer("GET", path.toUtf8().constData(), 500, R"({"message":"boom"})", drop);
        auto state = started();
        QVERIFY(!state->isBusy());
        QVERIFY(!state->isLoadingOnline());
        QVERIFY(!state->canMakeMark());
        QVERIFY(state->avatar().isEmpty());
        _env.services().qrFetcher().setTimeoutMs(0);
        _env.services().avatarFetcher().setTimeoutMs(0);
    }

    // A run whose sends fail ends like any other: the flag clears and the next tick sends again.
    void failedSendsEndTheRun() {
        auto state = started();
        _env.services().marks().marksStore().add(testMark(1));
        _env.rawAnswer("POST", "/quarnApi/mobile-track", 0, {}, true);
        QSignalSpy finished(state.get(), &DashboardScreenState::resendFinished);
        state->silentRefresh();
        QVERIFY(finished.wait(scaledMs(30000)));
        QVERIFY(!state->isResending());
        QCOMPARE(_env.services().marks().marksStore().marks().size(), std::size_t(1));
        // The next ticks send it again (the client may not have used up every refused connection yet).
        _env.answer("POST", "/quarnApi/mobile-track", 200, Json::object(), 4);
        for (int run = 0; run < 4 && !_env.services().marks().marksStore().marks().empty(); ++run) {
            state->silentRefresh();
            QVERIFY(finished.wait(scaledMs(30000)));
        }
        QVERIFY(_env.services().marks().marksStore().marks().empty());
    }

    // A forced connection (tests, or PELWICK_CONNECTIVITY) reaches the dashboard on the desktop too.
    void forcedConnection() {
        QCOMPARE(Connectivity::parse(" None "), std::optional<ConnectivityResult>(ConnectivityResult::none));
        QCOMPARE(Connectivity::parse("wifi"), std::optional<ConnectivityResult>(ConnectivityResult::wifi));
        QCOMPARE(Connectivity::parse("offline"), std::nullopt);
        QCOMPARE(Connectivity::parse(""), std::nullopt);

        Connectivity other;  // another engine's connection: not forced by this one's
        QSignalSpy otherChanged(&other, &Connectivity::changed);
        _env.services().connectivity().force(ConnectivityResult::none);
        QVERIFY(!other.isForced());
        QVERIFY(otherChanged.isEmpty());
        auto state = started();
        QVERIFY(!state->online());
        QVERIFY(!_env.services().marks().isOnline());
        QVERIFY(state->haveObjects());  // still from the local data

        QSignalSpy refreshed(state.get(), &DashboardScreenState::refreshFinished);
        _env.services().connectivity().force(ConnectivityResult::mobile);
        QVERIFY(state->online());
        QVERIFY(refreshed.wait(scaledMs(30000)));
        _env.services().connectivity().force(std::nullopt);
        QVERIFY(!_env.services().connectivity().isForced());
    }

    // Without services the dashboard does not start (and says so), rather than reach the program's.
    void withoutServicesNothingStarts() {
        DashboardScreenState state;
        state.start();
        QVERIFY(!state.isBusy());
        QVERIFY(!state.startMark(true, true));
        QTest::qWait(scaledMs(100));
        QVERIFY(_env.calls("/quarnApi/").empty());
        QVERIFY(_env.lines.contains(QStringLiteral("Dashboard: no services were handed in")));
    }
};

QTEST_MAIN(TestDashboardState)
#include "tst_dashboard_state.moc"
