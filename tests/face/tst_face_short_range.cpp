// The short-range detector: its anchors, the decoding of a hand-built output tensor, the weighted merging of
// overlapping faces, the letterbox there and back, and whole runs of the real model on real photographs,
// alone and inside webcam frames handed to the detection service. The photographs and the model come from
// scripts/setup; without them the runs are skipped.
#include "face/face_detection_service.h"
#include "face/short_range_detector.h"
#include "face/tflite_runtime.h"
#include "face_test_support.h"
#include "platform/platform.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <QCoro/QCoroTask>

#include <atomic>

using namespace darnovi;
using namespace face_test;

namespace {

const QString kImages = QStringLiteral(PELWICK_DEPS_DIR "/images/");

// The astronaut's face in astronaut.png (512 × 512), measured by eye on the picture: from the cheek below the
// left ear to the right cheek, from the forehead under the fringe to the chin.
const QRectF kAstronautFace(QPointF(180, 80), QPointF(272, 184));
constexpr double kEdgeTolerance = 16;  // pixels of the 512 × 512 picture, each edge

QString shortRangeModel() {
    return FacePaths::assetsDir() + QLatin1Char('/') + QLatin1String(kShortRangeModelAsset);
}

// The faces are in the picture's own pixels: each edge within the tolerance of the measured box.
bool covers(const QRectF& found, const QRectF& want, double tolerance) {
    return std::abs(found.left() - want.left()) <= tolerance &&
           std::abs(found.top() - want.top()) <= tolerance &&
           std::abs(found.right() - want.right()) <= tolerance &&
           std::abs(found.bottom() - want.bottom()) <= tolerance;
}

QString describe(const QRectF& r) {
    return QStringLiteral("(%1, %2) – (%3, %4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

RgbImage toRgb(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    RgbImage out(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(out.pixel(0, y), rgb.constScanLine(y), size_t(rgb.width()) * 3);
    return out;
}

// A w × h scene with the picture scaled into `place` on a grey wall, as a camera would see it.
RgbImage scene(const QImage& picture, int w, int h, const QRect& place) {
    QImage frame(w, h, QImage::Format_RGB32);
    frame.fill(QColor(128, 128, 128));
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(place, picture);
    painter.end();
    return toRgb(frame);
}

// A phone's YUV 4:2:0 frame (separate planes, full range) of an RGB scene.
CameraFrame yuvOf(const RgbImage& img) {
    CameraFrame f;
    f.format = FrameFormat::YUV420;
    f.width = img.width;
    f.height = img.height;
    const int cw = (img.width + 1) / 2, ch = (img.height + 1) / 2;
    QByteArray y(img.width * img.height, 0), u(cw * ch, 0), v(cw * ch, 0);
    for (int r = 0; r < img.height; ++r)
        for (int c = 0; c < img.width; ++c) {
            const uint8_t* p = img.pixel(c, r);
            const double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            y[r * img.width + c] = char(std::clamp(std::lround(luma), 0L, 255L));
            if (r % 2 == 0 && c % 2 == 0) {
                u[(r / 2) * cw + c / 2] =
                    char(std::clamp(std::lround(128 + (p[2] - luma) / 1.772), 0L, 255L));
                v[(r / 2) * cw + c / 2] =
                    char(std::clamp(std::lround(128 + (p[0] - luma) / 1.402), 0L, 255L));
            }
        }
    f.planes = {{y, img.width, 1, img.width, img.height}, {u, cw, 1, cw, ch}, {v, cw, 1, cw, ch}};
    return f;
}

enum class Path { WEBCAM, PHONE_BGRA, PHONE_YUV };

// The platform whose service takes the path's frames: the desktop's webcam, or a phone (iOS: its frames stand
// upright as they come).
Platform platformOf(Path path) {
    return path == Path::WEBCAM ? Platform::DESKTOP : Platform::IOS;
}

// The scene through the service (made for platformOf(path)) on the given path: the desktop's A, R, G, B
// webcam frames, or a phone's camera frames through the worker.
DetectionResult detectScene(FaceDetectionService& service, Path path, const RgbImage& img) {
    if (path == Path::WEBCAM)
        return QCoro::waitFor(service.getFacesFromImageWin(img.width, img.height, argbBytes(img)));
    QCoro::waitFor(service.initialize());
    const CameraFrame frame = path == Path::PHONE_YUV ? yuvOf(img) : bgraFrame(img);
    return QCoro::waitFor(service.getFacesFromImage(frame));
}

std::atomic<int> g_missingLines{0};

}  // namespace

Q_DECLARE_METATYPE(Path)

class TstFaceShortRange : public QObject {
    Q_OBJECT
    TfLiteLibrary _tflite;

private slots:
    void initTestCase() {
        static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.contains(QLatin1String("face detector model is missing"))) ++g_missingLines;
            if (type != QtInfoMsg) previous(type, context, text);
        });
    }

