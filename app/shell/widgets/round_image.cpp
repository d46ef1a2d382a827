#include "shell/widgets/round_image.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace darnovi {

RoundImage::RoundImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

QImage RoundImage::decode(const QString& path) {
    QImageReader reader(path);
    const QSize full = reader.size();
    if (full.isValid() && std::min(full.width(), full.height()) > kDecodedSide)
        reader.setScaledSize(full.scaled(kDecodedSide, kDecodedSide, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

void RoundImage::setSource(const QUrl& source) {
    _source = source;
    // Read again even for the same address: the file behind it may have been replaced by a new download.
    QString path;
    if (source.isLocalFile())
        path = source.toLocalFile();
    else if (source.scheme() == QLatin1String("qrc"))
        path = QLatin1Char(':') + source.path();
    _image = path.isEmpty() ? QImage() : decode(path);
    emit sourceChanged();
    update();
}

void RoundImage::paint(QPainter* painter) {
    if (_image.isNull() || width() <= 0 || height() <= 0) return;
    const QRectF target = boundingRect();
    QPainterPath circle;
    circle.addEllipse(target);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(circle);
    // Cover: the image's shorter side fills the circle, centred.
    const QSizeF size = QSizeF(_image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF drawn(target.center().x() - size.width() / 2, target.center().y() - size.height() / 2,
                       size.width(), size.height());
    painter->drawImage(drawn, _image);
}

}  // namespace darnovi
