#pragma once
// Face detection for one engine (its device services make it). On phones a worker thread runs every
// detection, one request at a time in arrival order, and every request gets exactly one answer. On the
// desktop, webcam frames go to the same kind of thread with only the newest waiting frame kept: a frame that
// is overtaken before its turn is dropped (answered as no face) instead of piling up behind the one in work.
// The detector is the model "ulffd_landmark.tflite" when its file is present, and the short-range detector
// (short_range_detector.h) otherwise. When neither can be loaded the service says so (detectorState,
// detectorError) and every answer carries `unavailable`: a missing model is not "no face".
#include "face/face_detection.h"
#include "platform/platform.h"

#include <QByteArray>
#include <QRectF>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <memory>
#include <mutex>
#include <optional>
#include <variant>

template <typename T>
class QPromise;

namespace darnovi {

// A photo file or a camera frame, copied into the worker.
using DetectionImage = std::variant<CameraFrame, QString>;

struct DetectionResult {
    std::optional<QRectF> bbox;  // in pixels of the examined image
    QString error;               // why there was nothing to examine; the result is still "no face"
    bool dropped = false;        // a newer frame took its place before it was examined
    bool unavailable = false;    // no detector model could be loaded: nothing was examined (see error)
};

enum class DetectorState { NOT_STARTED, LOADING, READY, UNAVAILABLE };

// The handler the worker runs for one request on `platform`: converts the frame or decodes the file and
// predicts; an Android camera frame is turned upright first.
DetectionResult runFaceDetector(const FaceDetection& detector, const DetectionImage& image,
                                Platform platform);

class FaceDetectionService {
public:
    // What a capture screen shows when no detector can run.
    static inline const QString kUnavailableText = QStringLiteral("Распознавание лиц недоступно");

    // The worker's requests are the phones' way; the desktop's webcam frames go their own (see above). The
    // models are read from the models folder of `engineAssets` (FacePaths::assetsDir) unless their paths are
    // set, and run on `library`, which outlives the service.
    FaceDetectionService(TfLiteLibrary& library, Platform platform, QString engineAssets = QString());
    ~FaceDetectionService();
    FaceDetectionService(const FaceDetectionService&) = delete;
    FaceDetectionService& operator=(const FaceDetectionService&) = delete;

    // Creates the detector once and starts loading its model on the worker thread without waiting for it;
    // later requests queue behind the load. On phones it also marks the worker as started. Cheap afterwards.
    QCoro::Task<> initialize();
    // The model path; by default the detector asset in the assets folder.
    void setModelPath(const QString& path) { _modelPath = path; }
    // The short-range detector's model path; by default its asset in the assets folder.
    void setShortRangeModelPath(const QString& path) { _shortRangeModelPath = path; }
    DetectorState detectorState() const;
    // Why no detector runs (its model is missing or cannot be loaded), for the capture step to show; empty
    // while the detector loads or works. Logged once, when the load fails.
    QString detectorError() const;
    bool hasDetector() const { return _detector != nullptr; }
    const FaceDetection* detector() const { return _detector.get(); }
    bool workerStarted() const { return _workerStarted; }
    // Waits until every request sent so far has been served (tests).
    void waitForIdle();

    // Phones: one worker request per call. Without a worker (the desktop, or before initialize) the result is
    // an error at once.
    QCoro::Task<DetectionResult> getFacesFromImage(CameraFrame frame);
    QCoro::Task<DetectionResult> getFacesFromFile(QString path);

    // Desktop: a webcam frame of width × height pixels, four bytes each (alpha, red, green, blue).
    QCoro::Task<DetectionResult> getFacesFromImageWin(int width, int height, QByteArray bytes);
    // The mark photo of such a frame: JPEG at quality 100, at most 480 rows high. Empty when the bytes do not
    // hold the frame.
    static QByteArray preprocessCameraImageForMark(int width, int height, const QByteArray& bytes);

private:
    struct Pending;
    struct Status;
    QCoro::Task<DetectionResult> _sendPort(DetectionImage image);
    void _drainLatest();

    TfLiteLibrary* _library;
    Platform _platform;
    QThreadPool _worker;  // one thread: the interpreter is driven by one thread only
    std::shared_ptr<FaceDetection> _detector;
    QString _modelPath;
    QString _shortRangeModelPath;
    QString _engineAssets;
    std::shared_ptr<Status> _status;  // shared with the load job on the worker
    bool _workerStarted = false;

    std::mutex _latestMutex;
    std::unique_ptr<Pending> _pending;  // the newest desktop frame waiting for its turn
    bool _draining = false;
};

}  // namespace darnovi
