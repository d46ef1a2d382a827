#pragma once
// Pictures that become JPEG. JPEG keeps no transparency: its writer drops the alpha channel and keeps the
// colour stored under it, which a transparent pixel mostly holds as black. So a picture with an alpha channel
// is drawn over white first (onWhite; a camera frame's pixel by overWhite, the same blend), and every JPEG
// the program makes is written through writeJpeg.
#include <QByteArray>
#include <QImage>

#include <cstdint>

class QIODevice;

namespace darnovi {

// One colour channel of a pixel of opacity `alpha` (0 to 255, the colour not premultiplied) drawn over white.
constexpr uint8_t overWhite(uint8_t channel, uint8_t alpha) {
    return uint8_t(255 - ((255 - channel) * alpha + 127) / 255);
}

// The image drawn over white, without an alpha channel, in the image's colour space; an image that has none
// stays as it is.
QImage onWhite(const QImage& image);

// The image drawn over white and written as JPEG of `quality` (0 to 100); false when it could not be written.
bool writeJpeg(const QImage& image, QIODevice* out, int quality);
// The same, as bytes; empty for an empty image or a failed write.
QByteArray jpegBytes(const QImage& image, int quality);

}  // namespace darnovi
