// Frame conversion, fitting into 320 × 240, the model input normalisations and the crops of the embedding.
#include "face/face_detection_service.h"
#include "face/face_net_service.h"
#include "face/image_utils.h"
#include "face_test_support.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// Lets QTest keep a CameraFrame in a data column. The macro has to stand outside any namespace,
// hence the full type name.
Q_DECLARE_METATYPE(darnovi::CameraFrame)

using namespace darnovi;
using namespace face_test;

namespace {

// The conversion formula computed literally in double precision, rounded half away from zero and clamped.
Rgb referenceYuv(int y, int u, int v) {
    // Clamping comes before the cast, because converting a double outside 0 to 255 to uint8_t is
    // undefined.
    auto ch = [](double x) { return uint8_t(std::clamp(std::round(x), 0.0, 255.0)); };
    // The divisors are powers of two, so doubles hold each term exactly and a half is a true half.
    // For Y 0 and V 128 red is 128 · 1436 / 1024 − 179 = 0.5, which rounds to 1.
    return {ch(y + v * 1436 / 1024.0 - 179), ch(y - u * 46549 / 131072.0 + 44 - v * 93604 / 131072.0 + 91),
            ch(y + u * 1814 / 1024.0 - 227)};
}

// A source whose pixels tell where they came from.
RgbImage coordinateImage(int w, int h) {
    RgbImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.pixel(x, y);
            // Red and green take the low bytes of x and y, blue the higher bits of both, so
            // positions stay distinct up to 4095. For x = 700, y = 300 the bytes are 188, 44 and 2
            // | 16 = 18.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t((x >> 8) | ((y >> 8) << 4));
        }
    return img;
}

RgbImage randomImage(int w, int h, quint32 seed) {
    // A fixed seed gives the same picture in each run, so a failure can be repeated.
    QRandomGenerator rng(seed);
    RgbImage img(w, h);
    for (auto& v : img.rgb) v = uint8_t(rng.bounded(256));
    return img;
}

// Builds a frame in one of the two chroma layouts: separate U and V planes, or a single buffer
// with U and V bytes in turn. The luma rows carry padding in both.
CameraFrame randomYuv(int w, int h, bool interleaved, quint32 seed) {
    QRandomGenerator rng(seed);
    CameraFrame f;
    f.format = FrameFormat::YUV420;
    f.width = w, f.height = h;
    // The stride exceeds the width by 3, so code that takes the width for the row length reads
    // wrong pixels. Chroma sizes round up: 9 × 7 luma has 5 × 4 chroma samples.
    const int stride = w + 3, cw = (w + 1) / 2, ch = (h + 1) / 2;
    QByteArray y(stride * h, 0);
    for (auto& c : y) c = char(rng.bounded(256));
    f.planes.push_back({y, stride, 1, w, h});
    if (interleaved) {
        // The V plane is the same buffer from its second byte on. The one extra byte lets it still
        // hold ch full rows after that shift: for 9 × 7, 41 bytes leave 40.
        QByteArray uv(cw * 2 * ch + 1, 0);
        for (auto& c : uv) c = char(rng.bounded(256));
        f.planes.push_back({uv, cw * 2, 2, cw, ch});
        f.planes.push_back({uv.mid(1), cw * 2, 2, cw, ch});
    } else {
        for (int p = 0; p < 2; ++p) {
            QByteArray c(cw * ch, 0);
            for (auto& b : c) b = char(rng.bounded(256));
            f.planes.push_back({c, cw, 1, cw, ch});
        }
    }
    return f;
}

}  // namespace

class TstFaceImage : public QObject {
    Q_OBJECT
private slots:
    void yuvFormulaAtSampleValues_data() {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("v");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        // 0.5 rounds up to 1, the negative channels end at 0; 255.5 rounds to 256 and is clamped.
        QTest::newRow("black") << 0 << 128 << 128 << 1 << 0 << 0;
        // Neutral chroma does not give three equal channels: red 128.5 becomes 129, green about
        // 126.13 becomes 126 and blue 127.75 becomes 128.
        QTest::newRow("grey") << 128 << 128 << 128 << 129 << 126 << 128;
        QTest::newRow("white") << 255 << 128 << 128 << 255 << 253 << 255;
    }
    void yuvFormulaAtSampleValues() {
        QFETCH(int, y);
        QFETCH(int, u);
        QFETCH(int, v);
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        const Rgb px = ImageUtils::yuv2rgb(y, u, v);
        QCOMPARE(int(px.r), r);
        QCOMPARE(int(px.g), g);
        QCOMPARE(int(px.b), b);
    }

