#pragma once
// The device clock of the sign-in area: milliseconds since the epoch (the current microseconds divided by
// 1000, truncated). The start-up gate's 23-hour rule and the tap gestures read it from here so that a test
// can move time: setDeviceClockForTesting() replaces the clock, and the run-time setting
// PELWICK_CLOCK_OFFSET_MS (a signed decimal number of milliseconds) moves the default clock forward or back,
// for trying the rule by hand.
#include <QtGlobal>

#include <functional>

namespace darnovi {

qint64 deviceNowMs();
// An empty function restores the system clock.
void setDeviceClockForTesting(std::function<qint64()> clock);

}  // namespace darnovi
