/*
 * Turns camera planes, packed four-byte pixels, image files and RGB images into RGB pictures or
 * model input floats. A source struct reads chosen columns of one row, while the shared loops
 * fitInto, letterboxInto and convertAll choose the rows and columns, so pixel layout and geometry
 * stay separate. The builders yuvSource, bgraSource and argbSource compare the buffer length with
 * the layout first, because the row readers index raw memory unchecked. Input that cannot be used
 * comes back as an empty optional or a null image.
 */
#include "face/image_utils.h"

#include "common/on_white.h"
#include "platform/console.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace darnovi::ImageUtils {

namespace {

// The formulas are exact in double precision: every term is a multiple of 2^-17 far inside 53 bits. So a
// channel is n ÷ d for an integer numerator n, and rounding half away from zero is ⌊(n + d/2) ÷ d⌋ for n ≥ 0;
// a negative value ends at 0 after the clamp, and so does the floor of one. With Y a whole number the channel
// is therefore clamp(Y + ⌊(n' + d/2) ÷ d⌋), n' being the chroma part of the numerator: one table entry per
// chroma value (two for green), an addition and a clamp through a table. Each chroma value's entry holds its
// red or blue offset and its share of the green numerator together, so a pixel reads one entry per chroma
// sample; the offsets carry the +512 of the clamping tables' index.
struct YuvTables {
    // Keeps table indexes above zero. For byte inputs they run from 285 (blue with y 0, u 0) to
    // 992 (blue with y 255, u 255), so the 1024 entries of the clamping tables cover them without
    // a bounds check.
    static constexpr int kBias = 512;
    // The green numerator's constant with the bias in it: ⌊(base + 512·2^17 − …) ÷ 2^17⌋ is the offset + 512.
    static constexpr int kGreenBase = 135 * 131072 + 65536 + (kBias << 17);
    struct Chroma {
        int32_t offset;  // red (from V) or blue (from U), plus kBias
        int32_t green;   // minus this chroma value's part of the green numerator
    };
    std::array<Chroma, 256> u{}, v{};
    std::array<uint8_t, 1024> clamp8{};  // value + 512 → clamp(value, 0, 255)
    std::array<float, 1024> input{};     // value + 512 → the detector input of clamp(value, 0, 255)
    YuvTables() {
        for (int c = 0; c < 256; ++c) {
            // The divisor is 1024, so adding 512 rounds to nearest. For c = 128 red gets (183808 −
            // 183296 + 512) >> 10 = 1 and blue (232192 − 232448 + 512) >> 10 = 0 before the bias,
            // so neutral chroma still lifts red by one.
            v[size_t(c)] = {((c * 1436 - 179 * 1024 + 512) >> 10) + kBias, -c * 93604};
            u[size_t(c)] = {((c * 1814 - 227 * 1024 + 512) >> 10) + kBias, -c * 46549};
        }
        for (int i = 0; i < 1024; ++i) {
            const int value = std::clamp(i - kBias, 0, 255);
            clamp8[size_t(i)] = uint8_t(value);
            // Two steps as the detector's input processor applies them: ÷ 255, then − 0.5.
            input[size_t(i)] = float((value - 0.0) / 255.0 - 0.5);
        }
    }
    // The three clamping-table indexes of a pixel.
    static int red(int y, const Chroma& cv) { return y + cv.offset; }
    // With the bias in the base the numerator stays positive for byte chroma, so the shift is a
    // plain floor. For u and v of 128 it gives 510, that is 512 − 2: a pixel of y 100 reads index
    // 610, which holds 98.
    static int green(int y, const Chroma& cu, const Chroma& cv) {
        return y + ((kGreenBase + cu.green + cv.green) >> 17);
    }
    static int blue(int y, const Chroma& cu) { return y + cu.offset; }
};

const YuvTables& yuvTables() {
    // Built on the first call; the language guarantees a single construction even when several
    // threads arrive together, and the tables are constant afterwards.
    static const YuvTables tables;
    return tables;
}

// What the fitting writes: RGB bytes, or the detector's normalised floats, through a table indexed by the
// value + 512.
struct ToBytes {
    using T = uint8_t;
    static constexpr T kPad = 0;
    static const T* table(const YuvTables& t) { return t.clamp8.data(); }
    // Accepts −512 to 511. A plain byte comes back unchanged, which lets the RGB sources share one
    // row reader for both output kinds.
    static T of(const YuvTables& t, int value) { return t.clamp8[size_t(value + YuvTables::kBias)]; }
};
struct ToInput {
    using T = float;
    static constexpr T kPad = -0.5f;  // a black pixel
    static const T* table(const YuvTables& t) { return t.input.data(); }
    static T of(const YuvTables& t, int value) { return t.input[size_t(value + YuvTables::kBias)]; }
};

// Pixel sources of the fitting: each fills `count` pixels of one row from the source columns it was given
// (columns(xs, count) turns the columns' x into what its rows read, once for all rows).
struct RgbSource {
    // A reference, so the image must outlive the source.
    const RgbImage& img;
    const int* columns(const int* xs, int) const { return xs; }
    template <typename Out>
    void row(int sy, const int* xs, int count, typename Out::T* dst) const {
        const YuvTables& t = yuvTables();
        const uint8_t* base = img.rgb.data() + size_t(sy) * size_t(img.width) * 3;
        for (int i = 0; i < count; ++i, dst += 3) {
            const uint8_t* p = base + size_t(xs[i]) * 3;
            dst[0] = Out::of(t, p[0]), dst[1] = Out::of(t, p[1]), dst[2] = Out::of(t, p[2]);
        }
    }
};

// Holds raw pointers into the frame's planes: the frame must stay alive and unchanged while the
// source is in use. One row stride and one pixel step serve both chroma planes.
struct YuvSource {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int yRow, uvRow, uvPixel;
    struct Column {
        int32_t luma;    // offset in a luma row
        int32_t chroma;  // offset in a chroma row
    };
    std::vector<Column> columns(const int* xs, int count) const {
        std::vector<Column> out(size_t(std::max(count, 0)));
        // Two neighbouring columns share a chroma sample. With uvPixel 2, column 5 reads luma
        // offset 5 and chroma offset 2 × (5 ÷ 2) = 4, the same chroma as column 4.
        for (int i = 0; i < count; ++i) out[size_t(i)] = {xs[i], uvPixel * (xs[i] / 2)};
        return out;
    }
    template <typename Out>
    void row(int sy, const std::vector<Column>& columns, int count, typename Out::T* dst) const {
        const YuvTables& t = yuvTables();
        const typename Out::T* table = Out::table(t);
        const uint8_t* yr = y + size_t(sy) * size_t(yRow);
        // Rows share chroma in pairs as well: rows 6 and 7 both start at uvRow × 3.
        const size_t uvBase = size_t(uvRow) * size_t(sy / 2);
        const uint8_t* ur = u + uvBase;
        const uint8_t* vr = v + uvBase;
        for (int i = 0; i < count; ++i, dst += 3) {
            const Column c = columns[size_t(i)];
            const int luma = yr[c.luma];
            const YuvTables::Chroma cu = t.u[ur[c.chroma]], cv = t.v[vr[c.chroma]];
            dst[0] = table[YuvTables::red(luma, cv)];
            dst[1] = table[YuvTables::green(luma, cu, cv)];
            dst[2] = table[YuvTables::blue(luma, cu)];
        }
    }
};

// Four bytes a pixel with the red, green, blue and alpha bytes at the given offsets. A pixel that is not
// opaque is read as drawn over white (overWhite): the mark photo made of the frame is a JPEG, which keeps no
// alpha, and the detector and the embedding see the frame as that photo shows it.
struct QuadSource {
    const uint8_t* data;
    int rowBytes;
    int r, g, b, a;
    const int* columns(const int* xs, int) const { return xs; }
    template <typename Out>
    void row(int sy, const int* xs, int count, typename Out::T* dst) const {
        const YuvTables& t = yuvTables();
        // Rows start rowBytes apart, which is more than width × 4 when the rows are padded.
        const uint8_t* base = data + size_t(sy) * size_t(rowBytes);
        for (int i = 0; i < count; ++i, dst += 3) {
            const uint8_t* p = base + size_t(xs[i]) * 4;
            const uint8_t alpha = p[a];
            if (alpha == 255) {
                dst[0] = Out::of(t, p[r]), dst[1] = Out::of(t, p[g]), dst[2] = Out::of(t, p[b]);
            } else {
                dst[0] = Out::of(t, overWhite(p[r], alpha)), dst[1] = Out::of(t, overWhite(p[g], alpha)),
                dst[2] = Out::of(t, overWhite(p[b], alpha));
            }
        }
    }
};

// Fills the 320 × 240 × 3 values at dst and answers the geometry (without an image).
template <typename Out, typename Source>
std::optional<ResizeResult> fitInto(int W, int H, const Source& src, typename Out::T* dst) {
    // Refused before anything is written, so dst keeps its contents.
    if (W <= 0 || H <= 0) return std::nullopt;
    constexpr size_t kRow = size_t(kDetectorWidth) * 3;
    auto at = [dst](int x, int y) { return dst + size_t(y) * kRow + size_t(x) * 3; };
    std::array<int, kDetectorWidth> xs{};
    const double aspect = double(W) / double(H);
    int contentW = kDetectorWidth, contentH = kDetectorHeight, padX = 0, padY = 0;
    if (W == kDetectorWidth && H == kDetectorHeight) {
        for (int x = 0; x < kDetectorWidth; ++x) xs[size_t(x)] = x;
        const auto columns = src.columns(xs.data(), kDetectorWidth);
        for (int y = 0; y < kDetectorHeight; ++y) src.template row<Out>(y, columns, kDetectorWidth, at(0, y));
    } else if (std::abs(aspect - 4.0 / 3.0) <= 0.05) {
        // Close to 4:3 the picture is stretched over the whole area without bars, at the price of
        // a slight distortion; that is why the two axes have separate steps. The truncated x × dx
        // stays below W because x ends at 319.
        const double dx = double(W) / kDetectorWidth, dy = double(H) / kDetectorHeight;
        for (int x = 0; x < kDetectorWidth; ++x) xs[size_t(x)] = int(x * dx);
        const auto columns = src.columns(xs.data(), kDetectorWidth);
        for (int y = 0; y < kDetectorHeight; ++y)
            src.template row<Out>(int(y * dy), columns, kDetectorWidth, at(0, y));
    } else {
        if (aspect >= 4.0 / 3.0) {
            // A wide source keeps the full width and gets bars above and below: 1280 × 720 gives
            // 180 content rows and padY (240 − 180) ÷ 2 = 30. Rounding up leaves at least one row
            // however flat the source is.
            contentH = int(std::ceil(kDetectorWidth / aspect));
            padY = int(std::round((kDetectorHeight - contentH) / 2.0));
        } else {
            // A tall source keeps the full height instead: 480 × 640 has aspect 0.75, so 180
            // content columns and padX 70.
            contentW = int(std::ceil(kDetectorHeight * aspect));
            padX = int(std::round((kDetectorWidth - contentW) / 2.0));
        }
        // Taken from the rounded content size rather than the aspect, so the content spans the
        // whole source on both axes.
        const double fx = double(W) / contentW, fy = double(H) / contentH;
        const int x0 = padX, x1 = std::min(padX + contentW, kDetectorWidth);
        const int y0 = padY, y1 = std::min(padY + contentH, kDetectorHeight);
        // The list counts from the content's left edge; padX comes in when the row is written at
        // x0. The min catches a product that rounding has pushed up to W.
        for (int i = 0; i < x1 - x0; ++i) xs[size_t(i)] = std::min(int(i * fx), W - 1);
        const auto columns = src.columns(xs.data(), x1 - x0);
        for (int y = 0; y < kDetectorHeight; ++y) {
            // The bars are written explicitly, since dst belongs to the caller and may still hold
            // other values.
            if (y < y0 || y >= y1) {
                std::fill(at(0, y), at(0, y) + kRow, Out::kPad);
                continue;
            }
            std::fill(at(0, y), at(x0, y), Out::kPad);
            std::fill(at(x1, y), at(0, y) + kRow, Out::kPad);
            src.template row<Out>(std::min(int((y - padY) * fy), H - 1), columns, x1 - x0, at(x0, y));
        }
    }
    // Geometry alone; where a picture is wanted, fit adds it.
    ResizeResult result;
    result.contentWidth = contentW;
    result.padX = padX;
    result.padY = padY;
    result.contentHeight = contentH;
    result.sourceWidth = W;
    result.sourceHeight = H;
    return result;
}

template <typename Source>
std::optional<ResizeResult> fit(int W, int H, const Source& src) {
    // The byte form of the fitting: the picture is filled in place and moved into the result, or
    // dropped when the size is refused.
    RgbImage image(kDetectorWidth, kDetectorHeight);
    auto result = fitInto<ToBytes>(W, H, src, image.rgb.data());
    if (result) result->image = std::move(image);
    return result;
}

// Single-pixel counterpart of YuvSource::row; both go through the same tables, so they agree on
// the colour.
inline void yuvToRgb(int y, int u, int v, uint8_t* dst) {
    const YuvTables& t = yuvTables();
    const YuvTables::Chroma cu = t.u[size_t(u)], cv = t.v[size_t(v)];
    dst[0] = t.clamp8[size_t(YuvTables::red(y, cv))];
    dst[1] = t.clamp8[size_t(YuvTables::green(y, cu, cv))];
    dst[2] = t.clamp8[size_t(YuvTables::blue(y, cu))];
}

// Checks that the planes hold every byte the YUV layout reads.
bool yuvLayoutFits(const CameraFrame& f) {
    if (f.width <= 0 || f.height <= 0 || f.planes.size() < 3) return false;
    const FramePlane &p0 = f.planes[0], &p1 = f.planes[1], &p2 = f.planes[2];
    // The V plane is read with the U plane's stride and step, so those of plane 1 are checked here
    // and the sizes of both planes below.
    if (p0.bytesPerRow < f.width || p1.bytesPerRow < 0 || p1.bytesPerPixel < 0) return false;
    // Offsets of the last bytes read, in 64 bits so that large strides do not overflow. For 640 ×
    // 480 with chroma rows of 640 and a step of 2, the last chroma offset is 2 × 319 + 640 × 239 =
    // 153,598, so a plane of 153,599 bytes passes although full rows would take 153,600.
    const int64_t lastLuma = int64_t(f.height - 1) * p0.bytesPerRow + (f.width - 1);
    const int64_t lastChroma =
        int64_t(p1.bytesPerPixel) * ((f.width - 1) / 2) + int64_t(p1.bytesPerRow) * ((f.height - 1) / 2);
    return lastLuma < p0.bytes.size() && lastChroma < p1.bytes.size() && lastChroma < p2.bytes.size();
}

std::optional<YuvSource> yuvSource(const CameraFrame& f) {
    if (!yuvLayoutFits(f)) {
        consoleLine(QStringLiteral("Camera frame %1x%2: the YUV planes are shorter than their layout")
                        .arg(f.width)
                        .arg(f.height));
        return std::nullopt;
    }
    auto bytes = [](const FramePlane& p) { return reinterpret_cast<const uint8_t*>(p.bytes.constData()); };
    return YuvSource{bytes(f.planes[0]),      bytes(f.planes[1]),      bytes(f.planes[2]),
                     f.planes[0].bytesPerRow, f.planes[1].bytesPerRow, f.planes[1].bytesPerPixel};
}

// Plane 0 of a BGRA frame, with its own size; rows follow its row stride (tightly packed when it gives none).
std::optional<QuadSource> bgraSource(const CameraFrame& f, int& w, int& h) {
    if (f.planes.empty()) return std::nullopt;
    const FramePlane& p = f.planes[0];
    // The size goes back through w and h, and callers must use it for the geometry instead of the
    // frame's own width and height.
    w = p.width;
    h = p.height;
    const int row = p.bytesPerRow > 0 ? p.bytesPerRow : w * 4;
    // The last row needs its pixels but not its padding: 100 × 2 with rows of 448 bytes needs 448
    // + 400 = 848.
    if (w <= 0 || h <= 0 || row < w * 4 || int64_t(row) * (h - 1) + int64_t(w) * 4 > p.bytes.size()) {
        consoleLine(
            QStringLiteral("Camera frame %1x%2: the BGRA plane is shorter than its layout").arg(w).arg(h));
        return std::nullopt;
    }
    // In memory the bytes run blue, green, red, alpha.
    return QuadSource{reinterpret_cast<const uint8_t*>(p.bytes.constData()), row, 2, 1, 0, 3};
}

std::optional<QuadSource> argbSource(int w, int h, const QByteArray& bytes) {
    if (w <= 0 || h <= 0 || int64_t(w) * h * 4 > bytes.size()) {
        consoleLine(
            QStringLiteral("Webcam frame %1x%2: %3 bytes are too few").arg(w).arg(h).arg(bytes.size()));
        return std::nullopt;
    }
    // Here alpha comes first, then red, green and blue, and rows follow one another without gaps.
    return QuadSource{reinterpret_cast<const uint8_t*>(bytes.constData()), w * 4, 1, 2, 3, 0};
}

// Square letterbox with area sampling, as letterboxToInput describes, of the region (x0, y0, W, H) of the
// source; the caller keeps the region inside the source.
template <typename Source>
std::optional<ResizeResult> letterboxInto(int x0, int y0, int W, int H, const Source& src, int size,
                                          float* dst) {
    if (W <= 0 || H <= 0 || size <= 0) return std::nullopt;
    // The smaller ratio lets both sides fit: 640 × 480 into size 320 gives 0.5, content 320 × 240
    // and padY 40. The clamps below keep a very thin region at least one pixel wide.
    const double scale = std::min(double(size) / W, double(size) / H);
    const int cw = std::clamp(int(std::lround(W * scale)), 1, size);
    const int ch = std::clamp(int(std::lround(H * scale)), 1, size);
    // Whole-number halves: an odd remainder puts the extra line of bar on the right or at the
    // bottom.
    const int padX = (size - cw) / 2, padY = (size - ch) / 2;
    const double fx = double(W) / cw, fy = double(H) / ch;
    constexpr int kMaxSamples = 4;
    // One sample per source pixel covered, up to four a side, and a single one when enlarging. The
    // 1e-9 stops a ratio that rounding left just above 2 from taking a third sample.
    const int kx = std::clamp(int(std::ceil(fx - 1e-9)), 1, kMaxSamples);
    const int ky = std::clamp(int(std::ceil(fy - 1e-9)), 1, kMaxSamples);
    // Sample columns, kx per input column, evenly spread over the source span it covers.
    std::vector<int> xs(size_t(cw) * size_t(kx));
    // With fx 2 and kx 2, column i samples 2i + 0.5 and 2i + 1.5, thus source columns 2i and 2i +
    // 1. With fx 10 and kx 4 the first column samples 1.25, 3.75, 6.25 and 8.75, thus 1, 3, 6 and
    // 8. The min applies before x0 is added, so samples stay inside the region.
    for (int i = 0; i < cw; ++i)
        for (int j = 0; j < kx; ++j)
            xs[size_t(i) * size_t(kx) + size_t(j)] = x0 + std::min(int((i + (j + 0.5) / kx) * fx), W - 1);
    const auto columns = src.columns(xs.data(), int(xs.size()));
    std::vector<uint8_t> row(xs.size() * 3);
    std::vector<uint32_t> sums(size_t(cw) * 3);
    std::fill(dst, dst + size_t(size) * size_t(size) * 3, -1.0f);  // black bars
    // Averaging and scaling in one factor: four white samples sum to 1020, and 1020 ÷ (127.5 × 4)
    // − 1 = 1, while black gives −1. The range is therefore −1 to 1, unlike the −0.5 to 0.5 of
    // ToInput.
    const float factor = 1.0f / (127.5f * float(kx * ky));
    for (int y = 0; y < ch; ++y) {
        // The sums collect ky source rows for one output row and must start from zero each time;
        // 16 samples reach 4080 at most.
        std::fill(sums.begin(), sums.end(), 0u);
        for (int j = 0; j < ky; ++j) {
            const int sy = y0 + std::min(int((y + (j + 0.5) / ky) * fy), H - 1);
            src.template row<ToBytes>(sy, columns, int(xs.size()), row.data());
            const uint8_t* p = row.data();
            // The kx samples of one column lie side by side in the row, so p simply walks forward
            // while i names the column they add to.
            for (int i = 0; i < cw; ++i)
                for (int s = 0; s < kx; ++s, p += 3) {
                    uint32_t* sum = sums.data() + size_t(i) * 3;
                    sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
                }
        }
        float* out = dst + (size_t(y + padY) * size_t(size) + size_t(padX)) * 3;
        for (size_t i = 0; i < sums.size(); ++i) out[i] = float(sums[i]) * factor - 1.0f;
    }
    ResizeResult result;
    result.contentWidth = cw;
    result.contentHeight = ch;
    result.padX = padX;
    result.padY = padY;
    result.sourceWidth = W;
    result.sourceHeight = H;
    // Content positions are relative to this corner; it has to be added to get back to positions
    // in the whole source.
    result.sourceX = x0;
    result.sourceY = y0;
    return result;
}

// The region of a w × h source to letterbox: the whole source when `region` is null, else its part inside.
template <typename Source>
std::optional<ResizeResult> letterboxRegion(int w, int h, const QRect& region, const Source& src, int size,
                                            float* dst) {
    // Cutting to the overlap keeps letterboxInto's reads inside the source, and the returned
    // geometry describes the cut region, not the requested one. A region wholly outside gives no
    // result and leaves dst untouched.
    const QRect r = region.isNull() ? QRect(0, 0, w, h) : region.intersected(QRect(0, 0, w, h));
    if (r.isEmpty()) return std::nullopt;
    return letterboxInto(r.x(), r.y(), r.width(), r.height(), src, size, dst);
}

// Runs the same row readers at full size with every column listed once, so a converted frame and a
// fitted one decode a pixel alike. The size must be the one the source was checked with.
template <typename Source>
RgbImage convertAll(int w, int h, const Source& src) {
    RgbImage img(w, h);
    std::vector<int> xs(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) xs[size_t(x)] = x;
    const auto columns = src.columns(xs.data(), w);
    for (int y = 0; y < h; ++y) src.template row<ToBytes>(y, columns, w, img.pixel(0, y));
    return img;
}

RgbImage fromQImage(const QImage& decoded) {
    const QImage rgb = decoded.convertToFormat(QImage::Format_RGB888);
    RgbImage img(rgb.width(), rgb.height());
    // Copied row by row because QImage aligns its lines to four bytes while RgbImage packs them: 5
    // pixels take 16 bytes there and 15 here.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(img.pixel(0, y), rgb.constScanLine(y), size_t(rgb.width()) * 3);
    return img;
}

QImage toQImage(const RgbImage& img) {
    QImage out(img.width, img.height, QImage::Format_RGB888);
    // Asks for the start of each line for the same reason; one copy of the whole buffer would skew
    // widths whose rows are padded.
    for (int y = 0; y < img.height; ++y) std::memcpy(out.scanLine(y), img.pixel(0, y), size_t(img.width) * 3);
    return out;
}

}  // namespace

