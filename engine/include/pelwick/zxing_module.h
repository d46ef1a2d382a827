#pragma once
// zxing-cpp behind a module of its own, libpelwick_zxing.so in the program's folder: the application library
// (bin/data/libapp.so, which finds it one folder up) and the barcode reader plug-in (beside it) open it on
// the first barcode they draw or read, so that nothing loads zxing-cpp before then. Two entry points,
// resolved by name; both catch zxing's exceptions. The module is built with the program, by the same compiler
// and C++ library, so the entry points take standard C++ types.
#include <string>
#include <vector>

namespace pelwick {

inline constexpr const char* kZxingModule = "libpelwick_zxing.so";
inline constexpr const char* kZxingEncodeSymbol = "pelwick_zxing_encode";
inline constexpr const char* kZxingDecodeSymbol = "pelwick_zxing_decode";
// A path to open instead of the module (a test's way to have it missing).
inline constexpr const char* kZxingModuleSetting = "PELWICK_ZXING_MODULE";

}  // namespace pelwick

extern "C" {

// A symbol as zxing draws it: `width` × `height` modules, row by row, 1 for a dark one.
struct PelwickZxingMatrix {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> dark;
};
// Draws `contents` in the format zxing names `format` ("QRCode", "Code128", ...) with `margin` modules of
// quiet zone, at its smallest size. False, with `out` untouched, when the format is unknown or cannot hold
// the contents.
using PelwickZxingEncode = bool (*)(const char* format, const std::wstring& contents, int margin,
                                    PelwickZxingMatrix* out);

// A picture to read: rows of `stride` bytes, `pixelBytes` a pixel (1 grey, 3 R,G,B, 4 A,R,G,B).
struct PelwickZxingImage {
    const unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int pixelBytes = 0;
};
struct PelwickZxingFound {
    std::string bytes;    // as decoded
    std::string format;   // zxing's name of it
    int corners[8] = {};  // x, y of the four corners, in zxing's order
};
// Reads every valid code of the formats zxing names in `formats` ("QRCode|LinearCodes"; null for every
// format), trying harder and rotated, into `found` in zxing's order. False with `error` set when zxing fails.
using PelwickZxingDecode = bool (*)(const PelwickZxingImage* image, const char* formats,
                                    std::vector<PelwickZxingFound>* found, std::string* error);
}
