// The one toast and the SVG raster.
#include "shell/widgets/svg2.h"
#include "shell/widgets/toast_utils.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace darnovi;

class TestSharedElements : public QObject {
    Q_OBJECT
private slots:
    void secondToastWithinTwoSecondsIsDropped() {
        SystemTimeSource time;
        ToastUtils t(nullptr, time);
        QVERIFY(t.show("первое"));
        QVERIFY(t.showing());
        QTest::qWait(500);
        QVERIFY(!t.show("второе"));
        QCOMPARE(t.text(), QStringLiteral("первое"));
        QTRY_VERIFY_WITH_TIMEOUT(!t.showing(), 2000);
        QTest::qWait(100);
        QVERIFY(t.show("третье"));
        QCOMPARE(t.text(), QStringLiteral("третье"));
        QTRY_VERIFY_WITH_TIMEOUT(!t.showing(), 2500);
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
        const SvgImageKey key = SvgImageKey::obtain("assets/images/dv_nophoto1.svg", SvgSource::ASSET, shown, ratio);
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
        const QImage image = renderSvg(f.readAll(), SvgImageKey::obtain("p", SvgSource::ASSET, QSizeF(60, 60), 2));
        QCOMPARE(image.size(), QSize(120, 120));
        QVERIFY(image.pixelColor(60, 60).alpha() > 0);
        QVERIFY(renderSvg("not svg", SvgImageKey{}).isNull());
    }
};

QTEST_MAIN(TestSharedElements)
#include "tst_shared_elements.moc"
