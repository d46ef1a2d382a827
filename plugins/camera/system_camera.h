#pragma once
// The system's video inputs through QtMultimedia, in a module of their own (libpelwick_camera_system.so) that
// the camera plug-in opens on first use: QtMultimedia and the sound libraries it brings are not loaded with
// the program. Each camera runs at the format nearest its preset; every
// preview frame is turned into the channel's A,R,G,B bytes at the size "initialize" reported. A frame that
// arrives while the client has not yet answered the previous one is skipped.
#include "camera_backend.h"

#include <map>
#include <memory>

namespace pelwick::camera {

class SystemCamera : public CameraBackend {
public:
    SystemCamera(Messenger& messenger, QString controlChannel, QObject* parent = nullptr);
    ~SystemCamera() override;

    // Whether the system lists any video input.
    static bool hasVideoInput();

    void availableCameras(MethodResponder responder) override;
    void create(const QVariantMap& arguments, MethodResponder responder) override;
    void initialize(int cameraId, MethodResponder responder) override;
    void dispose(int cameraId, MethodResponder responder) override;

private:
    struct Open;
    std::map<int, std::unique_ptr<Open>> _open;
    int _nextId = 1;
};

}  // namespace pelwick::camera

// The module's entry points, looked up by name. Make: the cameras, answering on `controlChannel` through
// `messenger`, owned by `parent`.
extern "C" {
using PelwickCameraSystemMake = pelwick::camera::CameraBackend* (*)(pelwick::Messenger* messenger,
                                                                    const QString* controlChannel,
                                                                    QObject* parent);
using PelwickCameraSystemHasVideoInput = bool (*)();
}
