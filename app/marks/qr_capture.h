#pragma once
// A colleague's mark by QR code: the phone's camera scanner (one frame at the barcode reader at a time, the
// first code taken, a 12 s limit that then asks to retry) or the desktop webcam page (a code read or typed).
// A code whose text, with every "http://" removed, is a canonical uuid is looked up; anything else is
// "/recerror" 2 without a request. The colleague found is sent at once, or photographed first by the photo
// mode when the organisation wants a photo with the mark.
#include <QVariant>

#include <memory>
#include <optional>

#include "marks/capture_mode.h"
#include "platform/webcam_bridge.h"

namespace darnovi {

class BarcodeReader;
class CaptureCamera;

class QrCapture : public CaptureMode {
    Q_OBJECT
public:
    // `camera` is the phone's (null on the desktop: the webcam page reads the code); `photo` takes the
    // colleague's photo.
    QrCapture(CaptureContext& step, CaptureCamera* camera, CaptureMode& photo);

    QCoro::Task<> run() override;
    // Phones: a detection of the camera scanner (the text of its first code); the first one is taken.
    void onCodeDetected(const QString& text);
    // Stops the phone scanner (the back button, the limit, the switch to the photo) and releases its camera.
    void stopScanner();
    // The limit's dialog closed: false when none was open.
    bool closeDialog();

    bool qrDialog() const { return _qrDialog; }
    bool lookupStarted() const { return _lookupStarted; }
    int scannerErrorCode() const { return _scannerErrorCode; }
    QVariant scannerErrorDetails() const;

    // A code as scanned or typed → the employee uuid it names: every "http://" removed, and then a canonical
    // uuid (8-4-4-4-12 hexadecimal digits); none for anything else.
    static std::optional<QString> employeeUuidFromCode(const QString& code);

signals:
    void stopScannerRequested();

private:
    QCoro::Task<> _scanUntilTheLimit();
    QCoro::Task<> _readFromWebcam();
    QCoro::Task<> _startScanner();
    void _scanFrame(const CameraEvent& event);
    QCoro::Task<> _decode(QByteArray bytes, int width, int height);
    QCoro::Task<> _lookUpCode(QString text);
    QCoro::Task<> _findUser();
    void _scannerFailed(int code, const QString& message);

    CaptureCamera* _camera;
    CaptureMode& _photo;
    bool _codeAccepted = false;
    bool _lookupStarted = false;
    bool _qrDialog = false;
    bool _scanning = false;
    bool _decoding = false;
    int _scannerErrorCode = -1;
    QString _scannerErrorMessage;
    CameraSubscription _scannerFrames;
    std::shared_ptr<BarcodeReader> _reader;
};

}  // namespace darnovi
