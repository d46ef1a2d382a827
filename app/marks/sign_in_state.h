#pragma once
// The capture step: the last of the three steps of an attendance mark ("3/3"). The marks screen has fixed the
// work object, the position, the on-object flag and the trusted mark time in MarkHandler and opens the step
// in its own place (SignInState::open). The step then establishes whose mark it is and takes the photo that
// goes with it, by one of the capture modes below, and sends the mark:
//
//   mark for              other employees known by   phones                     desktop
//   the user              (any)                      face mode                  webcam page, photo
//   another employee      face                       face mode, server search   "/recerror" 1 at once
//   another employee      QR code                    camera scanner             webcam page, QR (or typed)
//
// A code (scanned or typed) leads to a look-up only when, with every "http://" removed, it is a canonical
// uuid; anything else is "/recerror" 2 with no request. A send records the employee in the recent marks, and
// a second mark for the same employee within 180,000 ms asks first. Every successful path ends with the step
// closed and the result sheet over the screen below; an undelivered mark goes to the offline queue even when
// the user has left the step meanwhile.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "common/wait_gate.h"
#include "face/image_utils.h"
#include "models/user.h"
#include "models/user_data.h"
#include "marks/webcam_page.h"
#include "platform/biometrics.h"
#include "platform/webcam_bridge.h"
#include "shell/app_services.h"

namespace darnovi {

class Navigator;
class BarcodeReader;

class SignInState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool autoStart MEMBER _autoStart NOTIFY changed)
    Q_PROPERTY(int mode READ modeCode NOTIFY changed)
    Q_PROPERTY(bool isFriend READ isFriend NOTIFY changed)
    Q_PROPERTY(bool friendByFace READ friendByFace NOTIFY changed)
    Q_PROPERTY(bool friendPhotoMode READ friendPhotoMode NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool recentDialog READ recentDialog NOTIFY changed)
    Q_PROPERTY(bool qrDialog READ qrDialog NOTIFY changed)
    Q_PROPERTY(bool cameraStarted READ cameraStarted NOTIFY changed)
    Q_PROPERTY(QRectF faceRect READ faceRect NOTIFY faceChanged)
    Q_PROPERTY(QSizeF imageSize READ imageSize NOTIFY faceChanged)
    // Phones: the open camera's event stream, its id and preview size, for the camera preview.
    Q_PROPERTY(darnovi::WebcamBridge* cameraEvents READ cameraEvents NOTIFY changed)
    Q_PROPERTY(int cameraId READ cameraId NOTIFY changed)
    Q_PROPERTY(QSizeF previewSize READ previewSize NOTIFY changed)
    // Phones: why the camera gives no picture (it could not be started, or it reported an error); empty
    // while it works.
    Q_PROPERTY(QString cameraError READ cameraError NOTIFY changed)
    // The code of the error view for it: "Permission denied" when the camera refused access, else generic.
    Q_PROPERTY(int cameraErrorCode READ cameraErrorCode NOTIFY changed)
    // The open camera faces the user: its preview is shown mirrored, as phones show a selfie.
    Q_PROPERTY(bool frontCamera READ frontCamera NOTIFY changed)
    // Phones, QR scanner: the scanner's failure as its error view shows it (ScannerErrorState's code, -1
    // while it works) and the failure's details ({"message": text}).
    Q_PROPERTY(int scannerErrorCode READ scannerErrorCode NOTIFY changed)
    Q_PROPERTY(QVariant scannerErrorDetails READ scannerErrorDetails NOTIFY changed)

