/*
 * Keeps a face box and the frame size it was measured in, and draws the box scaled to the item.
 * The setters ignore an unchanged value, otherwise store it, signal it and request a repaint;
 * paint then derives both scales from the item's current size.
 */
#include "face/face_painter.h"

#include <QPainter>
#include <QPen>

namespace darnovi {

FacePainter::FacePainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void FacePainter::setImageSize(const QSizeF& size) {
    if (size == _imageSize) return;
    _imageSize = size;
    emit imageSizeChanged();
    _requestRepaint();
}

void FacePainter::setFace(const QRectF& face) {
    if (face == _face) return;
    _face = face;
    emit faceChanged();
    _requestRepaint();
}

void FacePainter::_requestRepaint() {
    ++_repaintRequests;
    update();
}

QRectF FacePainter::scaleRect(const QRectF& face, double sx, double sy, const QSizeF& area) {
    // Subtracting from the width mirrors the box and swaps its edges. On width 300 with sx 0.5,
    // edges 100 and 200 become 250 and 200, hence the min and max.
    const double a = area.width() - face.left() * sx;
    const double b = area.width() - face.right() * sx;
    return QRectF(QPointF(std::min(a, b), face.top() * sy), QPointF(std::max(a, b), face.bottom() * sy));
}

void FacePainter::paint(QPainter* painter) {
    if (!hasFace() || _imageSize.width() <= 0 || _imageSize.height() <= 0) return;
    const QSizeF area = size();
    _scaleX = area.width() / _imageSize.width();
    _scaleY = area.height() / _imageSize.height();
    QPen pen(QColor::fromRgba(kColor));
    pen.setWidthF(kStrokeWidth);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(scaleRect(_face, _scaleX, _scaleY, area), kCornerRadius, kCornerRadius);
}

}  // namespace darnovi
