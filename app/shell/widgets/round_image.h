#pragma once
// An image drawn inside a circle, scaled to cover it (the avatar). The source is a local file or a resource;
// a source that does not load as an image draws nothing, so the placeholder behind it shows. A photo is
// decoded with its shorter side at most kDecodedSide pixels (a camera's photo whole would be megabytes for a
// small circle).
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>

namespace darnovi {

class RoundImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY sourceChanged)

public:
    explicit RoundImage(QQuickItem* parent = nullptr);

    QUrl source() const { return _source; }
    void setSource(const QUrl& source);
    bool loaded() const { return !_image.isNull(); }
    QSize decodedSize() const { return _image.size(); }

    // Enough for the 60-point circles at four device pixels per point.
    static constexpr int kDecodedSide = 256;
    // The image at `path`, its shorter side scaled down to kDecodedSide when longer; null when it does not
    // load.
    static QImage decode(const QString& path);

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();

private:
    QUrl _source;
    QImage _image;
};

}  // namespace darnovi