// For y 100 and neutral chroma 128 the answer is (101, 98, 100). The arguments must lie in 0 to
// 255, since they index the tables directly.
Rgb yuv2rgb(int y, int u, int v) {
    uint8_t px[3];
    yuvToRgb(y, u, v, px);
    return {px[0], px[1], px[2]};
}

std::optional<RgbImage> convertCameraImage(const CameraFrame& frame) {
    switch (frame.format) {
        case FrameFormat::YUV420:
            return convertYUV420ToImage(frame);
        case FrameFormat::BGRA8888:
            return convertBGRA8888ToImage(frame);
        case FrameFormat::OTHER:
            break;
    }
    return std::nullopt;
}

// Answers whether convertCameraImage would succeed, without converting and without a console line.
// The BGRA conditions repeat those of bgraSource, so a change to one has to be made in the other.
bool canConvert(const CameraFrame& frame) {
    if (frame.format == FrameFormat::YUV420) return yuvLayoutFits(frame);
    if (frame.format != FrameFormat::BGRA8888 || frame.planes.empty()) return false;
    const FramePlane& p = frame.planes[0];
    const int row = p.bytesPerRow > 0 ? p.bytesPerRow : p.width * 4;
    return p.width > 0 && p.height > 0 && row >= p.width * 4 &&
           int64_t(row) * (p.height - 1) + int64_t(p.width) * 4 <= p.bytes.size();
}

