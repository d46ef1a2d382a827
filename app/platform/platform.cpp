#include "platform/platform.h"

#include <QByteArray>
#include <QtGlobal>

namespace darnovi {

namespace {
Platform readRunPlatform() {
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
}  // namespace

Platform runPlatform() {
    // A fact of the process's start, as the clocks' settings are.
    static const Platform platform = readRunPlatform();
    return platform;
}

}  // namespace darnovi
