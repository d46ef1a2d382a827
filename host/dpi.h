#pragma once
#include <cstdint>

// Window geometry is given in units of 96 DPI and scaled to the DPI of the screen, the fractions dropped.
namespace pelwick::host {

inline double ScaleFactorForDpi(unsigned dpi) {
    return dpi / 96.0;
}
inline int Scale(int value, double scale) {
    return static_cast<int>(value * scale);
}

struct PixelRect {
    int x, y, width, height;
    bool operator==(const PixelRect&) const = default;
};

// A length in physical pixels laid out at one density, at another: what the system suggests when a window's
// screen density changes.
inline int Rescale(int value, unsigned fromDpi, unsigned toDpi) {
    return fromDpi == 0 ? value : static_cast<int>(static_cast<int64_t>(value) * toDpi / fromDpi);
}

inline PixelRect ScaledWindowRect(int x, int y, int width, int height, unsigned dpi) {
    const double s = ScaleFactorForDpi(dpi);
    return {Scale(x, s), Scale(y, s), Scale(width, s), Scale(height, s)};
}

}  // namespace pelwick::host
