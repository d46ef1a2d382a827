#include "platform/device_clock.h"

namespace darnovi {

namespace {
std::function<qint64()>& testClock() {
    static std::function<qint64()> clock;
    return clock;
}

qint64 offsetMs() {
    bool ok = false;
    const qint64 offset = qEnvironmentVariable("PELWICK_CLOCK_OFFSET_MS").trimmed().toLongLong(&ok);
    return ok ? offset : 0;
}
}  // namespace

qint64 DeviceClock::nowMs() {
    if (testClock()) return testClock()();
    static const qint64 offset = offsetMs();
    return QDateTime::currentMSecsSinceEpoch() + offset;
}

QDateTime DeviceClock::now() {
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

QDate DeviceClock::today() {
    return now().date();
}

qint64 deviceNowMs() {
    return DeviceClock::nowMs();
}

void setDeviceClockForTesting(std::function<qint64()> clock) {
    testClock() = std::move(clock);
}

}  // namespace darnovi
