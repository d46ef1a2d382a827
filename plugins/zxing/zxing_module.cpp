// The module that holds zxing-cpp (see pelwick/zxing_module.h): its writer for the documents' barcodes and
// its reader for the barcode reader plug-in. Only the two entry points are visible.
#include "pelwick/zxing_module.h"

// zxing's texts as UTF-8, the interface it moves to (its headers print a notice otherwise).
#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <exception>
#include <stdexcept>

// Returns false for a null argument, an unknown format name or contents the writer rejects, and
// leaves *out untouched in each case. No exception crosses the C boundary.
extern "C" __attribute__((visibility("default"))) bool pelwick_zxing_encode(const char* format,
                                                                            const std::wstring& contents,
                                                                            int margin,
                                                                            PelwickZxingMatrix* out) {
    if (!format || !out) return false;
    try {
        const ZXing::BarcodeFormat zf = ZXing::BarcodeFormatFromString(format);
        if (zf == ZXing::BarcodeFormat::None) return false;
        ZXing::MultiFormatWriter writer(zf);
        writer.setMargin(margin);
        // Zero width and height ask for no particular size, so the writer picks its own smallest
        // one.
        const ZXing::BitMatrix m = writer.encode(contents, 0, 0);
        if (m.width() <= 0 || m.height() <= 0) return false;
        PelwickZxingMatrix matrix;
        matrix.width = m.width();
        matrix.height = m.height();
        // Widened before multiplying, so the product is not computed in int.
        matrix.dark.reserve(std::size_t(m.width()) * std::size_t(m.height()));
        // Row by row: in a matrix 3 wide, the module at x = 1, y = 1 lands at index 1 * 3 + 1 = 4.
        for (int y = 0; y < m.height(); ++y)
            for (int x = 0; x < m.width(); ++x) matrix.dark.push_back(m.get(x, y) ? 1 : 0);
        *out = std::move(matrix);
        return true;
    } catch (...) {
        return false;  // contents the format cannot hold
    }
}

// True means that the picture was read, even if *found ends up empty. On failure *found keeps its
// old contents, and the reason goes to *error when the caller passed one.
extern "C" __attribute__((visibility("default"))) bool pelwick_zxing_decode(
    const PelwickZxingImage* image, const char* formats, std::vector<PelwickZxingFound>* found,
    std::string* error) {
    try {
        if (!image || !found || !image->pixels) throw std::invalid_argument("no picture to read");
        ZXing::ImageFormat imageFormat;
        // The layout is chosen by pixel size alone, so the caller's channel order must match the
        // one named here.
        switch (image->pixelBytes) {
            case 1:
                imageFormat = ZXing::ImageFormat::Lum;
                break;
            case 3:
                imageFormat = ZXing::ImageFormat::RGB;
                break;
            case 4:
                imageFormat = ZXing::ImageFormat::XRGB;
                break;
            default:
                throw std::invalid_argument("unknown pixel size");
        }
        ZXing::DecodeHints hints;
        // A null list of formats means any format.
        hints.setFormats(formats ? ZXing::BarcodeFormatsFromString(formats)
                                 : ZXing::BarcodeFormats(ZXing::BarcodeFormat::Any));
        // Both hints trade speed for finding codes that are hard to read or turned sideways.
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        // The view refers to the caller's pixels without copying them, so they must stay valid
        // during the read. The stride is in bytes and lets rows carry padding.
        const ZXing::ImageView view(image->pixels, image->width, image->height, imageFormat, image->stride,
                                    image->pixelBytes);
        std::vector<PelwickZxingFound> results;
        for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
            if (!result.isValid()) continue;
            PelwickZxingFound f;
            const ZXing::ByteArray& raw = result.bytes();
            // Assigned with an explicit length, so zero bytes inside a code survive.
            f.bytes.assign(reinterpret_cast<const char*>(raw.data()), raw.size());
            f.format = ZXing::ToString(result.format());
            const auto& position = result.position();
            // Corners are stored as x, y pairs: corner 2 fills indexes 4 and 5.
            for (int i = 0; i < 4; ++i) {
                f.corners[2 * i] = position[i].x;
                f.corners[2 * i + 1] = position[i].y;
            }
            results.push_back(std::move(f));
        }
        *found = std::move(results);
        return true;
    } catch (const std::exception& e) {
        // Also receives the two invalid_argument texts thrown above.
        if (error) *error = e.what();
    } catch (...) {
        if (error) *error = "zxing failed";
    }
    return false;
}