    // Goes through all 16,777,216 triples, so the arithmetic in yuv2rgb may be changed freely as
    // long as this passes. The message is built only on a mismatch, which keeps the loop cheap.
    void yuvFormulaMatchesDoublePrecisionEverywhere() {
        for (int y = 0; y < 256; ++y)
            for (int u = 0; u < 256; ++u)
                for (int v = 0; v < 256; ++v)
                    if (!(ImageUtils::yuv2rgb(y, u, v) == referenceYuv(y, u, v)))
                        QFAIL(qPrintable(QStringLiteral("Y %1 U %2 V %3").arg(y).arg(u).arg(v)));
    }

    void yuvChromaIndexServesBothPlaneLayouts() {
        for (bool interleaved : {false, true}) {
            // Both sides are odd, so the last column and the last row use a chroma sample that no
            // second pixel shares.
            const CameraFrame f = randomYuv(9, 7, interleaved, 7);
            const auto img = ImageUtils::convertCameraImage(f);
            QVERIFY(img);
            QCOMPARE(img->width, 9);
            QCOMPARE(img->height, 7);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 9; ++x) {
                    // One index serves U and V in both layouts. Pixel (5, 3) uses chroma sample
                    // (2, 1): planar 1 · 2 + 5 · 1 = 7, interleaved 2 · 2 + 10 · 1 = 14.
                    const int c = f.planes[1].bytesPerPixel * (x / 2) + f.planes[1].bytesPerRow * (y / 2);
                    // QByteArray holds char, which may be signed; without the cast a sample of 200
                    // could arrive as −56.
                    const Rgb want = referenceYuv(uchar(f.planes[0].bytes[y * f.planes[0].bytesPerRow + x]),
                                                  uchar(f.planes[1].bytes[c]), uchar(f.planes[2].bytes[c]));
                    const uint8_t* p = img->pixel(x, y);
                    QVERIFY2((Rgb{p[0], p[1], p[2]} == want),
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                }
        }
    }

    void bgraAndArgbKeepTheirChannels() {
        // Random colours make a swap of red and blue visible, which a grey picture would hide.
        const RgbImage src = randomImage(5, 3, 3);
        QCOMPARE(*ImageUtils::convertCameraImage(bgraFrame(src)), src);
        QCOMPARE(*ImageUtils::convertArgbBytes(5, 3, argbBytes(src)), src);
    }

    void framesThatCannotBeConvertedGiveNothing_data() {
        QTest::addColumn<CameraFrame>("frame");
        CameraFrame other = bgraFrame(RgbImage(4, 4));
        other.format = FrameFormat::OTHER;
        QTest::newRow("other format") << other;
        CameraFrame shortLuma = randomYuv(8, 8, false, 1);
        // Rows are 11 bytes apart and the last needs only 8 of them, so 85 of the 88 bytes are
        // enough. Cutting 3 would leave a complete picture; cutting 4 takes the last pixel.
        shortLuma.planes[0].bytes.chop(4);  // past the 3 bytes of row padding
        QTest::newRow("short luma plane") << shortLuma;
        CameraFrame shortChroma = randomYuv(8, 8, true, 1);
        // The V plane has 32 bytes and its last sample sits at 2 · 3 + 8 · 3 = 30, so it needs 31.
        // Cutting one byte would do no harm; cutting 3 leaves 29.
        shortChroma.planes[2].bytes.chop(3);
        QTest::newRow("short chroma plane") << shortChroma;
        CameraFrame twoPlanes = randomYuv(8, 8, false, 1);
        twoPlanes.planes.pop_back();
        QTest::newRow("missing plane") << twoPlanes;
        CameraFrame shortBgra = bgraFrame(RgbImage(4, 4));
        shortBgra.planes[0].bytes.chop(4);
        QTest::newRow("short BGRA plane") << shortBgra;
        QTest::newRow("no planes") << CameraFrame{FrameFormat::BGRA8888, 4, 4, {}};
    }
    void framesThatCannotBeConvertedGiveNothing() {
        QFETCH(CameraFrame, frame);
        QVERIFY(!ImageUtils::convertCameraImage(frame));
        // Fitting reads the planes without a full conversion first, so it must refuse the same
        // frames for itself.
        QVERIFY(!ImageUtils::fitCameraFrame(frame));
    }