std::optional<RgbImage> convertYUV420ToImage(const CameraFrame& frame) {
    const auto src = yuvSource(frame);
    if (!src) return std::nullopt;
    return convertAll(frame.width, frame.height, *src);
}

std::optional<RgbImage> convertBGRA8888ToImage(const CameraFrame& frame) {
    // Filled in by bgraSource; they are meaningful once it has returned a source.
    int w = 0, h = 0;
    const auto src = bgraSource(frame, w, h);
    if (!src) return std::nullopt;
    return convertAll(w, h, *src);
}

std::optional<RgbImage> convertArgbBytes(int width, int height, const QByteArray& bytes) {
    const auto src = argbSource(width, height, bytes);
    if (!src) return std::nullopt;
    return convertAll(width, height, *src);
}

std::optional<RgbImage> decodeImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Has to be set before read: the reader then applies the orientation stored with the picture,
    // so a photo taken sideways comes out upright.
    reader.setAutoTransform(true);
    const QImage decoded = reader.read();
    // Empty, damaged or unsupported data ends here.
    if (decoded.isNull()) return std::nullopt;
    return fromQImage(decoded);
}

std::optional<RgbImage> convertFileImage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return decodeImage(file.readAll());
}

std::optional<ResizeResult> copyResize(const RgbImage& image) {
    // The row reader derives its offsets from width and height, so a pixel buffer shorter than
    // they promise is turned away first.
    if (image.isNull() || image.rgb.size() < size_t(image.width) * size_t(image.height) * 3)
        return std::nullopt;
    return fit(image.width, image.height, RgbSource{image});
}

