// The detector: anchor table, scoring and threshold, decoding, and whole runs of generated models through the
// real TensorFlow Lite library: image → fitting → tensor → inference → decoding → box in source pixels.
#include "face/anchors.h"
#include "face/face_detection.h"
#include "face/tflite_runtime.h"
#include "face_test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace darnovi;
using namespace face_test;

namespace {
// Follows the detector from opening the TensorFlow Lite library to a box in source pixels, with
// stages such as the anchor table, the scoring and the decoding also checked alone. The whole runs
// paint a white patch where a generated model looks, load that model, predict, and compare the box
// with one worked out independently from the anchor and the letterbox geometry. Log lines are part
// of what is checked: each must be announced before the call that writes it, since Qt Test matches
// only messages logged afterwards and fails the test if an announced one never comes.
void expectLine(const QString& pattern) {
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(pattern));
}

// Returns null on failure instead of using QVERIFY, which expands to a plain return and so fits
// only void functions. Callers check the pointer before they use it.
std::unique_ptr<FaceDetection> loaded(TfLiteLibrary& library, const char* name) {
    expectLine("^Interpreter inited$");
    auto d = std::make_unique<FaceDetection>();
    if (!d->loadModel(library, model(name))) return nullptr;
    return d;
}

// Takes the brighter byte at each position, which overlays the white patches of two black
// pictures. Both must have the same size, because the loop runs over the length of `a` and indexes
// `b` with it.
RgbImage unionOf(const RgbImage& a, const RgbImage& b) {
    RgbImage out = a;
    for (size_t i = 0; i < out.rgb.size(); ++i) out.rgb[i] = std::max(a.rgb[i], b.rgb[i]);
    return out;
}
}  // namespace

// The library object is shared by the tests, except those for a broken library, while each test
// makes its own detector, so no loaded model carries over.
class TstFaceDetector : public QObject {
    Q_OBJECT
    TfLiteLibrary _tflite;

private slots:
    // A library of its own, which has not opened the file yet.
    void missingOrBrokenLibraryGivesTheLineAndNoFace_data() {
        QTest::addColumn<int>("keepBytes");  // of the real library; -1: no file at all
        QTest::addColumn<QString>("line");
        QTest::newRow("missing") << -1 << "TensorFlow Lite library not found at ";
        QTest::newRow("header only") << 40 << "cannot open .* is not a 64-bit shared library";
        QTest::newRow("truncated") << 4096 << "cannot open .* is truncated";
        // -2 stands for the whole file less its last 100 bytes, so the headers are intact and only
        // the end is missing.
        QTest::newRow("cut in the last segment") << -2 << "cannot open .* is truncated";
    }
    void missingOrBrokenLibraryGivesTheLineAndNoFace() {
        QFETCH(int, keepBytes);
        QFETCH(QString, line);
        QTemporaryDir blobs;
        if (keepBytes != -1) {
            QFile real(QString::fromLocal8Bit(qgetenv("PELWICK_BLOBS_DIR")) + "/libtensorflowlite_c.so");
            QVERIFY(real.open(QIODevice::ReadOnly));
            QFile cut(blobs.filePath("libtensorflowlite_c.so"));
            QVERIFY(cut.open(QIODevice::WriteOnly));
            // Both files close at the end of this block, which flushes the shortened copy to disk
            // before the library is opened.
            cut.write(real.read(keepBytes == -2 ? real.size() - 100 : keepBytes));
        }
        // The variable belongs to the whole process, so the real value is kept here and put back
        // at the end for the tests that follow.
        const QByteArray realBlobs = qgetenv("PELWICK_BLOBS_DIR");
        qputenv("PELWICK_BLOBS_DIR", QFile::encodeName(blobs.path()));
        TfLiteLibrary library;
        FaceDetection detector;
        expectLine("^Error while creating interpreter: " + line);
        QVERIFY(!detector.loadModel(library, model("detector_patch")));
        QVERIFY(!detector.hasInterpreter());
        // After a failed load the detector stays usable: predicting logs this line and returns no
        // box.
        expectLine("^Interpreter not initialized$");
        QVERIFY(!detector.predict(patchImage(320, 240, kProbeA), false));
        qputenv("PELWICK_BLOBS_DIR", realBlobs);
    }

