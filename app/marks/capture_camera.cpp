#include "marks/capture_camera.h"

#include "common/while_alive.h"
#include "face/camera_service.h"
#include "marks/capture_mode.h"
#include "marks/mark_handler.h"
#include "marks/scanner_overlay.h"
#include "platform/console.h"

namespace darnovi {

namespace {

QCoro::Task<> releaseStepCamera(CameraService& camera) {
    auto disposal = camera.dispose();
    const FaceStatus disposed = co_await disposal;
    if (!disposed.ok()) consoleLine(QStringLiteral("camera release failed: ") + disposed.error);
}

}  // namespace

CaptureCamera::CaptureCamera(CaptureContext& step) : _step(step) {}

QCoro::Task<bool> CaptureCamera::start(bool back) {
    CameraService& camera = _step.services->camera();
    const std::optional<CameraDescription>& kept = _step.marks().inProgress().camera;
    CameraDescription wanted =
        kept && !kept->name.isEmpty()
            ? *kept
            : CameraDescription{QString(), back ? QStringLiteral("back") : QStringLiteral("front")};
    // Awaited directly: a camera that opens after the step has gone is released again.
    QPointer<CaptureCamera> self(this);
    auto starting = camera.startService(std::move(wanted));
    const FaceStatus status = co_await starting;
    if (!self) {
        if (status.ok()) runWhileAlive(releaseStepCamera(camera));
        throw OwnerGone{};
    }
    if (!status.ok()) {
        consoleLine(QStringLiteral("camera start failed: ") + status.error);
        _error = status.error;
        emit changed();
        co_return false;
    }
    _opened = true;
    _id = camera.cameraController()->cameraId;
    _previewSize = camera.cameraController()->previewSize;
    _front = camera.cameraController()->description.lensDirection == QLatin1String("front");
    _error.clear();
    _errors = camera.onCameraError(this, [this](const QString& why) {
        consoleLine(QStringLiteral("camera error: ") + why);
        _error = why;
        emit failed(why);
        emit changed();
    });
    emit changed();
    co_return true;
}

void CaptureCamera::release() {
    _errors.cancel();
    if (!_opened) return;
    _opened = false;
    // The services gone take the camera with them.
    if (!_step.services) return;
    CameraService& camera = _step.services->camera();
    // Only this step's camera: a retried step may have opened its own meanwhile.
    if (!camera.cameraController() || camera.cameraController()->cameraId != _id) return;
    if (camera.isStreaming()) camera.stopImageStream();
    runWhileAlive(releaseStepCamera(camera));
}

void CaptureCamera::stopStreamIfRunning() {
    if (!_step.services) return;
    CameraService& camera = _step.services->camera();
    if (camera.cameraController() && camera.isStreaming()) camera.stopImageStream();
}

void CaptureCamera::setError(const QString& why) {
    _error = why;
    emit changed();
}

int CaptureCamera::errorCode() const {
    return _error.startsWith(QStringLiteral("CameraAccessDenied")) ? ScannerErrorState::PERMISSION_DENIED
                                                                   : ScannerErrorState::GENERIC_ERROR;
}

WebcamBridge* CaptureCamera::events() const {
    return _step.services ? _step.services->camera().events() : nullptr;
}

pelwick::Messenger* CaptureCamera::messenger() const {
    return _step.services->camera().messenger();
}

}  // namespace darnovi
