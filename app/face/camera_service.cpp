/*
 * Drives the camera plug-in over a method channel and turns its raw frames into camera frames for
 * face detection. startService() picks and creates a camera, opens that camera's own channel and
 * initialises it; only then is a controller stored, which the frame stream, the error events and
 * dispose() depend on. Events from the plug-in pass through the bridge to subscribers, which
 * compare them with the current camera id. The coroutines can outlive the service, so they test a
 * weak life token after each wait before they touch its members. The liveness query is separate
 * and keeps no state.
 */
#include "face/camera_service.h"

#include "face/face_log.h"
#include "pelwick/channels.h"
#include "pelwick/method_channel.h"
#include "platform/webcam_bridge.h"

#include <QVariantMap>

#include <coroutine>

namespace darnovi {

namespace {
FaceStatus _failure(const QString& why) {
    FaceStatus status;
    status.error = why;
    return status;
}
FaceStatus _failure(const char* why) {
    return _failure(QString::fromUtf8(why));
}

QVariant _createArguments(const CameraDescription& description) {
    QVariantMap args;
    args.insert(QString::fromUtf8("cameraName"), description.name);
    args.insert(QString::fromUtf8("resolutionPreset"), QString::fromUtf8("high"));
    args.insert(QString::fromUtf8("enableAudio"), false);
    return args;
}

QVariant _idArguments(int id) {
    QVariantMap args;
    args.insert(QString::fromUtf8("cameraId"), id);
    return args;
}

// A failed reply and a successful one without an id both give nothing; startService() tells them
// apart by reply.ok() to choose its error text.
std::optional<int> _cameraIdOf(const pelwick::MethodReply& reply) {
    if (!reply.ok()) return std::nullopt;
    const QVariant id = reply.value.toMap().value(QString::fromUtf8("cameraId"));
    if (!id.isValid()) return std::nullopt;
    return id.toInt();
}

std::optional<QSizeF> _previewSizeOf(const pelwick::MethodReply& reply) {
    if (!reply.ok()) return std::nullopt;
    const QVariantMap map = reply.value.toMap();
    const QVariant w = map.value(QString::fromUtf8("previewWidth")),
                   h = map.value(QString::fromUtf8("previewHeight"));
    if (!w.isValid() || !h.isValid()) return std::nullopt;
    return QSizeF(w.toDouble(), h.toDouble());
}

LiveCheckResult _liveResult(bool live, const QString& error) {
    LiveCheckResult result;
    result.live = live;
    result.error = error;
    return result;
}

// Sorts replies into three outcomes. A boolean is the answer itself, a platform error is logged
// and counts as a plain "not live" with ok() still true, and a missing handler or a value of
// another type sets the error so that ok() is false.
LiveCheckResult _liveAnswer(const pelwick::MethodReply& reply) {
    switch (reply.kind) {
        case pelwick::MethodReply::Kind::SUCCESS:
            if (reply.value.typeId() != QMetaType::Bool)
                return _liveResult(false, QString::fromUtf8("the liveness answer is not a boolean"));
            return _liveResult(reply.value.toBool(), {});
        case pelwick::MethodReply::Kind::ERROR:
            faceLog(QString::fromUtf8("Failed to get livecheck level: '%1'.").arg(reply.errorMessage));
            return _liveResult(false, {});
        case pelwick::MethodReply::Kind::NOT_IMPLEMENTED:
            break;
    }
    return _liveResult(false, QString::fromUtf8("No implementation found for method live_check on channel %1")
                                  .arg(QLatin1String(pelwick::channels::kLiveCheck)));
}

QString replyError(const pelwick::MethodReply& reply) {
    if (reply.kind == pelwick::MethodReply::Kind::NOT_IMPLEMENTED)
        return QString::fromUtf8("not implemented");
    return reply.errorCode + QString::fromUtf8(": ") + reply.errorMessage;
}
}  // namespace

CameraService::CameraService(pelwick::Messenger* messenger)
    : _messenger(messenger), _events(std::make_unique<WebcamBridge>(messenger)) {}

// The camera channel's handler is left in place: it holds the event stream weakly and answers "not
// implemented" once the service is gone (the engine's messenger may be gone first at exit).
CameraService::~CameraService() = default;

// Replacing the bridge ends the connections made to the old one, so subscribers must subscribe
// again. A handler still registered for an open camera refers to the old bridge weakly and from
// then on answers "not implemented".
void CameraService::setMessenger(pelwick::Messenger* messenger) {
    _messenger = messenger;
    _events = std::make_unique<WebcamBridge>(messenger);
}

// Keeps at most one camera channel registered by closing the previous one first. The messenger is
// remembered with the name because _messenger can change before the channel is closed, and the
// handler has to be removed from the messenger it was set on.
void CameraService::_openCameraChannel(pelwick::Messenger& messenger, int cameraId) {
    _closeCameraChannel();
    _openChannel = _events->cameraChannelName(cameraId);
    _openChannelMessenger = &messenger;
    // The handler stays with the messenger and can be called after the bridge is destroyed, so it
    // holds a pointer that turns null by then.
    QPointer<WebcamBridge> events(_events.get());
    messenger.setMethodHandler(
        _openChannel, [events, cameraId](const pelwick::MethodCall& call, pelwick::MethodResponder r) {
            if (!events) return r.notImplemented();
            r.reply(events->handleCameraMethodCall(call, cameraId));
        });
}

void CameraService::_closeCameraChannel() {
    if (_openChannelMessenger && !_openChannel.isEmpty())
        _openChannelMessenger->setMethodHandler(_openChannel, {});
    _openChannel.clear();
    _openChannelMessenger = nullptr;
}

std::optional<CameraFrame> CameraService::frameOfArgb(const QByteArray& bytes, int width, int height) {
    // The exact length keeps the loop below within the buffer, as it reads four bytes per step.
    // Widening to qsizetype before multiplying keeps the product from overflowing int.
    if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4) return std::nullopt;
    // A,R,G,B read backwards is B,G,R,A.
    QByteArray bgra(bytes.size(), Qt::Uninitialized);
    const char* in = bytes.constData();
    char* out = bgra.data();
    // For example, the pixel 255, 10, 20, 30 (A, R, G, B) is written as 30, 20, 10, 255.
    for (qsizetype i = 0; i < bytes.size(); i += 4) {
        out[i] = in[i + 3];
        out[i + 1] = in[i + 2];
        out[i + 2] = in[i + 1];
        out[i + 3] = in[i];
    }
    CameraFrame frame;
    frame.format = FrameFormat::BGRA8888;
    frame.width = width;
    frame.height = height;
    // Rows are packed without padding, so a row takes width * 4 bytes; the length check above has
    // already ruled out any other layout.
    frame.planes.push_back(FramePlane{std::move(bgra), width * 4, 4, width, height});
    return frame;
}

