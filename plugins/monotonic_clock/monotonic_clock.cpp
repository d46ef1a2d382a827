// Microseconds since system start from CLOCK_BOOTTIME, which keeps counting through suspend, so that a mark's
// time cannot be moved by changing the device clock or by sleeping the machine.
#include "pelwick_plugins/plugins.h"

#include <time.h>

extern "C" int64_t pelwick_monotonic_clock_now_us(void) {
    struct timespec ts {};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0 && clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1'000;
}

// The application opens this library by name and calls the clock directly; registration has nothing to do.
void MonotonicClockPluginRegisterWithRegistrar(pelwick::PluginRegistrar*) {}
