#pragma once
// The clocks of one run, the monotonic and the device clock: the root makes them once (the shell's runtime
// for its engine, a test for its own services) and hands them by reference to what reads them: the
// repository and its demand channel, the trusted time of a mark, and the screens through AppServices. A test
// moves its own clocks by hand.
#include "platform/device_clock.h"
#include "platform/monotonic_clock.h"

namespace darnovi {

struct Clocks {
    Clocks() = default;
    Clocks(const Clocks&) = delete;
    Clocks& operator=(const Clocks&) = delete;

    // Time since system start: the trusted time of a mark and the demand channel's event gate.
    MonotonicClock monotonic;
    // The wall-clock time of the device: "today", the 23-hour rule, bans, recent marks, time stamps.
    DeviceClock device;
};

}  // namespace darnovi