    void fitting_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("contentWidth");
        QTest::addColumn<int>("padX");
        QTest::addColumn<int>("padY");
        QTest::addColumn<int>("contentHeight");
        QTest::newRow("320x240 copy") << 320 << 240 << 320 << 0 << 0 << 240;
        QTest::newRow("640x480 stretch") << 640 << 480 << 320 << 0 << 0 << 240;
        // 330 / 240 = 1.375 is 0.042 away from 4 / 3, so the picture is stretched to the full area
        // and gets no bars.
        QTest::newRow("330x240 within 0.05") << 330 << 240 << 320 << 0 << 0 << 240;
        // The width fills 320, the height becomes 720 · 320 / 1280 = 180, and half of the
        // remaining 60 rows goes above.
        QTest::newRow("1280x720") << 1280 << 720 << 320 << 0 << 30 << 180;
        // 720 · 240 / 1280 = 135 columns leave 185. Half of that, 92.5, rounds to 93 on the left,
        // so the right bar has 92.
        QTest::newRow("720x1280") << 720 << 1280 << 135 << 93 << 0 << 240;
        QTest::newRow("480x640") << 480 << 640 << 180 << 70 << 0 << 240;
        // 7 · 320 / 3000 is about 0.75 and becomes one row; the 239 left over halve to 119.5,
        // rounded to 120.
        QTest::newRow("very wide") << 3000 << 7 << 320 << 0 << 120 << 1;
        // 3 · 240 / 2000 = 0.36 would round to nothing, but the content keeps at least one column.
        QTest::newRow("very tall") << 3 << 2000 << 1 << 160 << 0 << 240;
    }
    void fitting() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, contentWidth);
        QFETCH(int, padX);
        QFETCH(int, padY);
        QFETCH(int, contentHeight);
        // Each source pixel encodes its own position, so the comparison below shows which pixel
        // was sampled, not merely a similar colour.
        const RgbImage src = coordinateImage(w, h);
        const auto fitted = ImageUtils::copyResize(src);
        QVERIFY(fitted);
        QCOMPARE(fitted->contentWidth, contentWidth);
        QCOMPARE(fitted->padX, padX);
        QCOMPARE(fitted->padY, padY);
        QCOMPARE(fitted->image.width, 320);
        QCOMPARE(fitted->image.height, 240);
        const bool stretched = padX == 0 && padY == 0;
        const double fx = stretched ? w / 320.0 : double(w) / contentWidth;
        const double fy = stretched ? h / 240.0 : double(h) / contentHeight;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint8_t* got = fitted->image.pixel(x, y);
                const bool inside =
                    x >= padX && x < padX + contentWidth && y >= padY && y < padY + contentHeight;
                if (!inside) {
                    QVERIFY2(got[0] == 0 && got[1] == 0 && got[2] == 0, "padding must stay black");
                    continue;
                }
                // Nearest pixel by truncation, measured from the content's corner. For 1280 × 720
                // both factors are 4, so target (10, 40) takes source (40, (40 − 30) · 4) = (40,
                // 40).
                const int sx = int((x - padX) * fx), sy = int((y - padY) * fy);
                QVERIFY2(
                    std::equal(got, got + 3, src.pixel(sx, sy)),
                    qPrintable(
                        QStringLiteral("target %1,%2 wants source %3,%4").arg(x).arg(y).arg(sx).arg(sy)));
            }
    }

    // Width and height 0 have no aspect ratio to fit by, so the answer is nothing and not a black
    // picture.
    void emptyImageCannotBeFitted() { QVERIFY(!ImageUtils::copyResize(RgbImage())); }

    // The frame path reads only the sampled pixels; it must give what converting everything and fitting
    // gives.
    void fittingAFrameEqualsConvertingThenFitting_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("640x480") << 640 << 480;
        QTest::newRow("1280x720") << 1280 << 720;
        QTest::newRow("720x1280") << 720 << 1280;
        // Odd sides make the last column and row depend on the rounded-up chroma size.
        QTest::newRow("odd 1281x719") << 1281 << 719;
        // Smaller than the target, so one source pixel is repeated over many target pixels.
        QTest::newRow("tiny 7x5") << 7 << 5;
    }
    void fittingAFrameEqualsConvertingThenFitting() {
        QFETCH(int, w);
        QFETCH(int, h);
        for (bool interleaved : {false, true}) {
            const CameraFrame f = randomYuv(w, h, interleaved, quint32(w * h));
            const auto direct = ImageUtils::fitCameraFrame(f);
            const auto twoStep = ImageUtils::copyResize(*ImageUtils::convertCameraImage(f));
            QVERIFY(direct && twoStep);
            QCOMPARE(direct->image, twoStep->image);
            QCOMPARE(direct->padY, twoStep->padY);
            // Straight to the normalised input: the same values as normalising the fitted image.
            std::vector<float> oneStep(320 * 240 * 3, 99.0f), reference(320 * 240 * 3);
            const auto geometry = ImageUtils::fitCameraFrameToInput(f, oneStep.data());
            QVERIFY(geometry);
            QCOMPARE(geometry->padX, twoStep->padX);
            QCOMPARE(geometry->contentWidth, twoStep->contentWidth);
            ImageUtils::toDetectorInput(twoStep->image, reference.data());
            // Compared with ==, without tolerance: the direct path must produce the very same
            // floats as the two steps.
            QVERIFY(oneStep == reference);
        }
        const RgbImage src = randomImage(w, h, 11);
        // BGRA frames and ARGB bytes have fitting paths of their own, held to the same result as
        // fitting the plain RGB picture.
        QCOMPARE(ImageUtils::fitCameraFrame(bgraFrame(src))->image, ImageUtils::copyResize(src)->image);
        QCOMPARE(ImageUtils::fitArgbBytes(w, h, argbBytes(src))->image, ImageUtils::copyResize(src)->image);
        std::vector<float> fromArgb(320 * 240 * 3, 99.0f), reference(320 * 240 * 3);
        QVERIFY(ImageUtils::fitArgbBytesToInput(w, h, argbBytes(src), fromArgb.data()));
        ImageUtils::toDetectorInput(ImageUtils::copyResize(src)->image, reference.data());
        QVERIFY(fromArgb == reference);
    }

    // The detector input of whole frames against the formulas computed literally: each input pixel is the
    // source pixel its position samples (truncated scaling into the content area the geometry names), its
    // colour the double-precision conversion, its values v / 255 − 0.5; the bars are black (−0.5).
    void frameInputMatchesTheFormulas_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("interleaved");
        QTest::newRow("640x480 planar") << 640 << 480 << false;
        QTest::newRow("1280x720 interleaved") << 1280 << 720 << true;
        QTest::newRow("720x1280 planar") << 720 << 1280 << false;
        QTest::newRow("odd 1281x719 interleaved") << 1281 << 719 << true;
        QTest::newRow("exact 320x240 planar") << 320 << 240 << false;
    }
    // The expected pixels are placed by the geometry the call returns; whether that geometry is
    // right is settled in fitting().
    void frameInputMatchesTheFormulas() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, interleaved);
        const CameraFrame f = randomYuv(w, h, interleaved, quint32(w + h));
        std::vector<float> input(320 * 240 * 3, 99.0f);
        const auto g = ImageUtils::fitCameraFrameToInput(f, input.data());
        const auto fitted = ImageUtils::fitCameraFrame(f);
        QVERIFY(g && fitted);
        auto byteAt = [](const FramePlane& p, int offset) { return uchar(p.bytes[offset]); };
        int wrong = 0;
        QString first;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool inside = x >= g->padX && x < g->padX + g->contentWidth && y >= g->padY &&
                                    y < g->padY + g->contentHeight;
                Rgb want;  // black in the bars
                if (inside) {
                    // The scaling can round up to the width itself; the minimum keeps the index on
                    // the last column.
                    const int sx = std::min(int((x - g->padX) * (double(w) / g->contentWidth)), w - 1);
                    const int sy = std::min(int((y - g->padY) * (double(h) / g->contentHeight)), h - 1);
                    const int c = f.planes[1].bytesPerPixel * (sx / 2) + f.planes[1].bytesPerRow * (sy / 2);
                    want = referenceYuv(byteAt(f.planes[0], sy * f.planes[0].bytesPerRow + sx),
                                        byteAt(f.planes[1], c), byteAt(f.planes[2], c));
                }
                const uint8_t channels[3] = {want.r, want.g, want.b};
                // Row by row, three values per pixel: pixel (2, 1) starts at (320 + 2) · 3 = 966.
                const size_t at = (size_t(y) * 320 + size_t(x)) * 3;
                for (int k = 0; k < 3; ++k) {
                    // Computed in double and narrowed once at the end. Doing it in float could
                    // differ in the last bit, and the comparison below is exact.
                    const float value = inside ? float(channels[k] / 255.0 - 0.5) : -0.5f;
                    // Checks the floats and the bytes of the fitted picture in one pass, so the
                    // two results cannot drift apart.
                    if (input[at + size_t(k)] == value && fitted->image.rgb[at + size_t(k)] == channels[k])
                        continue;
                    // Counts the 230400 values' mismatches and keeps only the first position, so a
                    // broken conversion gives one readable message.
                    if (wrong++ == 0) first = QStringLiteral("pixel %1,%2 channel %3").arg(x).arg(y).arg(k);
                }
            }
        QVERIFY2(wrong == 0,
                 qPrintable(QStringLiteral("%1 values differ, the first at %2").arg(wrong).arg(first)));
    }

    // The two models take different ranges: the detector −0.5 to 0.5, the embedding −1 to just
    // below 1. Mixing them up would still run, only with wrong input.
    void normalisations() {
        RgbImage img(2, 1);
        img.rgb = {0, 128, 255, 1, 254, 127};
        float det[6], emb[6];
        ImageUtils::toDetectorInput(img, det);
        ImageUtils::toEmbeddingInput(img, emb);
        for (int i = 0; i < 6; ++i) {
            // QCOMPARE on floats allows a small relative difference, unlike the == used for whole
            // inputs above.
            QCOMPARE(det[i], float(img.rgb[size_t(i)] / 255.0 - 0.5));
            QCOMPARE(emb[i], (float(img.rgb[size_t(i)]) - 128.0f) / 128.0f);
        }
        QCOMPARE(det[0], -0.5f);
        QCOMPARE(det[2], 0.5f);
        QCOMPARE(emb[0], -1.0f);
        // (255 − 128) / 128 = 127 / 128. The range is lopsided because the divisor is 128 and not
        // 127.
        QCOMPARE(emb[2], 0.9921875f);
    }

    void faceCropRoundsAndClipsAtTheEdges_data() {
        QTest::addColumn<QRectF>("face");
        QTest::addColumn<QRect>("cut");  // in the 200 × 100 source
        // The cut is 15 columns wider than the box on each side, 50 − 15 = 35 and 40 + 30 = 70;
        // rows are not widened.
        QTest::newRow("inside") << QRectF(QPointF(50, 20), QPointF(90, 70)) << QRect(35, 20, 70, 50);
        // 10 − 15 = −5 moves to column 0, but the width stays 70, so the cut reaches column 70 and
        // not 65.
        QTest::newRow("left 10 starts at column 0")
            << QRectF(QPointF(10, 20), QPointF(50, 70)) << QRect(0, 20, 70, 50);
        // Left 0.5 becomes 1, top 10.5 becomes 11, width 24.5 + 30 = 54.5 becomes 55 and height
        // 9.5 becomes 10. Origin and size are rounded separately.
        QTest::newRow("halves away from zero")
            << QRectF(QPointF(15.5, 10.5), QPointF(40, 20)) << QRect(1, 11, 55, 10);
        // The wanted width is 29 + 30 = 59, but from column 155 only 45 columns are left.
        QTest::newRow("right edge shortens")
            << QRectF(QPointF(170, 20), QPointF(199, 70)) << QRect(155, 20, 45, 50);
        QTest::newRow("bottom edge shortens")
            << QRectF(QPointF(50, 80), QPointF(90, 130)) << QRect(35, 80, 70, 20);
        // The top moves from −10 to 0 and the height stays 40, the same rule as at the left edge.
        QTest::newRow("negative top") << QRectF(QPointF(50, -10), QPointF(90, 30)) << QRect(35, 0, 70, 40);
        // The start, 285, is held at the last column, 199, so one column remains instead of an
        // empty cut.
        QTest::newRow("past the right edge")
            << QRectF(QPointF(300, 20), QPointF(340, 70)) << QRect(199, 20, 1, 50);
    }
    void faceCropRoundsAndClipsAtTheEdges() {
        QFETCH(QRectF, face);
        QFETCH(QRect, cut);
        const RgbImage src = coordinateImage(200, 100);
        const RgbImage got = FaceNetService::cropFace(src, face);
        QCOMPARE(got.width, cut.width());
        QCOMPARE(got.height, cut.height());
        // The first pixel names its source position, so together with the size it fixes the whole
        // cut.
        QVERIFY(std::equal(got.pixel(0, 0), got.pixel(0, 0) + 3, src.pixel(cut.x(), cut.y())));
    }

    void faceCropOfNothingIsEmpty() {
        const RgbImage src = coordinateImage(200, 100);
        // The width is 10 − 50 + 30 = −10 and the height 0, so even the added margin leaves
        // nothing to cut.
        QVERIFY(FaceNetService::cropFace(src, QRectF(QPointF(50, 50), QPointF(10, 50))).isNull());
        // An infinite edge has no integer value to round to, so it must be caught before the
        // conversion.
        QVERIFY(FaceNetService::cropFace(src, QRectF(QPointF(qInf(), 0), QPointF(10, 50))).isNull());
        // An empty cut has to stop here and not reach the model as input.
        QVERIFY(!FaceNetService::preProcess(src, QRectF(QPointF(50, 50), QPointF(10, 50))));
    }

    // The shorter side is scaled to 112 and the longer one loses equal parts at both ends: (448 −
    // 112) / 2 = 168 rows for the tall picture, (336 − 112) / 2 = 112 columns for the wide one.
    void squareResizeCropTakesTheMiddle() {
        // Tall: 50 × 200 becomes 112 × 448 and rows 168.. are kept.
        const RgbImage tall = coordinateImage(50, 200);
        const RgbImage sq = ImageUtils::copyResizeCropSquare(tall, 112);
        QCOMPARE(sq.width, 112);
        QCOMPARE(sq.height, 112);
        // Output row 0 is row 168 of the scaled picture and comes from about source row 75;
        // sampling truncates, as in the fitting.
        QCOMPARE(int(sq.pixel(0, 0)[1]), int(168 * (200.0 / 448)));
        QCOMPARE(int(sq.pixel(111, 111)[0]), int(111 * (50.0 / 112)));
        // Wide: 300 × 100 becomes 336 × 112 and columns 112.. are kept.
        const RgbImage wide = coordinateImage(300, 100);
        const RgbImage sq2 = ImageUtils::copyResizeCropSquare(wide, 112);
        QCOMPARE(int(sq2.pixel(0, 0)[0]), int(112 * (300.0 / 336)));
    }

    // Turning counter-clockwise brings the right column to the top: output (0, 0) is source (3,
    // 0), the 3 being the width less one. The other direction is checked by undoing this turn.
    void quarterTurns() {
        const RgbImage src = coordinateImage(4, 3);
        const RgbImage ccw = ImageUtils::rotateCcw(src);
        QCOMPARE(ccw.width, 3);
        QCOMPARE(ccw.height, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x)
                QVERIFY(std::equal(ccw.pixel(x, y), ccw.pixel(x, y) + 3, src.pixel(3 - y, x)));
        QCOMPARE(ImageUtils::rotateCw(ccw), src);
    }

    void markPhotoIsAtMost480RowsHigh_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("photo");
        // 1280 · 480 / 720 = 853.3 gives 853 columns. The limit applies to rows only, so the
        // result may be wider than 480.
        QTest::newRow("1280x720") << QSize(1280, 720) << QSize(853, 480);
        QTest::newRow("640x480 kept") << QSize(640, 480) << QSize(640, 480);
        QTest::newRow("720x1280") << QSize(720, 1280) << QSize(270, 480);
    }
    void markPhotoIsAtMost480RowsHigh() {
        QFETCH(QSize, source);
        QFETCH(QSize, photo);
        const RgbImage img = randomImage(source.width(), source.height(), 5);
        const QByteArray jpeg =
            FaceDetectionService::preprocessCameraImageForMark(img.width, img.height, argbBytes(img));
        // Naming the format makes decoding fail for anything but JPEG. Only the size is compared,
        // since JPEG changes the pixel values of such noise.
        const QImage decoded = QImage::fromData(jpeg, "JPEG");
        QCOMPARE(decoded.size(), photo);
    }

    // A desktop camera frame with transparent pixels, a column 16 pixels wide each: transparent, black at
    // half opacity and an opaque colour. The webcam's mark photo shows them white, grey and as they were; a
    // BGRA frame converts so too, and the detector's fitting sees the frame as the conversion does.
    void transparentFramePixelsComeOutOnWhite() {
        // Each colour fills a column of 16 pixels and is read at its middle, so JPEG blurring at
        // the borders does not reach the samples. With 16 rows the photo is not scaled down.
        const int w = 48, h = 16;
        const uint8_t columns[3][4] = {{0, 0, 0, 0}, {128, 0, 0, 0}, {255, 200, 40, 40}};  // A, R, G, B
        QByteArray argb(w * h * 4, 0), bgra(w * h * 4, 0);
        for (int i = 0; i < w * h; ++i)
            for (int k = 0; k < 4; ++k) {
                argb[i * 4 + k] = char(columns[(i % w) / 16][k]);
                // The same pixel with its bytes reversed: A, R, G, B becomes B, G, R, A, so red
                // moves from byte 1 to byte 2.
                bgra[i * 4 + 3 - k] = char(columns[(i % w) / 16][k]);
            }
        const QImage photo =
            QImage::fromData(FaceDetectionService::preprocessCameraImageForMark(w, h, argb), "JPEG");
        QCOMPARE(photo.size(), QSize(w, h));
        // Black at opacity 128 lets 255 − 128 = 127 of the white through; the fully transparent
        // pixel gives plain white, whatever colour it stores.
        const QColor expected[3] = {Qt::white, QColor(127, 127, 127), QColor(200, 40, 40)};
        for (int c = 0; c < 3; ++c) {
            const QColor got = photo.pixelColor(c * 16 + 8, 8);
            // The photo went through JPEG, so each channel may be off by 10. The direct conversion
            // below has no such loss and is compared exactly.
            QVERIFY2(qAbs(got.red() - expected[c].red()) <= 10 &&
                         qAbs(got.green() - expected[c].green()) <= 10 &&
                         qAbs(got.blue() - expected[c].blue()) <= 10,
                     qPrintable(got.name()));
        }
        CameraFrame frame{FrameFormat::BGRA8888, w, h, {}};
        frame.planes.push_back({bgra, w * 4, 4, w, h});
        const auto converted = ImageUtils::convertCameraImage(frame);
        QVERIFY(converted);
        for (int c = 0; c < 3; ++c) {
            const uint8_t* p = converted->pixel(c * 16 + 8, 8);
            QCOMPARE(QColor(p[0], p[1], p[2]), expected[c]);
        }
        QCOMPARE(*ImageUtils::convertArgbBytes(w, h, argb), *converted);
        // Fitting has to put transparent pixels on white as well, or the detector would see other
        // colours than the converted picture has.
        QCOMPARE(ImageUtils::fitArgbBytes(w, h, argb)->image, ImageUtils::copyResize(*converted)->image);
    }

    void filesThatCannotBeDecodedGiveNothing() {
        QTemporaryDir dir;
        const RgbImage src = randomImage(40, 30, 9);
        QImage q(40, 30, QImage::Format_RGB888);
        // Copied row by row through scanLine, because a QImage may pad its rows; 40 pixels take
        // 120 bytes.
        for (int y = 0; y < 30; ++y) std::memcpy(q.scanLine(y), src.pixel(0, y), 120);
        const QString good = dir.filePath("good.png");
        QVERIFY(q.save(good));
        const auto decoded = ImageUtils::convertFileImage(good);
        QVERIFY(decoded);
        QCOMPARE(*decoded, src);

        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Random noise hardly compresses, so a third of the file keeps the header but loses most
        // of the pixels. A picture decoded in part must count as a failure.
        QVERIFY(!ImageUtils::decodeImage(bytes.left(bytes.size() / 3)));
        QVERIFY(!ImageUtils::decodeImage(QByteArray("not an image at all")));
        QVERIFY(!ImageUtils::convertFileImage(dir.filePath("missing.jpg")));
    }
};

QTEST_GUILESS_MAIN(TstFaceImage)
#include "tst_face_image.moc"
