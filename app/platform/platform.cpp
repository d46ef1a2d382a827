#include "platform/platform.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>

namespace darnovi {

namespace {
// -1: the build's own platform.
std::atomic<int> g_override{-1};
}  // namespace

Platform currentPlatform() {
    const int forced = g_override.load();
    if (forced >= 0) return static_cast<Platform>(forced);
    const QByteArray as = qgetenv("PELWICK_RUN_AS").toLower();
    if (as == "android") return Platform::ANDROID;
    if (as == "ios") return Platform::IOS;
#if defined(Q_OS_ANDROID) || defined(__ANDROID__)
    return Platform::ANDROID;
#elif defined(Q_OS_IOS)
    return Platform::IOS;
#else
    return Platform::DESKTOP;
#endif
}

void setPlatformOverride(std::optional<Platform> platform) {
    g_override.store(platform ? static_cast<int>(*platform) : -1);
}

}  // namespace darnovi
