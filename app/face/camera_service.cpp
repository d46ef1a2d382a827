#include "face/camera_service.h"

#include "platform/host_engine.h"
#include "face/face_log.h"
#include "pelwick/channels.h"
#include "pelwick/engine.h"
#include "pelwick/method_channel.h"

#include <QVariantMap>

#include <coroutine>

namespace darnovi {

namespace {
pelwick::Messenger* engineMessenger() {
    return hostMessenger();
}

// Waits for one reply of a channel. The awaiter lives in the caller's frame as a named local.
class ReplyAwaiter {
public:
    ReplyAwaiter(pelwick::MethodChannel& channel, const char* method, QVariant arguments)
        : _channel(channel), _method(QString::fromUtf8(method)), _arguments(std::move(arguments)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        _channel.invokeMethod(_method, _arguments, [this, handle](pelwick::MethodReply reply) {
            _reply = std::move(reply);
            handle.resume();
        });
    }
    pelwick::MethodReply await_resume() { return std::move(_reply); }

private:
    pelwick::MethodChannel& _channel;
    QString _method;
    QVariant _arguments;
    pelwick::MethodReply _reply;
};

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

CameraService& CameraService::instance() {
    static CameraService service;
    return service;
}

pelwick::Messenger* CameraService::_messengerOrNull() const {
    return _messenger ? _messenger : engineMessenger();
}

QCoro::Task<FaceStatus> CameraService::startService(CameraDescription description) {
    pelwick::Messenger* messenger = _messengerOrNull();
    if (!messenger) co_return _failure("no camera channel");
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kCamera));
    ReplyAwaiter create(channel, "create", _createArguments(description));
    pelwick::MethodReply created = co_await create;
    std::optional<int> id = _cameraIdOf(created);
    if (!id)
        co_return _failure(created.ok() ? QString::fromUtf8("Cannot create camera") : replyError(created));
    ReplyAwaiter initialize(channel, "initialize", _idArguments(*id));
    pelwick::MethodReply initialized = co_await initialize;
    std::optional<QSizeF> size = _previewSizeOf(initialized);
    if (!size)
        co_return _failure(initialized.ok() ? QString::fromUtf8("the camera did not report its preview size")
                                            : replyError(initialized));
    _controller = CameraController{std::move(description), *id, *size, false};
    co_return FaceStatus();
}

std::optional<QSizeF> CameraService::getImageSize() const {
    if (!_controller) return std::nullopt;
    return QSizeF(_controller->previewSize.height(), _controller->previewSize.width());
}

QCoro::Task<FaceStatus> CameraService::dispose() {
    if (!_controller) co_return _failure("the camera was never started");
    if (_controller->disposed) co_return FaceStatus();
    pelwick::Messenger* messenger = _messengerOrNull();
    if (!messenger) co_return _failure("no camera channel");
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kCamera));
    const int id = _controller->cameraId;
    ReplyAwaiter disposal(channel, "dispose", _idArguments(id));
    pelwick::MethodReply reply = co_await disposal;
    if (_controller && _controller->cameraId == id) _controller->disposed = true;
    co_return reply.ok() ? FaceStatus() : _failure(replyError(reply));
}

QCoro::Task<LiveCheckResult> LiveCheck::getLiveCheck(pelwick::Messenger* messenger) {
    if (!messenger) messenger = engineMessenger();
    if (!messenger) co_return _liveResult(false, QString::fromUtf8("no liveness channel"));
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kLiveCheck));
    ReplyAwaiter check(channel, "live_check", QVariant());
    pelwick::MethodReply reply = co_await check;
    co_return _liveAnswer(reply);
}

}  // namespace darnovi
