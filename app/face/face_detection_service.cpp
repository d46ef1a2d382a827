/*
 * Runs face detection on a one-thread pool, so the model load, phone requests and desktop frames
 * take turns in the order they were queued. initialize() creates the detector and queues its load;
 * a phone request is then one pool job whose future the coroutine awaits. A desktop frame goes
 * into a one-place slot under _latestMutex instead, and a single drain job empties that slot until
 * nothing waits. The outcome of the load sits in a shared Status with its own mutex, because
 * callers read it while the worker writes it.
 */
#include "face/face_detection_service.h"

#include "face/face_log.h"
#include "face/face_net_service.h"
#include "face/short_range_detector.h"
#include "face/tflite_runtime.h"

#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>

namespace darnovi {

// The waiting desktop frame and the promise its caller awaits. Whoever takes it out of the slot
// settles the promise: a newer frame, the drain job or the destructor. A promise destroyed
// unfinished would leave its future cancelled, with no result to return.
struct FaceDetectionService::Pending {
    int width = 0;
    int height = 0;
    QByteArray bytes;
    std::shared_ptr<QPromise<DetectionResult>> promise;
};

struct FaceDetectionService::Status {
    mutable std::mutex mutex;
    DetectorState state = DetectorState::NOT_STARTED;
    QString error;
    // State and text change under one lock. The empty default clears an earlier reason when the
    // state moves to LOADING or READY.
    void set(DetectorState s, QString e = {}) {
        std::lock_guard lock(mutex);
        state = s;
        error = std::move(e);
    }
};

namespace {
DetectionResult unavailable(QString error) {
    if (error.isEmpty()) error = QStringLiteral("no face detector model is loaded");
    return {std::nullopt, std::move(error), false, true};
}

// The result has to go in before finish(), since a finished future accepts no more results.
void settle(QPromise<DetectionResult>& promise, DetectionResult result) {
    promise.addResult(std::move(result));
    promise.finish();
}
}  // namespace

// Exceptions from decoding and prediction come back as a result with an error text. The worker job
// depends on that: its lambda is noexcept, so an escaping exception would end the program.
DetectionResult runFaceDetector(const FaceDetection& detector, const DetectionImage& image,
                                Platform platform) {
    if (!detector.hasInterpreter()) return unavailable(detector.loadError());
    try {
        if (const auto* frame = std::get_if<CameraFrame>(&image)) {
            if (platform == Platform::ANDROID) {
                // Android turns the whole frame upright first.
                const auto converted = ImageUtils::convertCameraImage(*frame);
                if (!converted) return {std::nullopt, QStringLiteral("the camera frame cannot be converted")};
                return {detector.predict(*converted, true), {}};
            }
            // predictFrame takes the unconverted frame, so no failed conversion can be noticed
            // here; this check gives the same error as the Android branch.
            if (!ImageUtils::canConvert(*frame))
                return {std::nullopt, QStringLiteral("the camera frame cannot be converted")};
            return {detector.predictFrame(*frame), {}};
        }
        const QString& path = std::get<QString>(image);
        const auto decoded = ImageUtils::convertFileImage(path);
        if (!decoded) return {std::nullopt, QStringLiteral("cannot decode ") + path};
        return {detector.predict(*decoded, false), {}};
    } catch (const std::exception& e) {
        return {std::nullopt, QString::fromLocal8Bit(e.what())};
    } catch (...) {
        return {std::nullopt, QStringLiteral("face detection failed")};
    }
}

FaceDetectionService::FaceDetectionService(TfLiteLibrary& library, Platform platform, QString engineAssets)
    : _library(&library),
      _platform(platform),
      _engineAssets(std::move(engineAssets)),
      _status(std::make_shared<Status>()) {
    _worker.setMaxThreadCount(1);
    // A negative expiry keeps the idle thread alive, so the interpreter stays on the same thread
    // between requests.
    _worker.setExpiryTimeout(-1);
}

FaceDetectionService::~FaceDetectionService() {
    {
        std::lock_guard lock(_latestMutex);
        if (_pending) {
            settle(*_pending->promise, {std::nullopt, {}, true});
            _pending.reset();
        }
    }
    // The drain job uses this, and _worker is declared before the detector, the mutex and the
    // slot, which are therefore destroyed earlier than the pool. Waiting here keeps them alive
    // until the last job has ended.
    _worker.waitForDone();
}

QCoro::Task<> FaceDetectionService::initialize() {
    // The detector pointer marks the call as done, even while the load is still running. Model
    // paths are read just below, so setting them after the first call has no effect.
    if (_detector) co_return;
    _detector = std::make_shared<FaceDetection>();
    const QString assets = FacePaths::assetsDir(_engineAssets) + QLatin1Char('/');
    const QString path = _modelPath.isEmpty() ? assets + QLatin1String(kDetectorModelAsset) : _modelPath;
    const QString shortRangePath =
        _shortRangeModelPath.isEmpty() ? assets + QLatin1String(kShortRangeModelAsset) : _shortRangeModelPath;
    // Set before the job is queued; afterwards it could overwrite the READY or UNAVAILABLE the
    // worker had already stored.
    _status->set(DetectorState::LOADING);
    // The load is the worker's first job, so every request sent afterwards finds it done.
    (void)QtConcurrent::run(
        &_worker, [library = _library, detector = _detector, status = _status, path, shortRangePath] {
            // The presence of the file picks the model, not the success of its load: a first model
            // that exists but fails ends as UNAVAILABLE, and the short-range one is not tried.
            if (QFileInfo::exists(path)) {
                if (detector->loadModel(*library, path)) return status->set(DetectorState::READY);
                return status->set(DetectorState::UNAVAILABLE,
                                   QStringLiteral("the face detector model %1 cannot be loaded: %2")
                                       .arg(path, detector->loadError()));
            }
            if (!QFileInfo::exists(shortRangePath)) {
                const QString error =
                    QStringLiteral("the face detector model is missing: %1").arg(shortRangePath);
                qWarning().noquote() << "Face detection:" << error;
                return status->set(DetectorState::UNAVAILABLE, error);
            }
            if (detector->loadShortRangeModel(*library, shortRangePath))
                return status->set(DetectorState::READY);
            status->set(DetectorState::UNAVAILABLE,
                        QStringLiteral("the face detector model %1 cannot be loaded: %2")
                            .arg(shortRangePath, detector->loadError()));
        });
    // Stays false on the desktop, which makes _sendPort refuse requests there.
    if (isPhone(_platform)) _workerStarted = true;
    co_return;
}

DetectorState FaceDetectionService::detectorState() const {
    std::lock_guard lock(_status->mutex);
    return _status->state;
}

QString FaceDetectionService::detectorError() const {
    std::lock_guard lock(_status->mutex);
    return _status->error;
}

void FaceDetectionService::waitForIdle() {
    _worker.waitForDone();
}

QCoro::Task<DetectionResult> FaceDetectionService::_sendPort(DetectionImage image) {
    if (!_workerStarted || !_detector)
        co_return DetectionResult{std::nullopt, QString::fromUtf8("the detection worker is not running")};
    // The job holds its own references to the detector and status and does not capture this. After
    // the await the coroutine touches only locals.
    QFuture<DetectionResult> reply = QtConcurrent::run(
        &_worker,
        [detector = _detector, status = _status, image = std::move(image), platform = _platform]() noexcept {
            if (!detector->hasInterpreter()) {
                std::lock_guard lock(status->mutex);
                // The status text is used rather than loadError() because it also covers a missing
                // file, where no load was tried.
                return unavailable(status->error);
            }
            return runFaceDetector(*detector, image, platform);
        });
    DetectionResult result = co_await reply;
    co_return result;
}

QCoro::Task<DetectionResult> FaceDetectionService::getFacesFromImage(CameraFrame frame) {
    return _sendPort(DetectionImage{std::move(frame)});
}

QCoro::Task<DetectionResult> FaceDetectionService::getFacesFromFile(QString path) {
    return _sendPort(DetectionImage{std::move(path)});
}

QCoro::Task<DetectionResult> FaceDetectionService::getFacesFromImageWin(int width, int height,
                                                                        QByteArray bytes) {
    // Creates _detector if needed, so the drain job can use it without a null check. The load is
    // queued ahead of the drain.
    co_await initialize();
    auto promise = std::make_shared<QPromise<DetectionResult>>();
    QFuture<DetectionResult> reply = promise->future();
    promise->start();
    bool startDrain = false;
    {
        std::lock_guard lock(_latestMutex);
        if (_pending) settle(*_pending->promise, {std::nullopt, {}, true});
        _pending = std::make_unique<Pending>(Pending{width, height, std::move(bytes), promise});
        // Only the call that flips _draining from false to true queues a job. While frame 1 is in
        // work, frame 2 fills the slot and frame 3 replaces it: 2 is answered as dropped, and the
        // running drain takes 3 next.
        startDrain = !std::exchange(_draining, true);
    }
    if (startDrain) (void)QtConcurrent::run(&_worker, [this] { _drainLatest(); });
    DetectionResult result = co_await reply;
    co_return result;
}

void FaceDetectionService::_drainLatest() {
    for (;;) {
        std::unique_ptr<Pending> job;
        {
            std::lock_guard lock(_latestMutex);
            if (!_pending) {
                // Cleared under the same lock that found the slot empty. Otherwise a frame stored
                // in between would see _draining still true, queue no job and wait without an
                // answer.
                _draining = false;
                return;
            }
            job = std::move(_pending);
        }
        DetectionResult result;
        // An exception leaving the loop would skip settle() and leave _draining true, so later
        // frames would not start a drain.
        try {
            if (_detector->hasInterpreter())
                result.bbox = _detector->predictArgb(job->width, job->height, job->bytes);
            else
                result = unavailable(detectorError());
        } catch (...) {
            result.error = QStringLiteral("face detection failed");
        }
        settle(*job->promise, std::move(result));
    }
}

QByteArray FaceDetectionService::preprocessCameraImageForMark(int width, int height,
                                                              const QByteArray& bytes) {
    const auto image = ImageUtils::convertArgbBytes(width, height, bytes);
    if (!image) return {};
    // The phones' mark photo goes through the same limitPhotoHeight and quality, so both kinds
    // have the same height limit.
    return ImageUtils::encodeJpeg(limitPhotoHeight(*image), 100);
}

}  // namespace darnovi