    void anchorTable() {
        const auto& anchors = generateAnchors2();
        QCOMPARE(int(anchors.size()), 3160);
        // The same address twice: the table is built once and handed out by reference.
        QCOMPARE(&anchors, &generateAnchors2());
        auto check = [](const Anchor& a, std::array<double, 4> want) {
            for (int i = 0; i < 4; ++i)
                QVERIFY2(std::abs(a[size_t(i)] - want[size_t(i)]) < 4e-8,
                         qPrintable(QString::number(a[size_t(i)])));
        };
        // Centres and sizes are fractions of the 320 × 240 input. The first grid has 40 × 30 cells
        // of 8 pixels, so its first centre is 4/320 = 0.0125 across and 4/240 down. Each cell has
        // two anchors, 17 × 13 and 38 × 28 pixels, and columns run faster than rows: entry 2 is
        // the next cell to the right. That makes 40 × 30 × 2 = 2400 entries.
        check(anchors.front(), {0.0125, 0.01666667, 0.053125, 0.05416667});
        check(anchors[1], {0.0125, 0.01666667, 38 / 320.0, 28 / 240.0});
        check(anchors[2], {0.0375, 0.01666667, 0.053125, 0.05416667});
        check(anchors[2399], {0.9875, 0.98333333, 38 / 320.0, 28 / 240.0});
        // The second grid has 20 × 15 cells of 16 pixels, which adds 600 entries and ends at index
        // 2999.
        check(anchors[2400], {0.025, 8 / 240.0, 98 / 320.0, 74 / 240.0});
        check(anchors[2999], {0.975, 232 / 240.0, 161 / 320.0, 119 / 240.0});
        check(anchors[3000], {0.05, 16 / 240.0, 217 / 320.0, 171 / 240.0});
        // The third grid has cells of 32 pixels, 10 across and 8 down, for the last 160 entries.
        // As 240 is not a multiple of 32, the eighth row has its centre at 16 + 7 × 32 = 240, on
        // the lower edge, hence 1.0.
        check(anchors.back(), {0.95, 1.0, 0.934375, 0.975});
    }

    void scoreThreshold() {
        // The comparison is strict: a score of exactly 0.7 is not a face.
        QVERIFY(!FaceDetection::isCandidate(0.7));
        QVERIFY(FaceDetection::isCandidate(0.7000001));
        QCOMPARE(FaceDetection::faceScore(0, 0), 0.5);
        // The most certain faces stay finite: e^1000 ÷ (1 + e^1000) would be inf ÷ inf.
        QCOMPARE(FaceDetection::faceScore(0, 1000), 1.0);
        QCOMPARE(FaceDetection::faceScore(1000, 0), 0.0);
        QVERIFY(std::isnan(std::exp(1000.0) / (std::exp(0.0) + std::exp(1000.0))));
    }

    void decodingPicksTheBestCandidate() {
        std::vector<float> boxes(3160 * 4, 0.0f), logits(3160 * 2, 0.0f);
        // Logits come in pairs per anchor, with the face at the odd index. A face logit of -5
        // against 0 scores about 0.007, so no anchor qualifies.
        for (int i = 0; i < 3160; ++i) logits[size_t(2 * i + 1)] = -5;
        QVERIFY(!FaceDetection::bestCandidate(boxes.data(), logits.data(), 3160));

        logits[2 * 700 + 1] = 2;  // 0.88
        // Delta 0 moves the centre across by 0.1 of the anchor's width, and delta 2 multiplies the
        // width by e^0.2, about 1.22. The other two stay 0, so the height must remain the anchor's
        // own.
        boxes[4 * 700 + 0] = 1, boxes[4 * 700 + 2] = 1;
        auto one = FaceDetection::bestCandidate(boxes.data(), logits.data(), 3160);
        QVERIFY(one);
        QCOMPARE(one->index, 700);
        const Anchor& a = generateAnchors2()[700];
        const double w = a[2] * std::exp(0.2);
        QVERIFY(std::abs(one->x1 - (a[0] + 0.1 * a[2] - w / 2)) < 1e-12);
        QVERIFY(std::abs(one->x2 - one->x1 - w) < 1e-12);
        QVERIFY(std::abs(one->y2 - one->y1 - a[3]) < 1e-12);

        logits[2 * 3100 + 1] = 3;  // later in anchor order, higher score
        // A logit of 1 scores 0.73 and still passes the threshold, so stopping at the first
        // candidate would wrongly give 10.
        logits[2 * 10 + 1] = 1;    // earlier, lower
        QCOMPARE(FaceDetection::bestCandidate(boxes.data(), logits.data(), 3160)->index, 3100);
        logits[2 * 20 + 1] = 3;  // equal best: the first in anchor order
        QCOMPARE(FaceDetection::bestCandidate(boxes.data(), logits.data(), 3160)->index, 20);
    }