// A YUV frame is fitted by the frame's size, a BGRA frame by that of its plane, so the source size
// in the result follows the same rule.
std::optional<ResizeResult> fitCameraFrame(const CameraFrame& frame) {
    if (frame.format == FrameFormat::YUV420) {
        const auto src = yuvSource(frame);
        if (!src) return std::nullopt;
        return fit(frame.width, frame.height, *src);
    }
    if (frame.format == FrameFormat::BGRA8888) {
        int w = 0, h = 0;
        const auto src = bgraSource(frame, w, h);
        if (!src) return std::nullopt;
        return fit(w, h, *src);
    }
    return std::nullopt;
}

std::optional<ResizeResult> fitArgbBytes(int width, int height, const QByteArray& bytes) {
    const auto src = argbSource(width, height, bytes);
    if (!src) return std::nullopt;
    return fit(width, height, *src);
}

// The input needs room for 320 × 240 × 3 = 230,400 floats. The values equal those of
// fitCameraFrame followed by toDetectorInput, but are written in one pass without a picture in
// between. A refused frame leaves the input as it was.
std::optional<ResizeResult> fitCameraFrameToInput(const CameraFrame& frame, float* input) {
    if (frame.format == FrameFormat::YUV420) {
        const auto src = yuvSource(frame);
        if (!src) return std::nullopt;
        return fitInto<ToInput>(frame.width, frame.height, *src, input);
    }
    if (frame.format == FrameFormat::BGRA8888) {
        int w = 0, h = 0;
        const auto src = bgraSource(frame, w, h);
        if (!src) return std::nullopt;
        return fitInto<ToInput>(w, h, *src, input);
    }
    return std::nullopt;
}