public:
    enum class Mode {
        NONE,
        FACE,            // phones: the face mode on the camera's frames
        QR_SCANNER,      // phones: the camera barcode scanner
        WEBCAM_PHOTO,    // desktop: the webcam page takes the photo
        WEBCAM_QR,       // desktop: the webcam page reads (or the user types) the code
        FRIEND_BY_FACE,  // desktop: another employee by face has no capture here
    };
    Q_ENUM(Mode)
    // The answers of the recent-mark dialog.
    enum RecentAnswer { RECENT_DISMISSED = 0, RECENT_BACK = 1, RECENT_PROCEED = 2 };
    Q_ENUM(RecentAnswer)

    static constexpr int kTimeLimitMs = 12000;
    static constexpr int kWebcamDelayMs = 500;
    static constexpr int kCloseDelayMs = 300;
    static constexpr int kSheetDelayMs = 200;
    static constexpr int kSkipFrames = 10;
    static constexpr int kMaxMisses = 7;
    static constexpr int kMissPauseMs = 350;
    static constexpr int kMaxSearchFailures = 3;
    static constexpr int kStartPauseMs = 100;
    static constexpr int kPhotoStartPauseMs = 500;
    static inline const QString kPageName = QStringLiteral("SignIn");
    static inline const QString kPageQml = QStringLiteral("marks/SignIn.qml");
    static inline const QString kWebcamRoute = QStringLiteral("/webcamera");

    explicit SignInState(QObject* parent = nullptr);
    explicit SignInState(AppServices& services, QObject* parent = nullptr);
    ~SignInState() override;

    // Opens the capture step for the mark in progress of the services' MarkHandler, in place of the top
    // screen (the marks screen, the error screen, a retried step) or on top.
    static bool open(Navigator& navigator, bool replaceTop = true);
    // A code as scanned or typed → the employee uuid it names: every "http://" removed, and then a canonical
    // uuid (8-4-4-4-12 hexadecimal digits); none for anything else.
    static std::optional<QString> employeeUuidFromCode(const QString& code);

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    void classBegin() override {}
    void componentComplete() override;

    // initState: reads the user, the repository and the organisation's flags, clears the photo of an
    // earlier step and starts the mode's routine. Once.
    Q_INVOKABLE void start();
    // The back button: stops what runs and closes the step.
    Q_INVOKABLE void back();
    // The recent-mark dialog closed: RECENT_BACK closes the step, RECENT_PROCEED sends, RECENT_DISMISSED
    // (a tap outside) leaves the step as it is.
    Q_INVOKABLE void answerRecent(int answer);
    // The phone QR dialog: "ОТМЕНА" (false) closes the step, "ПОВТОРИТЬ" (true) opens a new one.
    Q_INVOKABLE void answerQrDialog(bool retry);
    // Phones: a detection of the camera scanner (the text of its first code); the first one is taken.
    Q_INVOKABLE void onCodeDetected(const QString& text);

    Mode mode() const { return _mode; }
    int modeCode() const { return int(_mode); }
    bool isFriend() const;
    bool friendByFace() const { return _friendByFace; }
    bool friendSendPhoto() const { return _friendSendPhoto; }
    bool geoSendPhoto() const { return _geoSendPhoto; }
    bool friendPhotoMode() const { return _friendPhotoMode; }
    QString statusText() const;
    bool sending() const { return _sending; }
    bool recentDialog() const { return _recentDialog; }
    bool qrDialog() const { return _qrDialog; }
    bool cameraStarted() const { return _cameraStarted; }
    bool isDone() const { return _isDone; }
    bool lookupStarted() const { return _lookupStarted; }
    qint64 failCount() const { return _failCount; }
    qint64 frameCount() const { return _frameCount; }
    QString employeeUuid() const { return _employeeUuid; }
    QRectF faceRect() const { return _faceRect; }
    // Tests: a shorter 12 s limit (before start()).
    void setTimeLimitForTesting(int ms) { _timeLimitMs = ms; }
    QSizeF imageSize() const { return _imageSize; }
    WebcamBridge* cameraEvents() const;
    int cameraId() const { return _cameraId; }
    QSizeF previewSize() const { return _previewSize; }
    QString cameraError() const { return _cameraError; }
    int cameraErrorCode() const;
    bool frontCamera() const { return _frontCamera; }
    int scannerErrorCode() const { return _scannerErrorCode; }
    QVariant scannerErrorDetails() const;
    // Frames handed to the frame handler, and of those the ones it dropped because another was in work.
    qint64 framesDropped() const { return _framesDropped; }

