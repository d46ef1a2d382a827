#pragma once
// Turning camera frames and files into RGB images, fitting an image into the detector's 320 × 240 input
// (letterboxed where the aspect is not 4 : 3) and the pixel normalisations of the two models.
#include <QByteArray>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace darnovi {

// width × height pixels, three bytes each (red, green, blue), rows from the top without padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    RgbImage() = default;
    RgbImage(int w, int h) : width(w), height(h), rgb(size_t(w) * size_t(h) * 3, 0) {}
    bool isNull() const { return width <= 0 || height <= 0; }
    uint8_t* pixel(int x, int y) { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
    const uint8_t* pixel(int x, int y) const {
        return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
    }
    bool operator==(const RgbImage&) const = default;
};

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

enum class FrameFormat { YUV420, BGRA8888, OTHER };

struct FramePlane {
    QByteArray bytes;
    int bytesPerRow = 0;
    int bytesPerPixel = 1;
    int width = 0;
    int height = 0;
};

// One frame of a phone camera's stream. QByteArray planes make copies into the worker cheap.
struct CameraFrame {
    FrameFormat format = FrameFormat::OTHER;
    int width = 0;
    int height = 0;
    std::vector<FramePlane> planes;
};

// The detector input and how it sits in it: the source occupies contentWidth columns starting at padX and
// starts at row padY.
struct ResizeResult {
    RgbImage image;
    int contentWidth = 0;
    int padX = 0;
    int padY = 0;
    int contentHeight = 0;  // rows the source occupies (240 unless letterboxed)
    int sourceWidth = 0;    // the size of the image that was fitted
    int sourceHeight = 0;
    int sourceX = 0;  // where that image lies in the source, when it is a region of it
    int sourceY = 0;
};

inline constexpr int kDetectorWidth = 320;
inline constexpr int kDetectorHeight = 240;

namespace ImageUtils {

Rgb yuv2rgb(int y, int u, int v);

// YUV 4:2:0 and BGRA 8888 frames become RGB images; other formats, and frames whose planes are too short for
// their stated layout, give nothing. A pixel of a four-byte frame (BGRA here, ARGB below) that is not opaque
// comes out drawn over white, in these conversions and in the fittings and letterboxes below alike.
std::optional<RgbImage> convertCameraImage(const CameraFrame& frame);
// Whether the frame's format is known and its planes hold every byte its layout reads.
bool canConvert(const CameraFrame& frame);
std::optional<RgbImage> convertYUV420ToImage(const CameraFrame& frame);
std::optional<RgbImage> convertBGRA8888ToImage(const CameraFrame& frame);
// A desktop webcam frame: width × height pixels of four bytes in the order alpha, red, green, blue.
std::optional<RgbImage> convertArgbBytes(int width, int height, const QByteArray& bytes);
// Decodes an image file in any format Qt reads, turned upright by its orientation record; nothing when the
// file cannot be read or decoded.
std::optional<RgbImage> convertFileImage(const QString& path);
std::optional<RgbImage> decodeImage(const QByteArray& bytes);

// Fits an image into 320 × 240: a copy, a nearest-neighbour stretch for an aspect within 0.05 of 4 : 3, or a
// letterbox. Nothing for an empty image.
std::optional<ResizeResult> copyResize(const RgbImage& image);
// The same result as converting the frame and fitting it, reading only the source pixels that are sampled.
std::optional<ResizeResult> fitCameraFrame(const CameraFrame& frame);
std::optional<ResizeResult> fitArgbBytes(int width, int height, const QByteArray& bytes);
// The detector input of a frame in one pass: the 320 × 240 × 3 normalised values of fitting the frame go to
// `input`, and the result holds the geometry without an image.
std::optional<ResizeResult> fitCameraFrameToInput(const CameraFrame& frame, float* input);
std::optional<ResizeResult> fitArgbBytesToInput(int width, int height, const QByteArray& bytes, float* input);

// The short-range detector's input of an image or frame: size × size × 3 values, the source scaled to fit
// with its aspect kept and centred between black bars (a letterbox), each value v ÷ 127.5 − 1. Every input
// pixel is the mean of up to 4 × 4 source samples spread over the area it covers, so small frames and large
// ones give the same picture. A region, when given, is the part of the source to take (clipped to it); the
// result's source fields then describe that region. The result holds the geometry without an image; nothing
// for an empty source or region, or a source whose bytes are too few for its layout.
std::optional<ResizeResult> letterboxToInput(const RgbImage& image, int size, float* input,
                                             const QRect& region = QRect());
std::optional<ResizeResult> letterboxCameraFrameToInput(const CameraFrame& frame, int size, float* input,
                                                        const QRect& region = QRect());
std::optional<ResizeResult> letterboxArgbBytesToInput(int width, int height, const QByteArray& bytes,
                                                      int size, float* input, const QRect& region = QRect());

// Quarter turn counter-clockwise (−90°): pixel (x, y) of the result is source pixel (width − 1 − y, x).
RgbImage rotateCcw(const RgbImage& image);
// Quarter turn clockwise (+90°): pixel (x, y) of the result is source pixel (y, height − 1 − x).
RgbImage rotateCw(const RgbImage& image);
// The rectangle clipped to the image: an origin outside moves onto the edge, a size running past the right or
// bottom edge is shortened. Empty when nothing is left.
RgbImage copyCrop(const RgbImage& image, int x, int y, int w, int h);
// Nearest neighbour: target (x, y) takes source (trunc(x × W ÷ w), trunc(y × H ÷ h)).
RgbImage resizeNearest(const RgbImage& image, int width, int height);
// Shorter side scaled to n (the longer in proportion, truncated), then the centred n × n square.
RgbImage copyResizeCropSquare(const RgbImage& image, int n);
QByteArray encodeJpeg(const RgbImage& image, int quality = 100);

// The detector input: each value v becomes v ÷ 255 − 0.5, 320 × 240 × 3 floats.
void toDetectorInput(const RgbImage& image, float* out);
// The embedding input: each value v becomes (v − 128) ÷ 128.
void toEmbeddingInput(const RgbImage& image, float* out);

}  // namespace ImageUtils
}  // namespace darnovi
