#include "marks/sign_in_state.h"

#include "common/while_alive.h"
#include "marks/capture_camera.h"
#include "marks/face_capture.h"
#include "marks/mark_handler.h"
#include "marks/photo_capture.h"
#include "marks/qr_capture.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "shell/navigator.h"

namespace darnovi {

SignInState::SignInState(QObject* parent)
    : QObject(parent),
      _step(std::make_unique<CaptureContext>(this)),
      _camera(std::make_unique<CaptureCamera>(*_step)) {
    connect(_step.get(), &CaptureContext::changed, this, &SignInState::changed);
    connect(_camera.get(), &CaptureCamera::changed, this, &SignInState::changed);
}

SignInState::SignInState(AppServices& services, QObject* parent) : SignInState(parent) {
    setServices(&services);
}

SignInState::~SignInState() {
    _camera->release();
}

bool SignInState::open(Navigator& navigator, bool replaceTop) {
    return navigator.pushPage(kPageName, kPageQml, QVariant(), replaceTop);
}

std::optional<QString> SignInState::employeeUuidFromCode(const QString& code) {
    return QrCapture::employeeUuidFromCode(code);
}

void SignInState::setServices(AppServices* services) {
    if (_started || _services == services) return;
    _services = services;
    _step->services = services;
    emit servicesChanged();
    emit changed();  // the camera's event stream is the services'
}

void SignInState::componentComplete() {
    if (_autoStart) start();
}

bool SignInState::isFriend() const {
    return _step->isFriend();
}

QString SignInState::statusText() const {
    if (_mode == Mode::QR_SCANNER && !_step->friendPhotoMode)
        return QStringLiteral("Наведите камеру на QR-код\nсотрудника");
    return isFriend() ? QStringLiteral("Сделайте фото сотрудника") : QStringLiteral("Сделайте фото");
}

void SignInState::start() {
    if (_started || !_services) return;
    _started = true;
    // The step's place on the navigator's stack: its own entry (open()), or the marks screen's entry when
    // the marks screen's view put the step in its place.
    _step->route = _services->navigator().currentRoute();
    _step->readSettings();
    // A photo left from an abandoned earlier step must not go out with this mark.
    _services->marks().setPhoto(std::nullopt);

    const bool desktop = !isPhone(_services->platform());
    if (!isFriend())
        _mode = desktop ? Mode::WEBCAM_PHOTO : Mode::FACE;
    else if (_step->friendByFace)
        _mode = desktop ? Mode::FRIEND_BY_FACE : Mode::FACE;
    else
        _mode = desktop ? Mode::WEBCAM_QR : Mode::QR_SCANNER;

    // The face mode and the scanner on the phone's camera, the webcam page's photo on the desktop; the QR
    // modes photograph the colleague with the one of their platform.
    if (_mode == Mode::FACE || _mode == Mode::QR_SCANNER) {
        _face = std::make_unique<FaceCapture>(*_step, *_camera);
        connect(_face.get(), &FaceCapture::faceChanged, this, &SignInState::faceChanged);
        _first = _face.get();
    } else if (_mode == Mode::WEBCAM_PHOTO || _mode == Mode::WEBCAM_QR) {
        _photo = std::make_unique<PhotoCapture>(*_step);
        _first = _photo.get();
    }
    if (_mode == Mode::QR_SCANNER || _mode == Mode::WEBCAM_QR) {
        CaptureMode& photo = _face ? static_cast<CaptureMode&>(*_face) : *_photo;
        _qr = std::make_unique<QrCapture>(*_step, _face ? _camera.get() : nullptr, photo);
        connect(_qr.get(), &QrCapture::stopScannerRequested, this, &SignInState::stopScannerRequested);
        _first = _qr.get();
    }
    emit changed();
    runWhileAlive(_run());
}

QCoro::Task<> SignInState::_run() {
    // The step's page is still being shown when it starts: what it opens goes over it a moment later.
    auto settle = whileAlive(this, sleepWhileAlive(this, 0));
    co_await settle;
    if (!_step->onTop()) co_return;
    if (_mode == Mode::FRIEND_BY_FACE) {
        // The server face search needs the phone's frame stream; the desktop says at once that it cannot.
        consoleLine(QStringLiteral("another employee by face: no capture on this platform"));
        _step->replaceBy(QStringLiteral("/recerror"), 1);
    } else if (_first) {
        auto run = _first->run();
        co_await run;
    }
    emit finished();
}

void SignInState::answerRecent(int answer) {
    if (answer == RECENT_DISMISSED && !backButton()) answer = RECENT_BACK;
    _step->answerRecent(answer);
}

void SignInState::onCodeDetected(const QString& text) {
    if (_qr) _qr->onCodeDetected(text);
}

void SignInState::back() {
    if (!_services) return;
    _camera->stopStreamIfRunning();
    if (_qr) _qr->stopScanner();
    _step->close();
}

void SignInState::answerQrDialog(bool retry) {
    if (!_qr || !_qr->closeDialog()) return;
    if (retry) {
        if (_services && _step->onTop()) open(_services->navigator(), true);
    } else {
        _step->close();
    }
}

void SignInState::dismissQrDialog() {
    if (_qr) _qr->closeDialog();
}

// --- what the modes show ---

bool SignInState::qrDialog() const {
    return _qr && _qr->qrDialog();
}

bool SignInState::androidDialog() const {
    return _services && _services->platform() == Platform::ANDROID;
}

bool SignInState::lookupStarted() const {
    return _qr && _qr->lookupStarted();
}

int SignInState::scannerErrorCode() const {
    return _qr ? _qr->scannerErrorCode() : -1;
}

QVariant SignInState::scannerErrorDetails() const {
    return _qr ? _qr->scannerErrorDetails() : QVariant();
}

bool SignInState::cameraStarted() const {
    return _face && _face->cameraStarted();
}

bool SignInState::backButton() const {
    if (_step->friendPhotoMode || _mode == Mode::FACE) return cameraStarted();
    return _mode == Mode::QR_SCANNER;
}

bool SignInState::isDone() const {
    return _face && _face->isDone();
}

qint64 SignInState::failCount() const {
    return _face ? _face->failCount() : 0;
}

qint64 SignInState::frameCount() const {
    return _face ? _face->frameCount() : 0;
}

qint64 SignInState::framesDropped() const {
    return _face ? _face->framesDropped() : 0;
}

QRectF SignInState::faceRect() const {
    return _face ? _face->faceRect() : QRectF();
}

QSizeF SignInState::imageSize() const {
    return _face ? _face->imageSize() : QSizeF();
}

WebcamBridge* SignInState::cameraEvents() const {
    return _camera->events();
}

int SignInState::cameraId() const {
    return _camera->id();
}

QSizeF SignInState::previewSize() const {
    return _camera->previewSize();
}

QString SignInState::cameraError() const {
    return _camera->error();
}

int SignInState::cameraErrorCode() const {
    return _camera->errorCode();
}

bool SignInState::frontCamera() const {
    return _camera->front();
}

}  // namespace darnovi