FaceStatus CameraService::startImageStream(QObject* context, FrameHandler onFrame,
                                           std::function<bool()> admit) {
    if (!_controller || _controller->disposed) return _failure("no camera is open");
    if (_streaming) return _failure("the frame stream is already running");
    // The id and size are copied into the handler, so a stream belongs to the camera that was open
    // when it started. After another camera is opened, a late frame fails the id comparison
    // instead of being read with the wrong size.
    const int id = _controller->cameraId;
    const int width = int(_controller->previewSize.width()), height = int(_controller->previewSize.height());
    _frames = std::make_unique<CameraSubscription>(_events->onFrameAvailable(
        id, context,
        [this, id, width, height, onFrame = std::move(onFrame),
         admit = std::move(admit)](const CameraEvent& event) {
            // A frame raised before the stream stopped can still be on its way.
            if (!_streaming || !_controller || _controller->cameraId != id) return;
            if (event.bytes.size() != qsizetype(width) * height * 4) {
                faceLog(QString::fromUtf8("Camera %1 frame skipped: %2 bytes for %3 x %4")
                            .arg(id)
                            .arg(event.bytes.size())
                            .arg(width)
                            .arg(height));
                return;
            }
            // The conversion is a pass over the whole frame: only for a frame that is taken.
            if (admit && !admit()) return;
            if (std::optional<CameraFrame> frame = frameOfArgb(event.bytes, width, height)) onFrame(*frame);
        }));
    _streaming = true;
    return FaceStatus();
}

FaceStatus CameraService::stopImageStream() {
    if (!_streaming) return _failure("the frame stream is not running");
    // Cleared before the subscription is dropped, so a frame that is already queued is turned away
    // by the handler's first check.
    _streaming = false;
    _frames.reset();
    return FaceStatus();
}

// The camera id is compared when an event arrives, not when subscribing. One subscription
// therefore keeps working when another camera is opened, as long as the bridge stays the same, and
// it can be made before any camera is open.
CameraSubscription CameraService::onCameraError(QObject* context, ErrorHandler onError) {
    return CameraSubscription(
        QObject::connect(_events.get(), &WebcamBridge::cameraEvent, context,
                         [this, onError = std::move(onError)](const CameraEvent& event) {
                             if (!_controller || event.cameraId != _controller->cameraId) return;
                             if (event.kind == CameraEvent::Kind::ERROR)
                                 onError(event.description);
                             else if (event.kind == CameraEvent::Kind::CLOSING)
                                 onError(QString::fromUtf8("Camera is closing"));
                         }));
}

