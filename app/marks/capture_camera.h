#pragma once
// Phones: the camera of one capture step, opened by the face mode for its frames and by the QR mode for its
// scanner (one after the other when a code leads to the colleague's photo). The step releases it when it
// ends, and only when it is still the one it opened.
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <QCoro/QCoroTask>

#include "platform/webcam_bridge.h"
#include "shell/app_services.h"

namespace pelwick {
class Messenger;
}

namespace darnovi {

class CaptureContext;

class CaptureCamera : public QObject {
    Q_OBJECT
public:
    explicit CaptureCamera(CaptureContext& step);

    // Opens the camera kept in the mark handler, else the first front camera (`back` false) or back camera;
    // false when it cannot be started (error() says why). Throws OwnerGone when the step has gone meanwhile
    // (a camera that opens after that is released again).
    QCoro::Task<bool> start(bool back);
    // Releases the camera this step opened (nothing when it opened none, or another step has opened its own
    // meanwhile).
    void release();
    // The back button: stops the frame stream when one runs.
    void stopStreamIfRunning();

    bool opened() const { return _opened; }
    int id() const { return _id; }
    QSizeF previewSize() const { return _previewSize; }
    bool front() const { return _front; }
    // Why the camera gives no picture; empty while it works.
    QString error() const { return _error; }
    void setError(const QString& why);
    // The error view's code of error(): "Permission denied" for a refused access, else generic.
    int errorCode() const;
    // The open camera's event stream and the messenger it is reached over (the barcode reader's).
    WebcamBridge* events() const;
    pelwick::Messenger* messenger() const;

signals:
    // A running camera reported an error (error() holds it); changed() follows.
    void failed(const QString& why);
    void changed();

private:
    CaptureContext& _step;
    bool _opened = false;
    int _id = -1;
    QSizeF _previewSize;
    QString _error;
    bool _front = false;
    CameraSubscription _errors;
};

}  // namespace darnovi
