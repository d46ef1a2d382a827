#include "platform/monotonic_clock.h"

#include "pelwick/channels.h"
#include "platform/console.h"

#include <dlfcn.h>
#include <chrono>

namespace darnovi {

MonotonicClock::MonotonicClock() {
    // The program has it loaded already; dlopen by name finds that copy.
    if (void* lib = dlopen(pelwick::kMonotonicClockLibrary, RTLD_NOW | RTLD_LOCAL))
        _fn = reinterpret_cast<Fn>(dlsym(lib, pelwick::kMonotonicClockSymbol));
    if (!_fn) consoleLine(QStringLiteral("Monotonic clock library not found, using the process clock"));
}

int64_t MonotonicClock::nowUs() const {
    if (_testClock) return _testClock();
    if (_fn) return _fn();
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace darnovi
