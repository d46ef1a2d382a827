/*
 * Backs the screens that follow an attempt to mark: the result, the recognition error with its
 * retry, the offline queue and the choice among faces found by the server. The objects keep little
 * of their own and read the mark, the queue and the navigation through `_services`; without it the
 * methods that need it give an empty value or do nothing. Each step of navigation first checks
 * that the expected route still shows, since timers, coroutines and late presses can arrive after
 * the user has moved on. The choice screen writes its on-object value into the mark in progress
 * before it hands a job to sendMarkAndShowResult, whose callback reports back whether a send is
 * under way.
 */
#include "marks/mark_result_states.h"
#include "platform/clocks.h"

#include <QHash>

#include <nlohmann/json.hpp>

#include "common/shown_text.h"
#include "common/while_alive.h"
#include "marks/mark_handler.h"
#include "marks/mark_send.h"
#include "marks/sign_in_state.h"
#include "models/decode.h"
#include "platform/biometrics.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"
#include "shell/widgets/toast_utils.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"

namespace darnovi {

namespace {
// Compared with both the sheet's route and the page's route, so it must equal the route the result
// is opened under; otherwise closeNow and openQueue navigate nowhere.
const QString kSuccessRoute = QStringLiteral("/recsuccess");
}  // namespace

// --- one mark's row ---

MarkRow MarkRow::of(const MarkRequest& request) {
    MarkRow row;
    // Any track type other than "in" shows as not an arrival.
    row.isArrival = request.track_type == QStringLiteral("in");
    row.time = request.track_time ? request.getDateTime2() : QString();
    row.address = shownText(request.object_address);
    // Keeps an unset value apart from a plain no: unset gives known=false, onObject=false, while a
    // stored false gives known=true, onObject=false.
    row.onObjectKnown = request.is_on_object.has_value();
    row.onObject = request.is_on_object.value_or(false);
    if (request.havePhoto()) {
        // Decoded only to learn whether the text holds any bytes; the URL carries the original
        // base64 text. The dereference relies on havePhoto() being true only when the content is
        // set.
        const QByteArray jpeg = QByteArray::fromBase64(request.photo_content_encoded->toLatin1());
        if (!jpeg.isEmpty())
            row.photo = QUrl(QStringLiteral("data:image/jpeg;base64,") + *request.photo_content_encoded);
    }
    return row;
}

QVariantMap MarkRow::toVariant() const {
    return {{QStringLiteral("isArrival"), isArrival}, {QStringLiteral("time"), time},
            {QStringLiteral("address"), address},     {QStringLiteral("onObjectKnown"), onObjectKnown},
            {QStringLiteral("onObject"), onObject},   {QStringLiteral("photo"), photo}};
}

// --- result sheet ---

RecSuccessScreenState::RecSuccessScreenState(QObject* parent) : QObject(parent) {
    _closeTimer.setSingleShot(true);
    // Only configured here: the countdown starts in componentComplete, so it runs from the moment
    // the QML object is complete, not from its construction.
    _closeTimer.setInterval(kCloseAfterMs);
    connect(&_closeTimer, &QTimer::timeout, this, &RecSuccessScreenState::closeNow);
}

void RecSuccessScreenState::componentComplete() {
    _closeTimer.start();
    emit changed();
}

void RecSuccessScreenState::setName(const QString& name) {
    const QString shown = shownText(name);
    // Compared after shownText, so a name that differs only in its raw form causes no change
    // signal.
    if (shown == _name) return;
    _name = shown;
    emit changed();
}

bool RecSuccessScreenState::sent() const {
    return _services && _services->marks().lastSendOk();
}

// A narrower case of sent(): with a refusal present both are true, because lastSendOk() is
// required here too. That is why title() and subtitle() must ask refused() first; in the other
// order a refused mark would read as sent.
bool RecSuccessScreenState::refused() const {
    return _services && _services->marks().lastSendOk() && _services->marks().lastRefusal().has_value();
}

QString RecSuccessScreenState::title() const {
    if (refused()) return trText("markRefused");
    return sent() ? trText("markSent") : trText("markSavedInQueue");
}

QString RecSuccessScreenState::subtitle() const {
    // Both dereferences rest on refused(), which has just checked the services and the refusal.
    if (refused()) return shownText(*_services->marks().lastRefusal());
    return sent() ? QString() : trText("markSavedInQueue2");
}

bool RecSuccessScreenState::showPhoto() const {
    if (!_services) return false;
    const MarkHandler& marks = _services->marks();
    // An unset recognition flag counts as off, and so do missing organization settings.
    return marks.faceRecognitionEnabled().value_or(false) && marks.organizationSettings() &&
           marks.organizationSettings()->faceRequired();
}

bool RecSuccessScreenState::isArrival() const {
    return _services && _services->marks().inProgress().isArrival.value_or(false);
}

QString RecSuccessScreenState::objectTitle() const {
    if (!_services || !_services->marks().inProgress().object) return {};
    return shownText(_services->marks().inProgress().object->title);
}

QVariantMap RecSuccessScreenState::mark() const {
    // With no request yet a default row is returned, so that QML still finds every key.
    if (!_services || !_services->marks().lastRequest()) return MarkRow{}.toVariant();
    return MarkRow::of(*_services->marks().lastRequest()).toVariant();
}

void RecSuccessScreenState::openQueue() {
    if (!_services) return;
    Navigator& navigator = _services->navigator();
    // The automatic close is off from here on, even when the route checks below leave the
    // navigation alone.
    _closeTimer.stop();
    if (_asSheet) {
        // Only while the sheet shows: a press that reaches it while it plays its exit (the second click of a
        // double click) finds it closed, and the queue screen open already.
        if (navigator.sheetRoute() != kSuccessRoute) return;
        navigator.closeSheet();
        navigator.push(QStringLiteral("/markqueue"));
    } else if (navigator.currentRoute() == kSuccessRoute) {
        // Shown as a page, the result is replaced, so that going back from the queue does not lead
        // to it again.
        navigator.replace(QStringLiteral("/markqueue"));
    }
}

void RecSuccessScreenState::closeNow() {
    if (!_services) return;
    Navigator& navigator = _services->navigator();
    if (_asSheet) {
        if (navigator.sheetRoute() == kSuccessRoute) navigator.closeSheet();
    } else if (navigator.currentRoute() == kSuccessRoute) {
        // Without the route check a timeout after the user has moved on would pop some other page.
        navigator.pop();
    }
}

// --- recognition error screen ---

QString RecErrorScreenState::text() const {
    // Codes other than 0 and 1 share the last text, while image() sets only 0 apart: code 2 gives
    // "qrNotFound" with the verification picture.
    if (_code == 0) return trText("liveCheckFailed");
    if (_code == 1) return trText("verificationFailed");
    return trText("qrNotFound");
}

QUrl RecErrorScreenState::image() const {
    return QUrl(_code == 0 ? QStringLiteral("qrc:/Darnovi/assets/images/dv_face_error_live.svg")
                           : QStringLiteral("qrc:/Darnovi/assets/images/dv_face_error_verify.svg"));
}

// Runs after waits in retryTask, during which the user may have left the error screen; the route
// is therefore checked at the time of the call.
void RecErrorScreenState::_reopen() {
    if (_services && _services->navigator().currentRoute() == QLatin1String("/recerror"))
        SignInState::open(_services->navigator(), true);
}

void RecErrorScreenState::retry() {
    runWhileAlive(retryTask());
}

QCoro::Task<> RecErrorScreenState::retryTask() {
    if (!_services) co_return;
    // Only code 0 has a platform check to repeat; the others go straight back to the sign-in
    // screen.
    if (_code != 0) {
        _reopen();
        co_return;
    }
    switch (_services->platform()) {
        case Platform::ANDROID: {
            // The code after the wait uses members of this object, so the wait is bound to it
            // through whileAlive.
            auto check = whileAlive(this, LiveCheck::getLiveCheck(_services->messenger()));
            const LiveCheckResult live = co_await check;
            if (!live.ok()) consoleLine(live.error);
            if (live.live) _reopen();
            break;
        }
        case Platform::IOS: {
            Biometrics& biometrics = _services->biometrics();
            if (!biometrics.enrolled().contains(Biometrics::Kind::FACE)) {
                _reopen();
                break;
            }
            auto prompt = whileAlive(this, biometrics.authenticate(trText("useFaceIdToVerify")));
            const Biometrics::Answer answer = co_await prompt;
            if (answer.ok) {
                _reopen();
                break;
            }
            static const QHash<QString, const char*> toasts = {
                {QStringLiteral("NotAvailable"), "faceIdNotAvailable"},
                {QStringLiteral("NotEnrolled"), "needToAddYourFaceToFaceId"},
                {QStringLiteral("LockedOut"), "faceIdTemporaryDisabled"},
                {QStringLiteral("PermanentlyLockedOut"), "faceIdDisabled"},
            };
            // A code missing from the table gives a null key: no toast, and the error screen
            // stays.
            if (const char* key = toasts.value(answer.errorCode, nullptr))
                _services->toast().show(trText(key));
            break;
        }
        case Platform::DESKTOP:
            break;
    }
}

// --- offline queue screen ---

MarkQueueScreenState::MarkQueueScreenState(QObject* parent) : QObject(parent) {}

void MarkQueueScreenState::componentComplete() {
    if (_services) {
        // Opened before the queue was read: the list shows once it is.
        MarkQueue& queue = _services->marks().marksStore();
        // Connected before the load is asked for, so that its end cannot be missed. The task
        // returned by loadAsync is dropped, as a QCoro task starts at once and runs on without
        // being awaited.
        connect(&queue, &MarkQueue::loadedChanged, this, &MarkQueueScreenState::rebuild);
        if (!queue.isLoaded()) queue.loadAsync();
    }
    // Fills the list when the queue was loaded earlier, as loadedChanged will not come then;
    // before the load it returns at once.
    rebuild();
    _startTimer(kRefreshMs);
}

void MarkQueueScreenState::_startTimer(int ms) {
    if (_timer) _timer->deleteLater();
    _timer = new QTimer(this);
    _timer->setInterval(ms);
    connect(_timer, &QTimer::timeout, this, &MarkQueueScreenState::silentRefresh);
    _timer->start();
}

void MarkQueueScreenState::rebuild() {
    if (!_services || !_services->marks().marksStore().isLoaded()) return;
    const QString own = _services->users().user().employee_uuid.value_or(QString());
    const std::vector<MarkRequest> queue = _services->marks().marksStore().marks();
    // Taken from the same snapshot as the rows, so silentRefresh compares the queue with what is
    // really on screen.
    _shownCount = int(queue.size());
    QVariantList rows;
    for (const MarkRequest& request : queue) {
        QVariantMap row = MarkRow::of(request).toVariant();
        // The empty check matters: without it a mark with no employee would count as own whenever
        // the user has no uuid either, both reading as "".
        row.insert(QStringLiteral("own"), request.employee_uuid.value_or(QString()) == own && !own.isEmpty());
        rows << row;
    }
    _rows = rows;
    emit rowsChanged();
}

void MarkQueueScreenState::silentRefresh() {
    if (!_services || !_services->marks().marksStore().isLoaded()) return;
    // Only the numbers are compared, which spares most ticks the rebuilding of rows with their
    // photos: 3 shown and 2 queued rebuilds, 3 and 3 does not.
    if (_services->marks().marksStore().count() != _shownCount) rebuild();
}

void MarkQueueScreenState::setWindowActive(bool active) {
    if (_windowActive == active) return;
    _windowActive = active;
    emit changed();
    if (active)
        resumed();
    else
        paused();
}

void MarkQueueScreenState::paused() {
    // The stopped timer is kept; resumed() sees that it is inactive and puts a new one in its
    // place.
    if (_timer && _timer->isActive()) _timer->stop();
}

void MarkQueueScreenState::resumed() {
    // After a return from the background the queue is checked every 30 s; an active timer stays.
    if (!_timer || !_timer->isActive()) _startTimer(kResumedRefreshMs);
}

// --- server face search choice ---

void GlobalSearchChooseScreenState::setArgument(const QVariant& argument) {
    _argument = argument;
    const QVariantMap map = argument.toMap();
    // Cleared first, so that text which does not parse or decode leaves no candidates from an
    // earlier argument.
    _search = GlobalSearch{};
    // The server's answer, carried as JSON text in the route's argument: read as the decoders read answers.
    const QByteArray json = map.value(QStringLiteral("search")).toString().toUtf8();
    const Decoded<Json> parsed = parseJson(json);
    if (parsed) {
        if (Decoded<GlobalSearch> search = decodeValue<GlobalSearch>(*parsed.value)) _search = *search.value;
    }
    // A value in the route's map wins over the decoded one, but only when the key is there.
    if (map.contains(QStringLiteral("onObject")))
        _search.onObject = map.value(QStringLiteral("onObject")).toBool();
    _selected = 0;
    emit changed();
}

// Missing entries are skipped, so an index counts the returned list and not the server's: from A,
// null, B the second candidate, index 1, is B. select, makeMark and _send all index this list.
QVariantList GlobalSearchChooseScreenState::candidates() const {
    QVariantList out;
    if (!_search.employees) return out;
    for (const std::optional<GSEmployee>& e : *_search.employees) {
        if (!e) continue;
        const QString speciality = e->speciality ? e->speciality->name.value_or(QString()) : QString();
        const QString organization = e->organization ? e->organization->name.value_or(QString()) : QString();
        QString subtitle;
        // The separator appears only between two names: "Cook" and "North" give "Cook / North",
        // "Cook" alone stays "Cook".
        if (!speciality.isEmpty() && !organization.isEmpty())
            subtitle = speciality + QStringLiteral(" / ") + organization;
        else
            subtitle = speciality + organization;
        out << QVariantMap{{QStringLiteral("uuid"), e->uuid.value_or(QString())},
                           {QStringLiteral("name"), shownText(e->visible_name)},
                           {QStringLiteral("subtitle"), shownText(subtitle)}};
    }
    return out;
}

void GlobalSearchChooseScreenState::select(int index) {
    if (index < 0 || index >= candidates().size() || index == _selected) return;
    _selected = index;
    emit changed();
}

void GlobalSearchChooseScreenState::makeMark() {
    const QVariantList list = candidates();
    // Also turns away a second press during a send, and an empty list, where index 0 is already
    // out of range.
    if (_sending || _selected >= list.size()) return;
    const QString uuid = list.at(_selected).toMap().value(QStringLiteral("uuid")).toString();
    if (_services &&
        _services->storage().recentMarks().checkCanMakeMarkNow(uuid, _services->clocks().device.nowMs())) {
        _send();
        return;
    }
    // Nothing is sent yet: answerRecent goes on from here with the user's answer.
    _recentDialog = true;
    emit changed();
}

void GlobalSearchChooseScreenState::answerRecent(bool proceed) {
    // The flag is cleared with the first answer, so one dialog leads to at most one send.
    if (!_recentDialog) return;
    _recentDialog = false;
    emit changed();
    if (proceed) _send();
}

void GlobalSearchChooseScreenState::close() {
    if (_services && _services->navigator().currentRoute() == QLatin1String("/globalsearch"))
        _services->navigator().pop();
}

void GlobalSearchChooseScreenState::_send() {
    if (!_services) return;
    // The selection is read again here, and an index out of range gives an empty map instead of
    // failing.
    const QVariantMap chosen = candidates().value(_selected).toMap();
    MarkSendJob job;
    job.screen = this;
    job.screenRoute = QStringLiteral("/globalsearch");
    job.services = _services;
    job.employeeUuid = chosen.value(QStringLiteral("uuid")).toString();
    job.displayName = chosen.value(QStringLiteral("name")).toString();
    job.photo = _services->marks().photo();
    // The route carries the on-object value of the mark it continues.
    MarkHandler::InProgress mark = _services->marks().inProgress();
    // The mark is copied whole so that its other fields survive, and is put back before the send
    // begins.
    mark.onObject = _search.onObject;
    _services->marks().setInProgress(std::move(mark));
    // The callback may outlive this screen, so it holds a guarded pointer that turns null when the
    // screen is destroyed.
    QPointer<GlobalSearchChooseScreenState> self(this);
    sendMarkAndShowResult(std::move(job), [self](bool value) {
        if (!self || self->_sending == value) return;
        self->_sending = value;
        emit self->changed();
    });
}

}  // namespace darnovi
