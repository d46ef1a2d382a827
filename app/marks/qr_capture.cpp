#include "marks/qr_capture.h"

#include <QRegularExpression>

#include "api/api_repo_provider.h"
#include "common/while_alive.h"
#include "marks/capture_camera.h"
#include "marks/scanner_overlay.h"
#include "platform/barcode_reader.h"
#include "platform/console.h"

namespace darnovi {

QrCapture::QrCapture(CaptureContext& step, CaptureCamera* camera, CaptureMode& photo)
    : CaptureMode(step), _camera(camera), _photo(photo) {
    if (!_camera) return;
    // An error of the running camera is the scanner's failure too, while it scans.
    connect(_camera, &CaptureCamera::failed, this, [this](const QString& why) {
        if (!_scanning) return;
        _scannerErrorCode = _camera->errorCode();
        _scannerErrorMessage = why;
    });
}

std::optional<QString> QrCapture::employeeUuidFromCode(const QString& code) {
    static const QRegularExpression canonical(
        QStringLiteral("\\A[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    QString text = code;
    text.remove(QStringLiteral("http://"));
    if (!canonical.match(text).hasMatch()) return std::nullopt;
    return text;
}

QVariant QrCapture::scannerErrorDetails() const {
    if (_scannerErrorMessage.isEmpty()) return {};
    return QVariantMap{{QStringLiteral("message"), _scannerErrorMessage}};
}

QCoro::Task<> QrCapture::run() {
    if (_camera) {
        auto scanning = _scanUntilTheLimit();
        co_await scanning;
    } else {
        auto reading = _readFromWebcam();
        co_await reading;
    }
}

// --- desktop: the webcam page ---

QCoro::Task<> QrCapture::_readFromWebcam() {
    auto webcam = _step.openWebcam(this, false);
    const WebcamPageResult page = co_await webcam;
    const QString text = page.code;
    if (text.isEmpty()) {
        _step.close();
        co_return;
    }
    auto lookUp = _lookUpCode(text);
    co_await lookUp;
}

// --- phones: the camera scanner and its limit ---

QCoro::Task<> QrCapture::_scanUntilTheLimit() {
    runWhileAlive(_startScanner());
    auto limit = _pause(_step.timeLimitMs);
    co_await limit;
    // Once a code has been accepted the look-up, the recent-mark question or the send runs: the limit stands
    // down rather than covering them with its dialog.
    if (!_step.onTop() || _step.friendPhotoMode || _codeAccepted) co_return;
    stopScanner();
    auto pause = _pause(kCloseDelayMs);
    co_await pause;
    if (!_step.onTop() || _codeAccepted) co_return;
    _qrDialog = true;
    emit _step.changed();
}

bool QrCapture::closeDialog() {
    if (!_qrDialog) return false;
    _qrDialog = false;
    emit _step.changed();
    return true;
}

void QrCapture::_scannerFailed(int code, const QString& message) {
    _scannerErrorCode = code;
    _scannerErrorMessage = message;
    emit _step.changed();
}

QCoro::Task<> QrCapture::_startScanner() {
    auto starting = _camera->start(true);
    const bool started = co_await starting;
    if (!started) {
        _scannerFailed(_camera->errorCode(), _camera->error());
        co_return;
    }
    _reader = std::make_shared<BarcodeReader>(_camera->messenger());
    auto initializing = whileAlive(this, _reader->init(), _reader);
    const BarcodeCall<bool> initialized = co_await initializing;
    auto formats = whileAlive(this, _reader->setBarcodeFormats(BarcodeReader::kQrCodeMask), _reader);
    const BarcodeCall<bool> set = co_await formats;
    if (!initialized.ok() || !set.ok()) {
        const BarcodeFailure failure = initialized.failure ? *initialized.failure : *set.failure;
        consoleLine(QStringLiteral("barcode reader failed: ") + failure.code + QStringLiteral(" ") +
                    failure.message);
        _scannerFailed(ScannerErrorState::CONTROLLER_NOT_READY, failure.message);
        co_return;
    }
    if (!_camera->opened() || _codeAccepted || _step.friendPhotoMode) co_return;  // stopped meanwhile
    _scanning = true;
    _scannerFrames = _camera->events()->onFrameAvailable(
        _camera->id(), this, [this](const CameraEvent& event) { _scanFrame(event); });
    emit _step.changed();
}

void QrCapture::_scanFrame(const CameraEvent& event) {
    // One frame at the reader at a time; the frames that come meanwhile are dropped.
    if (!_scanning || _decoding || _codeAccepted) return;
    _decoding = true;
    const QSizeF size = _camera->previewSize();
    runWhileAlive(_decode(event.bytes, int(size.width()), int(size.height())));
}

QCoro::Task<> QrCapture::_decode(QByteArray bytes, int width, int height) {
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

void QrCapture::stopScanner() {
    const bool wasScanning = _scanning || _camera;
    _scanning = false;
    _scannerFrames.cancel();
    if (_camera) _camera->release();
    if (wasScanning) emit stopScannerRequested();
}

// --- the code ---

void QrCapture::onCodeDetected(const QString& text) {
    if (_codeAccepted || !_step.employeeUuid.isEmpty() || _lookupStarted || text.isEmpty()) return;
    _codeAccepted = true;
    emit _step.changed();
    runWhileAlive(_lookUpCode(text));
}

QCoro::Task<> QrCapture::_lookUpCode(QString text) {
    const std::optional<QString> uuid = employeeUuidFromCode(text);
    if (!uuid) {
        consoleLine(QStringLiteral("the code is not an employee uuid: no look-up"));
        _step.replaceBy(QStringLiteral("/recerror"), 2);
        co_return;
    }
    _step.employeeUuid = *uuid;
    auto find = _findUser();
    co_await find;
}

QCoro::Task<> QrCapture::_findUser() {
    _lookupStarted = true;
    emit _step.changed();
    auto lookup = whileAlive(this, _step.services->repository().findUser(_step.employeeUuid));
    const BaseModel<UserData> found = co_await lookup;
    if (!found.data) {
        _step.replaceBy(QStringLiteral("/recerror"), 2);
        co_return;
    }
    if (!_step.friendSendPhoto) {
        _step.sendOrAsk(*found.data);
        co_return;
    }
    if (_camera) {
        // Phones: the scanner gives the camera over to the colleague's photo.
        _step.friendPhotoMode = true;
        emit _step.changed();
        stopScanner();
    }
    auto photo = _photo.photographAndSend(*found.data);
    co_await photo;
}

}  // namespace darnovi