signals:
    void servicesChanged();
    void changed();
    void faceChanged();
    // The mode's routine has ended (the step closed, replaced itself or waits on its dialog).
    void finished();
    // The phone scanner view stops its scanner (back button, QR limit, switch to the photo).
    void stopScannerRequested();

private:
    QCoro::Task<> _run();
    QCoro::Task<> _startUpWindows();
    QCoro::Task<> _startUpWindows2();
    QCoro::Task<> _startUpPhoneQr();
    QCoro::Task<> _startPhoneFace();
    // The face modes' frames: whether the stream's next frame is taken (the first ten are passed over, and
    // the frames that come while one is in work are dropped), and the work on a taken one.
    bool _admitFrame();
    QCoro::Task<> _processFrame(CameraFrame frame);
    QCoro::Task<> _faceTimeLimit();
    // Opens the phone camera for the step (the one kept in the mark handler, else the first front camera
    // for an own mark and the first back camera otherwise); false when it cannot be started.
    QCoro::Task<bool> _startCamera(bool back);
    // Starts the camera's frame stream with the frame handler.
    void _frameFaces();
    // Phones, QR mode: the scanner on the back camera; each frame goes to the barcode reader, one at a time.
    QCoro::Task<> _startScanner();
    void _scanFrame(const CameraEvent& event);
    QCoro::Task<> _decode(QByteArray bytes, int width, int height);
    void _stopScanner();
    // The webcam page in photo mode, then the send for `employee`, or "/recerror" 1 without a photo.
    QCoro::Task<> _webcamPhotoThenSend(UserData employee);
    // A scanned or typed code: its uuid is looked up; anything else is "/recerror" 2 without a request.
    QCoro::Task<> _lookUpCode(QString text);
    QCoro::Task<> _findUser();
    QCoro::Task<> _sendOrDialog(UserData employee);
    QCoro::Task<> _frame(CameraFrame frame);
    // The webcam page in photo mode (its photo goes to the mark handler) or QR mode (the code it closed
    // with).
    QCoro::Task<WebcamPageResult> _openWebcam(bool photo);
    // The send itself; it goes on once the step has closed (the sheet and the queue do not need the step).
    void _send(const UserData& employee);
    // Waits `ms`; throws OwnerGone when the step has gone meanwhile.
    QCoro::Task<> _pause(int ms);
    UserData _ownEmployee() const;
    void _replaceBy(const QString& route, const QVariant& argument);
    void _close();
    void _setSending(bool value);
    bool _onTop() const;
    // Stops the frame stream; throws when it no longer runs (the time limit or the back button stopped it).
    void _stopStream();
    void _releaseCamera();

    QPointer<AppServices> _services;
    bool _autoStart = true;
    QString _route;
    int _timeLimitMs = kTimeLimitMs;
    bool _started = false;
    Mode _mode = Mode::NONE;
    User _user;
    bool _friendByFace = false;
    bool _friendSendPhoto = false;
    bool _geoSendPhoto = false;
    bool _friendPhotoMode = false;
    QString _employeeUuid;
    bool _lookupStarted = false;
    std::optional<UserData> _foundEmployee;
    bool _sending = false;
    bool _recentDialog = false;
    bool _qrDialog = false;
    bool _codeAccepted = false;
    bool _cameraStarted = false;
    bool _cameraOpened = false;  // this step opened the phone camera, and releases it when it ends
    int _cameraId = -1;
    QSizeF _previewSize;
    QString _cameraError;
    bool _frontCamera = false;
    CameraSubscription _cameraErrors;
    bool _scanning = false;
    bool _decoding = false;
    int _scannerErrorCode = -1;
    QString _scannerErrorMessage;
    CameraSubscription _scannerFrames;
    std::shared_ptr<BarcodeReader> _reader;
    qint64 _framesDropped = 0;
    bool _isBusy = false;
    bool _isDone = false;
    qint64 _failCount = 0;
    qint64 _frameCount = 0;
    bool _errorReported = false;
    QRectF _faceRect;
    QSizeF _imageSize;
    std::optional<UserData> _pendingEmployee;
};

}  // namespace darnovi
