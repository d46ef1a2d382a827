#pragma once
// Which branch of the application runs: the phone branches or the desktop one. This build runs as the
// desktop unless PELWICK_RUN_AS says "android" or "ios"; tests may also force a branch.
#include <optional>

namespace darnovi {

enum class Platform { ANDROID, IOS, DESKTOP };

Platform currentPlatform();
inline bool isPhone() {
    return currentPlatform() != Platform::DESKTOP;
}
// Forces the platform for the rest of the run (tests); nothing goes back to the build's own.
void setPlatformOverride(std::optional<Platform> platform);

}  // namespace darnovi
