#include "common/on_white.h"

#include <QBuffer>
#include <QColorSpace>
#include <QPainter>

namespace darnovi {

QImage onWhite(const QImage& image) {
    if (!image.hasAlphaChannel()) return image;
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    // The colours mean what they meant: a picture with a profile (a Display P3 photo) keeps it, and the JPEG
    // made of it carries it.
    out.setColorSpace(image.colorSpace());
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    return out;
}

bool writeJpeg(const QImage& image, QIODevice* out, int quality) {
    if (image.isNull() || !out) return false;
    const QImage opaque = onWhite(image);
    return !opaque.isNull() && opaque.save(out, "JPEG", quality);
}

QByteArray jpegBytes(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !writeJpeg(image, &buffer, quality)) return {};
    return bytes;
}

}  // namespace darnovi
