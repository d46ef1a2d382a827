#include "shell/widgets/svg2.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace darnovi {

SvgImageKey SvgImageKey::obtain(const QString& path, SvgSource source, QSizeF shown, double ratio) {
    SvgImageKey key;
    key.path = path;
    key.source = source;
    key.scale = ratio > 0 ? ratio : 1.0;
    key.pixelWidth = shown.width() > 0 ? int(std::lround(shown.width() * key.scale)) : 100;
    key.pixelHeight = shown.height() > 0 ? int(std::lround(shown.height() * key.scale)) : 100;
    return key;
}

size_t qHash(const SvgImageKey& key, size_t seed) {
    return qHashMulti(seed, key.path, key.pixelWidth, key.pixelHeight, key.scale, int(key.source));
}

QImage renderSvg(const QByteArray& svg, const SvgImageKey& key) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || key.pixelWidth <= 0 || key.pixelHeight <= 0) return {};
    QImage image(key.pixelWidth, key.pixelHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, key.pixelWidth, key.pixelHeight));
    painter.end();
    image.setDevicePixelRatio(key.scale);
    return image;
}

QImage Svg2ImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // The id is an asset path of the module, e.g. "assets/images/dv_nophoto1.svg".
    QFile file(QStringLiteral(":/Darnovi/") + id);
    QImage image;
    if (file.open(QIODevice::ReadOnly)) {
        const SvgImageKey key = SvgImageKey::obtain(
            id, SvgSource::ASSET, requestedSize.isValid() ? QSizeF(requestedSize) : QSizeF(), 1.0);
        image = renderSvg(file.readAll(), key);
    }
    if (size) *size = image.size();
    return image;
}

}  // namespace darnovi
