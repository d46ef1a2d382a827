#include "profile/my_qr.h"

#include <QImageReader>
#include <QPainter>

#include <qrencode.h>

#include "profile/employee_fetchers.h"
#include "shell/navigator.h"
#include "state/user_provider.h"

namespace darnovi {

QrMatrix encodeQr(const QString& content) {
    QrMatrix out;
    const QByteArray text = content.toUtf8();
    if (text.isEmpty()) return out;
    // Version 0 asks for the smallest version that holds the text.
    QRcode* code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) return out;
    out.width = code->width;
    out.version = code->version;
    out.modules.resize(std::size_t(code->width) * std::size_t(code->width));
    for (std::size_t i = 0; i < out.modules.size(); ++i) out.modules[i] = code->data[i] & 1;
    QRcode_free(code);
    return out;
}

QImage drawQrCode(const QString& content, int side, int quietZone) {
    QImage image(qMax(side, 1), qMax(side, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QrMatrix matrix = encodeQr(content);
    const int inner = side - 2 * quietZone;
    if (matrix.width == 0 || inner <= 0) return image;
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const qreal module = qreal(inner) / matrix.width;
    for (int y = 0; y < matrix.width; ++y)
        for (int x = 0; x < matrix.width; ++x)
            if (matrix.at(x, y))
                painter.drawRect(QRectF(quietZone + x * module, quietZone + y * module, module, module));
    return image;
}

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void QrCodeItem::setContent(const QString& content) {
    if (_content == content) return;
    _content = content;
    emit changed();
    update();
}

void QrCodeItem::setImageFile(const QUrl& file) {
    if (_imageFile == file) return;
    _imageFile = file;
    _picture = QImage();
    if (file.isLocalFile()) {
        QImageReader reader(file.toLocalFile());
        reader.setDecideFormatFromContent(true);
        _picture = reader.read();  // null when the file holds no picture
    }
    emit changed();
    update();
}

void QrCodeItem::paint(QPainter* painter) {
    const QRectF area(0, 0, width(), height());
    if (!_picture.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(area, _picture);
        return;
    }
    const int side = int(qMin(width(), height()));
    if (side <= 0) return;
    painter->drawImage(QPointF(0, 0), drawQrCode(_content, side));
}

void MyQrState::setServices(AppServices* services) {
    if (_services == services) return;
    _services = services;
    if (_services)
        connect(&_services->navigator(), &Navigator::returned, this, [this](const QString& route) {
            if (route == QLatin1String("/myqr")) refresh();
        });
    emit changed();
}

void MyQrState::refresh() {
    std::optional<QrResult> last;
    if (_services) {
        _content = _services->users().user().employee_uuid.value_or(QString());
        last = _services->qrFetcher().lastResult();
    }
    _imageFile = last && last->notEmpty && last->image ? QUrl::fromLocalFile(*last->image) : QUrl();
    emit changed();
}

}  // namespace darnovi
