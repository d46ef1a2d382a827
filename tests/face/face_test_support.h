#pragma once
// Shared pieces of the face tests: the generated models, pictures with a white patch where the test detector
// looks, and frames in the camera formats.
#include "face/anchors.h"
#include "face/face_detection.h"
#include "face/image_utils.h"

#include <QRectF>
#include <QString>

#include <cmath>

namespace face_test {

using namespace darnovi;

inline QString model(const char* name) {
    return QStringLiteral(FACE_MODELS_DIR "/") + QLatin1String(name) + QStringLiteral(".tflite");
}

// The probe region of anchor 2698 in the patch model, in input pixels, and the deltas it decodes with.
inline const QRectF kProbeA(128, 96, 48, 48);
inline constexpr int kAnchorA = 2698;
inline constexpr double kDeltasA[4] = {0.5, -0.25, 0.3, -0.2};
inline const QRectF kProbeB(32, 32, 24, 24);

// The letterbox geometry of a source size, as the fitting computes it.
struct Geometry {
    int contentWidth, padX, padY;
    double scale;   // source pixels per input pixel, across
    double yScale;  // and down
};
inline Geometry geometryOf(int w, int h) {
    const double aspect = double(w) / h;
    if ((w == 320 && h == 240) || std::abs(aspect - 4.0 / 3.0) <= 0.05)
        return {320, 0, 0, w / 320.0, h / 240.0};
    if (aspect >= 4.0 / 3.0) {
        const int ch = int(std::ceil(320 / aspect));
        return {320, 0, int(std::round((240 - ch) / 2.0)), w / 320.0, double(h) / ch};
    }
    const int cw = int(std::ceil(240 * aspect));
    return {cw, int(std::round((320 - cw) / 2.0)), 0, double(w) / cw, h / 240.0};
}

// A black source of w × h with white wherever the fitted input falls inside `input` grown by 8 pixels.
inline RgbImage patchImage(int w, int h, const QRectF& input) {
    const Geometry g = geometryOf(w, h);
    const QRectF grown = input.adjusted(-8, -8, 8, 8);
    RgbImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = x / g.scale + g.padX, v = y / g.yScale + g.padY;
            if (grown.contains(u, v)) std::fill_n(img.pixel(x, y), 3, uint8_t(255));
        }
    return img;
}

// The box that anchor 2698 decodes to, mapped back to a source of w × h.
inline QRectF expectedBoxA(int w, int h) {
    const Anchor& a = generateAnchors2()[kAnchorA];
    const double cx = a[0] + kDeltasA[0] * 0.1 * a[2], cy = a[1] + kDeltasA[1] * 0.1 * a[3];
    const double bw = a[2] * std::exp(double(float(kDeltasA[2])) * 0.2);
    const double bh = a[3] * std::exp(double(float(kDeltasA[3])) * 0.2);
    const Geometry g = geometryOf(w, h);
    const double x1 = cx - bw / 2, y1 = cy - bh / 2;
    return QRectF(QPointF((x1 * 320 - g.padX) * g.scale, (y1 * 240 - g.padY) * g.yScale),
                  QPointF(((x1 + bw) * 320 - g.padX) * g.scale, ((y1 + bh) * 240 - g.padY) * g.yScale));
}

inline bool near(const QRectF& a, const QRectF& b, double eps = 1e-3) {
    return std::abs(a.left() - b.left()) < eps && std::abs(a.top() - b.top()) < eps &&
           std::abs(a.right() - b.right()) < eps && std::abs(a.bottom() - b.bottom()) < eps;
}

// Camera frames of an RGB image whose pixels are either black or white (exact in both formats):
// YUV 4:2:0 with separate chroma planes or interleaved chroma, and BGRA.
inline CameraFrame yuvFrame(const RgbImage& img, bool interleaved) {
    CameraFrame f;
    f.format = FrameFormat::YUV420;
    f.width = img.width;
    f.height = img.height;
    const int stride = img.width + 16;  // rows with padding
    FramePlane y{QByteArray(stride * img.height, 0), stride, 1, img.width, img.height};
    for (int r = 0; r < img.height; ++r)
        for (int c = 0; c < img.width; ++c) y.bytes[r * stride + c] = char(img.pixel(c, r)[0] ? 255 : 0);
    const int cw = (img.width + 1) / 2, ch = (img.height + 1) / 2;
    f.planes.push_back(y);
    if (interleaved) {
        // One buffer of U V pairs, seen from plane 1 at offset 0 and from plane 2 at offset 1.
        const QByteArray uv(cw * 2 * ch, char(128));
        f.planes.push_back({uv, cw * 2, 2, cw, ch});
        f.planes.push_back({uv.mid(1), cw * 2, 2, cw, ch});
    } else {
        f.planes.push_back({QByteArray(cw * ch, char(128)), cw, 1, cw, ch});
        f.planes.push_back({QByteArray(cw * ch, char(128)), cw, 1, cw, ch});
    }
    return f;
}

inline CameraFrame bgraFrame(const RgbImage& img) {
    CameraFrame f;
    f.format = FrameFormat::BGRA8888;
    f.width = img.width;
    f.height = img.height;
    QByteArray bytes(img.width * img.height * 4, 0);
    for (int r = 0; r < img.height; ++r)
        for (int c = 0; c < img.width; ++c) {
            const uint8_t* p = img.pixel(c, r);
            char* q = bytes.data() + (r * img.width + c) * 4;
            q[0] = char(p[2]), q[1] = char(p[1]), q[2] = char(p[0]), q[3] = char(255);
        }
    f.planes.push_back({bytes, img.width * 4, 4, img.width, img.height});
    return f;
}

inline QByteArray argbBytes(const RgbImage& img) {
    QByteArray bytes(img.width * img.height * 4, 0);
    for (int i = 0; i < img.width * img.height; ++i) {
        bytes[i * 4] = char(255);
        std::copy_n(reinterpret_cast<const char*>(img.rgb.data()) + i * 3, 3, bytes.data() + i * 4 + 1);
    }
    return bytes;
}

}  // namespace face_test
