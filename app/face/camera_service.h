#pragma once
// The phone camera used for face capture, reached over the camera channel, and the native liveness query.
// The opened camera's messages (its channel "<camera channel>/camera<id>") become the events of a camera
// event stream of the service's own (a WebcamBridge), which the preview listens to; its frames, A,R,G,B bytes
// of the preview size, also feed the frame stream as BGRA 8888 camera frames.
#include "face/face_net_service.h"

#include <QPointer>
#include <QSizeF>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace pelwick {
class Messenger;
}

namespace darnovi {

struct CameraDescription {
    QString name;
    QString lensDirection;  // "front", "back" or "external"
    int sensorOrientation = 0;
};

// One opened camera: its id on the camera channel and the size of its preview frames.
struct CameraController {
    CameraDescription description;
    int cameraId = -1;
    QSizeF previewSize;
    bool disposed = false;
};

class WebcamBridge;
class CameraSubscription;

class CameraService {
public:
    using FrameHandler = std::function<void(const CameraFrame&)>;
    using ErrorHandler = std::function<void(const QString&)>;

    // Over the camera channel of `messenger` (the engine's); without one the camera cannot be opened.
    explicit CameraService(pelwick::Messenger* messenger = nullptr);
    ~CameraService();
    CameraService(const CameraService&) = delete;
    CameraService& operator=(const CameraService&) = delete;
    // From now on over `messenger` (a test's plug-ins); the event stream starts over on it.
    void setMessenger(pelwick::Messenger* messenger);
    // The messenger the camera is reached over; null without one.
    pelwick::Messenger* messenger() const { return _messenger; }

    // Opens the camera at the preset "high" without audio and waits until it is initialised. A description
    // without a name takes the first listed camera facing its lens direction (else the first listed). A
    // failure reaches the caller; the previous controller then stays.
    QCoro::Task<FaceStatus> startService(CameraDescription description);
    // The preview size turned upright (height as width, width as height); nothing before startService.
    std::optional<QSizeF> getImageSize() const;
    const std::optional<CameraController>& cameraController() const { return _controller; }
    // Closes the current camera (its frame stream stops); the service stays. An error before startService.
    QCoro::Task<FaceStatus> dispose();

    // The frame stream of the current camera: each frame of the preview's size goes to `onFrame` (on the UI
    // thread, while `context` lives); a frame of another length is logged and skipped. Fails without an
    // open camera or while a stream runs. `admit`, when given, is asked first for each frame of the right
    // length: a frame it declines is neither converted nor handed on.
    FaceStatus startImageStream(QObject* context, FrameHandler onFrame, std::function<bool()> admit = {});
    // Stops the frame stream; fails when none runs (never started, or stopped already).
    FaceStatus stopImageStream();
    bool isStreaming() const { return _streaming; }
    // The current camera's "error" (its description) and "camera_closing" ("Camera is closing") messages.
    CameraSubscription onCameraError(QObject* context, ErrorHandler onError);
    // The camera event stream the current camera's messages arrive on (the preview subscribes to it).
    WebcamBridge* events() const { return _events.get(); }

    // The A,R,G,B bytes of a width × height frame as a BGRA 8888 camera frame; none when the length is off.
    static std::optional<CameraFrame> frameOfArgb(const QByteArray& bytes, int width, int height);

private:
    void _openCameraChannel(pelwick::Messenger& messenger, int cameraId);
    void _closeCameraChannel();
    QCoro::Task<std::optional<CameraDescription>> _choose(pelwick::Messenger* messenger,
                                                          CameraDescription wanted, QString* error);

    pelwick::Messenger* _messenger = nullptr;
    std::optional<CameraController> _controller;
    std::unique_ptr<WebcamBridge> _events;
    QString _openChannel;  // the camera channel whose messages reach the event stream
    pelwick::Messenger* _openChannelMessenger = nullptr;
    bool _streaming = false;
    std::unique_ptr<CameraSubscription> _frames;
    // Expires with the service: a call to the camera plug-in can end after the service is gone (the engine's
    // messenger ends what is still pending when it goes), and the coroutine waiting for it then stops there.
    // Not whileAlive: a caller that must run on (a step's camera release) needs a status back, not OwnerGone.
    std::shared_ptr<const bool> _life = std::make_shared<const bool>(true);
};

struct LiveCheckResult {
    bool live = false;
    QString error;  // no native side, or it answered something else than a platform error
    bool ok() const { return error.isEmpty(); }
};

struct LiveCheck {
    // "live_check" on "live_check_channel" of `messenger`: the native boolean; a platform error prints
    // "Failed to get livecheck level: '<message>'." and answers false; any other failure (no messenger
    // among them) reaches the caller as an error.
    static QCoro::Task<LiveCheckResult> getLiveCheck(pelwick::Messenger* messenger);
};

}  // namespace darnovi
