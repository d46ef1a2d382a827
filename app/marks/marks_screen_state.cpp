#include "marks/marks_screen_state.h"

#include "common/while_alive.h"
#include "marks/mark_camera.h"
#include "marks/mark_handler.h"
#include "marks/sign_in_state.h"
#include "platform/biometrics.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "shell/shell_services.h"
#include "shell/widgets/toast_utils.h"
#include "state/demands_provider.h"

namespace darnovi {

MarksScreenState::MarksScreenState(QObject* parent)
    : MarksScreenBase(parent), _map(new RecoMapViewState(this)) {
    Timing t;
    t.positionTimeoutMs = 12000;
    t.startPauseMs = 300;
    setTiming(t);
    // iOS waits longer before the own position goes to the map, and its map sets the camera at once.
    connect(this, &MarksScreenBase::servicesChanged, this, [this] {
        if (!services()) return;
        const Platform platform = services()->platform();
        Timing timing = this->timing();
        timing.myPositionPauseMs = platform == Platform::IOS ? 1500 : 500;
        setTiming(timing);
        _map->setPlatform(platform);
    });
    // The flow takes its object from the lists; a selection on the map is only reported.
    _map->setOnSelect([this](std::optional<OObject> object) {
        const QString uuid = object ? object->uuid.value_or(QString()) : QString();
        consoleLine(QStringLiteral("map selection: ") + (object ? uuid : QStringLiteral("none")));
        emit mapSelected(uuid);
    });
}

QCoro::Task<> MarksScreenState::startUpLoads() {
    if (_geoRequired) requestPosition();
    // By now the first drawing has read the route's argument.
    auto waiting = pause(timing().startPauseMs);
    co_await waiting;
    // The camera of the capture step, by whose mark it is, from the listing of the camera service the step
    // uses; none fits: it stays unset.
    {
        auto choosing = whileAlive(this, chooseMarkCamera(_isSelf, _services->camera().messenger()));
        _camera = co_await choosing;
        ensureOpen();
    }
    const bool faceRecognition = marks().faceRecognitionEnabled().value_or(false);
    if ((faceRecognition && _faceRequired) || (!_isSelf && _friendFace)) {
        auto preparing = prepareFaceMatching(*_services);
        co_await preparing;
        ensureOpen();
    }
    if ((!_isSelf && !_friendFace && _friendSendPhoto) || (_isSelf && _geoSendPhoto)) {
        auto preparing = prepareFaceDetection(*_services);
        co_await preparing;
        ensureOpen();
    }
}

void MarksScreenState::onPositionWithoutObject() {
    setBottomState(BottomState::TO_ALL);
    runWhileAlive(_setMyPos());
}

QCoro::Task<> MarksScreenState::_setMyPos() {
    auto waiting = pause(timing().myPositionPauseMs);
    co_await waiting;
    if (!_position) co_return;
    _map->setPos(_position);
    emit myPositionShown(_position->latitude, _position->longitude);
}

void MarksScreenState::fillMarkers() {
    _mapObjects.clear();
    if (_object) {
        _mapObjects.push_back(*_object);
        _map->refresh(_mapObjects, _object->getRadius());
    }
    _map->build();
    redraw();
}

void MarksScreenState::moveMapTo(double latitude, double longitude) {
    _mapLatitude = latitude;
    _mapLongitude = longitude;
    _map->move(longitude, latitude);
}

void MarksScreenState::mapCreated(map::MapController* controller) {
    _map->onMapCreated(controller);
}

int MarksScreenState::myLocationMargin() const {
    return services() && services()->platform() == Platform::IOS ? 100 : 82;
}

void MarksScreenState::moveToMyPosition() {
    _map->moveToMy();
}

void MarksScreenState::failGeoMakeMark() {
    if (marks().isOnline())
        requestPosition(true);
    else
        continueCreatingMark(_position, _isSelf);
}

std::optional<OObject> MarksScreenState::directSendObject() const {
    if (_object) return _object;
    const std::vector<OObject>& held = _services->demands().objects();
    if (!held.empty()) return held.front();
    return std::nullopt;
}

void MarksScreenState::noObjectToSend() {
    // No object chosen and none held: the user picks one from the list first.
    setPanelOpen(true);
}

QCoro::Task<bool> MarksScreenState::preCheck(bool isSelf) {
    const Platform platform = _services->platform();
    if (platform == Platform::IOS) {
        // Face ID for the own mark, when the device has a face enrolled.
        Biometrics& biometrics = _services->biometrics();
        if (!isSelf || !biometrics.enrolled().contains(Biometrics::Kind::FACE)) co_return true;
        const QString reason = trText("useFaceIdToVerify");
        auto prompting = whileAlive(this, biometrics.authenticate(reason));
        const Biometrics::Answer answer = co_await prompting;
        if (answer.errorCode.isEmpty()) co_return answer.ok;
        static const QHash<QString, const char*> toasts{
            {QStringLiteral("NotAvailable"), "faceIdNotAvailable"},
            {QStringLiteral("NotEnrolled"), "needToAddYourFaceToFaceId"},
            {QStringLiteral("LockedOut"), "faceIdTemporaryDisabled"},
            {QStringLiteral("PermanentlyLockedOut"), "faceIdDisabled"}};
        if (const char* key = toasts.value(answer.errorCode, nullptr)) _services->toast().show(trText(key));
        co_return false;
    }
    if (platform != Platform::ANDROID) co_return true;
    const bool faceRecognition = marks().faceRecognitionEnabled().value_or(false);
    const bool needsLiveness = (isSelf && faceRecognition && _faceRequired) || (!isSelf && _friendFace);
    if (!needsLiveness) co_return true;
    auto checking = whileAlive(this, LiveCheck::getLiveCheck(_services->messenger()));
    const LiveCheckResult live = co_await checking;
    if (!live.ok()) {
        // The check could not be made: the mark is not verified.
        consoleLine(QStringLiteral("Liveness check failed: ") + live.error);
        co_return false;
    }
    co_return live.live;
}

}  // namespace darnovi
