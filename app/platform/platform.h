#pragma once
// Which branch of the application runs: the phone branches or the desktop one. The platform is a value that
// the root of a run holds (AppServices, the device's services) and hands to what branches on it; a test makes
// its objects with the platform it tries.
//
// The run's platform is the build's own unless PELWICK_RUN_AS says "android" or "ios" (read once per process,
// at the first call, and fixed from then on).
namespace darnovi {

enum class Platform { ANDROID, IOS, DESKTOP };

// The platform this process runs as.
Platform runPlatform();

constexpr bool isPhone(Platform platform) {
    return platform != Platform::DESKTOP;
}

}  // namespace darnovi
