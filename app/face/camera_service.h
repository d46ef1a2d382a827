#pragma once
// The phone camera used for face capture, reached over the camera channel, and the native liveness query.
#include "face/face_net_service.h"

#include <QSizeF>
#include <QString>

#include <QCoro/QCoroTask>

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

class CameraService {
public:
    static CameraService& instance();
    CameraService() = default;  // the tests make their own
    // The messenger of the engine the application runs in, unless set.
    void setMessenger(pelwick::Messenger* messenger) { _messenger = messenger; }

    // Opens the camera at the preset "high" without audio and waits until it is initialised. A failure
    // reaches the caller; the previous controller then stays.
    QCoro::Task<FaceStatus> startService(CameraDescription description);
    // The preview size turned upright (height as width, width as height); nothing before startService.
    std::optional<QSizeF> getImageSize() const;
    const std::optional<CameraController>& cameraController() const { return _controller; }
    // Closes the current camera; the service stays. An error before startService.
    QCoro::Task<FaceStatus> dispose();

private:
    pelwick::Messenger* _messengerOrNull() const;
    pelwick::Messenger* _messenger = nullptr;
    std::optional<CameraController> _controller;
};

struct LiveCheckResult {
    bool live = false;
    QString error;  // no native side, or it answered something else than a platform error
    bool ok() const { return error.isEmpty(); }
};

struct LiveCheck {
    // "live_check" on "live_check_channel": the native boolean; a platform error prints "Failed to get
    // livecheck level: '<message>'." and answers false; any other failure reaches the caller as an error.
    static QCoro::Task<LiveCheckResult> getLiveCheck(pelwick::Messenger* messenger = nullptr);
};

}  // namespace darnovi
