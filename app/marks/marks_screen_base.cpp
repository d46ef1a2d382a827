/*
 * Drives a mark from the choice of a work object to its sending. A chosen object and a position
 * fix may come in either order; both end in checkWhetherOnObject, which compares them and either
 * waits for the user or goes on to continueCreatingMark. That fixes the trusted time and picks the
 * direct send or the hand-over to the capture step. The steps run as coroutines on the screen, so
 * _closed and OwnerGone decide after each wait whether they may go on, while _positionRunning and
 * _continuing keep a step from running twice at once.
 */
#include "marks/marks_screen_base.h"

#include "api/api_repo_provider.h"
#include "common/bounded_wait.h"
#include "common/ext.h"
#include "common/shown_text.h"
#include "common/time_source.h"
#include "common/while_alive.h"
#include "marks/mark_handler.h"
#include "marks/objects_list_model.h"
#include "marks/sign_in_state.h"
#include "platform/console.h"
#include "shell/navigator.h"
#include "shell/session_end.h"
#include "shell/shell_services.h"
#include "shell/widgets/toast_utils.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"

#include <QColor>
#include <QScopeGuard>

#include <cmath>
#include <functional>

namespace darnovi {

MarksScreenBase::MarksScreenBase(QObject* parent) : QObject(parent) {}

MarksScreenBase::~MarksScreenBase() {
    _closed = true;
}

// The services are fixed once the start-up has begun, because the object list and the running
// coroutines already work with them.
void MarksScreenBase::setServices(AppServices* services) {
    if (_started || _services == services) return;
    _services = services;
    emit servicesChanged();
}

void MarksScreenBase::setArgument(const QVariant& argument) {
    _argument = argument;
    _readArgument();
    redraw();
}

// Takes either the C++ Argument or a QML map. A key missing from the map reads as true, so an
// empty map means the user's own arrival; a value of another type leaves both flags as they were.
void MarksScreenBase::_readArgument() {
    if (_argument.canConvert<Argument>()) {
        const Argument a = _argument.value<Argument>();
        _isArrival = a.isArrival;
        _isSelf = a.isSelf;
    } else if (_argument.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = _argument.toMap();
        _isArrival = m.value(QStringLiteral("isArrival"), true).toBool();
        _isSelf = m.value(QStringLiteral("isSelf"), true).toBool();
    }
}

void MarksScreenBase::componentComplete() {
    if (_autoStart) start();
}

// Dereferences _services unchecked: callers must have tested it, as stepCount does, or run after
// start(), which refuses to begin without it.
MarkHandler& MarksScreenBase::marks() const {
    return _services->marks();
}

void MarksScreenBase::start() {
    if (_started) return;
    // Returns before _started is set, so start() can be called again once the services are there.
    if (!_services) {
        consoleLine(QStringLiteral("Marks screen: no services were handed in"));
        return;
    }
    _started = true;
    // The rules as the dashboard left them; a missing level reads as false.
    const std::optional<OrganizationSettings>& s = marks().organizationSettings();
    if (s) {
        _geoRequired = s->geoRequired();
        _faceRequired = s->faceRequired();
        _friendFace = s->friendRecoTypeFace();
        const auto& config = s->app_reports_config;
        _friendSendPhoto = config && config->another_employee_report_config &&
                           config->another_employee_report_config->send_photo.value_or(false);
        _geoSendPhoto =
            config && config->geoposition_config && config->geoposition_config->send_photo.value_or(false);
    }
    // Without a geofence rule there is no position to wait for, so the panel leaves its initial
    // LOADING_GEO and opens the full object list at once.
    if (!_geoRequired) _bottomState = BottomState::TO_ALL;
    _panelOpen = !_geoRequired;
    _objectList.setRepository(&_services->repository());
    _objectList.setInitialObjects(_services->demands().objects());
    _objectList.refresh();
    redraw();
    runWhileAlive(_startUp());
}

// Unlike close(), this does not pop the navigator: the page is already being removed, and a pop
// would take away another one. A later close() then does nothing.
void MarksScreenBase::dispose() {
    _closed = true;
}

void MarksScreenBase::ensureOpen() const {
    if (_closed) throw OwnerGone{};
}

// A closed screen can still exist as an object, so being alive is not enough: ensureOpen after the
// wait also stops a flow whose screen was closed or disposed of during it.
QCoro::Task<> MarksScreenBase::pause(int ms) {
    if (!_services) throw OwnerGone{};
    auto waiting = whileAlive(this, sleepWhileAlive(this, ms, _services->timeSource()));
    co_await waiting;
    ensureOpen();
}

// Redraws at once, so fields the view reads together with the state, such as _onObject, must be
// set before this call.
void MarksScreenBase::setBottomState(BottomState state) {
    _bottomState = state;
    redraw();
}

void MarksScreenBase::setLoading(bool loading) {
    _loading = loading;
    redraw();
}

void MarksScreenBase::setPanelOpen(bool open) {
    if (_panelOpen == open) return;
    _panelOpen = open;
    redraw();
}

// --- start-up

QCoro::Task<> MarksScreenBase::_startUp() {
    setLoading(true);
    try {
        auto loads = startUpLoads();
        co_await loads;
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        consoleException(QString::fromUtf8(e.what()));
    } catch (...) {
        consoleException(QStringLiteral("the start-up of the marks screen failed"));
    }
    // However the loads ended, the object list is usable again.
    setLoading(false);
    emit startUpFinished();
}

// --- position

void MarksScreenBase::requestPosition(bool upd) {
    if (!_started || _closed || _positionRunning) return;
    runWhileAlive(_pos(upd));
}

QCoro::Task<> MarksScreenBase::_pos(bool upd) {
    _positionRunning = true;
    // Without `upd` the state changes silently and the view sees it with the next redraw.
    _bottomState = BottomState::LOADING_GEO;
    if (upd) redraw();
    // Permission and position service are checked first; a refusal, a service that is off or a failed fix is
    // no fix, like a fix that does not come in time.
    std::optional<Position> fix;
    {
        auto request = whileAlive(this, within(_services->position().determitePositionWithCheck(),
                                               _timing.positionTimeoutMs, _services->timeSource()));
        // The outer optional is empty when the time ran out, the inner one when the request
        // answered without a fix. Both leave `fix` empty, but only the time-out is logged here.
        std::optional<std::optional<Position>> answer = co_await request;
        // Cleared before ensureOpen can throw, so the flag does not stay set when the screen was
        // closed during the wait.
        _positionRunning = false;
        ensureOpen();
        if (answer) fix = *answer;
        if (!answer) consoleLine(QStringLiteral("No position within %1 ms").arg(_timing.positionTimeoutMs));
    }
    _position = fix;
    fillMarkers();
    if (!_position) {
        setBottomState(BottomState::FAIL_GEO);
        emit positionFinished();
        co_return;
    }
    // The objects near the position, without waiting; its answer only refreshes the lists, and only while the
    // screen is open and no object is chosen.
    const QPointer<MarksScreenBase> self(this);
    updMiniObjectWithDistance(_services->demands(), _services->repository(), _position->latitude,
                              _position->longitude, [self] {
                                  if (!self || self->_closed || self->_object) return;
                                  self->redraw();
                                  self->_objectList.updateInitial(self->_services->demands().objects());
                              });
    // An object chosen before the fix arrived could not be tested then; it gets its geofence test
    // now.
    if (!_object)
        onPositionWithoutObject();
    else
        checkWhetherOnObject();
    emit positionFinished();
}

// --- objects and the geofence

void MarksScreenBase::chooseNear(int index) {
    const std::vector<OObject> near =
        _services ? _services->demands().getObjectsByPos(
                        _position ? std::optional(GeoPosition{_position->latitude, _position->longitude})
                                  : std::nullopt)
                  : std::vector<OObject>{};
    if (index < 0 || index >= int(near.size())) return;
    chooseObject(near[size_t(index)]);
}

void MarksScreenBase::chooseListed(int row) {
    if (_loading) return;
    const OObject* o = _objectList.objectAt(row);
    if (!o) return;
    // A copy, because objectAt points into the model, and closing the panel signals the view
    // before the object is used.
    const OObject chosen = *o;
    if (_geoRequired) setPanelOpen(false);
    chooseObject(chosen);
}

void MarksScreenBase::chooseObject(const OObject& object) {
    if (!_started || _closed) return;
    _object = object;
    fillMarkers();
    checkWhetherOnObject();
}

// The order of the tests matters: no object leads back to the list, no geofence rule goes straight
// on without a position, and a missing fix waits in TO_ALL until _pos calls this again.
void MarksScreenBase::checkWhetherOnObject() {
    if (_closed) return;
    if (!_object) {
        fillMarkers();
        setBottomState(BottomState::TO_ALL);
        return;
    }
    moveMapTo(_object->getLat(), _object->getLon());
    if (!_geoRequired) {
        continueCreatingMark(std::nullopt, _isSelf);
        return;
    }
    if (!_position) {
        fillMarkers();
        setBottomState(BottomState::TO_ALL);
        return;
    }
    const double d =
        distanceBetween(_object->getLat(), _object->getLon(), _position->latitude, _position->longitude);
    const double r = _object->getRadius();
    consoleLine(QStringLiteral("radius %1").arg(r));
    // The border itself counts as outside: with a radius of 100, a distance of 99.5 is on the
    // object and 100 is not.
    if (d < r) {
        _onObject = true;
        setBottomState(BottomState::YOU_ON_OBJECT);
        runWhileAlive(_goNextAfterDelay());
    } else {
        // Also when either value is not a number.
        _onObject = false;
        setBottomState(BottomState::YOU_NOT_ON_OBJECT);
    }
}

// The state alone cannot tell two objects apart. If A is chosen at 0 ms and B at 1000 ms, both
// within their radius, A's wait ends at 3000 ms, finds B's uuid and stops; B's own wait continues
// the mark at 4000 ms. A missing uuid compares as an empty string.
QCoro::Task<> MarksScreenBase::_goNextAfterDelay() {
    const OObject* chosen = _object ? &*_object : nullptr;
    const QString uuid = chosen ? chosen->uuid.value_or(QString()) : QString();
    auto waiting = pause(_timing.continueAfterMs);
    co_await waiting;
    // Another object chosen meanwhile has its own test and continuation.
    if (_bottomState != BottomState::YOU_ON_OBJECT || !_object || _object->uuid.value_or(QString()) != uuid)
        co_return;
    continueCreatingMark(_position, _isSelf);
}

void MarksScreenBase::failGeoMakeMark() {
    requestPosition(true);
}

// The mark is still made; it carries the onObject value false that the geofence test left.
void MarksScreenBase::makeMarkOffObject() {
    continueCreatingMark(_position, _isSelf);
}

void MarksScreenBase::setSearchText(const QString& text) {
    // Text that arrives while loading is dropped and not remembered, so the same text can be set
    // again afterwards.
    if (_loading || text == _searchText) return;
    _searchText = text;
    _objectList.setSearchString(text);
}

void MarksScreenBase::close() {
    if (_closed || !_services) return;
    // Set before the pop, so a second press on a back control cannot pop the screen underneath as
    // well.
    _closed = true;
    _services->navigator().pop();
}

// --- trusted time and dispatch

void MarksScreenBase::continueCreatingMark(std::optional<Position> position, bool isSelf) {
    // The delayed continuation and a press can both arrive here; _continuing lets only one of them
    // make the mark.
    if (!_started || _closed || _continuing) return;
    runWhileAlive(_continueCreatingMark(std::move(position), isSelf));
}

QCoro::Task<> MarksScreenBase::_continueCreatingMark(std::optional<Position> position, bool isSelf) {
    _continuing = true;
    // Runs on every way out, including a thrown OwnerGone. The QPointer is needed because the
    // coroutine may be unwound after the screen has gone.
    const QScopeGuard<std::function<void()>> reset([self = QPointer<MarksScreenBase>(this)] {
        if (self) self->_continuing = false;
    });
    const MarkTime t = TrustedTime::now(_services->clocks(), _services->storage().preferences());
    if (t.refused) {
        _services->toast().show(trText("needInternetToSync"));
        emit markRefused();
        close();
        co_return;
    }
    const bool faceNeeded = marks().faceRecognitionEnabled().value_or(false) && _faceRequired;
    // Only the user's own mark that needs neither a face nor a photo is sent directly. For
    // example, with the face required but recognition off for the user and _geoSendPhoto false,
    // the mark goes out at once; with _geoSendPhoto true it goes to the capture step. A mark for
    // another employee is handed over in each case.
    if (!faceNeeded && isSelf && !_geoSendPhoto) {
        auto sending = _directSend(std::move(position), t.markTimeMs);
        co_await sending;
    } else {
        auto handing = _handOver(std::move(position), isSelf, t.markTimeMs);
        co_await handing;
    }
}

QCoro::Task<> MarksScreenBase::_directSend(std::optional<Position> position, qint64 markTime) {
    MarkHandler& handler = marks();
    const std::optional<OObject> object = directSendObject();
    if (!object) {
        // Nothing to send a mark for.
        consoleLine(QStringLiteral("No work object for the mark; nothing is sent"));
        noObjectToSend();
        co_return;
    }
    // Starts from the handler's current mark, so fields not set below keep their values; _handOver
    // starts from an empty one.
    MarkHandler::InProgress mark = handler.inProgress();
    mark.isArrival = _isArrival;
    mark.isFriend = false;
    mark.position = position;
    mark.object = object;
    mark.markTimeMs = markTime;
    // Left unset without a geofence rule, since _onObject was then never tested and false would
    // read as being off the object.
    mark.onObject = _geoRequired ? std::optional<bool>(_onObject) : std::nullopt;
    handler.setInProgress(mark);

    _sending = true;
    redraw();
    consoleLine(QStringLiteral("prepare and send mark"));
    // Employee and name are copied before the wait, because the members may not be reachable after
    // it.
    const QString employee = _services->users().user().employee_uuid.value_or(QString());
    const QString visibleName = _services->users().user().visible_name.value_or(QString());
    // The send goes on when the screen goes meanwhile (the dialog keeps the user here); the handler, the
    // repository and the queue outlive it.
    const QPointer<MarksScreenBase> self(this);
    const QPointer<AppServices> services(_services);
    auto sending = handler.sendAndQueue(_services->repository(), employee, QString());
    const MarkHandler::Attempt attempt = co_await sending;
    const bool ok = attempt.delivered;
    consoleLine(
        QStringLiteral("mark send success = %1").arg(ok ? QStringLiteral("true") : QStringLiteral("false")));
    // Handled before the test of `self` below, so the session ends even when the screen has gone
    // during the send.
    if (attempt.unauthorized) {
        // The mark waits in the queue for the next sign-in; no sheet says it will be sent later.
        if (self) {
            _sending = false;
            redraw();
        }
        if (services) endRefusedSession(*services);
        co_return;
    }
    if (!self) throw OwnerGone{};
    _sending = false;
    redraw();
    emit directSendFinished(ok);
    // If the screen was closed during the send or this pause, the flow ends here and no sheet
    // opens.
    auto waiting = pause(_timing.closePauseMs);
    co_await waiting;
    // Read before close(), after which the screen and its _timing may no longer exist.
    const int sheetPauseMs = _timing.sheetPauseMs;
    close();
    // The screen is closing (it may be gone after the pause); the result sheet opens over what is under it.
    if (!services) co_return;
    // Waits on the services and not through pause(), which would throw now that close() has set
    // _closed.
    auto opening = sleepWhileAlive(services, sheetPauseMs, services->timeSource());
    co_await opening;
    if (services) services->navigator().showSheet(QStringLiteral("/recsuccess"), visibleName);
}

// The default has no check and passes; a screen that overrides it may take its time, as _handOver
// awaits the answer.
QCoro::Task<bool> MarksScreenBase::preCheck(bool isSelf) {
    Q_UNUSED(isSelf)
    co_return true;
}

QCoro::Task<> MarksScreenBase::_handOver(std::optional<Position> position, bool isSelf, qint64 markTime) {
    auto checking = preCheck(isSelf);
    const bool passed = co_await checking;
    ensureOpen();
    MarkHandler& handler = marks();
    MarkHandler::InProgress mark;
    mark.camera = _camera;
    mark.isArrival = _isArrival;
    mark.isFriend = !isSelf;
    mark.position = position;
    mark.object = _object;
    mark.markTimeMs = markTime;
    mark.onObject = _geoRequired ? std::optional<bool>(_onObject) : std::nullopt;
    // Stored before `passed` is looked at, so the error screen also finds the mark in the handler.
    handler.setInProgress(mark);
    auto waiting = pause(_timing.handOverPauseMs);
    co_await waiting;
    // Set by hand because the screen is replaced here, not popped: close() would remove it first.
    // From now on other pending steps of this screen stop at their next check.
    _closed = true;
    if (!passed) {
        _services->navigator().replace(QStringLiteral("/recerror"), 0);
        co_return;
    }
    emit captureStepRequested();
    if (!SignInState::open(_services->navigator(), true))
        consoleLine(QStringLiteral("The capture step could not be opened"));
}

// --- what the view reads

int MarksScreenBase::stepCount() const {
    const bool faceNeeded = _services && marks().faceRecognitionEnabled().value_or(false) && _faceRequired;
    return (!_isSelf || faceNeeded) ? 3 : 2;
}

QString MarksScreenBase::title() const {
    if (!_object) return trText("chooseObject");
    return trText(_isArrival ? "shiftBegin" : "shiftEnd");
}

// The step number follows the object alone: an own mark without a face shows 1/2 until an object
// is chosen, then 2/2.
QString MarksScreenBase::stepText() const {
    return trText("step").toUpper() + (_object ? QStringLiteral(" 2/") : QStringLiteral(" 1/")) +
           QString::number(stepCount());
}

// The values are stored before the signal, because mapMoved is also the notify signal of the two
// properties.
void MarksScreenBase::moveMapTo(double latitude, double longitude) {
    _mapLatitude = latitude;
    _mapLongitude = longitude;
    emit mapMoved(latitude, longitude, kZoom);
}

void MarksScreenBase::moveToMyPosition() {
    if (_position) moveMapTo(_position->latitude, _position->longitude);
}

// Rebuilds both lists from _object and _position, so it must be called after either changes; it
// redraws as well.
void MarksScreenBase::fillMarkers() {
    _circles.clear();
    _markers.clear();
    if (_object) {
        // Colours are in Qt's 0xAARRGGBB order: the fill's alpha 0x61 is 97 of 255, about 38
        // percent, so the map shows through, while the border is opaque.
        _circles << QVariantMap{{QStringLiteral("latitude"), _object->getLat()},
                                {QStringLiteral("longitude"), _object->getLon()},
                                {QStringLiteral("radius"), _object->getRadius()},
                                {QStringLiteral("fillColor"), QColor::fromRgba(0x61BBD700)},
                                {QStringLiteral("borderColor"), QColor::fromRgba(0xFFBBD700)},
                                {QStringLiteral("borderWidth"), 1}};
        _markers << QVariantMap{{QStringLiteral("latitude"), _object->getLat()},
                                {QStringLiteral("longitude"), _object->getLon()},
                                {QStringLiteral("color"), QColor::fromRgba(0xFF7A8C00)},
                                {QStringLiteral("text"), trText("object")}};
    }
    if (_position) {
        _markers << QVariantMap{{QStringLiteral("latitude"), _position->latitude},
                                {QStringLiteral("longitude"), _position->longitude},
                                {QStringLiteral("color"), QColor::fromRgba(0xFFFF8A00)},
                                {QStringLiteral("text"), trText("you")}};
    }
    redraw();
}

// A missing title and an empty one both give the general word.
QString MarksScreenBase::titleOf(const OObject& object) {
    if (object.title && !object.title->isEmpty()) return shownText(*object.title);
    return trText("object");
}

QString MarksScreenBase::objectTitle() const {
    return _object ? titleOf(*_object) : QString();
}

QString MarksScreenBase::objectAddress() const {
    return _object ? shownText(_object->full_address) : QString();
}

// Keep the order and length of this list as getObjectsByPos returns them: the view sends back a
// row number, which chooseNear looks up in a fresh call.
QVariantList MarksScreenBase::nearObjects() const {
    QVariantList out;
    if (!_services) return out;
    const std::optional<GeoPosition> at =
        _position ? std::optional(GeoPosition{_position->latitude, _position->longitude}) : std::nullopt;
    for (const OObject& o : _services->demands().getObjectsByPos(at))
        out << QVariantMap{{QStringLiteral("title"), titleOf(o)},
                           {QStringLiteral("fullAddress"), shownText(o.full_address)}};
    return out;
}

}  // namespace darnovi
