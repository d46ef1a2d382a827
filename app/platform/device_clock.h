#pragma once
// The device clock: the wall-clock time of this device, the one place the application reads it. Trusted
// time, the 23-hour rule, recent marks, bans, countdowns, "today" and file-name time stamps all come from
// here; durations since system start come from the monotonic clock (platform/monotonic_clock.h). The root
// of a run makes one with its clocks (platform/clocks.h) and hands it on; code deep in the models takes the
// instant it needs from its caller.
//
// Milliseconds since the epoch (the current microseconds divided by 1000, truncated). Two run-time settings,
// read once per process, move it for trying the time rules by hand and for running the tests at fixed
// instants: PELWICK_CLOCK_AT (an ISO 8601 instant with its zone, "2027-01-31T00:05:00+03:00") starts the
// clock at that instant, from where it runs on; PELWICK_CLOCK_OFFSET_MS (a signed decimal number of
// milliseconds) moves it forward or back on top of that. Every clock of the process starts from the same
// instant. A test replaces the answers of its own clock (setForTesting, shiftForTesting).
#include <QDate>
#include <QDateTime>
#include <QtGlobal>

#include <functional>

namespace darnovi {

class DeviceClock {
public:
    qint64 nowMs() const;
    // The same instant in local time.
    QDateTime now() const;
    // The local date of now().
    QDate today() const;

    // Milliseconds since the epoch that this clock answers from now on; an empty function restores the
    // system clock (with the settings' offset).
    void setForTesting(std::function<qint64()> clock) { _testClock = std::move(clock); }
    // From now on this clock runs `ms` ahead of what it answers now (behind for a negative `ms`).
    void shiftForTesting(qint64 ms);

private:
    std::function<qint64()> _testClock;
};

// How far PELWICK_CLOCK_AT's `instant` lies from `systemNowMs`; 0 for an empty text, and 0 with a line on
// the console for one that is not an instant with a zone.
qint64 clockAtOffsetMs(const QString& instant, qint64 systemNowMs);

}  // namespace darnovi
