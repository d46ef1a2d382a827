// The face frame over the camera preview: mirrored mapping, drawing and when it asks to be drawn again.
#include "face/face_painter.h"

#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

using namespace darnovi;

namespace {
// Calls paint directly, without a window or scene, so the item needs a size first. The image
// starts out transparent, which leaves what was painted as its only visible pixels.
QImage render(FacePainter& item) {
    QImage img(int(item.width()), int(item.height()), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    item.paint(&p);
    return img;
}
// Counts the columns from x0 up to, but not including, x1 that hold at least one green pixel; the
// break keeps a column from counting twice.
int greenColumnsIn(const QImage& img, int x0, int x1) {
    int hits = 0;
    for (int x = x0; x < x1; ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qGreen(img.pixel(x, y)) > 100 && qAlpha(img.pixel(x, y)) > 0) {
                ++hits;
                break;
            }
    return hits;
}
}  // namespace

class TstFacePainter : public QObject {
    Q_OBJECT
private slots:
    void mappingIsMirrored_data() {
        QTest::addColumn<QRectF>("face");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QRectF>("frame");
        // Frame size 720 × 1280 throughout.
        QTest::newRow("same size") << QRectF(QPointF(100, 200), QPointF(300, 500)) << QSizeF(720, 1280)
                                   << QRectF(QPointF(420, 200), QPointF(620, 500));
        // Scaling comes before mirroring: 300 becomes 150 and 360 − 150 = 210; rows are just
        // halved.
        QTest::newRow("half size") << QRectF(QPointF(100, 200), QPointF(300, 500)) << QSizeF(360, 640)
                                   << QRectF(QPointF(210, 100), QPointF(310, 250));
        QTest::newRow("left edge goes right") << QRectF(QPointF(0, 0), QPointF(100, 100)) << QSizeF(720, 1280)
                                              << QRectF(QPointF(620, 0), QPointF(720, 100));
    }
    void mappingIsMirrored() {
        QFETCH(QRectF, face);
        QFETCH(QSizeF, area);
        QFETCH(QRectF, frame);
        QCOMPARE(FacePainter::scaleRect(face, area.width() / 720, area.height() / 1280, area), frame);
    }

    void drawsOnlyWithAFace() {
        FacePainter item;
        item.setSize(QSizeF(320, 240));
        item.setImageSize(QSizeF(320, 240));
        QCOMPARE(greenColumnsIn(render(item), 0, 320), 0);
        // Columns 10 to 60 mirror to 260 to 310 in a width of 320, which gives the ranges checked
        // below.
        item.setFace(QRectF(QPointF(10, 50), QPointF(60, 150)));  // near the left edge of the frame
        const QImage img = render(item);
        QVERIFY(greenColumnsIn(img, 250, 320) > 0);  // drawn near the right edge of the preview
        QCOMPARE(greenColumnsIn(img, 0, 240), 0);
        // Row 100 is halfway down the box, so the pixel lies on the straight part of the left
        // stroke, away from the corners.
        QCOMPARE(img.pixel(260, 100), QColor(0x4C, 0xAF, 0x50).rgba());  // the left stroke, opaque green
        QCOMPARE(item.lastScaleX(), 1.0);
    }

    void repaintsOnlyOnChangedValues() {
        FacePainter item;
        item.setImageSize(QSizeF(720, 1280));
        item.setFace(QRectF(1, 2, 3, 4));
        // Taken after the first values are set, so only later requests count.
        const int before = item.repaintRequests();
        item.setImageSize(QSizeF(720, 1280));
        item.setFace(QRectF(1, 2, 3, 4));  // a new box of equal value
        QCOMPARE(item.repaintRequests(), before);
        item.setFace(QRectF(1, 2, 3, 5));
        // One changed edge asks for exactly one more repaint.
        QCOMPARE(item.repaintRequests(), before + 1);
    }

    void availableInQml() {
        QQmlEngine engine;
        // The QML module is looked up in the program's resources, so without this path the import
        // fails.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(
            "import Darnovi\nFacePainter { imageSize: Qt.size(720, 1280); face: Qt.rect(1, 2, 3, 4) }",
            QUrl());
        // Declared after the engine and the component, so the object is destroyed before both.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* painter = qobject_cast<FacePainter*>(object.get());
        QVERIFY(painter);
        QCOMPARE(painter->face(), QRectF(1, 2, 3, 4));
    }
};

// A Qt Quick item needs a GUI application, so the guiless main used for the other face tests will
// not do.
QTEST_MAIN(TstFacePainter)
#include "tst_face_painter.moc"