    void boxComesBackInSourcePixels_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("320x240 as is") << 320 << 240;
        QTest::newRow("640x480 scaled") << 640 << 480;
        // The aspect 1.375 is within 0.05 of 4:3, so the picture fills the input without bars:
        // 330/320 source pixels per input pixel across, 1 down.
        QTest::newRow("330x240 stretched, rows unscaled") << 330 << 240;
        // The content is 320 × 180 with bars of 30 rows above and below, at 4 source pixels per
        // input pixel.
        QTest::newRow("1280x720 letterbox") << 1280 << 720;
        // The content is 135 columns wide; half of the remaining 185 is 92.5, which rounds to a
        // left bar of 93.
        QTest::newRow("720x1280 pillarbox") << 720 << 1280;
        QTest::newRow("480x640 pillarbox") << 480 << 640;
    }
    void boxComesBackInSourcePixels() {
        QFETCH(int, w);
        QFETCH(int, h);
        const auto detector = loaded(_tflite, "detector_patch");
        QVERIFY(detector);
        const RgbImage img = patchImage(w, h, kProbeA);
        const auto box = detector->predict(img, false);
        QVERIFY(box);
        QVERIFY2(near(*box, expectedBoxA(w, h)), qPrintable(QStringLiteral("%1,%2 %3,%4")
                                                                .arg(box->left())
                                                                .arg(box->top())
                                                                .arg(box->right())
                                                                .arg(box->bottom())));
        // The face in the source is where the patch is.
        const Geometry g = geometryOf(w, h);
        const QPointF patchCentre((kProbeA.center().x() - g.padX) * g.scale,
                                  (kProbeA.center().y() - g.padY) * g.scale);
        QVERIFY(box->contains(patchCentre));
        // Same image, same box.
        QCOMPARE(*detector->predict(img, false), *box);
    }

    void cameraFramePathGivesTheSameBox() {
        const auto detector = loaded(_tflite, "detector_patch");
        QVERIFY(detector);
        const RgbImage img = patchImage(1280, 720, kProbeA);
        // Both chroma layouts carry the same picture, and the luma rows have 16 bytes of padding,
        // so a reader that ignored the row stride would shear the patch.
        for (bool interleaved : {false, true}) {
            const auto box = detector->predictFrame(yuvFrame(img, interleaved));
            QVERIFY(box);
            QVERIFY(near(*box, expectedBoxA(1280, 720)));
        }
        QVERIFY(near(*detector->predictFrame(bgraFrame(img)), expectedBoxA(1280, 720)));
        QVERIFY(near(*detector->predictArgb(1280, 720, argbBytes(img)), expectedBoxA(1280, 720)));
    }

    void highestScoreWinsWhereverItIs() {
        const auto detector = loaded(_tflite, "detector_patch");
        QVERIFY(detector);
        QVERIFY(!detector->predict(RgbImage(640, 480), false));  // all black: no face
        // Only the small anchor 410 sees white: its box (anchor 410, no deltas) is reported.
        const auto b = detector->predict(patchImage(640, 480, kProbeB), false);
        QVERIFY(b);
        const Anchor& a = generateAnchors2()[410];
        // Anchor 410 belongs to column 5, row 5 of the first grid, with its centre at (44, 44),
        // the middle of kProbeB. The source is 4:3 and has no bars, so multiplying by its size is
        // the whole mapping.
        QVERIFY(near(*b, QRectF(QPointF((a[0] - a[2] / 2) * 640, (a[1] - a[3] / 2) * 480),
                                QPointF((a[0] + a[2] / 2) * 640, (a[1] + a[3] / 2) * 480))));
        // Both see white: 2698 has the higher score although 410 comes first.
        const auto both =
            detector->predict(unionOf(patchImage(640, 480, kProbeA), patchImage(640, 480, kProbeB)), false);
        QVERIFY(both);
        QVERIFY(near(*both, expectedBoxA(640, 480)));
    }

    void scoreJustAtAndAboveTheThreshold() {
        const auto below = loaded(_tflite, "detector_threshold_below");
        const auto above = loaded(_tflite, "detector_threshold_above");
        QVERIFY(below && above);
        // The pictures are all black in both runs, so the differing outcome comes from the models
        // alone.
        QVERIFY(!below->predict(RgbImage(320, 240), false));
        const auto box = above->predict(RgbImage(320, 240), false);
        QVERIFY(box);
        const Anchor& a = generateAnchors2()[1234];
        QVERIFY(near(*box, QRectF(QPointF((a[0] - a[2] / 2) * 320, (a[1] - a[3] / 2) * 240),
                                  QPointF((a[0] + a[2] / 2) * 320, (a[1] + a[3] / 2) * 240))));
    }

    void certainFaceIsNotLostToOverflow() {
        const auto detector = loaded(_tflite, "detector_overflow");
        QVERIFY(detector);
        const auto box = detector->predict(RgbImage(320, 240), false);
        QVERIFY(box);
        const Anchor& a = generateAnchors2()[1234];
        // Anchor 1234 sits in column 17 of the first grid, so the expected centre is 17.5 × 8 =
        // 140. A size delta would not move it.
        QVERIFY(std::abs(box->center().x() - a[0] * 320) < 1e-3);
    }

    void modelsThatCannotServeAreRefused_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("line");
        QTest::newRow("wrong anchor count")
            << model("detector_wrong_anchors") << "do not match the 3160 anchors";
        QTest::newRow("missing file")
            << QStringLiteral("/nonexistent/ulffd_landmark.tflite") << "cannot read the model";
        // This path and the next are only markers, replaced in the test by files it writes. The
        // empty line accepts whatever reason is logged.
        QTest::newRow("truncated file") << QStringLiteral("truncated") << "";
        QTest::newRow("not a model") << QStringLiteral("garbage") << "not a TensorFlow Lite model";
    }
    void modelsThatCannotServeAreRefused() {
        QFETCH(QString, path);
        QFETCH(QString, line);
        QTemporaryDir dir;
        if (path == "truncated" || path == "garbage") {
            QFile src(model("detector_patch"));
            QVERIFY(src.open(QIODevice::ReadOnly));
            QFile out(dir.filePath(path));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(path == "truncated" ? src.read(4000) : QByteArray(5000, 'x'));
            // From here on the row refers to the written file, which is closed at the end of the
            // block and so complete when the model is loaded.
            path = out.fileName();
        }
        FaceDetection detector;
        // The expected text is escaped to match literally, and `.*` lets other words, such as a
        // path, stand before it.
        expectLine("^Error while creating interpreter: .*" + QRegularExpression::escape(line));
        QVERIFY(!detector.loadModel(_tflite, path));
        expectLine("^Interpreter not initialized$");
        QVERIFY(!detector.predict(patchImage(320, 240, kProbeA), false));
    }

    void wrappingAnInterpreterIsReadyAtOnce() {
        QString error;
        auto interpreter = TfLiteInterpreter::fromFile(_tflite, model("detector_patch"), {}, &error);
        QVERIFY2(interpreter, qPrintable(error));
        // Announced ahead of the constructor, because wrapping a ready interpreter logs the line
        // without any call to loadModel.
        expectLine("^Interpreter inited$");
        FaceDetection detector(interpreter);
        QVERIFY(detector.hasInterpreter());
        // A wrong count ends the test here, before the shapes are indexed. Their middle dimension
        // has to equal the 3160 anchors.
        QCOMPARE(detector.outputShapes().size(), size_t(3));
        QCOMPARE(detector.outputShapes()[0], (std::vector<int>{1, 3160, 4}));
        QCOMPARE(detector.outputShapes()[1], (std::vector<int>{1, 3160, 10}));
        QCOMPARE(detector.outputShapes()[2], (std::vector<int>{1, 3160, 2}));
        QVERIFY(detector.predict(patchImage(320, 240, kProbeA), false));
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TstFaceDetector)
#include "tst_face_detector.moc"
