#include "common/on_white.h"

#include <QBuffer>

namespace darnovi {

QImage onWhite(const QImage& image) {
    if (!image.hasAlphaChannel()) return image;
    // Not premultiplied: overWhite takes the colour as it is seen at full opacity.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(source.size(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    out.setDotsPerMeterX(source.dotsPerMeterX());
    out.setDotsPerMeterY(source.dotsPerMeterY());
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = in[x];
            const auto a = uint8_t(qAlpha(p));
            row[x] = a == 255 ? p
                              : qRgb(overWhite(uint8_t(qRed(p)), a), overWhite(uint8_t(qGreen(p)), a),
                                     overWhite(uint8_t(qBlue(p)), a));
        }
    }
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
