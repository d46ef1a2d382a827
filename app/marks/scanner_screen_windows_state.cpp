#include "marks/scanner_screen_windows_state.h"

#include "common/wait_gate.h"
#include "common/while_alive.h"
#include "marks/mark_camera.h"
#include "marks/mark_handler.h"
#include "platform/console.h"
#include "shell/app_services.h"

#include <QVariantMap>

namespace darnovi {

// Named, not anonymous: the camera's task keeps it across its waits (see "Coroutines" in ARCHITECTURE.md).
namespace scanner_windows {
// The first camera-initialised event of one camera.
struct InitializedGate {
    WaitGate gate;
    std::optional<CameraEvent> event;
};
}  // namespace scanner_windows

namespace {

QCoro::Task<> waitForGate(std::shared_ptr<scanner_windows::InitializedGate> gate) {
    if (gate->gate.finished) co_return;
    auto done = qCoro(&gate->gate, &WaitGate::done);
    co_await done;
}

// Disposes a camera of a page that has gone; the bridge outlives every page.
QCoro::Task<> disposeDetached(QPointer<WebcamBridge> bridge, int cameraId) {
    if (!bridge) co_return;
    auto disposing = bridge->dispose(cameraId);
    const CameraDone done = co_await disposing;
    if (!done.ok() && !done.failure->isCameraException())
        consoleLine(QStringLiteral("Failed to dispose camera: ") + done.failure->text());
}

QString describeFace(const std::optional<QRectF>& box) {
    if (!box) return QStringLiteral("Face detection: no face");
    return QStringLiteral("Face detection: face at %1, %2, %3 × %4")
        .arg(box->left(), 0, 'f', 1)
        .arg(box->top(), 0, 'f', 1)
        .arg(box->width(), 0, 'f', 1)
        .arg(box->height(), 0, 'f', 1);
}

}  // namespace

ScannerScreenWindowsState::ScannerScreenWindowsState(QObject* parent)
    : QObject(parent), _bridge(nullptr), _faces(nullptr) {}

ScannerScreenWindowsState::ScannerScreenWindowsState(WebcamBridge& bridge, FaceDetectionService& faces,
                                                     pelwick::Messenger* barcodeMessenger, bool photo,
                                                     MarkHandler* marks, QObject* parent)
    : QObject(parent),
      _bridge(&bridge),
      _faces(&faces),
      _marks(marks),
      _barcodeMessenger(barcodeMessenger),
      _photo(photo) {}

ScannerScreenWindowsState::~ScannerScreenWindowsState() {
    _errorSubscription.cancel();
    _closingSubscription.cancel();
    _frameSubscription.cancel();
    for (int id : std::as_const(_ownCameras)) disposeDetached(_bridge, id);
}

void ScannerScreenWindowsState::setPhoto(bool photo) {
    if (_started || photo == _photo) return;
    _photo = photo;
    emit changed();
}

void ScannerScreenWindowsState::componentComplete() {
    // Made by the view: the engine's mark handler, webcam platform, detection service and barcode reader.
    if (AppServices* services = AppServices::of(qmlEngine(this))) {
        if (!_marks) _marks = &services->marks();
        if (!_bridge) {
            _bridge = &services->webcam();
            _faces = &services->faceDetection();
            _barcodeMessenger = services->messenger();
            emit changed();
        }
    }
    if (_autoStart) start();
}

void ScannerScreenWindowsState::start() {
    if (_started) return;
    if (!_bridge || !_faces) {
        consoleLine(QStringLiteral("The webcam page has no camera platform"));
        return;
    }
    _started = true;
    runWhileAlive(_initCamera());
}

QCoro::Task<> ScannerScreenWindowsState::initCamera() {
    _started = true;
    auto task = runWhileAlive(_initCamera());
    co_await task;
}

QCoro::Task<> ScannerScreenWindowsState::toggleCamera() {
    auto task = runWhileAlive(_toggleCamera());
    co_await task;
}

QCoro::Task<> ScannerScreenWindowsState::disposeCurrentCamera() {
    auto task = runWhileAlive(_disposeCurrentCamera());
    co_await task;
}

QCoro::Task<> ScannerScreenWindowsState::_initCamera() {
    bool readerPlatformError = false;
    if (!_photo) {
        auto reader = std::make_shared<BarcodeReader>(_barcodeMessenger);
        _barcodeReader = reader;
        auto initializing = whileAlive(this, reader->init(), reader);
        const BarcodeCall<bool> initialized = co_await initializing;
        std::optional<BarcodeFailure> failure = initialized.failure;
        if (!failure) {
            auto setting = whileAlive(this, reader->setBarcodeFormats(BarcodeReader::kQrCodeMask), reader);
            const BarcodeCall<bool> formats = co_await setting;
            failure = formats.failure;
        }
        if (failure) {
            consoleLine(QStringLiteral("Barcode reader start-up failed: ") + failure->code +
                        QStringLiteral(" ") + failure->message);
            if (!failure->platformError) co_return;
            readerPlatformError = true;
        }
    }
    if (!readerPlatformError) {
        auto listing = whileAlive(this, _bridge->availableCameras());
        const CameraResult<QList<WebcamDescription>> cameras = co_await listing;
        if (!cameras.ok()) {
            consoleLine(QStringLiteral("Camera listing failed: ") + cameras.failure->text());
            co_return;
        }
        _cameras = *cameras.value;
        _cameraNames.clear();
        for (const WebcamDescription& camera : _cameras) _cameraNames << camera.name;
        if (_cameraNames.isEmpty()) co_return;  // no webcam: the page keeps searching
    }
    runWhileAlive(_toggleCamera());
    _searching = false;
    emit changed();
}

QCoro::Task<> ScannerScreenWindowsState::_toggleCamera() {
    if (_cameras.isEmpty()) co_return;
    int id = -1;
    std::optional<CameraFailure> failure;
    auto creating = whileAlive(this, _createCamera(_cameras.first()));
    const CameraResult<int> created = co_await creating;
    if (created.ok())
        id = *created.value;
    else
        failure = created.failure;

    if (!failure) {
        _errorSubscription =
            _bridge->onCameraError(id, this, [this](const CameraEvent& e) { _onCameraError(e); });
        _closingSubscription =
            _bridge->onCameraClosing(id, this, [this](const CameraEvent& e) { _onCameraClosing(e); });
        _frameSubscription =
            _bridge->onFrameAvailable(id, this, [this](const CameraEvent& e) { _onFrameAvailable(e); });
        auto gate = std::make_shared<scanner_windows::InitializedGate>();
        CameraSubscription first =
            _bridge->onCameraInitialized(id, &gate->gate, [gate](const CameraEvent& e) {
                if (gate->event) return;
                gate->event = e;
                gate->gate.finish();
            });
        auto initializing = whileAlive(this, _bridge->initializeCamera(id));
        const CameraDone initialized = co_await initializing;
        if (initialized.ok()) {
            auto waiting = whileAlive(this, waitForGate(gate), gate);
            co_await waiting;
            _previewSize = QSizeF(gate->event->previewWidth, gate->event->previewHeight);
        } else {
            failure = initialized.failure;
        }
    }

    if (failure) {
        if (!failure->isCameraException()) {
            consoleLine(QStringLiteral("The camera could not be opened: ") + failure->text());
            co_return;
        }
        if (id >= 0) {
            auto disposing = whileAlive(this, _dispose(id));
            const CameraDone disposed = co_await disposing;
            if (!disposed.ok()) {
                if (!disposed.failure->isCameraException()) co_return;
                consoleLine(QStringLiteral("Failed to dispose camera: ") + disposed.failure->code +
                            QStringLiteral(": ") + disposed.failure->description);
            }
        }
        _initialized = false;
        _cameraId = -1;
        _previewSize.reset();
        emit changed();
        co_return;
    }
    _initialized = true;
    _cameraId = id;
    emit changed();
}

// Runs to its end even when the page goes meanwhile (the page's wait for it ends at once): a camera created
// for a page that has gone is disposed as soon as it exists.
QCoro::Task<CameraResult<int>> ScannerScreenWindowsState::_createCamera(WebcamDescription camera) {
    const QPointer<ScannerScreenWindowsState> page(this);
    const QPointer<WebcamBridge> bridge(_bridge);
    auto creating = _bridge->createCamera(std::move(camera), ResolutionPreset::VERY_HIGH);
    CameraResult<int> created = co_await creating;
    if (created.ok()) {
        if (page)
            page->_ownCameras.append(*created.value);
        else
            disposeDetached(bridge, *created.value);
    }
    co_return created;
}

QCoro::Task<CameraDone> ScannerScreenWindowsState::_dispose(int cameraId) {
    _ownCameras.removeAll(cameraId);
    return _bridge->dispose(cameraId);
}

QCoro::Task<> ScannerScreenWindowsState::_disposeCurrentCamera() {
    if (_cameraId < 0 || !_initialized) co_return;
    const int id = _cameraId;
    auto disposing = whileAlive(this, _dispose(id));
    const CameraDone disposed = co_await disposing;
    if (!disposed.ok() && !disposed.failure->isCameraException()) co_return;
    if (_cameraId != id) co_return;  // a camera opened meanwhile stays as it is
    _initialized = false;
    _cameraId = -1;
    _previewSize.reset();
    emit changed();
}

void ScannerScreenWindowsState::_onFrameAvailable(const CameraEvent& event) {
    if (_finished || event.bytes.isEmpty() || !_previewSize) return;
    const int width = int(_previewSize->width()), height = int(_previewSize->height());
    // A frame that does not hold the preview size would be read past its end or skewed: never worked on.
    if (event.bytes.size() != qsizetype(width) * height * 4) {
        if (!_loggedBadFrame)
            consoleLine(
                QStringLiteral("Camera frame of %1 bytes does not hold %2 × %3 pixels of 4 bytes; dropped")
                    .arg(event.bytes.size())
                    .arg(width)
                    .arg(height));
        _loggedBadFrame = true;
        return;
    }
    if (!_frameReady) return;
    _frameReady = false;
    runWhileAlive(_workOnFrame(event.bytes, width, height));
}

QCoro::Task<> ScannerScreenWindowsState::_workOnFrame(QByteArray bytes, int width, int height) {
    try {
        if (_photo) {
            auto examining = webcamFacePhoto(this, *_faces, bytes, width, height);
            const WebcamFacePhoto found = co_await examining;
            if (found.unavailable) {
                _onDetectorUnavailable(found.error);
                co_return;  // nothing can be examined: no further frame is taken
            }
            consoleLine(describeFace(found.face));
            if (!found.jpeg.isEmpty()) {
                _photoBase64 = QString::fromLatin1(found.jpeg.toBase64());
                if (_marks) _marks->setPhoto(_photoBase64);
                _photoTaken = true;
                emit changed();
                emit frameHandled();
                _close(QVariantMap{{QStringLiteral("photo"), _photoBase64}});
                co_return;  // no further frame is taken
            }
        } else {
            std::shared_ptr<BarcodeReader> reader = _barcodeReader;
            if (reader) {
                auto decoding = whileAlive(
                    this,
                    reader->decodeImageBuffer(bytes, width, height, width * 4, BarcodeReader::kArgb8888),
                    reader);
                const BarcodeCall<QList<BarcodeResult>> decoded = co_await decoding;
                if (decoded.ok() && !decoded.value->isEmpty()) {
                    _frameReady = true;
                    emit frameHandled();
                    _close(decoded.value->first().text);
                    co_return;
                }
                if (!decoded.ok())
                    consoleLine(QStringLiteral("Barcode decoding failed: ") + decoded.failure->code +
                                QStringLiteral(" ") + decoded.failure->message);
            }
        }
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Frame dropped: ") + QString::fromLocal8Bit(e.what()));
    }
    _frameReady = true;
    emit frameHandled();
}

QString ScannerScreenWindowsState::unavailableText() {
    return faceDetectorUnavailableText();
}

// No detector model could be loaded: "no face" would keep the user waiting for ever, so the page says so and
// lets the camera go; the mark is not made.
void ScannerScreenWindowsState::_onDetectorUnavailable(const QString& error) {
    if (_detectorUnavailable || _finished) return;
    consoleLine(QStringLiteral("face detector unavailable: ") + error);
    _detectorUnavailable = true;
    _frameSubscription.cancel();
    emit changed();
    emit frameHandled();
    runWhileAlive(_disposeCurrentCamera());
}

void ScannerScreenWindowsState::_onCameraError(const CameraEvent& event) {
    if (_finished || _detectorUnavailable) return;
    emit message(QStringLiteral("Error: ") + event.description, kErrorMessageMs);
    runWhileAlive(_disposeCurrentCamera());
    runWhileAlive(_initCamera());
}

void ScannerScreenWindowsState::_onCameraClosing(const CameraEvent&) {
    emit message(QStringLiteral("Camera is closing"), kClosingMessageMs);
}

void ScannerScreenWindowsState::submitText(const QString& text) {
    if (_photo) return;
    _close(text.isEmpty() ? QVariant() : QVariant(text));
}

void ScannerScreenWindowsState::cancel() {
    _close(_detectorUnavailable ? QVariant(QVariantMap{{QStringLiteral("detectorUnavailable"), true}})
                                : QVariant());
}

void ScannerScreenWindowsState::_close(const QVariant& result) {
    if (_finished) return;
    _finished = true;
    _frameSubscription.cancel();
    emit changed();
    emit closeRequested(result);
}

}  // namespace darnovi
