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
//
// The step is the screen's state; each mode's work is its own (marks/capture_mode.h): FaceCapture,
// PhotoCapture and QrCapture over the ground they share.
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

#include "marks/capture_mode.h"
#include "models/user.h"
#include "models/user_data.h"
#include "platform/biometrics.h"
#include "platform/webcam_bridge.h"
#include "shell/app_services.h"

namespace darnovi {

class Navigator;
class CaptureCamera;
class FaceCapture;
class PhotoCapture;
class QrCapture;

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
    // The QR dialog in Android's style: the alarm icon before its title, and a tap outside closes it.
    Q_PROPERTY(bool androidDialog READ androidDialog NOTIFY changed)
    Q_PROPERTY(bool cameraStarted READ cameraStarted NOTIFY changed)
    // The view shows its bars with the back button: the phone camera view once the camera has started, and
    // the phone scanner view. The desktop step (and the camera view before its start) is a bare progress
    // indicator with no way back of its own.
    Q_PROPERTY(bool backButton READ backButton NOTIFY changed)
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

    static constexpr int kTimeLimitMs = kCaptureTimeLimitMs;
    static constexpr int kWebcamDelayMs = CaptureMode::kWebcamDelayMs;
    static constexpr int kCloseDelayMs = CaptureMode::kCloseDelayMs;
    static constexpr int kSheetDelayMs = 200;
    static constexpr int kSkipFrames = CaptureMode::kSkipFrames;
    static constexpr int kMaxMisses = CaptureMode::kMaxMisses;
    static constexpr int kMissPauseMs = CaptureMode::kMissPauseMs;
    static constexpr int kMaxSearchFailures = CaptureMode::kMaxSearchFailures;
    static constexpr int kStartPauseMs = CaptureMode::kStartPauseMs;
    static constexpr int kPhotoStartPauseMs = CaptureMode::kPhotoStartPauseMs;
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
    // The recent-mark dialog closed: RECENT_BACK closes the step, RECENT_PROCEED sends. RECENT_DISMISSED (a
    // tap outside, Escape) leaves the step as it is where it has its back button, and closes it as
    // RECENT_BACK does where it has none: the bare progress indicator would leave the user no way out.
    Q_INVOKABLE void answerRecent(int answer);
    // The phone QR dialog: "ОТМЕНА" (false) closes the step, "ПОВТОРИТЬ" (true) opens a new one.
    Q_INVOKABLE void answerQrDialog(bool retry);
    // The phone QR dialog closed by a tap outside it (Android): only the dialog goes; the scanner stays
    // stopped and the step stays until its back button.
    Q_INVOKABLE void dismissQrDialog();
    // Phones: a detection of the camera scanner (the text of its first code); the first one is taken.
    Q_INVOKABLE void onCodeDetected(const QString& text);

    Mode mode() const { return _mode; }
    int modeCode() const { return int(_mode); }
    bool isFriend() const;
    bool friendByFace() const { return _step->friendByFace; }
    bool friendSendPhoto() const { return _step->friendSendPhoto; }
    bool geoSendPhoto() const { return _step->geoSendPhoto; }
    bool friendPhotoMode() const { return _step->friendPhotoMode; }
    QString statusText() const;
    bool sending() const { return _step->sending; }
    bool recentDialog() const { return _step->recentDialog; }
    bool qrDialog() const;
    bool androidDialog() const;
    bool cameraStarted() const;
    bool backButton() const;
    bool isDone() const;
    bool lookupStarted() const;
    qint64 failCount() const;
    qint64 frameCount() const;
    QString employeeUuid() const { return _step->employeeUuid; }
    QRectF faceRect() const;
    // Tests: a shorter 12 s limit (it holds for the limits that start afterwards).
    void setTimeLimitForTesting(int ms) { _step->timeLimitMs = ms; }
    QSizeF imageSize() const;
    WebcamBridge* cameraEvents() const;
    int cameraId() const;
    QSizeF previewSize() const;
    QString cameraError() const;
    int cameraErrorCode() const;
    bool frontCamera() const;
    int scannerErrorCode() const;
    QVariant scannerErrorDetails() const;
    // Frames handed to the frame handler, and of those the ones it dropped because another was in work.
    qint64 framesDropped() const;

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

    QPointer<AppServices> _services;
    bool _autoStart = true;
    bool _started = false;
    Mode _mode = Mode::NONE;
    // What the modes share, the phone camera, and the modes of this step (the QR mode hands over to the
    // photo of the face or the photo mode); the camera outlives the modes that use it.
    std::unique_ptr<CaptureContext> _step;
    std::unique_ptr<CaptureCamera> _camera;
    std::unique_ptr<FaceCapture> _face;
    std::unique_ptr<PhotoCapture> _photo;
    std::unique_ptr<QrCapture> _qr;
    CaptureMode* _first = nullptr;  // the mode that runs at the start
};

}  // namespace darnovi
