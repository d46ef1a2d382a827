#pragma once
// The desktop webcam page ("/webcamera"): opens the first webcam through the camera platform and works on its
// preview frames one at a time. Photo mode waits for a frame with a face and keeps it as the mark photo
// (Base64 JPEG, at most 480 rows high), then closes; when no face detector can run, it says so, works on no
// more frames, lets the camera go and closes (by the user) with {"detectorUnavailable": true}; QR mode hands
// each frame to the barcode reader and closes with the text of the first code found. The view may also close
// the page with a typed code or with nothing ("Cancel", the back arrow).
//
// The page's own tasks (start-up, opening the camera, disposal) run without being awaited and change the page
// only while it lives. A camera the page asked for is disposed when the page goes, whatever step its opening
// is at (one still being created is disposed as soon as it exists). A frame arriving while one is in work is
// dropped, not queued.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QSizeF>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "platform/barcode_reader.h"
#include "platform/webcam_bridge.h"

namespace pelwick {
class Messenger;
}

namespace darnovi {

class FaceDetectionService;
class MarkHandler;

class ScannerScreenWindowsState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("platform/webcam_bridge.h")
    Q_PROPERTY(bool photo READ photo WRITE setPhoto NOTIFY changed)
    Q_PROPERTY(bool autoStart MEMBER _autoStart NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool initialized READ initialized NOTIFY changed)
    Q_PROPERTY(int cameraId READ cameraId NOTIFY changed)
    Q_PROPERTY(QSizeF previewSize READ previewSizeOrDefault NOTIFY changed)
    Q_PROPERTY(bool photoTaken READ photoTaken NOTIFY changed)
    Q_PROPERTY(bool finished READ finished NOTIFY changed)
    Q_PROPERTY(bool detectorUnavailable READ detectorUnavailable NOTIFY changed)
    Q_PROPERTY(QString unavailableText READ unavailableText CONSTANT)
    Q_PROPERTY(darnovi::WebcamBridge* bridge READ bridgePointer NOTIFY changed)

public:
    static constexpr int kErrorMessageMs = 4000;
    static constexpr int kClosingMessageMs = 1000;
    static inline const QString kTitlePhoto = QStringLiteral("Сделайте фото сотрудника");
    static inline const QString kTitleQr = QStringLiteral("Наведите камеру на QR-код сотрудника");

    // In a view: over the engine's camera platform, detection service and barcode reader (AppServices), found
    // when the view completes it.
    explicit ScannerScreenWindowsState(QObject* parent = nullptr);
    // Over given ones (tests); without a messenger for the barcode reader QR mode finds no reader; the photo
    // goes to `marks` (none: nowhere but the page's result).
    ScannerScreenWindowsState(WebcamBridge& bridge, FaceDetectionService& faces,
                              pelwick::Messenger* barcodeMessenger, bool photo, MarkHandler* marks = nullptr,
                              QObject* parent = nullptr);
    ~ScannerScreenWindowsState() override;

    bool photo() const { return _photo; }
    void setPhoto(bool photo);  // before the start only
    QString title() const { return _photo ? kTitlePhoto : kTitleQr; }
    bool searching() const { return _searching; }
    bool initialized() const { return _initialized; }
    int cameraId() const { return _cameraId; }
    const std::optional<QSizeF>& previewSize() const { return _previewSize; }
    QSizeF previewSizeOrDefault() const { return _previewSize.value_or(QSizeF(640, 480)); }
    bool photoTaken() const { return _photoTaken; }
    bool finished() const { return _finished; }
    // Photo mode: the detector answered that it cannot run (no model could be loaded).
    bool detectorUnavailable() const { return _detectorUnavailable; }
    static QString unavailableText();
    const QStringList& cameraNames() const { return _cameraNames; }
    // The mark photo once taken: Base64 of the JPEG, also kept as MarkHandler::photo.
    const QString& photoBase64() const { return _photoBase64; }
    WebcamBridge& bridge() const { return *_bridge; }

    void classBegin() override {}
    void componentComplete() override;
    // initState: starts the start-up without waiting for it. Once only.
    Q_INVOKABLE void start();
    // The view closes the page: with a typed code (QR mode; an empty text closes with nothing) or with
    // nothing.
    Q_INVOKABLE void submitText(const QString& text);
    Q_INVOKABLE void cancel();

    // The start-up and the opening of the first camera, awaitable by tests.
    QCoro::Task<> initCamera();
    QCoro::Task<> toggleCamera();
    QCoro::Task<> disposeCurrentCamera();

signals:
    void changed();
    // The page is done: QR mode with the code's text, photo mode with {"photo": Base64} (or
    // {"detectorUnavailable": true} once the detector said it cannot run); an invalid value when it closes
    // with nothing. Emitted once.
    void closeRequested(const QVariant& result);
    // A short message in the page's message area.
    void message(const QString& text, int durationMs);
    // One frame has been worked on (or dropped after it was taken): for tests and the bench.
    void frameHandled();

private:
    WebcamBridge* bridgePointer() const { return _bridge; }
    QCoro::Task<> _initCamera();
    QCoro::Task<> _toggleCamera();
    QCoro::Task<CameraResult<int>> _createCamera(WebcamDescription camera);
    QCoro::Task<> _disposeCurrentCamera();
    // Asks the bridge to dispose of one of the page's cameras, which from then on is no longer the page's.
    QCoro::Task<CameraDone> _dispose(int cameraId);
    void _onFrameAvailable(const CameraEvent& event);
    QCoro::Task<> _workOnFrame(QByteArray bytes, int width, int height);
    void _onCameraError(const CameraEvent& event);
    void _onCameraClosing(const CameraEvent& event);
    void _onDetectorUnavailable(const QString& error);
    void _close(const QVariant& result);

    WebcamBridge* _bridge;
    FaceDetectionService* _faces;
    MarkHandler* _marks = nullptr;
    pelwick::Messenger* _barcodeMessenger = nullptr;
    std::shared_ptr<BarcodeReader> _barcodeReader;

    bool _photo = false;
    bool _autoStart = true;
    bool _started = false;
    QList<WebcamDescription> _cameras;
    QStringList _cameraNames;
    bool _photoTaken = false;
    std::optional<QSizeF> _previewSize;
    int _cameraId = -1;
    bool _initialized = false;
    // Every camera created for the page whose disposal it has not asked for yet, opened or not.
    QList<int> _ownCameras;
    CameraSubscription _errorSubscription;
    CameraSubscription _closingSubscription;
    CameraSubscription _frameSubscription;
    bool _frameReady = true;
    bool _searching = true;
    bool _finished = false;
    bool _detectorUnavailable = false;
    bool _loggedBadFrame = false;
    QString _photoBase64;
};

}  // namespace darnovi
