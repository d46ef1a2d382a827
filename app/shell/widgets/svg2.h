#pragma once
// Renders an SVG into a raster of exactly the size it is shown at, times the device pixel ratio.
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

namespace darnovi {

enum class SvgSource { FILE, ASSET, NETWORK };

struct SvgImageKey {
    QString path;
    int pixelWidth = 100;
    int pixelHeight = 100;
    double scale = 1.0;
    SvgSource source = SvgSource::ASSET;

    // Every key of the program carries the same path and source, so equality looks at the raster only.
    bool operator==(const SvgImageKey& o) const {
        return pixelWidth == o.pixelWidth && pixelHeight == o.pixelHeight && scale == o.scale;
    }
    // The size shown (logical pixels, <= 0 when unknown) and the device pixel ratio (<= 0 when unknown).
    static SvgImageKey obtain(const QString& path, SvgSource source, QSizeF shown, double ratio);
};

size_t qHash(const SvgImageKey& key, size_t seed = 0);

// Draws the SVG text scaled to the key's raster size; a null image when the text is not SVG.
QImage renderSvg(const QByteArray& svg, const SvgImageKey& key);

// "image://svg2/<asset path>" in QML; the requested size is the shown size times the ratio.
class Svg2ImageProvider : public QQuickImageProvider {
public:
    Svg2ImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace darnovi
