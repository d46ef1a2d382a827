// The detection service: the phone worker (one request at a time, every request answered) and the desktop's
// webcam path (newest frame kept), through the real library and a generated model.
#include "face/face_detection_service.h"
#include "face/tflite_runtime.h"
#include "face_test_support.h"
#include "platform/platform.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoro/QCoroTask>

using namespace darnovi;
using namespace face_test;

namespace {
QString savePng(const QTemporaryDir& dir, const QString& name, const RgbImage& img) {
    QImage q(img.width, img.height, QImage::Format_RGB888);
    for (int y = 0; y < img.height; ++y) std::memcpy(q.scanLine(y), img.pixel(0, y), size_t(img.width) * 3);
    const QString path = dir.filePath(name);
    q.save(path);
    return path;
}

std::unique_ptr<FaceDetectionService> service(TfLiteLibrary& library, const QString& modelPath,
                                              Platform platform) {
    auto s = std::make_unique<FaceDetectionService>(library, platform);
    s->setModelPath(modelPath);
    return s;
}
}  // namespace

class TstFaceService : public QObject {
    Q_OBJECT
    TfLiteLibrary _tflite;

private slots:
    // The progress lines are checked elsewhere; here they would only crowd the output.
    void initTestCase() {
        static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type != QtInfoMsg) previous(type, context, text);
        });
    }

    void initializeMakesOneDetector() {
        auto s = service(_tflite, model("detector_patch"), Platform::IOS);
        QVERIFY(!s->hasDetector());
        QCoro::waitFor(s->initialize());
        const FaceDetection* first = s->detector();
        QCoro::waitFor(s->initialize());
        QCOMPARE(s->detector(), first);
        QVERIFY(s->workerStarted());
        s->waitForIdle();
        QVERIFY(first->hasInterpreter());
    }

    void phoneRequestsBeforeInitializeFailAtOnce() {
        auto s = service(_tflite, model("detector_patch"), Platform::ANDROID);
        const DetectionResult r = QCoro::waitFor(s->getFacesFromFile(QStringLiteral("/nowhere.png")));
        QVERIFY(!r.bbox);
        QVERIFY(!r.error.isEmpty());
    }

    void phoneWorkerFindsTheFaceInFilesAndFrames() {
        QTemporaryDir dir;
        auto s = service(_tflite, model("detector_patch"), Platform::IOS);
        QCoro::waitFor(s->initialize());
        const RgbImage img = patchImage(1280, 720, kProbeA);
        const auto fromFile = QCoro::waitFor(s->getFacesFromFile(savePng(dir, "a.png", img)));
        QVERIFY(fromFile.bbox);
        QVERIFY(near(*fromFile.bbox, expectedBoxA(1280, 720)));
        const auto fromFrame = QCoro::waitFor(s->getFacesFromImage(yuvFrame(img, true)));
        QVERIFY(fromFrame.bbox);
        QVERIFY(near(*fromFrame.bbox, expectedBoxA(1280, 720)));
        const auto noFace = QCoro::waitFor(s->getFacesFromImage(bgraFrame(RgbImage(640, 480))));
        QVERIFY(!noFace.bbox);
        QVERIFY(noFace.error.isEmpty());
    }

    void androidFrameIsTurnedUprightFirst() {
        auto s = service(_tflite, model("detector_patch"), Platform::ANDROID);
        QCoro::waitFor(s->initialize());
        // The sensor delivers 1280 × 720; upright it is 720 × 1280 with the patch where the detector looks.
        const RgbImage upright = patchImage(720, 1280, kProbeA);
        const auto r = QCoro::waitFor(s->getFacesFromImage(yuvFrame(ImageUtils::rotateCw(upright), false)));
        QVERIFY(r.bbox);
        QVERIFY(near(*r.bbox, expectedBoxA(720, 1280)));
    }

    void failedRequestsStillCompleteAndTheWorkerGoesOn() {
        QTemporaryDir dir;
        QFile bad(dir.filePath("bad.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("\xff\xd8\xff\xe0 truncated jpeg");
        bad.close();
        CameraFrame other;
        other.format = FrameFormat::OTHER;
        CameraFrame shortYuv = yuvFrame(RgbImage(64, 48), false);
        shortYuv.planes[1].bytes.truncate(10);

        auto s = service(_tflite, model("detector_patch"), Platform::IOS);
        QCoro::waitFor(s->initialize());
        for (const DetectionResult& r :
             {QCoro::waitFor(s->getFacesFromFile(bad.fileName())),
              QCoro::waitFor(s->getFacesFromFile(dir.filePath("missing.png"))),
              QCoro::waitFor(s->getFacesFromImage(other)), QCoro::waitFor(s->getFacesFromImage(shortYuv))}) {
            QVERIFY(!r.bbox);
            QVERIFY(!r.error.isEmpty());
        }
        const auto after =
            QCoro::waitFor(s->getFacesFromFile(savePng(dir, "ok.png", patchImage(640, 480, kProbeA))));
        QVERIFY(after.bbox);
    }

    void missingModelAnswersNoFace() {
        auto s = service(_tflite, QStringLiteral("/nonexistent/ulffd_landmark.tflite"), Platform::IOS);
        s->setShortRangeModelPath(QStringLiteral("/nonexistent/face_detection_short_range.tflite"));
        QCoro::waitFor(s->initialize());
        const auto r = QCoro::waitFor(s->getFacesFromImage(bgraFrame(patchImage(640, 480, kProbeA))));
        QVERIFY(!r.bbox);
        QVERIFY(r.unavailable);
    }

    void backToBackRequestsGetTheirOwnReplies() {
        QTemporaryDir dir;
        auto s = service(_tflite, model("detector_patch"), Platform::IOS);
        QCoro::waitFor(s->initialize());
        const QString a = savePng(dir, "a.png", patchImage(640, 480, kProbeA));
        const QString b = savePng(dir, "b.png", patchImage(640, 480, kProbeB));
        const QString none = savePng(dir, "none.png", RgbImage(640, 480));
        auto ta = s->getFacesFromFile(a);
        auto tn = s->getFacesFromFile(none);
        auto tb = s->getFacesFromFile(b);
        const auto rb = QCoro::waitFor(tb);
        const auto rn = QCoro::waitFor(tn);
        const auto ra = QCoro::waitFor(ta);
        QVERIFY(ra.bbox && rb.bbox && !rn.bbox);
        QVERIFY(near(*ra.bbox, expectedBoxA(640, 480)));
        QVERIFY(rb.bbox->width() < 50);  // the small anchor's box
    }

    void desktopHasNoWorker() {
        auto s = service(_tflite, model("detector_patch"), Platform::DESKTOP);
        QCoro::waitFor(s->initialize());
        QVERIFY(!s->workerStarted());
        const auto r = QCoro::waitFor(s->getFacesFromFile(QStringLiteral("/any/photo.png")));
        QVERIFY(!r.bbox);
        QVERIFY(!r.error.isEmpty());
    }

    void desktopWebcamFrameWithoutRotation() {
        auto s = service(_tflite, model("detector_patch"), Platform::DESKTOP);
        const RgbImage img = patchImage(1280, 720, kProbeA);
        const auto r = QCoro::waitFor(s->getFacesFromImageWin(1280, 720, argbBytes(img)));
        QVERIFY(r.bbox);
        QVERIFY(near(*r.bbox, expectedBoxA(1280, 720)));
        const auto tooShort = QCoro::waitFor(s->getFacesFromImageWin(1280, 720, argbBytes(img).left(1000)));
        QVERIFY(!tooShort.bbox);
    }

    void desktopKeepsOnlyTheNewestWaitingFrame() {
        auto s = service(_tflite, model("detector_patch"), Platform::DESKTOP);
        QCoro::waitFor(s->initialize());
        const QByteArray face = argbBytes(patchImage(640, 480, kProbeA));
        std::vector<QCoro::Task<DetectionResult>> tasks;
        for (int i = 0; i < 12; ++i) tasks.push_back(s->getFacesFromImageWin(640, 480, face));
        int dropped = 0;
        for (size_t i = 0; i < tasks.size(); ++i) {
            const DetectionResult r = QCoro::waitFor(tasks[i]);
            if (r.dropped) {
                ++dropped;
                QVERIFY(!r.bbox);
                QVERIFY(i + 1 < tasks.size());  // the newest frame is never dropped
            } else {
                QVERIFY(r.bbox);
                QVERIFY(near(*r.bbox, expectedBoxA(640, 480)));
            }
        }
        QVERIFY(dropped >= 1);
    }
};

QTEST_GUILESS_MAIN(TstFaceService)
#include "tst_face_service.moc"
