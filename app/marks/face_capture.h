#pragma once
// Phones: the face mode on the camera's frames. The first ten frames are passed over, and the frames that
// come while one is in work are dropped. In a taken frame the face detector looks for a face; once there is
// one, whose mark it is and the organisation's flags decide:
//
//   own mark, a photo wanted with position marks   the frame's photo is sent without matching
//   own mark                                       the face is matched with the stored reference and the
//                                                  verified mark sent; the seventh miss is "/recerror" 1
//   a colleague found by code (photographAndSend)  the frame's photo is sent for the colleague
//   a colleague by face                            the server's face search; a result opens the choice
//                                                  ("/globalsearch"), the third failure is "/recerror" 1
//
// A 12 s limit counted from shortly after the camera has started ends a stream that still runs on
// "/recerror" 1.
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "marks/capture_mode.h"

namespace darnovi {

class CaptureCamera;
struct CameraFrame;

class FaceCapture : public CaptureMode {
    Q_OBJECT
public:
    FaceCapture(CaptureContext& step, CaptureCamera& camera);

    QCoro::Task<> run() override;
    QCoro::Task<> photographAndSend(UserData employee) override;

    bool cameraStarted() const { return _cameraStarted; }
    bool isDone() const { return _isDone; }
    qint64 failCount() const { return _failCount; }
    qint64 frameCount() const { return _frameCount; }
    qint64 framesDropped() const { return _framesDropped; }
    QRectF faceRect() const { return _faceRect; }
    QSizeF imageSize() const { return _imageSize; }

signals:
    void faceChanged();

private:
    // Starts the camera (the front one for an own mark, else the back one), the frame stream and the limit.
    QCoro::Task<> _start();
    // Starts the camera's frame stream with the frame handler.
    void _frameFaces();
    QCoro::Task<> _timeLimit();
    // Whether the stream's next frame is taken, and the work on a taken one.
    bool _admitFrame();
    QCoro::Task<> _processFrame(CameraFrame frame);
    QCoro::Task<> _frame(CameraFrame frame);
    // Stops the frame stream; throws when it no longer runs (the time limit or the back button stopped it).
    void _stopStream();

    CaptureCamera& _camera;
    std::optional<UserData> _photographed;  // the colleague found by code
    bool _cameraStarted = false;
    bool _isBusy = false;
    bool _isDone = false;
    qint64 _failCount = 0;
    qint64 _frameCount = 0;
    qint64 _framesDropped = 0;
    bool _errorReported = false;
    QRectF _faceRect;
    QSizeF _imageSize;
};

}  // namespace darnovi