std::optional<ResizeResult> fitArgbBytesToInput(int width, int height, const QByteArray& bytes,
                                                float* input) {
    const auto src = argbSource(width, height, bytes);
    if (!src) return std::nullopt;
    return fitInto<ToInput>(width, height, *src, input);
}

std::optional<ResizeResult> letterboxToInput(const RgbImage& image, int size, float* input,
                                             const QRect& region) {
    // The output needs size × size × 3 floats; the same length check as in copyResize protects the
    // row reader.
    if (image.isNull() || image.rgb.size() < size_t(image.width) * size_t(image.height) * 3)
        return std::nullopt;
    return letterboxRegion(image.width, image.height, region, RgbSource{image}, size, input);
}

// The region counts in pixels of the frame as delivered, since nothing is rotated here; for BGRA
// that means pixels of the plane.
std::optional<ResizeResult> letterboxCameraFrameToInput(const CameraFrame& frame, int size, float* input,
                                                        const QRect& region) {
    if (frame.format == FrameFormat::YUV420) {
        const auto src = yuvSource(frame);
        if (!src) return std::nullopt;
        return letterboxRegion(frame.width, frame.height, region, *src, size, input);
    }
    if (frame.format == FrameFormat::BGRA8888) {
        int w = 0, h = 0;
        const auto src = bgraSource(frame, w, h);
        if (!src) return std::nullopt;
        return letterboxRegion(w, h, region, *src, size, input);
    }
    return std::nullopt;
}

