#include "platform/webcam_bridge.h"

#include "platform/console.h"

#include "pelwick/channels.h"
#include "pelwick/method_channel.h"

#include <QPointer>
#include <QVariantMap>

namespace darnovi {

namespace {

const QString kName = QStringLiteral("name");
const QString kLensFacing = QStringLiteral("lensFacing");
const QString kSensorOrientation = QStringLiteral("sensorOrientation");
const QString kCameraId = QStringLiteral("cameraId");
const QString kPreviewWidth = QStringLiteral("previewWidth");
const QString kPreviewHeight = QStringLiteral("previewHeight");

CameraFailure failureOf(const pelwick::MethodReply& reply) {
    if (reply.kind == pelwick::MethodReply::Kind::ERROR)
        return {CameraFailure::Kind::CAMERA, reply.errorCode, reply.errorMessage};
    return {CameraFailure::Kind::OTHER, {}, QStringLiteral("the camera plug-in does not answer this method")};
}

CameraFailure other(const QString& description) {
    return {CameraFailure::Kind::OTHER, {}, description};
}

template <class T>
CameraResult<T> failed(CameraFailure failure) {
    CameraResult<T> result;
    result.failure = std::move(failure);
    return result;
}

template <class T>
CameraResult<T> succeeded(T value) {
    CameraResult<T> result;
    result.value = std::move(value);
    return result;
}

// A real number of a reply map, or nothing when the key is absent or not a number.
std::optional<double> realOf(const QVariantMap& map, const QString& key) {
    const QVariant v = map.value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!v.isValid() || !ok) return std::nullopt;
    return d;
}

}  // namespace

QString serializeResolutionPreset(ResolutionPreset preset) {
    switch (preset) {
        case ResolutionPreset::MAX:
            return QStringLiteral("max");
        case ResolutionPreset::ULTRA_HIGH:
            return QStringLiteral("ultraHigh");
        case ResolutionPreset::VERY_HIGH:
            return QStringLiteral("veryHigh");
        case ResolutionPreset::HIGH:
            return QStringLiteral("high");
        case ResolutionPreset::MEDIUM:
            return QStringLiteral("medium");
        case ResolutionPreset::LOW:
            return QStringLiteral("low");
    }
    return QStringLiteral("max");
}

std::optional<CameraLensDirection> parseCameraLensDirection(const QString& text) {
    if (text == QLatin1String("front")) return CameraLensDirection::FRONT;
    if (text == QLatin1String("back")) return CameraLensDirection::BACK;
    if (text == QLatin1String("external")) return CameraLensDirection::EXTERNAL;
    return std::nullopt;
}

WebcamBridge::WebcamBridge(pelwick::Messenger* messenger, QObject* parent)
    : QObject(parent), _messenger(messenger) {
    qRegisterMetaType<darnovi::CameraEvent>();
}

WebcamBridge::~WebcamBridge() {
    if (_messenger)
        for (const auto& [id, name] : _cameraChannels) _messenger->setMethodHandler(name, {});
}

QString WebcamBridge::channelName() const {
    return QString::fromLatin1(pelwick::channels::kCamera);
}

QString WebcamBridge::cameraChannelName(int cameraId) const {
    return channelName() + QStringLiteral("/camera") + QString::number(cameraId);
}

