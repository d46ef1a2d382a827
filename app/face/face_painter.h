#pragma once
// The green rounded frame drawn over the camera preview around the face found in the latest processed frame,
// mirrored left to right.
#include <QtQml/qqmlregistration.h>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSizeF>

namespace darnovi {

class FacePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The size of the processed frames, in pixels.
    Q_PROPERTY(QSizeF imageSize READ imageSize WRITE setImageSize NOTIFY imageSizeChanged)
    // The face box in frame pixels; an empty rectangle means no face.
    Q_PROPERTY(QRectF face READ face WRITE setFace NOTIFY faceChanged)

public:
    explicit FacePainter(QQuickItem* parent = nullptr);

    QSizeF imageSize() const { return _imageSize; }
    void setImageSize(const QSizeF& size);
    QRectF face() const { return _face; }
    void setFace(const QRectF& face);
    bool hasFace() const { return !_face.isNull(); }

    void paint(QPainter* painter) override;
    // The box on an area of the given size: left edge at width − left × sx, right edge at width − right × sx,
    // top at top × sy, bottom at bottom × sy, normalised so the frame lies between the edges.
    static QRectF scaleRect(const QRectF& face, double sx, double sy, const QSizeF& area);
    double lastScaleX() const { return _scaleX; }
    // How often the item asked to be drawn again (a change of size or box by value).
    int repaintRequests() const { return _repaintRequests; }

    static constexpr double kStrokeWidth = 3.0;
    static constexpr double kCornerRadius = 10.0;
    static constexpr QRgb kColor = 0xFF4CAF50;

signals:
    void imageSizeChanged();
    void faceChanged();

private:
    void _requestRepaint();
    QSizeF _imageSize;
    QRectF _face;
    double _scaleX = 0;
    double _scaleY = 0;
    int _repaintRequests = 0;
};

}  // namespace darnovi