std::optional<ResizeResult> letterboxArgbBytesToInput(int width, int height, const QByteArray& bytes,
                                                      int size, float* input, const QRect& region) {
    const auto src = argbSource(width, height, bytes);
    if (!src) return std::nullopt;
    return letterboxRegion(width, height, region, *src, size, input);
}

// Width and height swap, and the source's top right corner becomes the top left: for a 3 × 2
// image, output (0, 0) reads source (2, 0).
RgbImage rotateCcw(const RgbImage& image) {
    RgbImage out(image.height, image.width);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            std::memcpy(out.pixel(x, y), image.pixel(image.width - 1 - y, x), 3);
    return out;
}

// The opposite turn: for a 3 × 2 image, output (0, 0) reads source (0, 1), the bottom left corner.
RgbImage rotateCw(const RgbImage& image) {
    RgbImage out(image.height, image.width);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            std::memcpy(out.pixel(x, y), image.pixel(y, image.height - 1 - x), 3);
    return out;
}

RgbImage copyCrop(const RgbImage& image, int x, int y, int w, int h) {
    if (image.isNull()) return {};
    // The corner moves into the image without shortening the crop: x −10 with w 50 gives columns 0
    // to 49, not 0 to 39. Width and height are cut afterwards, against the moved corner, so the
    // copied rows stay inside.
    x = std::clamp(x, 0, image.width - 1);
    y = std::clamp(y, 0, image.height - 1);
    w = std::min(w, image.width - x);
    h = std::min(h, image.height - y);
    if (w <= 0 || h <= 0) return {};
    RgbImage out(w, h);
    for (int r = 0; r < h; ++r) std::memcpy(out.pixel(0, r), image.pixel(x, y + r), size_t(w) * 3);
    return out;
}

