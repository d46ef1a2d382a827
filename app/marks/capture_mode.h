#pragma once
// What the capture modes of one capture step share (marks/sign_in_state.h holds the step):
//
// - CaptureContext: the services, the step's place on the navigator's stack, the signed-in user and the
//   organisation's flags as the step read them at its start, the employee whose mark it is, and the end of
//   every mode: the recent-mark question and the send of the mark in progress (marks/mark_send.h) for that
//   employee, or the error screen in place of the step.
// - CaptureMode: the base of a mode: its waits (they end early, by OwnerGone, when the mode has gone) and its
//   routine.
//
// The modes: FaceCapture (phones: the camera's frames, marks/face_capture.h), PhotoCapture (desktop: the
// webcam page's photo, marks/photo_capture.h) and QrCapture (a colleague's code, marks/qr_capture.h), which
// hands over to the photo of one of the other two when the organisation wants a photo with the mark.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>

#include "marks/webcam_page.h"
#include "models/user.h"
#include "models/user_data.h"
#include "shell/app_services.h"

namespace darnovi {

class MarkHandler;

// The limit of the phone modes (face, photo, scanner).
inline constexpr int kCaptureTimeLimitMs = 12000;

class CaptureContext : public QObject {
    Q_OBJECT
public:
    // `screen` is the step: the send closes it when it still shows.
    explicit CaptureContext(QObject* screen);

    QPointer<AppServices> services;
    QString route;  // the step's entry on the navigator's stack
    User user;
    bool friendByFace = false;
    bool friendSendPhoto = false;
    bool geoSendPhoto = false;
    QString employeeUuid;
    // Phones: a code was accepted and the step now photographs the colleague with the camera.
    bool friendPhotoMode = false;
    bool recentDialog = false;
    bool sending = false;
    // The limit of the phone modes, read when a limit starts (a test shortens it).
    int timeLimitMs = kCaptureTimeLimitMs;

    MarkHandler& marks() const;
    bool isFriend() const;
    // Reads the user and the organisation's flags (at the step's start).
    void readSettings();

    bool onTop() const;
    // The step gives its place to `route` (when it still shows).
    void replaceBy(const QString& route, const QVariant& argument);
    void close();
    // The employee of an own mark for the result sheet: the user's visible name.
    UserData ownEmployee() const;
    // The webcam page in photo mode (its photo becomes the mark's photo) or QR mode (the code it closed
    // with); awaited while `owner` lives.
    QCoro::Task<WebcamPageResult> openWebcam(QObject* owner, bool photo);

    // Sends the mark for `employee` (employeeUuid), or asks first when the same employee had a mark within
    // the recent-mark period.
    void sendOrAsk(const UserData& employee);
    // The recent-mark dialog closed (SignInState::RecentAnswer).
    void answerRecent(int answer);
    // The send itself, with the mark photo when the mark wants one; it goes on once the step has closed.
    void send(const UserData& employee);
    // The verified own mark: its recent mark is recorded before it is sent, with this photo.
    void sendVerified(const QString& photo);

signals:
    void changed();

private:
    void _send(const QString& displayName, const std::optional<QString>& photo, bool recentBeforeSend);
    void _setSending(bool value);

    QPointer<QObject> _screen;
    std::optional<UserData> _pendingEmployee;
};

class CaptureMode : public QObject {
    Q_OBJECT
public:
    // A result's pause before the step gives way to the next screen.
    static constexpr int kCloseDelayMs = 300;
    // Desktop: the pause before the webcam page opens.
    static constexpr int kWebcamDelayMs = 500;
    // Phones, face mode: the frames passed over at the start, the misses of an own mark and the pause after
    // each, the failed server searches, and the pause before the camera starts (longer after the scanner).
    static constexpr int kSkipFrames = 10;
    static constexpr int kMaxMisses = 7;
    static constexpr int kMissPauseMs = 350;
    static constexpr int kMaxSearchFailures = 3;
    static constexpr int kStartPauseMs = 100;
    static constexpr int kPhotoStartPauseMs = 500;

    explicit CaptureMode(CaptureContext& step);
    // The mode's routine, from the step's start to its result or its dialog.
    virtual QCoro::Task<> run() = 0;
    // Photographs `employee` (a colleague found by code) and sends the mark; a mode without a photo of its
    // own sends at once.
    virtual QCoro::Task<> photographAndSend(UserData employee);

protected:
    // Waits `ms` on the services' time source; throws OwnerGone when the mode (and so the step) has gone
    // meanwhile.
    QCoro::Task<> _pause(int ms);

    CaptureContext& _step;
};

}  // namespace darnovi