    void anchorTable_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("cx");
        QTest::addColumn<double>("cy");
        QTest::newRow("first") << 0 << 0.5 / 16 << 0.5 / 16;
        QTest::newRow("second anchor of the first cell") << 1 << 0.5 / 16 << 0.5 / 16;
        QTest::newRow("next cell") << 2 << 1.5 / 16 << 0.5 / 16;
        QTest::newRow("next row") << 32 << 0.5 / 16 << 1.5 / 16;
        QTest::newRow("last of stride 8") << 511 << 15.5 / 16 << 15.5 / 16;
        QTest::newRow("first of stride 16") << 512 << 0.5 / 8 << 0.5 / 8;
        QTest::newRow("sixth of that cell") << 517 << 0.5 / 8 << 0.5 / 8;
        QTest::newRow("its next cell") << 518 << 1.5 / 8 << 0.5 / 8;
        QTest::newRow("last") << 895 << 7.5 / 8 << 7.5 / 8;
    }
    void anchorTable() {
        QFETCH(int, index);
        QFETCH(double, cx);
        QFETCH(double, cy);
        const auto& anchors = shortRangeAnchors();
        QCOMPARE(int(anchors.size()), kShortRangeAnchorCount);
        const Anchor& a = anchors[size_t(index)];
        QCOMPARE(a[0], cx);
        QCOMPARE(a[1], cy);
        QCOMPARE(a[2], 1.0);
        QCOMPARE(a[3], 1.0);
    }

    void scoreIsAStableSigmoid_data() {
        QTest::addColumn<double>("logit");
        QTest::addColumn<double>("score");
        QTest::newRow("zero") << 0.0 << 0.5;
        QTest::newRow("positive") << 2.0 << 1 / (1 + std::exp(-2.0));
        QTest::newRow("negative") << -3.0 << 1 / (1 + std::exp(3.0));
        // Clipped at ±100: the far ends stay finite and ordered instead of overflowing into NaN or 0 ÷ 0.
        QTest::newRow("huge") << 1e6 << 1 / (1 + std::exp(-100.0));
        QTest::newRow("tiny") << -1e6 << std::exp(-100.0) / (1 + std::exp(-100.0));
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1 / (1 + std::exp(-100.0));
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void scoreIsAStableSigmoid() {
        QFETCH(double, logit);
        QFETCH(double, score);
        const double s = ShortRangeDecoding::score(logit);
        QVERIFY(std::isfinite(s));
        QVERIFY2(std::abs(s - score) <= 1e-15 * std::max(1.0, score) || s == score,
                 qPrintable(QString::number(s)));
        if (logit == -1e6) QVERIFY(s > 0);
    }

    // One anchor above the threshold with known regressors; one exactly at it (a logit of 0 scores 0.5,
    // which is not above 0.5) and the rest far below.
    void decodesAHandBuiltTensor() {
        std::vector<float> regressors(size_t(kShortRangeAnchorCount) * 16, 0.0f);
        std::vector<float> logits(size_t(kShortRangeAnchorCount), -20.0f);
        const int hit = 300;  // stride 8, row 9, column 6
        const float values[16] = {4, -8, 32, 40, -10, -12, 10, -12, 0, 0, 0, 14, -25, -5, 25, -5};
        std::copy(std::begin(values), std::end(values), regressors.begin() + hit * 16);
        logits[size_t(hit)] = 2.0f;
        logits[700] = 0.0f;
        regressors[700 * 16 + 2] = regressors[700 * 16 + 3] = 20;
        const auto faces =
            ShortRangeDecoding::decode(regressors.data(), logits.data(), kShortRangeAnchorCount);
        QCOMPARE(int(faces.size()), 1);
        const DetectedFace& f = faces[0];
        QCOMPARE(f.score, ShortRangeDecoding::score(2.0));
        const double cx = 6.5 / 16 + 4 / 128.0, cy = 9.5 / 16 - 8 / 128.0;
        QVERIFY(near(f.box, QRectF(cx - 0.125, cy - 0.15625, 0.25, 0.3125), 1e-9));
        const QPointF keypoints[6] = {{-10, -12}, {10, -12}, {0, 0}, {0, 14}, {-25, -5}, {25, -5}};
        for (int k = 0; k < 6; ++k) {
            const QPointF want = QPointF(6.5 / 16, 9.5 / 16) + keypoints[k] / 128.0;
            QVERIFY2(std::abs(f.keypoints[size_t(k)].x() - want.x()) < 1e-9 &&
                         std::abs(f.keypoints[size_t(k)].y() - want.y()) < 1e-9,
                     qPrintable(QString::number(k)));
        }
        // Nothing above the threshold: no face, whatever the regressors say.
        std::fill(logits.begin(), logits.end(), -1.0f);
        QVERIFY(ShortRangeDecoding::decode(regressors.data(), logits.data(), kShortRangeAnchorCount).empty());
    }

    void weightedSuppressionMergesOverlapsOnly() {
        auto face = [](double score, QRectF box, double key) {
            DetectedFace f;
            f.score = score;
            f.box = box;
            f.keypoints.fill(QPointF(key, key));
            return f;
        };
        // Listed worst first: the order of the result is by score.
        const std::vector<DetectedFace> faces = {
            face(0.6, QRectF(0.12, 0.1, 0.2, 0.2), 0.4),  // overlaps the best by IoU 0.67: merged into it
            face(0.7, QRectF(0.6, 0.6, 0.2, 0.2), 0.7),   // elsewhere: a face of its own
            face(0.9, QRectF(0.1, 0.1, 0.2, 0.2), 0.1),
            face(0.8, QRectF(0.25, 0.1, 0.2, 0.2), 0.9),  // IoU 0.14 with the best: not merged
        };
        const auto merged = ShortRangeDecoding::weightedNonMaxSuppression(faces);
        QCOMPARE(int(merged.size()), 3);
        QCOMPARE(merged[0].score, 0.9);
        const double left = (0.1 * 0.9 + 0.12 * 0.6) / 1.5;
        QVERIFY(near(merged[0].box, QRectF(QPointF(left, 0.1), QPointF(left + 0.2, 0.3)), 1e-12));
        QVERIFY(std::abs(merged[0].keypoints[3].x() - (0.1 * 0.9 + 0.4 * 0.6) / 1.5) < 1e-12);
        QCOMPARE(merged[1].score, 0.8);
        QVERIFY(near(merged[1].box, faces[3].box, 1e-12));
        QCOMPARE(merged[2].score, 0.7);
        QVERIFY(ShortRangeDecoding::weightedNonMaxSuppression({}).empty());
    }

    // A wide frame is also examined in its centred square; where both views saw a face the closer one's box
    // is kept, and a face only the whole frame shows stays.
    void centreViewOfWideFrames() {
        QCOMPARE(ShortRangeDecoding::regionsOf(1280, 720),
                 (std::vector<QRect>{QRect(0, 0, 1280, 720), QRect(280, 0, 720, 720)}));
        QCOMPARE(ShortRangeDecoding::regionsOf(480, 640),
                 (std::vector<QRect>{QRect(0, 0, 480, 640), QRect(0, 80, 480, 480)}));
        QCOMPARE(ShortRangeDecoding::regionsOf(512, 512), (std::vector<QRect>{QRect(0, 0, 512, 512)}));
        auto face = [](double score, QRectF box) {
            DetectedFace f;
            f.score = score;
            f.box = box;
            return f;
        };
        const auto faces = ShortRangeDecoding::combineScales(
            {face(0.95, QRectF(500, 100, 200, 200)), face(0.6, QRectF(40, 300, 100, 100))},
            {face(0.8, QRectF(520, 110, 170, 180))});
        QCOMPARE(int(faces.size()), 2);
        QCOMPARE(faces[0].box, QRectF(520, 110, 170, 180));
        QCOMPARE(faces[1].box, QRectF(40, 300, 100, 100));
    }

    // The input is the frame scaled with its aspect kept, centred between black bars; a box found in it maps
    // back onto the same spot of the frame.
    void letterboxThereAndBack_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("contentWidth");
        QTest::addColumn<int>("contentHeight");
        QTest::addColumn<int>("padX");
        QTest::addColumn<int>("padY");
        QTest::newRow("square") << 512 << 512 << 128 << 128 << 0 << 0;
        QTest::newRow("640 × 480") << 640 << 480 << 128 << 96 << 0 << 16;
        QTest::newRow("1280 × 720") << 1280 << 720 << 128 << 72 << 0 << 28;
        QTest::newRow("portrait 480 × 640") << 480 << 640 << 96 << 128 << 16 << 0;
        QTest::newRow("smaller than the input") << 64 << 32 << 128 << 64 << 0 << 32;
    }
    void letterboxThereAndBack() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, contentWidth);
        QFETCH(int, contentHeight);
        QFETCH(int, padX);
        QFETCH(int, padY);
        // A white square in the middle of a black frame.
        RgbImage img(w, h);
        const QRect square(w / 4, h / 4, w / 2, h / 2);
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x)
                std::fill_n(img.pixel(x, y), 3, uint8_t(255));
        std::vector<float> input(128 * 128 * 3, 7.0f);
        const auto g = ImageUtils::letterboxArgbBytesToInput(w, h, argbBytes(img), 128, input.data());
        QVERIFY(g);
        QCOMPARE(g->contentWidth, contentWidth);
        QCOMPARE(g->contentHeight, contentHeight);
        QCOMPARE(g->padX, padX);
        QCOMPARE(g->padY, padY);
        auto at = [&](int x, int y) { return input[size_t(y * 128 + x) * 3]; };
        QCOMPARE(at(0, 0), -1.0f);                         // bar or black content
        QVERIFY(std::abs(at(64, 64) - 1.0f) < 1e-6f);      // white centre
        QCOMPARE(at(padX + contentWidth / 8, 64), -1.0f);  // black content beside it
        QCOMPARE(at(127, 127), -1.0f);
        // The square's corners, in input fractions, land back on its corners in the frame.
        DetectedFace f;
        f.box = QRectF(QPointF(padX + contentWidth / 4.0, padY + contentHeight / 4.0) / 128.0,
                       QPointF(padX + contentWidth * 0.75, padY + contentHeight * 0.75) / 128.0);
        const QRectF back = ShortRangeDecoding::mapToSource(f, *g).box;
        QVERIFY2(near(back, QRectF(w / 4.0, h / 4.0, w / 2.0, h / 2.0), 1e-9), qPrintable(describe(back)));
        // A frame whose bytes are too few is refused, not read past its end.
        QVERIFY(!ImageUtils::letterboxArgbBytesToInput(w, h, argbBytes(img).left(w * h * 4 - 1), 128,
                                                       input.data()));
    }

    void realModelOnPhotographs() {
        if (!QFile::exists(shortRangeModel()) || !QFile::exists(kImages + "astronaut.png"))
            QSKIP("the short-range model or the test pictures are missing: run scripts/setup");
        QString error;
        const auto detector = ShortRangeFaceDetector::load(_tflite, shortRangeModel(), &error);
        QVERIFY2(detector, qPrintable(error));
        const auto faces = detector->detect(toRgb(QImage(kImages + "astronaut.png")), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(int(faces.size()), 1);
        QVERIFY2(covers(faces[0].box, kAstronautFace, kEdgeTolerance), qPrintable(describe(faces[0].box)));
        // The eyes lie inside the box, the right eye (the viewer's left) first.
        QVERIFY(faces[0].box.contains(faces[0].keypoints[0]) && faces[0].box.contains(faces[0].keypoints[1]));
        QVERIFY(faces[0].keypoints[0].x() < faces[0].keypoints[1].x());
        QVERIFY(detector->detect(toRgb(QImage(kImages + "brick.png")), &error).empty());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Through the desktop's webcam path: A, R, G, B frames to the service, letterboxed, detected, mapped
    // back.
    void serviceFindsTheFaceInCameraFrames_data() {
        QTest::addColumn<Path>("path");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QRect>("place");  // where the 512 × 512 picture is drawn in the frame
        const Path webcam = Path::WEBCAM;
        QTest::newRow("640 × 480, scaled to 480") << webcam << 640 << 480 << QRect(80, 0, 480, 480);
        QTest::newRow("640 × 480, as it is, at the left") << webcam << 640 << 480 << QRect(0, -32, 512, 512);
        QTest::newRow("1280 × 720, as it is") << webcam << 1280 << 720 << QRect(300, 100, 512, 512);
        QTest::newRow("1280 × 720, scaled to 640") << webcam << 1280 << 720 << QRect(300, 40, 640, 640);
        QTest::newRow("1280 × 720, scaled to 720") << webcam << 1280 << 720 << QRect(560, 0, 720, 720);
        QTest::newRow("phone BGRA 640 × 480") << Path::PHONE_BGRA << 640 << 480 << QRect(80, 0, 480, 480);
        QTest::newRow("phone YUV 1280 × 720") << Path::PHONE_YUV << 1280 << 720 << QRect(300, 40, 640, 640);
    }
    void serviceFindsTheFaceInCameraFrames() {
        QFETCH(Path, path);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QRect, place);
        if (!QFile::exists(shortRangeModel()) || !QFile::exists(kImages + "astronaut.png"))
            QSKIP("the short-range model or the test pictures are missing: run scripts/setup");
        FaceDetectionService service(_tflite, platformOf(path));
        service.setModelPath(QStringLiteral("/nonexistent/ulffd_landmark.tflite"));
        const DetectionResult r =
            detectScene(service, path, scene(QImage(kImages + "astronaut.png"), w, h, place));
        QCOMPARE(service.detectorState(), DetectorState::READY);
        QVERIFY(service.detector()->usesShortRange());
        QVERIFY2(r.error.isEmpty() && !r.unavailable, qPrintable(r.error));
        QVERIFY(r.bbox);
        const double scale = place.width() / 512.0;
        const QRectF want(place.topLeft() + kAstronautFace.topLeft() * scale, kAstronautFace.size() * scale);
        QVERIFY2(covers(*r.bbox, want, kEdgeTolerance * scale), qPrintable(describe(*r.bbox)));
        const DetectionResult brick =
            detectScene(service, path, scene(QImage(kImages + "brick.png"), w, h, place));
        QVERIFY(!brick.bbox && brick.error.isEmpty() && !brick.unavailable);
    }

    // The model of the other detector wins when its file is present; the short-range one is only the
    // stand-in.
    void presentModelOfTheOtherDetectorIsKept() {
        FaceDetectionService service(_tflite, Platform::DESKTOP);
        service.setModelPath(model("detector_patch"));
        QCoro::waitFor(service.initialize());
        service.waitForIdle();
        QCOMPARE(service.detectorState(), DetectorState::READY);
        QVERIFY(!service.detector()->usesShortRange());
        const auto r = QCoro::waitFor(
            service.getFacesFromImageWin(1280, 720, argbBytes(patchImage(1280, 720, kProbeA))));
        QVERIFY(r.bbox && near(*r.bbox, expectedBoxA(1280, 720)));
    }

    // Without any model the service says so, once in the log and on every answer; it never answers "no face".
    void missingModelIsAnErrorNotNoFace_data() {
        QTest::addColumn<bool>("phone");
        QTest::newRow("desktop webcam frames") << false;
        QTest::newRow("phone worker") << true;
    }
    void missingModelIsAnErrorNotNoFace() {
        QFETCH(bool, phone);
        FaceDetectionService service(_tflite, phone ? Platform::ANDROID : Platform::DESKTOP);
        service.setModelPath(QStringLiteral("/nonexistent/ulffd_landmark.tflite"));
        service.setShortRangeModelPath(QStringLiteral("/nonexistent/face_detection_short_range.tflite"));
        QCOMPARE(service.detectorState(), DetectorState::NOT_STARTED);
        g_missingLines = 0;
        QCoro::waitFor(service.initialize());
        const QByteArray frame = argbBytes(patchImage(640, 480, kProbeA));
        for (int i = 0; i < 3; ++i) {
            const DetectionResult r =
                phone ? QCoro::waitFor(service.getFacesFromImage(bgraFrame(patchImage(640, 480, kProbeA))))
                      : QCoro::waitFor(service.getFacesFromImageWin(640, 480, frame));
            QVERIFY(!r.bbox);
            QVERIFY(r.unavailable);
            QVERIFY2(r.error.contains(QLatin1String("face_detection_short_range.tflite")),
                     qPrintable(r.error));
        }
        QCOMPARE(service.detectorState(), DetectorState::UNAVAILABLE);
        QVERIFY(service.detectorError().contains(QLatin1String("missing")));
        QCOMPARE(g_missingLines.load(), 1);
    }

    // A model file that is not the short-range detector is refused with the reason, and so is no model.
    void unfitModelIsRefused() {
        QString error;
        QVERIFY(!ShortRangeFaceDetector::load(_tflite, model("detector_patch"), &error));
        QVERIFY2(error.contains(QStringLiteral("128 × 128 × 3")), qPrintable(error));
        QVERIFY(!ShortRangeFaceDetector::load(_tflite, QStringLiteral("/nonexistent/model.tflite"), &error));
        QVERIFY2(error.contains(QLatin1String("cannot read")), qPrintable(error));
    }
};

QTEST_MAIN(TstFaceShortRange)
#include "tst_face_short_range.moc"
