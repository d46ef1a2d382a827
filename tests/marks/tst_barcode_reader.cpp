// The barcode-reader plug-in and its client: QR codes in A,R,G,B webcam frames, in zxing's order, text one
// byte per character, the format mask, and frames that do not hold what they claim.
#include "camera_test_support.h"
#include "platform/barcode_reader.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QtTest>

#include <QCoro/QCoroTask>

using namespace darnovi;
using namespace camera_test;

namespace {
QByteArray argbOf(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes(qsizetype(argb.width()) * argb.height() * 4, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, out += 4)
            out[0] = uchar(qAlpha(row[x])), out[1] = uchar(qRed(row[x])), out[2] = uchar(qGreen(row[x])),
            out[3] = uchar(qBlue(row[x]));
    }
    return bytes;
}
}  // namespace

class TstBarcodeReader : public QObject {
    Q_OBJECT
    std::unique_ptr<PluginHost> _host;

private slots:
    void init() {
        _host = std::make_unique<PluginHost>();
        _host->barcodeReader();
    }

    void readsTheCodeOfAWebcamFrame_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::newRow("uuid") << QByteArray("http://3f2b8c1e-9d4a-4e7b-a1c2-5d6e7f809a1b")
                              << QString("http://3f2b8c1e-9d4a-4e7b-a1c2-5d6e7f809a1b");
        // Bytes that are not UTF-8 come through one byte per character.
        QTest::newRow("latin-1 bytes")
            << QByteArray("caf\xe9 \xff\xfe") << QString::fromLatin1("caf\xe9 \xff\xfe");
        const QByteArray big(2000, 'Z');
        QTest::newRow("2000 bytes") << big << QString::fromLatin1(big);
    }
    void readsTheCodeOfAWebcamFrame() {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        BarcodeReader reader(_host->messenger.get());
        QVERIFY(QCoro::waitFor(reader.init()).ok());
        QVERIFY(QCoro::waitFor(reader.setBarcodeFormats(BarcodeReader::kQrCodeMask)).ok());
        const int module = content.size() > 500 ? 4 : 6;
        const QImage picture =
            qrPicture(1280, 720 + (content.size() > 500 ? 200 : 0), content.toStdString(), module);
        const auto decoded =
            QCoro::waitFor(reader.decodeImageBuffer(argbOf(picture), picture.width(), picture.height(),
                                                    picture.width() * 4, BarcodeReader::kArgb8888));
        QVERIFY(decoded.ok());
        QCOMPARE(decoded.value->size(), 1);
        QCOMPARE(decoded.value->first().text, text);
        QCOMPARE(decoded.value->first().format, QStringLiteral("QRCode"));
    }

    void twoCodesComeInZxingsOrderAndNoneGivesAnEmptyList() {
        BarcodeReader reader(_host->messenger.get());
        QVERIFY(QCoro::waitFor(reader.init()).ok());
        QImage picture = filled(1280, 720, Qt::gray);
        drawQr(picture, "first-code", 80, 200);
        drawQr(picture, "second-code", 760, 200);
        const QByteArray bytes = argbOf(picture);
        const auto decoded =
            QCoro::waitFor(reader.decodeImageBuffer(bytes, 1280, 720, 1280 * 4, BarcodeReader::kArgb8888));
        QVERIFY(decoded.ok());
        ZXing::DecodeHints hints;
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        QStringList direct, viaPlugin;
        for (const auto& r : ZXing::ReadBarcodes({reinterpret_cast<const uint8_t*>(bytes.constData()), 1280,
                                                  720, ZXing::ImageFormat::XRGB, 1280 * 4, 4},
                                                 hints))
            direct << QString::fromStdString(r.text());
        for (const auto& r : *decoded.value) viaPlugin << r.text;
        QCOMPARE(viaPlugin.size(), 2);
        QCOMPARE(viaPlugin, direct);

        const auto blank = QCoro::waitFor(
            reader.decodeImageBuffer(argbOf(filled(640, 480, Qt::white)), 640, 480, 640 * 4, 7));
        QVERIFY(blank.ok());
        QVERIFY(blank.value->isEmpty());
    }

    void theMaskLimitsTheFormats() {
        BarcodeReader reader(_host->messenger.get());
        QVERIFY(QCoro::waitFor(reader.init()).ok());
        QVERIFY(QCoro::waitFor(reader.setBarcodeFormats(0x02000000)).ok());  // PDF417 only
        const QImage picture = qrPicture(640, 480, "not read");
        const auto decoded = QCoro::waitFor(reader.decodeImageBuffer(argbOf(picture), 640, 480, 640 * 4, 7));
        QVERIFY(decoded.ok());
        QVERIFY(decoded.value->isEmpty());
        QVERIFY(QCoro::waitFor(reader.init()).ok());  // a new start reads every format again
        QCOMPARE(
            QCoro::waitFor(reader.decodeImageBuffer(argbOf(picture), 640, 480, 640 * 4, 7)).value->size(), 1);
    }

    void framesThatDoNotHoldTheirSizeAreRefused_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("stride");
        QTest::addColumn<int>("format");
        QTest::newRow("short") << 640 * 480 * 4 - 1 << 640 * 4 << 7;
        QTest::newRow("empty") << 0 << 640 * 4 << 7;
        QTest::newRow("stride below width") << 640 * 480 * 4 << 639 * 4 << 7;
        QTest::newRow("unknown pixel format") << 640 * 480 * 4 << 640 * 4 << 12;
    }
    void framesThatDoNotHoldTheirSizeAreRefused() {
        QFETCH(int, length);
        QFETCH(int, stride);
        QFETCH(int, format);
        BarcodeReader reader(_host->messenger.get());
        const auto decoded =
            QCoro::waitFor(reader.decodeImageBuffer(QByteArray(length, '\0'), 640, 480, stride, format));
        QVERIFY(!decoded.ok());
        QVERIFY(decoded.failure->platformError);
        QCOMPARE(decoded.failure->code, QStringLiteral("InvalidArgument"));
    }
};

QTEST_MAIN(TstBarcodeReader)
#include "tst_barcode_reader.moc"
