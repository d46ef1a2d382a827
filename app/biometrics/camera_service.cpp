/*
 * Drives the camera and the liveness check over method channels, handing failures back as text in
 * the result. Each operation finds a messenger, invokes a method by name and waits for the reply.
 * startService() creates and then initializes a camera and keeps its controller, which
 * getImageSize() and dispose() rely on. The liveness check keeps no state and uses a channel of
 * its own.
 */
#include "biometrics/camera_service.h"

#include "app_runtime.h"
#include "biometrics/face_detection/face_log.h"
#include "pelwick/channels.h"
#include "pelwick/engine.h"
#include "pelwick/method_channel.h"

#include <QVariantMap>

namespace darnovi {

namespace {
// Null when there is no runtime; callers turn that into a "no channel" result.
pelwick::Messenger* engineMessenger() {
    AppRuntime* runtime = AppRuntime::instance();
    return runtime ? &runtime->engine().messenger() : nullptr;
}

// For replies that are not ok(). A missing implementation gets a fixed text in place of the error
// code and message.
QString replyError(const pelwick::MethodReply& reply) {
    if (reply.kind == pelwick::MethodReply::Kind::NOT_IMPLEMENTED) return QString::fromUtf8("not implemented");
    return reply.errorCode + QString::fromUtf8(": ") + reply.errorMessage;
}
}  // namespace

CameraService& CameraService::instance() {
    static CameraService service;
    return service;
}

// A messenger set on the service wins over the engine's.
pelwick::Messenger* CameraService::_messengerOrNull() const { return _messenger ? _messenger : engineMessenger(); }

// The description is taken by value, so it lives in the coroutine's frame across the waits. The
// new controller stays local until both calls have succeeded, so a failed start leaves _controller
// as it was.
QCoro::Task<FaceStatus> CameraService::startService(CameraDescription description) {
    pelwick::Messenger* messenger = _messengerOrNull();
    if (!messenger) co_return FaceStatus{QString::fromUtf8("no camera channel")};
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kCamera));
    QVariantMap createArgs;
    createArgs.insert(QString::fromUtf8("cameraName"), description.name);
    createArgs.insert(QString::fromUtf8("resolutionPreset"), QString::fromUtf8("high"));
    createArgs.insert(QString::fromUtf8("enableAudio"), false);
    const auto created = co_await channel.invokeMethod(QString::fromUtf8("create"), createArgs);
    if (!created.ok()) co_return FaceStatus{replyError(created)};
    const QVariant id = created.value.toMap().value(QString::fromUtf8("cameraId"));
    // Checked before toInt(), which would turn a missing id into 0, a number that looks like an
    // id.
    if (!id.isValid()) co_return FaceStatus{QString::fromUtf8("Cannot create camera")};
    CameraController controller;
    controller.description = std::move(description);
    controller.cameraId = id.toInt();
    QVariantMap idArgs;
    idArgs.insert(QString::fromUtf8("cameraId"), id);
    const auto initialized = co_await channel.invokeMethod(QString::fromUtf8("initialize"), idArgs);
    if (!initialized.ok()) co_return FaceStatus{replyError(initialized)};
    const QVariantMap size = initialized.value.toMap();
    // A missing side would otherwise read as 0 and pass for a real size.
    if (!size.contains(QString::fromUtf8("previewWidth")) || !size.contains(QString::fromUtf8("previewHeight")))
        co_return FaceStatus{QString::fromUtf8("the camera did not report its preview size")};
    controller.previewSize =
        QSizeF(size.value(QString::fromUtf8("previewWidth")).toDouble(), size.value(QString::fromUtf8("previewHeight")).toDouble());
    _controller = std::move(controller);
    co_return FaceStatus{};
}

// Swaps the sides: a preview of 1280 x 720 gives 720 x 1280. Empty until a start has succeeded;
// the size can still be read after dispose(), which keeps the controller.
std::optional<QSizeF> CameraService::getImageSize() const {
    if (!_controller) return std::nullopt;
    return QSizeF(_controller->previewSize.height(), _controller->previewSize.width());
}

// Fails if no camera was ever started, but succeeds without a channel call when the camera is
// already disposed, so repeating it does no harm.
QCoro::Task<FaceStatus> CameraService::dispose() {
    if (!_controller) co_return FaceStatus{QString::fromUtf8("the camera was never started")};
    if (_controller->disposed) co_return FaceStatus{};
    pelwick::Messenger* messenger = _messengerOrNull();
    if (!messenger) co_return FaceStatus{QString::fromUtf8("no camera channel")};
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kCamera));
    // Copied before the wait, during which a new start may replace _controller.
    const int id = _controller->cameraId;
    QVariantMap idArgs;
    idArgs.insert(QString::fromUtf8("cameraId"), id);
    const auto reply = co_await channel.invokeMethod(QString::fromUtf8("dispose"), idArgs);
    // The id is compared so that a camera started meanwhile is not marked as disposed. The mark is
    // set even on an error reply, so a later call does not send the request again.
    if (_controller && _controller->cameraId == id) _controller->disposed = true;
    if (!reply.ok()) co_return FaceStatus{replyError(reply)};
    co_return FaceStatus{};
}

// A messenger passed in is used before the engine's. The result pairs the check's truth value with
// a text saying why no usable answer came.
QCoro::Task<LiveCheckResult> LiveCheck::getLiveCheck(pelwick::Messenger* messenger) {
    if (!messenger) messenger = engineMessenger();
    if (!messenger) co_return LiveCheckResult{false, QString::fromUtf8("no liveness channel")};
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kLiveCheck));
    const auto reply = co_await channel.invokeMethod(QString::fromUtf8("live_check"));
    switch (reply.kind) {
        case pelwick::MethodReply::Kind::SUCCESS:
            // The type is checked because toBool() would also accept a nonzero number or most
            // strings as true.
            if (reply.value.typeId() != QMetaType::Bool)
                co_return LiveCheckResult{false, QString::fromUtf8("the liveness answer is not a boolean")};
            co_return LiveCheckResult{reply.value.toBool(), {}};
        // An error reply gives false with an empty text, the same result as a plain false answer;
        // only the log tells them apart.
        case pelwick::MethodReply::Kind::ERROR:
            faceLog(QString::fromUtf8("Failed to get livecheck level: '%1'.").arg(reply.errorMessage));
            co_return LiveCheckResult{false, {}};
        case pelwick::MethodReply::Kind::NOT_IMPLEMENTED: break;
    }
    co_return LiveCheckResult{false, QString::fromUtf8("No implementation found for method live_check on channel %1")
                                         .arg(QLatin1String(pelwick::channels::kLiveCheck))};
}

}  // namespace darnovi
