// The one toast, the SVG raster and the round image's decoding.
#include "shell/widgets/round_image.h"
#include "shell/widgets/svg2.h"
#include "shell/widgets/toast_utils.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace darnovi;
using darnovi::test::scaledMs;

class TestSharedElements : public QObject {
    Q_OBJECT
private slots:
    void secondToastWithinTwoSecondsIsDropped() {
        SystemTimeSource time;
        ToastUtils t(nullptr, time);
        QVERIFY(t.show("первое"));
        QVERIFY(t.showing());
        // A quarter into the toast's own time, which does not scale: the second one is dropped.
        QTest::qWait(ToastUtils::kDurationMs / 4);
        QVERIFY(!t.show("второе"));
        QCOMPARE(t.text(), QStringLiteral("первое"));
        QTRY_VERIFY_WITH_TIMEOUT(!t.showing(), scaledMs(2000));
        QTest::qWait(scaledMs(100));
        QVERIFY(t.show("третье"));
        QCOMPARE(t.text(), QStringLiteral("третье"));
        QTRY_VERIFY_WITH_TIMEOUT(!t.showing(), scaledMs(2500));
        QVERIFY(t.text().isEmpty());
    }

    void svgKey_data() {
        QTest::addColumn<QSizeF>("shown");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("60x60 at 2") << QSizeF(60, 60) << 2.0 << QSize(120, 120);
        QTest::newRow("rounding") << QSizeF(33.3, 10.25) << 1.5 << QSize(50, 15);
        QTest::newRow("unknown size") << QSizeF() << 2.0 << QSize(100, 100);
        QTest::newRow("unknown ratio") << QSizeF(40, 20) << 0.0 << QSize(40, 20);
    }
    void svgKey() {
        QFETCH(QSizeF, shown);
        QFETCH(double, ratio);
        QFETCH(QSize, pixels);
        const SvgImageKey key =
            SvgImageKey::obtain("assets/images/dv_nophoto1.svg", SvgSource::ASSET, shown, ratio);
        QCOMPARE(QSize(key.pixelWidth, key.pixelHeight), pixels);
    }

    void keysCompareByRasterOnly() {
        const SvgImageKey a = SvgImageKey::obtain("a.svg", SvgSource::ASSET, QSizeF(60, 60), 2);
        const SvgImageKey b = SvgImageKey::obtain("b.svg", SvgSource::FILE, QSizeF(60, 60), 2);
        const SvgImageKey c = SvgImageKey::obtain("a.svg", SvgSource::ASSET, QSizeF(60, 60), 1);
        QVERIFY(a == b);
        QVERIFY(!(a == c));
    }

    void rendersAtTheKeysSize() {
        QFile f(":/Darnovi/assets/images/dv_nophoto1.svg");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QImage image =
            renderSvg(f.readAll(), SvgImageKey::obtain("p", SvgSource::ASSET, QSizeF(60, 60), 2));
        QCOMPARE(image.size(), QSize(120, 120));
        QVERIFY(image.pixelColor(60, 60).alpha() > 0);
        QVERIFY(renderSvg("not svg", SvgImageKey{}).isNull());
    }

    // A photo larger than the circle needs is decoded with its shorter side at kDecodedSide, its proportions
    // kept; a small one and a resource as they are; a file that is no image, or none, loads nothing.
    void roundImageDecodesAtMostWhatTheCircleNeeds() {
        QTemporaryDir dir;
        const auto photo = [&dir](const char* name, QSize size, const char* format) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            const QString path = dir.filePath(QString::fromLatin1(name));
            return image.save(path, format) ? QUrl::fromLocalFile(path) : QUrl();
        };
        const int side = RoundImage::kDecodedSide;
        const struct {
            QUrl source;
            QSize decoded;
        } cases[] = {
            {photo("camera.jpg", QSize(3000, 2000), "JPG"), QSize(side * 3 / 2, side)},
            {photo("tall.png", QSize(600, 1200), "PNG"), QSize(side, side * 2)},
            {photo("small.jpg", QSize(160, 120), "JPG"), QSize(160, 120)},
            {QUrl(QStringLiteral("qrc:/Darnovi/assets/images/dv_nophoto1.svg")), QSize()},  // its own size
            {QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.jpg"))), QSize(0, 0)},
        };
        RoundImage image;
        for (const auto& c : cases) {
            image.setSource(c.source);
            if (c.decoded.isValid()) {
                QCOMPARE(image.decodedSize(), c.decoded);
                QCOMPARE(image.loaded(), !c.decoded.isEmpty());
            } else {
                QVERIFY(image.loaded());
                QVERIFY(std::min(image.decodedSize().width(), image.decodedSize().height()) <= side);
            }
        }
        QFile junk(dir.filePath(QStringLiteral("junk.jpg")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not an image");
        junk.close();
        image.setSource(QUrl::fromLocalFile(junk.fileName()));
        QVERIFY(!image.loaded());
    }
};

QTEST_MAIN(TestSharedElements)
#include "tst_shared_elements.moc"
