#include "profile/net_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>

#include "api/api_repo_provider.h"
#include "common/off_thread.h"
#include "profile/employee_fetchers.h"
#include "shell/app_services.h"

namespace darnovi {

namespace {
// The picture of a file or a network address, read or fetched, then decoded on the thread pool; `done` runs
// only while the item lives and still shows that source.
QCoro::Task<> loadInto(QPointer<NetImage> item, QUrl source, std::shared_ptr<int> generation, int mine,
                       std::function<void(QImage)> done) {
    QByteArray bytes;
    if (!source.isLocalFile()) {
        // Through the repository of the engine the item is shown in, like every other call.
        AppServices* services = AppServices::of(qmlEngine(item.data()));
        if (!services) co_return;
        auto fetch = fetchPlainImage(services->repository().apiClient(), source);
        bytes = co_await fetch;
        if (!item || *generation != mine) co_return;
    }
    auto decoding = offThread([source, bytes] {
        return source.isLocalFile() ? QImage(source.toLocalFile()) : QImage::fromData(bytes);
    });
    QImage image = co_await decoding;
    if (!item || *generation != mine) co_return;
    done(std::move(image));
}
}  // namespace

NetImage::NetImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

NetImage::~NetImage() {
    ++*_generation;
}

void NetImage::setSource(const QUrl& source) {
    if (_source == source) return;
    _source = source;
    const int mine = ++*_generation;
    const bool wasLoaded = loaded();
    _image = QImage();
    emit sourceChanged();
    if (wasLoaded) emit loadedChanged();
    update();
    if (source.isEmpty()) return;
    loadInto(QPointer<NetImage>(this), source, _generation, mine, [this](QImage image) {
        _image = std::move(image);
        if (loaded()) emit loadedChanged();
        update();
    });
}

void NetImage::paint(QPainter* painter) {
    if (_image.isNull() || width() <= 0 || height() <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, width(), height()), _radius, _radius);
    painter->setClipPath(clip);
    // Cover: the picture fills the item, cut at the longer side.
    const qreal scale = qMax(width() / _image.width(), height() / _image.height());
    const QSizeF size(_image.width() * scale, _image.height() * scale);
    painter->drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                       _image);
}

}  // namespace darnovi
