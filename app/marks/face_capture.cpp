#include "marks/face_capture.h"

#include <stdexcept>

#include "api/api_repo_provider.h"
#include "common/while_alive.h"
#include "face/camera_service.h"
#include "face/face_detection_service.h"
#include "face/face_net_service.h"
#include "face/image_utils.h"
#include "marks/capture_camera.h"
#include "marks/mark_handler.h"
#include "platform/console.h"

namespace darnovi {

namespace {

QString base64MarkPhoto(const QByteArray& jpeg) {
    return QString::fromLatin1(jpeg.toBase64());
}

}  // namespace

FaceCapture::FaceCapture(CaptureContext& step, CaptureCamera& camera) : CaptureMode(step), _camera(camera) {}

QCoro::Task<> FaceCapture::run() {
    auto start = _start();
    co_await start;
}

QCoro::Task<> FaceCapture::photographAndSend(UserData employee) {
    _photographed = std::move(employee);
    auto start = _start();
    co_await start;
}

QCoro::Task<> FaceCapture::_start() {
    auto pause = _pause(_step.friendPhotoMode ? kPhotoStartPauseMs : kStartPauseMs);
    co_await pause;
    if (!_step.onTop()) co_return;
    // Own mark: the front camera; another employee (by face, or the photo after the code): the back one.
    auto starting = _camera.start(_step.isFriend());
    const bool started = co_await starting;
    auto rebuild = _pause(100);
    co_await rebuild;
    _cameraStarted = true;
    emit _step.changed();
    auto frames = _pause(100);
    co_await frames;
    if (started) {
        try {
            _frameFaces();
        } catch (const std::exception& e) {
            consoleLine(QStringLiteral("the frame stream did not start: ") +
                        QString::fromLocal8Bit(e.what()));
        }
    }
    auto limitPause = _pause(100);
    co_await limitPause;
    runWhileAlive(_timeLimit());
}

void FaceCapture::_frameFaces() {
    CameraService& camera = _step.services->camera();
    if (const std::optional<QSizeF> size = camera.getImageSize()) _imageSize = *size;
    emit faceChanged();
    const FaceStatus started = camera.startImageStream(
        this, [this](const CameraFrame& frame) { runWhileAlive(_processFrame(frame)); },
        [this] { return _admitFrame(); });
    if (!started.ok()) throw std::runtime_error(started.error.toStdString());
}

QCoro::Task<> FaceCapture::_timeLimit() {
    auto limit = _pause(_step.timeLimitMs);
    co_await limit;
    if (!_step.onTop()) co_return;
    // Stopping a stream that no longer runs fails (a result, the back button or a camera that never
    // started): the limit then does nothing.
    CameraService& camera = _step.services->camera();
    if (!camera.cameraController() || !camera.stopImageStream().ok()) co_return;
    auto pause = _pause(kCloseDelayMs);
    co_await pause;
    _step.replaceBy(QStringLiteral("/recerror"), 1);
}

void FaceCapture::_stopStream() {
    const FaceStatus stopped = _step.services->camera().stopImageStream();
    if (!stopped.ok()) throw std::runtime_error(stopped.error.toStdString());
}

bool FaceCapture::_admitFrame() {
    const qint64 n = _frameCount++;
    if (n < kSkipFrames || !_step.services || !_step.services->camera().cameraController() || _isDone)
        return false;
    if (_isBusy) {
        ++_framesDropped;
        return false;
    }
    _isBusy = true;
    return true;
}

QCoro::Task<> FaceCapture::_processFrame(CameraFrame frame) {
    try {
        auto inner = _frame(std::move(frame));
        co_await inner;
    } catch (const OwnerGone&) {
        co_return;
    } catch (const std::exception& e) {
        consoleLine(QString::fromLocal8Bit(e.what()));
        _errorReported = true;
        _isBusy = false;
    } catch (...) {
        consoleLine(QStringLiteral("frame handling failed"));
        _errorReported = true;
        _isBusy = false;
    }
}

QCoro::Task<> FaceCapture::_frame(CameraFrame frame) {
    MarkHandler& marks = _step.marks();
    auto detecting = whileAlive(this, _step.services->faceDetection().getFacesFromImage(frame));
    const DetectionResult detected = co_await detecting;
    if (detected.unavailable) {
        // No detector model: nothing was examined, which is not "no face". Said once, and shown.
        if (_camera.error().isEmpty()) {
            consoleLine(QStringLiteral("face detector unavailable: ") + detected.error);
            _camera.setError(FaceDetectionService::kUnavailableText);
        }
        _isBusy = false;
        co_return;
    }
    if (!detected.bbox) {
        _faceRect = QRectF();
        emit faceChanged();
        _isBusy = false;
        co_return;
    }
    consoleLine(QStringLiteral("Faces = %1,%2 %3x%4")
                    .arg(detected.bbox->x())
                    .arg(detected.bbox->y())
                    .arg(detected.bbox->width())
                    .arg(detected.bbox->height()));
    _faceRect = *detected.bbox;
    emit faceChanged();
    const QString ownUuid = _step.user.employee_uuid.value_or(QString());

    if (!_step.isFriend() && _step.geoSendPhoto) {
        marks.setPhoto(base64MarkPhoto(_step.services->faceNet().preprocessCameraImageForMark(frame, true)));
        _stopStream();
        _step.employeeUuid = ownUuid;
        _step.sendOrAsk(_step.ownEmployee());
        _isBusy = false;
        co_return;
    }
    if (!_step.isFriend()) {
        consoleLine(QStringLiteral("preparing for local recognition"));
        if (!_step.onTop()) throw std::runtime_error("the capture step is no longer shown");
        FaceNetService& faces = _step.services->faceNet();
        const FaceStatus embedded = faces.setCurrentPrediction(frame, _faceRect);
        if (!embedded.ok()) throw std::runtime_error(embedded.error.toStdString());
        const FaceMatch match = faces.verify();
        if (!match.ok()) throw std::runtime_error(match.error.toStdString());
        if (match.uuid && *match.uuid == ownUuid && !ownUuid.isEmpty()) {
            _isDone = true;
            _stopStream();
            emit _step.changed();
            consoleLine(QStringLiteral("preparing camera frame image for mark"));
            _step.employeeUuid = ownUuid;
            _step.sendVerified(
                base64MarkPhoto(_step.services->faceNet().preprocessCameraImageForMark(frame, true)));
            co_return;
        }
        ++_failCount;
        if (_failCount < kMaxMisses) {
            auto pause = _pause(kMissPauseMs);
            co_await pause;
            _isBusy = false;
            co_return;
        }
        _isDone = true;
        consoleLine(QStringLiteral("failed to recognize"));
        _stopStream();
        auto pause = _pause(kCloseDelayMs);
        co_await pause;
        _step.replaceBy(QStringLiteral("/recerror"), 1);
        co_return;
    }
    if (_step.friendPhotoMode) {
        marks.setPhoto(base64MarkPhoto(_step.services->faceNet().preprocessCameraImageForMark(frame, false)));
        _stopStream();
        _step.sendOrAsk(_photographed.value_or(UserData{}));
        _isBusy = false;
        co_return;
    }
    // Another employee by face: the server's face search.
    const QByteArray face = _step.services->faceNet().preprocessCameraImageToFace(frame, _faceRect);
    auto searching = whileAlive(this, _step.services->repository().globalSearch(QList<QByteArray>{face}));
    std::optional<GlobalSearch> found = co_await searching;
    if (!found || !found->employees || found->employees->empty()) {
        ++_failCount;
    } else {
        emit _step.changed();
        _isDone = true;
        found->onObject = marks.inProgress().onObject;
        marks.setPhoto(base64MarkPhoto(_step.services->faceNet().preprocessCameraImageForMark(frame, true)));
        _stopStream();
        auto pause = _pause(kCloseDelayMs);
        co_await pause;
        QVariantMap argument{{QStringLiteral("search"), QString::fromStdString(found->toJson().dump())}};
        if (found->onObject) argument.insert(QStringLiteral("onObject"), *found->onObject);
        _step.replaceBy(QStringLiteral("/globalsearch"), argument);
        co_return;
    }
    if (_failCount >= kMaxSearchFailures) {
        _isDone = true;
        _stopStream();
        auto pause = _pause(kCloseDelayMs);
        co_await pause;
        _step.replaceBy(QStringLiteral("/recerror"), 1);
        co_return;
    }
    _isBusy = false;
}

}  // namespace darnovi