QCoro::Task<CameraResult<QList<WebcamDescription>>> WebcamBridge::availableCameras() {
    pelwick::Messenger* messenger = _messenger;
    if (!messenger) co_return failed<QList<WebcamDescription>>(other(QStringLiteral("no camera channel")));
    pelwick::MethodChannel channel(*messenger, channelName());
    const QString method = QStringLiteral("availableCameras");
    auto call = channel.invokeMethod(method, QVariant());
    const pelwick::MethodReply reply = co_await call;
    if (!reply.ok()) co_return failed<QList<WebcamDescription>>(failureOf(reply));
    QList<WebcamDescription> cameras;
    for (const QVariant& item : reply.value.toList()) {
        const QVariantMap map = item.toMap();
        const QString facing = map.value(kLensFacing).toString();
        const auto direction = parseCameraLensDirection(facing);
        if (!direction) {
            const QString why = QStringLiteral("Unknown CameraLensDirection value: ") + facing;
            consoleLine(QStringLiteral("Camera listing failed: ") + why);
            co_return failed<QList<WebcamDescription>>({CameraFailure::Kind::ARGUMENT, {}, why});
        }
        if (!map.contains(kName)) {
            consoleLine(QStringLiteral("Camera listing failed: a camera without a name"));
            co_return failed<QList<WebcamDescription>>(other(QStringLiteral("a camera without a name")));
        }
        cameras << WebcamDescription{map.value(kName).toString(), *direction,
                                     map.value(kSensorOrientation).toInt()};
    }
    co_return succeeded(cameras);
}

QCoro::Task<CameraResult<int>> WebcamBridge::createCamera(WebcamDescription description,
                                                          ResolutionPreset preset) {
    pelwick::Messenger* messenger = _messenger;
    if (!messenger) co_return failed<int>(other(QStringLiteral("no camera channel")));
    pelwick::MethodChannel channel(*messenger, channelName());
    QVariantMap arguments;
    arguments.insert(QStringLiteral("cameraName"), description.name);
    arguments.insert(QStringLiteral("resolutionPreset"), serializeResolutionPreset(preset));
    arguments.insert(QStringLiteral("enableAudio"), false);
    const QString method = QStringLiteral("create");
    auto call = channel.invokeMethod(method, arguments);
    const pelwick::MethodReply reply = co_await call;
    if (!reply.ok()) co_return failed<int>(failureOf(reply));
    const QVariantMap answer = reply.value.toMap();
    if (answer.isEmpty())
        co_return failed<int>(
            {CameraFailure::Kind::CAMERA, QStringLiteral("System"), QStringLiteral("Cannot create camera")});
    bool ok = false;
    const int id = answer.value(kCameraId).toInt(&ok);
    if (!answer.contains(kCameraId) || !ok) {
        consoleLine(QStringLiteral("Camera creation failed: the answer has no \"cameraId\""));
        co_return failed<int>(other(QStringLiteral("the answer to \"create\" has no \"cameraId\"")));
    }
    co_return succeeded(id);
}

QCoro::Task<CameraDone> WebcamBridge::initializeCamera(int cameraId) {
    pelwick::Messenger* messenger = _messenger;
    if (!messenger) co_return failed<std::monostate>(other(QStringLiteral("no camera channel")));
    if (!_cameraChannels.count(cameraId)) {
        const QString name = cameraChannelName(cameraId);
        QPointer<WebcamBridge> self(this);
        messenger->setMethodHandler(
            name, [self, cameraId](const pelwick::MethodCall& call, pelwick::MethodResponder r) {
                if (!self) return r.notImplemented();
                r.reply(self->handleCameraMethodCall(call, cameraId));
            });
        _cameraChannels[cameraId] = name;
    }
    pelwick::MethodChannel channel(*messenger, channelName());
    const QString method = QStringLiteral("initialize");
    auto call = channel.invokeMethod(method, QVariantMap{{kCameraId, cameraId}});
    const pelwick::MethodReply reply = co_await call;
    if (!reply.ok()) co_return failed<std::monostate>(failureOf(reply));
    const QVariantMap answer = reply.value.toMap();
    const auto width = realOf(answer, kPreviewWidth), height = realOf(answer, kPreviewHeight);
    if (!width || !height) {
        consoleLine(QStringLiteral("Camera %1 initialisation failed: the answer lacks the preview size")
                        .arg(cameraId));
        co_return failed<std::monostate>(
            other(QStringLiteral("the answer to \"initialize\" lacks the preview size")));
    }
    CameraEvent event;
    event.kind = CameraEvent::Kind::INITIALIZED;
    event.cameraId = cameraId;
    event.previewWidth = *width;
    event.previewHeight = *height;
    _raise(std::move(event));
    co_return succeeded(std::monostate());
}

