#include "marks/sign_in_state.h"

#include <QRegularExpression>
#include <QTimer>

#include <stdexcept>

#include "api/api_repo_provider.h"
#include "common/wait_gate.h"
#include "common/while_alive.h"
#include "face/camera_service.h"
#include "face/face_detection_service.h"
#include "face/face_net_service.h"
#include "marks/mark_handler.h"
#include "marks/mark_send.h"
#include "marks/scanner_overlay.h"
#include "marks/webcam_page.h"
#include "platform/barcode_reader.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "shell/navigator.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"

namespace darnovi {

// --- helpers ---

namespace {

QString base64Photo(const QByteArray& jpeg) {
    return QString::fromLatin1(jpeg.toBase64());
}

QCoro::Task<> releaseCamera(CameraService& camera) {
    auto disposal = camera.dispose();
    const FaceStatus disposed = co_await disposal;
    if (!disposed.ok()) consoleLine(QStringLiteral("camera release failed: ") + disposed.error);
}

}  // namespace

// --- the step ---

SignInState::SignInState(QObject* parent) : QObject(parent) {}

SignInState::SignInState(AppServices& services, QObject* parent) : SignInState(parent) {
    setServices(&services);
}

SignInState::~SignInState() {
    _releaseCamera();
}

bool SignInState::open(Navigator& navigator, bool replaceTop) {
    return navigator.pushPage(kPageName, kPageQml, QVariant(), replaceTop);
}

std::optional<QString> SignInState::employeeUuidFromCode(const QString& code) {
    static const QRegularExpression canonical(
        QStringLiteral("\\A[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    QString text = code;
    text.remove(QStringLiteral("http://"));
    if (!canonical.match(text).hasMatch()) return std::nullopt;
    return text;
}

void SignInState::setServices(AppServices* services) {
    if (_started || _services == services) return;
    _services = services;
    emit servicesChanged();
    emit changed();  // the camera's event stream is the services'
}

void SignInState::componentComplete() {
    if (_autoStart) start();
}

bool SignInState::isFriend() const {
    return _services && _services->marks().inProgress().isFriend.value_or(false);
}

QString SignInState::statusText() const {
    if (_mode == Mode::QR_SCANNER && !_friendPhotoMode)
        return QStringLiteral("Наведите камеру на QR-код\nсотрудника");
    return isFriend() ? QStringLiteral("Сделайте фото сотрудника") : QStringLiteral("Сделайте фото");
}

void SignInState::start() {
    if (_started || !_services) return;
    _started = true;
    // The step's place on the navigator's stack: its own entry (open()), or the marks screen's entry when
    // the marks screen's view put the step in its place.
    _route = _services->navigator().currentRoute();
    MarkHandler& marks = _services->marks();
    _user = _services->users().user();
    const std::optional<OrganizationSettings>& settings = marks.organizationSettings();
    const std::optional<AppReportsConfig> config = settings ? settings->app_reports_config : std::nullopt;
    _friendByFace = settings && settings->friendRecoTypeFace();
    _friendSendPhoto = config && config->another_employee_report_config &&
                       config->another_employee_report_config->send_photo.value_or(false);
    _geoSendPhoto =
        config && config->geoposition_config && config->geoposition_config->send_photo.value_or(false);
    // A photo left from an abandoned earlier step must not go out with this mark.
    marks.setPhoto(std::nullopt);

    const bool desktop = !isPhone();
    if (!marks.inProgress().isFriend.value_or(false))
        _mode = desktop ? Mode::WEBCAM_PHOTO : Mode::FACE;
    else if (_friendByFace)
        _mode = desktop ? Mode::FRIEND_BY_FACE : Mode::FACE;
    else
        _mode = desktop ? Mode::WEBCAM_QR : Mode::QR_SCANNER;
    emit changed();
    runWhileAlive(_run());
}

QCoro::Task<> SignInState::_run() {
    // The step's page is still being shown when it starts: what it opens goes over it a moment later.
    auto settle = _pause(0);
    co_await settle;
    if (!_onTop()) co_return;
    // The step's own start for its mode; none where there is nothing to run.
    QCoro::Task<> (SignInState::*start)() = nullptr;
    switch (_mode) {
        case Mode::WEBCAM_PHOTO:
            start = &SignInState::_startUpWindows2;
            break;
        case Mode::WEBCAM_QR:
            start = &SignInState::_startUpWindows;
            break;
        case Mode::FRIEND_BY_FACE:
            // The server face search needs the phone's frame stream; the desktop says at once that it cannot.
            consoleLine(QStringLiteral("another employee by face: no capture on this platform"));
            _replaceBy(QStringLiteral("/recerror"), 1);
            break;
        case Mode::FACE:
            start = &SignInState::_startPhoneFace;
            break;
        case Mode::QR_SCANNER:
            start = &SignInState::_startUpPhoneQr;
            break;
        case Mode::NONE:
            break;
    }
    if (start) {
        auto run = (this->*start)();
        co_await run;
    }
    emit finished();
}

QCoro::Task<WebcamPageResult> SignInState::_openWebcam(bool photo) {
    auto opening = openWebcamPage(_services->navigator(), photo ? WebcamPageMode::PHOTO : WebcamPageMode::QR);
    auto waiting = whileAlive(this, std::move(opening));
    const WebcamPageResult page = co_await waiting;
    // The page hands its photo back; it is the mark's photo from now on.
    if (photo && !page.photo.isEmpty()) _services->marks().setPhoto(page.photo);
    co_return page;
}

QCoro::Task<> SignInState::_webcamPhotoThenSend(UserData employee) {
    auto pause = _pause(kWebcamDelayMs);
    co_await pause;
    if (!_onTop()) co_return;
    auto webcam = _openWebcam(true);
    const WebcamPageResult page = co_await webcam;
    if (page.detectorUnavailable) {
        // The page has said that no face detector runs here: no mark, and no "verification failed".
        _close();
        co_return;
    }
    const std::optional<QString>& photo = _services->marks().photo();
    if (!photo || photo->isEmpty()) {
        _replaceBy(QStringLiteral("/recerror"), 1);
        co_return;
    }
    auto send = _sendOrDialog(std::move(employee));
    co_await send;
}

QCoro::Task<> SignInState::_startUpWindows2() {
    _employeeUuid = _user.employee_uuid.value_or(QString());
    auto photoAndSend = _webcamPhotoThenSend(_ownEmployee());
    co_await photoAndSend;
}

QCoro::Task<> SignInState::_startUpWindows() {
    auto webcam = _openWebcam(false);
    const WebcamPageResult page = co_await webcam;
    const QString text = page.code;
    if (text.isEmpty()) {
        _close();
        co_return;
    }
    auto lookUp = _lookUpCode(text);
    co_await lookUp;
}

QCoro::Task<> SignInState::_lookUpCode(QString text) {
    const std::optional<QString> uuid = employeeUuidFromCode(text);
    if (!uuid) {
        consoleLine(QStringLiteral("the code is not an employee uuid: no look-up"));
        _replaceBy(QStringLiteral("/recerror"), 2);
        co_return;
    }
    _employeeUuid = *uuid;
    auto find = _findUser();
    co_await find;
}

void SignInState::onCodeDetected(const QString& text) {
    if (_codeAccepted || !_employeeUuid.isEmpty() || _lookupStarted || text.isEmpty()) return;
    _codeAccepted = true;
    emit changed();
    runWhileAlive(_lookUpCode(text));
}

QCoro::Task<> SignInState::_findUser() {
    _lookupStarted = true;
    emit changed();
    auto lookup = whileAlive(this, _services->repository().findUser(_employeeUuid));
    const BaseModel<UserData> found = co_await lookup;
    if (!found.data) {
        _replaceBy(QStringLiteral("/recerror"), 2);
        co_return;
    }
    _foundEmployee = *found.data;
    if (!_friendSendPhoto) {
        auto send = _sendOrDialog(*found.data);
        co_await send;
        co_return;
    }
    if (!isPhone()) {
        auto photoAndSend = _webcamPhotoThenSend(*_foundEmployee);
        co_await photoAndSend;
        co_return;
    }
    _friendPhotoMode = true;
    emit changed();
    auto face = _startPhoneFace();
    co_await face;
}

QCoro::Task<> SignInState::_sendOrDialog(UserData employee) {
    if (_services && _services->storage().recentMarks().checkCanMakeMarkNow(_employeeUuid)) {
        _send(employee);
        co_return;
    }
    _pendingEmployee = employee;
    _recentDialog = true;
    emit changed();
}

void SignInState::answerRecent(int answer) {
    if (!_recentDialog) return;
    _recentDialog = false;
    emit changed();
    if (answer == RECENT_BACK) {
        _close();
    } else if (answer == RECENT_PROCEED && _pendingEmployee) {
        _send(*_pendingEmployee);
    }
}

void SignInState::_send(const UserData& employee) {
    MarkHandler& marks = _services->marks();
    MarkSendJob job;
    job.screen = this;
    job.screenRoute = _route;
    job.services = _services;
    job.employeeUuid = _employeeUuid;
    job.displayName = employee.getName();
    if (!marks.inProgress().isFriend.value_or(false) || _friendSendPhoto) job.photo = marks.photo();
    QPointer<SignInState> self(this);
    sendMarkAndShowResult(std::move(job), [self](bool value) {
        if (self) self->_setSending(value);
    });
}

QCoro::Task<> SignInState::_pause(int ms) {
    QPointer<SignInState> self(this);
    auto sleeping = sleepWhileAlive(this, ms);
    co_await sleeping;
    if (!self) throw OwnerGone{};
}

UserData SignInState::_ownEmployee() const {
    UserData employee;
    NaturalPerson person;
    person.first_name = _user.visible_name;
    employee.natural_person = person;
    return employee;
}

void SignInState::back() {
    if (!_services) return;
    CameraService& camera = _services->camera();
    if (camera.cameraController() && camera.isStreaming()) camera.stopImageStream();
    _stopScanner();
    _close();
}

void SignInState::answerQrDialog(bool retry) {
    if (!_qrDialog) return;
    _qrDialog = false;
    emit changed();
    if (retry) {
        if (_services && _onTop()) open(_services->navigator(), true);
    } else {
        _close();
    }
}

bool SignInState::_onTop() const {
    return _services && !_route.isEmpty() && _services->navigator().currentRoute() == _route;
}

void SignInState::_replaceBy(const QString& route, const QVariant& argument) {
    if (_onTop()) _services->navigator().replace(route, argument);
}

void SignInState::_close() {
    if (_onTop()) _services->navigator().pop();
}

void SignInState::_setSending(bool value) {
    if (_sending == value) return;
    _sending = value;
    emit changed();
}

// --- phones: the camera, the QR scanner and its limit, the face mode and its frames ---

WebcamBridge* SignInState::cameraEvents() const {
    return _services ? _services->camera().events() : nullptr;
}

int SignInState::cameraErrorCode() const {
    return _cameraError.startsWith(QStringLiteral("CameraAccessDenied"))
               ? ScannerErrorState::PERMISSION_DENIED
               : ScannerErrorState::GENERIC_ERROR;
}

QVariant SignInState::scannerErrorDetails() const {
    if (_scannerErrorMessage.isEmpty()) return {};
    return QVariantMap{{QStringLiteral("message"), _scannerErrorMessage}};
}

QCoro::Task<bool> SignInState::_startCamera(bool back) {
    CameraService& camera = _services->camera();
    const std::optional<CameraDescription>& kept = _services->marks().inProgress().camera;
    CameraDescription wanted =
        kept && !kept->name.isEmpty()
            ? *kept
            : CameraDescription{QString(), back ? QStringLiteral("back") : QStringLiteral("front")};
    // Awaited directly: a camera that opens after the step has gone is released again.
    QPointer<SignInState> self(this);
    auto starting = camera.startService(std::move(wanted));
    const FaceStatus status = co_await starting;
    if (!self) {
        if (status.ok()) runWhileAlive(releaseCamera(camera));
        throw OwnerGone{};
    }
    if (!status.ok()) {
        consoleLine(QStringLiteral("camera start failed: ") + status.error);
        _cameraError = status.error;
        emit changed();
        co_return false;
    }
    _cameraOpened = true;
    _cameraId = camera.cameraController()->cameraId;
    _previewSize = camera.cameraController()->previewSize;
    _frontCamera = camera.cameraController()->description.lensDirection == QLatin1String("front");
    _cameraError.clear();
    _cameraErrors = camera.onCameraError(this, [this](const QString& why) {
        consoleLine(QStringLiteral("camera error: ") + why);
        _cameraError = why;
        if (_scanning) {
            _scannerErrorCode = cameraErrorCode();
            _scannerErrorMessage = why;
        }
        emit changed();
    });
    emit changed();
    co_return true;
}

void SignInState::_releaseCamera() {
    _cameraErrors.cancel();
    if (!_cameraOpened) return;
    _cameraOpened = false;
    // The services gone take the camera with them.
    if (!_services) return;
    CameraService& camera = _services->camera();
    // Only this step's camera: a retried step may have opened its own meanwhile.
    if (!camera.cameraController() || camera.cameraController()->cameraId != _cameraId) return;
    if (camera.isStreaming()) camera.stopImageStream();
    runWhileAlive(releaseCamera(camera));
}

QCoro::Task<> SignInState::_startScanner() {
    auto starting = _startCamera(true);
    const bool started = co_await starting;
    if (!started) {
        _scannerErrorCode = cameraErrorCode();
        _scannerErrorMessage = _cameraError;
        emit changed();
        co_return;
    }
    _reader = std::make_shared<BarcodeReader>(_services->camera().messenger());
    auto initializing = whileAlive(this, _reader->init(), _reader);
    const BarcodeCall<bool> initialized = co_await initializing;
    auto formats = whileAlive(this, _reader->setBarcodeFormats(BarcodeReader::kQrCodeMask), _reader);
    const BarcodeCall<bool> set = co_await formats;
    if (!initialized.ok() || !set.ok()) {
        const BarcodeFailure failure = initialized.failure ? *initialized.failure : *set.failure;
        consoleLine(QStringLiteral("barcode reader failed: ") + failure.code + QStringLiteral(" ") +
                    failure.message);
        _scannerErrorCode = ScannerErrorState::CONTROLLER_NOT_READY;
        _scannerErrorMessage = failure.message;
        emit changed();
        co_return;
    }
    if (!_cameraOpened || _codeAccepted || _friendPhotoMode) co_return;  // stopped meanwhile
    _scanning = true;
    _scannerFrames = _services->camera().events()->onFrameAvailable(
        _cameraId, this, [this](const CameraEvent& event) { _scanFrame(event); });
    emit changed();
}

void SignInState::_scanFrame(const CameraEvent& event) {
    // One frame at the reader at a time; the frames that come meanwhile are dropped.
    if (!_scanning || _decoding || _codeAccepted) return;
    _decoding = true;
    runWhileAlive(_decode(event.bytes, int(_previewSize.width()), int(_previewSize.height())));
}

QCoro::Task<> SignInState::_decode(QByteArray bytes, int width, int height) {
    std::shared_ptr<BarcodeReader> reader = _reader;
    auto decoding = whileAlive(
        this, reader->decodeImageBuffer(std::move(bytes), width, height, width * 4, BarcodeReader::kArgb8888),
        reader);
    const BarcodeCall<QList<BarcodeResult>> found = co_await decoding;
    _decoding = false;
    if (!found.ok()) {
        consoleLine(QStringLiteral("barcode decoding failed: ") + found.failure->message);
        co_return;
    }
    if (_scanning && found.value && !found.value->isEmpty()) onCodeDetected(found.value->first().text);
}

void SignInState::_stopScanner() {
    const bool wasScanning = _scanning || _mode == Mode::QR_SCANNER;
    _scanning = false;
    _scannerFrames.cancel();
    if (_mode == Mode::QR_SCANNER) _releaseCamera();
    if (wasScanning) emit stopScannerRequested();
}

QCoro::Task<> SignInState::_startUpPhoneQr() {
    runWhileAlive(_startScanner());
    auto limit = _pause(_timeLimitMs);
    co_await limit;
    // Once a code has been accepted the look-up, the recent-mark question or the send runs: the limit stands
    // down rather than covering them with its dialog.
    if (!_onTop() || _friendPhotoMode || _codeAccepted) co_return;
    _stopScanner();
    auto pause = _pause(kCloseDelayMs);
    co_await pause;
    if (!_onTop() || _codeAccepted) co_return;
    _qrDialog = true;
    emit changed();
}

QCoro::Task<> SignInState::_startPhoneFace() {
    if (_friendPhotoMode) _stopScanner();
    auto pause = _pause(_friendPhotoMode ? kPhotoStartPauseMs : kStartPauseMs);
    co_await pause;
    if (!_onTop()) co_return;
    // Own mark: the front camera; another employee (by face, or the photo after the code): the back one.
    auto starting = _startCamera(isFriend());
    const bool started = co_await starting;
    auto rebuild = _pause(100);
    co_await rebuild;
    _cameraStarted = true;
    emit changed();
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
    runWhileAlive(_faceTimeLimit());
}

void SignInState::_frameFaces() {
    CameraService& camera = _services->camera();
    if (const std::optional<QSizeF> size = camera.getImageSize()) _imageSize = *size;
    emit faceChanged();
    const FaceStatus started = camera.startImageStream(
        this, [this](const CameraFrame& frame) { runWhileAlive(_processFrame(frame)); },
        [this] { return _admitFrame(); });
    if (!started.ok()) throw std::runtime_error(started.error.toStdString());
}

QCoro::Task<> SignInState::_faceTimeLimit() {
    auto limit = _pause(_timeLimitMs);
    co_await limit;
    if (!_onTop()) co_return;
    // Stopping a stream that no longer runs fails (a result, the back button or a camera that never
    // started): the limit then does nothing.
    CameraService& camera = _services->camera();
    if (!camera.cameraController() || !camera.stopImageStream().ok()) co_return;
    auto pause = _pause(kCloseDelayMs);
    co_await pause;
    _replaceBy(QStringLiteral("/recerror"), 1);
}

void SignInState::_stopStream() {
    const FaceStatus stopped = _services->camera().stopImageStream();
    if (!stopped.ok()) throw std::runtime_error(stopped.error.toStdString());
}

bool SignInState::_admitFrame() {
    const qint64 n = _frameCount++;
    if (n < kSkipFrames || !_services || !_services->camera().cameraController() || _isDone) return false;
    if (_isBusy) {
        ++_framesDropped;
        return false;
    }
    _isBusy = true;
    return true;
}

QCoro::Task<> SignInState::_processFrame(CameraFrame frame) {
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

QCoro::Task<> SignInState::_frame(CameraFrame frame) {
    MarkHandler& marks = _services->marks();
    auto detecting = whileAlive(this, _services->faceDetection().getFacesFromImage(frame));
    const DetectionResult detected = co_await detecting;
    if (detected.unavailable) {
        // No detector model: nothing was examined, which is not "no face". Said once, and shown.
        if (_cameraError.isEmpty()) {
            consoleLine(QStringLiteral("face detector unavailable: ") + detected.error);
            _cameraError = FaceDetectionService::kUnavailableText;
            emit changed();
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
    const QString ownUuid = _user.employee_uuid.value_or(QString());

    if (!marks.inProgress().isFriend.value_or(false) && _geoSendPhoto) {
        marks.setPhoto(base64Photo(FaceNetService::preprocessCameraImageForMark(frame, true)));
        _stopStream();
        _employeeUuid = ownUuid;
        auto send = _sendOrDialog(_ownEmployee());
        co_await send;
        _isBusy = false;
        co_return;
    }
    if (!marks.inProgress().isFriend.value_or(false)) {
        consoleLine(QStringLiteral("preparing for local recognition"));
        if (!_onTop()) throw std::runtime_error("the capture step is no longer shown");
        FaceNetService& faces = _services->faceNet();
        const FaceStatus embedded = faces.setCurrentPrediction(frame, _faceRect);
        if (!embedded.ok()) throw std::runtime_error(embedded.error.toStdString());
        const FaceMatch match = faces.verify();
        if (!match.ok()) throw std::runtime_error(match.error.toStdString());
        if (match.uuid && *match.uuid == ownUuid && !ownUuid.isEmpty()) {
            _isDone = true;
            _stopStream();
            emit changed();
            consoleLine(QStringLiteral("preparing camera frame image for mark"));
            _employeeUuid = ownUuid;
            MarkSendJob job;
            job.screen = this;
            job.screenRoute = _route;
            job.services = _services;
            job.employeeUuid = ownUuid;
            job.displayName = _user.visible_name.value_or(QString());
            job.photo = base64Photo(FaceNetService::preprocessCameraImageForMark(frame, true));
            job.recentBeforeSend = true;
            QPointer<SignInState> self(this);
            // The verified mark is sent and, when undelivered, queued even when the user leaves meanwhile.
            sendMarkAndShowResult(std::move(job), [self](bool value) {
                if (self) self->_setSending(value);
            });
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
        _replaceBy(QStringLiteral("/recerror"), 1);
        co_return;
    }
    if (_friendPhotoMode) {
        marks.setPhoto(base64Photo(FaceNetService::preprocessCameraImageForMark(frame, false)));
        _stopStream();
        auto send = _sendOrDialog(_foundEmployee.value_or(UserData{}));
        co_await send;
        _isBusy = false;
        co_return;
    }
    // Another employee by face: the server's face search.
    const QByteArray face = FaceNetService::preprocessCameraImageToFace(frame, _faceRect);
    auto searching = whileAlive(this, _services->repository().globalSearch(QList<QByteArray>{face}));
    std::optional<GlobalSearch> found = co_await searching;
    if (!found || !found->employees || found->employees->empty()) {
        ++_failCount;
    } else {
        emit changed();
        _isDone = true;
        found->onObject = marks.inProgress().onObject;
        marks.setPhoto(base64Photo(FaceNetService::preprocessCameraImageForMark(frame, true)));
        _stopStream();
        auto pause = _pause(kCloseDelayMs);
        co_await pause;
        QVariantMap argument{{QStringLiteral("search"), QString::fromStdString(found->toJson().dump())}};
        if (found->onObject) argument.insert(QStringLiteral("onObject"), *found->onObject);
        _replaceBy(QStringLiteral("/globalsearch"), argument);
        co_return;
    }
    if (_failCount >= kMaxSearchFailures) {
        _isDone = true;
        _stopStream();
        auto pause = _pause(kCloseDelayMs);
        co_await pause;
        _replaceBy(QStringLiteral("/recerror"), 1);
        co_return;
    }
    _isBusy = false;
}

}  // namespace darnovi
