#pragma once
// The device clock: the wall-clock time of this device, the one place the application reads it. Trusted
// time, the 23-hour rule, recent marks, bans, countdowns, "today" and file-name time stamps all come from
// here; durations since system start come from the monotonic clock (platform/monotonic_clock.h).
//
// Milliseconds since the epoch (the current microseconds divided by 1000, truncated). The run-time setting
// PELWICK_CLOCK_OFFSET_MS (a signed decimal number of milliseconds, read once) moves the clock forward or
// back, for trying the time rules by hand; setDeviceClockForTesting() replaces the clock in tests.
#include <QDate>
#include <QDateTime>
#include <QtGlobal>

#include <functional>

namespace darnovi {

class DeviceClock {
public:
    static qint64 nowMs();
    // The same instant in local time.
    static QDateTime now();
    // The local date of now().
    static QDate today();
};

// Shorthand for DeviceClock::nowMs().
qint64 deviceNowMs();
// Milliseconds since the epoch that the clock answers from now on; an empty function restores the system
// clock (with its offset).
void setDeviceClockForTesting(std::function<qint64()> clock);

}  // namespace darnovi