QCoro::Task<CameraDone> WebcamBridge::dispose(int cameraId) {
    pelwick::Messenger* messenger = _messenger;
    if (!messenger) co_return failed<std::monostate>(other(QStringLiteral("no camera channel")));
    pelwick::MethodChannel channel(*messenger, channelName());
    const QString method = QStringLiteral("dispose");
    auto call = channel.invokeMethod(method, QVariantMap{{kCameraId, cameraId}});
    const pelwick::MethodReply reply = co_await call;
    if (!reply.ok()) co_return failed<std::monostate>(failureOf(reply));
    auto it = _cameraChannels.find(cameraId);
    if (it != _cameraChannels.end()) {
        messenger->setMethodHandler(it->second, {});
        _cameraChannels.erase(it);
    }
    co_return succeeded(std::monostate());
}

CameraSubscription WebcamBridge::listen(int cameraId, CameraEvent::Kind kind, QObject* context,
                                        Listener listener) {
    return CameraSubscription(
        connect(this, &WebcamBridge::cameraEvent, context ? context : this,
                [cameraId, kind, listener = std::move(listener)](const CameraEvent& event) {
                    if (event.cameraId == cameraId && event.kind == kind) listener(event);
                }));
}

void WebcamBridge::_raise(CameraEvent event) {
    QMetaObject::invokeMethod(
        this, [this, event = std::move(event)] { emit cameraEvent(event); }, Qt::QueuedConnection);
}

pelwick::MethodReply WebcamBridge::handleCameraMethodCall(const pelwick::MethodCall& call, int cameraId) {
    const QVariantMap args = call.arguments.toMap();
    CameraEvent event;
    event.cameraId = cameraId;
    auto missing = [&](const char* key) {
        const QString why = QStringLiteral("\"%1\" from camera %2 lacks \"%3\"")
                                .arg(call.method)
                                .arg(cameraId)
                                .arg(QLatin1String(key));
        consoleLine(QStringLiteral("Camera message refused: ") + why);
        return pelwick::MethodReply::error(QStringLiteral("IllegalArgument"), why);
    };
    if (call.method == QLatin1String("frame_available")) {
        const QVariant bytes = args.value(QStringLiteral("bytes"));
        if (bytes.typeId() != QMetaType::QByteArray) return missing("bytes");
        event.kind = CameraEvent::Kind::FRAME_AVAILABLE;
        event.bytes = bytes.toByteArray();  // shares the codec's buffer
    } else if (call.method == QLatin1String("error")) {
        if (!args.contains(QStringLiteral("description"))) return missing("description");
        event.kind = CameraEvent::Kind::ERROR;
        event.description = args.value(QStringLiteral("description")).toString();
    } else if (call.method == QLatin1String("camera_closing")) {
        event.kind = CameraEvent::Kind::CLOSING;
    } else if (call.method == QLatin1String("video_recorded")) {
        if (!args.contains(QStringLiteral("path"))) return missing("path");
        event.kind = CameraEvent::Kind::VIDEO_RECORDED;
        event.path = args.value(QStringLiteral("path")).toString();
        bool ok = false;
        const qint64 ms = args.value(QStringLiteral("maxVideoDuration")).toLongLong(&ok);
        if (ok) event.maxVideoDurationMs = ms;
    } else {
        consoleLine(QStringLiteral("Camera message refused: unknown method \"%1\" from camera %2")
                        .arg(call.method)
                        .arg(cameraId));
        return pelwick::MethodReply::notImplemented();
    }
    _raise(std::move(event));
    return pelwick::MethodReply::success();
}

}  // namespace darnovi
