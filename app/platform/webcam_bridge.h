#pragma once
// The application's camera platform on the desktop: the client of the camera plug-in. Control methods go over
// the camera channel; each initialised camera gets a channel of its own ("<camera channel>/camera<id>") on
// which the plug-in sends that camera's messages. They become events of one broadcast stream, each stamped
// with the channel's camera id; listeners subscribe per camera and kind. Events reach listeners as tasks of
// their own (never inside the call that raised them), in the order they were raised, and an event nobody
// listens to is lost. A frame's bytes go from the channel to the listeners unchanged and uncopied.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace pelwick {
class Messenger;
struct MethodCall;
struct MethodReply;
}  // namespace pelwick

namespace darnovi {

enum class CameraLensDirection { FRONT, BACK, EXTERNAL };
enum class ResolutionPreset { MAX, ULTRA_HIGH, VERY_HIGH, HIGH, MEDIUM, LOW };

QString serializeResolutionPreset(ResolutionPreset preset);
// "front", "back", "external"; nothing for any other text.
std::optional<CameraLensDirection> parseCameraLensDirection(const QString& text);

struct WebcamDescription {
    QString name;  // handed back unchanged to create the camera
    CameraLensDirection lensDirection = CameraLensDirection::EXTERNAL;
    int sensorOrientation = 0;
};

// Why a camera call failed. CAMERA is the plug-in's error reply (or a camera that cannot be created) with its
// code and description; ARGUMENT a value the bridge does not know; OTHER any other failure (no plug-in, an
// answer without a required key).
struct CameraFailure {
    enum class Kind { CAMERA, ARGUMENT, OTHER };
    Kind kind = Kind::OTHER;
    QString code;
    QString description;
    bool isCameraException() const { return kind == Kind::CAMERA; }
    QString text() const { return code.isEmpty() ? description : code + QStringLiteral(": ") + description; }
};

template <class T>
struct CameraResult {
    std::optional<T> value;
    std::optional<CameraFailure> failure;
    bool ok() const { return !failure; }
};
using CameraDone = CameraResult<std::monostate>;

struct CameraEvent {
    enum class Kind { INITIALIZED, CLOSING, VIDEO_RECORDED, ERROR, FRAME_AVAILABLE };
    Kind kind = Kind::CLOSING;
    int cameraId = -1;
    // INITIALIZED; exposure and focus are always automatic and their points unsupported.
    double previewWidth = 0;
    double previewHeight = 0;
    QString exposureMode = QStringLiteral("auto");
    bool exposurePointSupported = false;
    QString focusMode = QStringLiteral("auto");
    bool focusPointSupported = false;
    QString description;                       // ERROR
    QString path;                              // VIDEO_RECORDED
    std::optional<qint64> maxVideoDurationMs;  // VIDEO_RECORDED
    QByteArray bytes;                          // FRAME_AVAILABLE
};

// A listener's hold on the stream: it ends when cancelled or destroyed.
class CameraSubscription {
public:
    CameraSubscription() = default;
    explicit CameraSubscription(QMetaObject::Connection connection) : _connection(connection) {}
    CameraSubscription(CameraSubscription&& other) noexcept
        : _connection(std::exchange(other._connection, {})) {}
    CameraSubscription& operator=(CameraSubscription&& other) noexcept {
        if (this != &other) {
            cancel();
            _connection = std::exchange(other._connection, {});
        }
        return *this;
    }
    ~CameraSubscription() { cancel(); }
    void cancel() {
        if (_connection) QObject::disconnect(_connection);
        _connection = {};
    }
    bool active() const { return bool(_connection); }

private:
    QMetaObject::Connection _connection;
};

class WebcamBridge : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const CameraEvent&)>;

    // A bridge over the camera channel of `messenger`; without one every call fails ("no camera channel").
    explicit WebcamBridge(pelwick::Messenger* messenger = nullptr, QObject* parent = nullptr);
    ~WebcamBridge() override;

    QString channelName() const;
    QString cameraChannelName(int cameraId) const;

    QCoro::Task<CameraResult<QList<WebcamDescription>>> availableCameras();
    QCoro::Task<CameraResult<int>> createCamera(WebcamDescription description, ResolutionPreset preset);
    // Opens the camera's channel (once per id), asks the plug-in to initialise the camera and raises one
    // INITIALIZED event with the preview size. Subscribe to it before the call.
    QCoro::Task<CameraDone> initializeCamera(int cameraId);
    // Asks the plug-in to dispose of the camera, then drops the camera's channel; after a failure it stays.
    QCoro::Task<CameraDone> dispose(int cameraId);

    CameraSubscription listen(int cameraId, CameraEvent::Kind kind, QObject* context, Listener listener);
    CameraSubscription onCameraInitialized(int id, QObject* context, Listener l) {
        return listen(id, CameraEvent::Kind::INITIALIZED, context, std::move(l));
    }
    CameraSubscription onCameraClosing(int id, QObject* context, Listener l) {
        return listen(id, CameraEvent::Kind::CLOSING, context, std::move(l));
    }
    CameraSubscription onCameraError(int id, QObject* context, Listener l) {
        return listen(id, CameraEvent::Kind::ERROR, context, std::move(l));
    }
    CameraSubscription onVideoRecorded(int id, QObject* context, Listener l) {
        return listen(id, CameraEvent::Kind::VIDEO_RECORDED, context, std::move(l));
    }
    CameraSubscription onFrameAvailable(int id, QObject* context, Listener l) {
        return listen(id, CameraEvent::Kind::FRAME_AVAILABLE, context, std::move(l));
    }
    // The desktop's one orientation.
    static QString deviceOrientation() { return QStringLiteral("landscapeRight"); }

    bool hasCameraChannel(int cameraId) const { return _cameraChannels.count(cameraId) != 0; }
    // The handler of a camera's channel: one message of the plug-in becomes one event of that camera. A
    // message without its required argument, or of an unknown kind, raises nothing and answers the plug-in an
    // error.
    pelwick::MethodReply handleCameraMethodCall(const pelwick::MethodCall& call, int cameraId);

signals:
    // The broadcast stream; connect through listen().
    void cameraEvent(const darnovi::CameraEvent& event);

private:
    void _raise(CameraEvent event);

    pelwick::Messenger* _messenger;
    std::map<int, QString> _cameraChannels;
};

}  // namespace darnovi

Q_DECLARE_METATYPE(darnovi::CameraEvent)
