#pragma once
// Names shared by the application and the native plug-ins.
namespace pelwick::channels {
inline constexpr const char* kCamera = "pelwick/camera";
inline constexpr const char* kCameraFrames = "pelwick/camera/frame_available";
inline constexpr const char* kFileSelector = "pelwick/file_selector";
inline constexpr const char* kBarcodeReader = "pelwick/barcode_reader";
inline constexpr const char* kSecureStorage = "pelwick/secure_storage";
inline constexpr const char* kGeolocation = "pelwick/geolocation";
inline constexpr const char* kInference = "pelwick/inference";
inline constexpr const char* kUrlLauncher = "pelwick/url_launcher";
inline constexpr const char* kWebView = "pelwick/webview";
inline constexpr const char* kLiveCheck = "live_check_channel";
}  // namespace pelwick::channels

namespace pelwick {
// The monotonic-clock library, opened by name at run time; its one function answers microseconds since system
// start, counting through suspend.
inline constexpr const char* kMonotonicClockLibrary = "libpelwick_monotonic_clock.so";
inline constexpr const char* kMonotonicClockSymbol = "pelwick_monotonic_clock_now_us";
}  // namespace pelwick