// Takes the source pixel at the truncated position, with no averaging: 10 columns to 4 have a step
// of 2.5 and read columns 0, 2, 5 and 7. The proportions follow the requested size.
RgbImage resizeNearest(const RgbImage& image, int width, int height) {
    if (image.isNull() || width <= 0 || height <= 0) return {};
    RgbImage out(width, height);
    const double dx = double(image.width) / width, dy = double(image.height) / height;
    std::vector<int> xs(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) xs[size_t(x)] = std::min(int(x * dx), image.width - 1);
    for (int y = 0; y < height; ++y) {
        const int sy = std::min(int(y * dy), image.height - 1);
        RgbSource{image}.row<ToBytes>(sy, xs.data(), width, out.pixel(0, y));
    }
    return out;
}

// Scales the shorter side to n and cuts the middle out of the longer one, sampling the source
// directly without a scaled picture in between. For 400 × 200 and n 100 the scaled width is 200,
// dx 2 and xOffset 50, so source columns 100, 102 and on to 298 are read.
RgbImage copyResizeCropSquare(const RgbImage& image, int n) {
    if (image.isNull() || n <= 0) return {};
    int w = n, h = n;
    if (image.height < image.width)
        w = int(n * (double(image.width) / image.height));
    else
        h = int(n * (double(image.height) / image.width));
    const double dx = double(image.width) / w, dy = double(image.height) / h;
    const int xOffset = (w - n) / 2, yOffset = (h - n) / 2;
    RgbImage out(n, n);
    std::vector<int> xs(static_cast<size_t>(n));
    for (int x = 0; x < n; ++x) xs[size_t(x)] = std::min(int((x + xOffset) * dx), image.width - 1);
    for (int y = 0; y < n; ++y) {
        const int sy = std::min(int((y + yOffset) * dy), image.height - 1);
        RgbSource{image}.row<ToBytes>(sy, xs.data(), n, out.pixel(0, y));
    }
    return out;
}

QByteArray encodeJpeg(const RgbImage& image, int quality) {
    // A null image gives an empty array, which callers can test for.
    if (image.isNull()) return {};
    return jpegBytes(toQImage(image), quality);
}

// One float per colour byte, from −0.5 for 0 to 0.5 for 255, so out needs room for as many floats
// as rgb has bytes. The table is the one the direct fitting uses, which keeps both routes equal.
void toDetectorInput(const RgbImage& image, float* out) {
    const YuvTables& t = yuvTables();
    const size_t n = image.rgb.size();
    const uint8_t* in = image.rgb.data();
    for (size_t i = 0; i < n; ++i) out[i] = ToInput::of(t, in[i]);
}

// Another scale than the detector's: 0 becomes −1, 128 becomes 0 and 255 becomes 0.9921875, so the
// upper end stays just under 1. The two inputs cannot be exchanged.
void toEmbeddingInput(const RgbImage& image, float* out) {
    const size_t n = image.rgb.size();
    const uint8_t* in = image.rgb.data();
    for (size_t i = 0; i < n; ++i) out[i] = (float(in[i]) - 128.0f) / 128.0f;
}

}  // namespace darnovi::ImageUtils
