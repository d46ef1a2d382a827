#pragma once
// A picture from a network address, fetched with a plain request (no headers) through the repository of the
// engine's services (its ApiClient: console log, inspector, time-outs), or from a local file, decoded off the
// UI thread, scaled to cover the item and clipped to rounded corners. Until it has arrived, and when it
// cannot be fetched or decoded, the item draws nothing (the view shows its placeholder under it).
#include <QImage>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QUrl>

#include <memory>

namespace darnovi {

class NetImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius MEMBER _radius NOTIFY sourceChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)

public:
    explicit NetImage(QQuickItem* parent = nullptr);
    ~NetImage() override;
    void paint(QPainter* painter) override;
    QUrl source() const { return _source; }
    void setSource(const QUrl& source);
    bool loaded() const { return !_image.isNull(); }

signals:
    void sourceChanged();
    void loadedChanged();

private:
    QUrl _source;
    QImage _image;
    qreal _radius = 0;
    // Sources so far: a newer source replaces a load still under way.
    std::shared_ptr<int> _generation = std::make_shared<int>(0);
};

}  // namespace darnovi