// Returns the first named camera that faces the wanted way, else the first named one. With "A"
// facing back and "B" facing front, asking for "front" gives B and asking for "external" gives A.
// The text behind `error` is written only when nothing is returned, and it must live until the
// coroutine ends. No member is used, so it can finish after the service is gone.
QCoro::Task<std::optional<CameraDescription>> CameraService::_choose(pelwick::Messenger* messenger,
                                                                     CameraDescription wanted,
                                                                     QString* error) {
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kCamera));
    auto listing = channel.invokeMethod(QString::fromUtf8("availableCameras"), QVariant());
    pelwick::MethodReply listed = co_await listing;
    if (!listed.ok()) {
        *error = replyError(listed);
        co_return std::nullopt;
    }
    std::optional<CameraDescription> first;
    for (const QVariant& item : listed.value.toList()) {
        const QVariantMap map = item.toMap();
        CameraDescription camera{map.value(QString::fromUtf8("name")).toString(),
                                 map.value(QString::fromUtf8("lensFacing")).toString(),
                                 map.value(QString::fromUtf8("sensorOrientation")).toInt()};
        if (camera.name.isEmpty()) continue;
        if (camera.lensDirection == wanted.lensDirection) co_return camera;
        if (!first) first = camera;
    }
    if (!first) *error = QString::fromUtf8("no camera is available");
    co_return first;
}

// Runs listing (only without a name), create and initialize in that order, as each call needs the
// result of the one before. The messenger is copied once, so all of them go to the same one even
// if setMessenger() is called in between.
QCoro::Task<FaceStatus> CameraService::startService(CameraDescription description) {
    pelwick::Messenger* messenger = _messenger;
    if (!messenger) co_return _failure("no camera channel");
    // Taken before the first wait, while the service surely exists; afterwards an expired token is
    // the only sign that `this` may no longer be used.
    const std::weak_ptr<const bool> life = _life;
    const char* gone = "the camera service is gone";
    if (description.name.isEmpty()) {
        QString why;
        auto choosing = _choose(messenger, description, &why);
        std::optional<CameraDescription> chosen = co_await choosing;
        if (life.expired()) co_return _failure(gone);
        if (!chosen) co_return _failure(why);
        description = *chosen;
    }
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kCamera));
    auto create = channel.invokeMethod(QString::fromUtf8("create"), _createArguments(description));
    pelwick::MethodReply created = co_await create;
    if (life.expired()) co_return _failure(gone);
    std::optional<int> id = _cameraIdOf(created);
    // A successful reply can still lack the id, and it then has no error text of its own to pass
    // on.
    if (!id)
        co_return _failure(created.ok() ? QString::fromUtf8("Cannot create camera") : replyError(created));
    // The camera's own channel is open before it starts sending.
    _openCameraChannel(*messenger, *id);
    auto initialize = channel.invokeMethod(QString::fromUtf8("initialize"), _idArguments(*id));
    pelwick::MethodReply initialized = co_await initialize;
    if (life.expired()) co_return _failure(gone);
    std::optional<QSizeF> size = _previewSizeOf(initialized);
    if (!size) {
        // The channel was opened for a camera that did not initialise, so its handler is removed
        // again.
        _closeCameraChannel();
        co_return _failure(initialized.ok() ? QString::fromUtf8("the camera did not report its preview size")
                                            : replyError(initialized));
    }
    // A stream of the previous camera is bound to that camera's id and size, so it ends here; the
    // caller has to start a new one for this camera.
    _streaming = false;
    _frames.reset();
    // Stored last, so a controller that exists has both an id and a preview size.
    _controller = CameraController{std::move(description), *id, *size, false};
    co_return FaceStatus();
}

// A 1280 × 720 preview, for example, is reported as 720 × 1280.
std::optional<QSizeF> CameraService::getImageSize() const {
    if (!_controller) return std::nullopt;
    return QSizeF(_controller->previewSize.height(), _controller->previewSize.width());
}

QCoro::Task<FaceStatus> CameraService::dispose() {
    if (!_controller) co_return _failure("the camera was never started");
    // Disposing again after the first call has finished succeeds without another message to the
    // plug-in.
    if (_controller->disposed) co_return FaceStatus();
    pelwick::Messenger* messenger = _messenger;
    if (!messenger) co_return _failure("no camera channel");
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kCamera));
    const int id = _controller->cameraId;
    // The stream stops before the wait, so no frame is handed on while the camera is closing.
    _streaming = false;
    _frames.reset();
    const std::weak_ptr<const bool> life = _life;
    auto disposal = channel.invokeMethod(QString::fromUtf8("dispose"), _idArguments(id));
    pelwick::MethodReply reply = co_await disposal;
    if (life.expired()) co_return _failure("the camera service is gone");
    // startService() may have stored another camera during the wait; that one must not be marked
    // as disposed, nor its channel closed.
    if (_controller && _controller->cameraId == id) {
        // Set even when the plug-in reported an error: the controller stays readable, but
        // startImageStream() refuses it from now on.
        _controller->disposed = true;
        _closeCameraChannel();
    }
    co_return reply.ok() ? FaceStatus() : _failure(replyError(reply));
}

// Needs no life token, because after the wait it works only with the reply and never with an
// object that could be gone.
QCoro::Task<LiveCheckResult> LiveCheck::getLiveCheck(pelwick::Messenger* messenger) {
    if (!messenger) co_return _liveResult(false, QString::fromUtf8("no liveness channel"));
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kLiveCheck));
    auto check = channel.invokeMethod(QString::fromUtf8("live_check"), QVariant());
    pelwick::MethodReply reply = co_await check;
    co_return _liveAnswer(reply);
}

}  // namespace darnovi
