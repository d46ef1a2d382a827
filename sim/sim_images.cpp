#include "sim_images.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace darnovi::sim {

QByteArray qrCodePng(const QString& payload) {
    const QByteArray bytes = payload.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) return {};
    constexpr int kScale = 8;
    constexpr int kQuiet = 4;
    const int side = (code->width + 2 * kQuiet) * kScale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (!(code->data[y * code->width + x] & 1)) continue;
            for (int dy = 0; dy < kScale; ++dy) {
                uchar* line = image.scanLine((y + kQuiet) * kScale + dy);
                std::fill_n(line + (x + kQuiet) * kScale, kScale, uchar(0));
            }
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QByteArray placeholderJpeg(const QString& seed, bool document) {
    const QByteArray hash = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha1);
    auto tone = [&hash](int i, int low) { return low + uchar(hash[i]) % (256 - low); };
    QImage image(160, 160, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (document) {
        image.fill(QColor(236, 232, 220));
        painter.setBrush(QColor(tone(0, 40) / 2, tone(1, 40) / 2, tone(2, 40) / 2));
        painter.drawRect(16, 18, 128, 12);
        for (int i = 0; i < 6; ++i) painter.drawRect(16, 46 + i * 16, 70 + (uchar(hash[3 + i]) % 58), 6);
    } else {
        image.fill(QColor(tone(0, 120), tone(1, 120), tone(2, 120)));
        painter.setBrush(QColor(tone(3, 60) / 2, tone(4, 60) / 2, tone(5, 60) / 2));
        painter.drawEllipse(QPointF(80, 170), 62, 48);
        painter.setBrush(QColor(236, 200, 170));
        painter.drawEllipse(QPointF(80, 70), 34, 42);
    }
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return jpeg;
}

}  // namespace darnovi::sim
