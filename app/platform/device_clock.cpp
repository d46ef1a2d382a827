#include "platform/device_clock.h"

#include "platform/console.h"

#include <QElapsedTimer>

namespace darnovi {

namespace {
std::function<qint64()>& testClock() {
    static std::function<qint64()> clock;
    return clock;
}

// The run-time settings, read once: PELWICK_CLOCK_AT starts the clock at that instant, PELWICK_CLOCK_OFFSET_MS
// moves it on top of that.
qint64 settingsOffsetMs() {
    qint64 offset = clockAtOffsetMs(qEnvironmentVariable("PELWICK_CLOCK_AT"), QDateTime::currentMSecsSinceEpoch());
    bool ok = false;
    const qint64 moved = qEnvironmentVariable("PELWICK_CLOCK_OFFSET_MS").trimmed().toLongLong(&ok);
    return ok ? offset + moved : offset;
}
}  // namespace

qint64 clockAtOffsetMs(const QString& instant, qint64 systemNowMs) {
    const QString text = instant.trimmed();
    if (text.isEmpty()) return 0;
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid() || at.timeSpec() == Qt::LocalTime) {
        consoleLine(QStringLiteral("PELWICK_CLOCK_AT \"%1\" is not an ISO 8601 instant with a zone; the clock is not moved")
                        .arg(text));
        return 0;
    }
    return at.toMSecsSinceEpoch() - systemNowMs;
}

qint64 DeviceClock::nowMs() {
    if (testClock()) return testClock()();
    static const qint64 offset = settingsOffsetMs();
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

void shiftDeviceClockForTesting(qint64 ms) {
    const qint64 from = DeviceClock::nowMs() + ms;
    QElapsedTimer running;
    running.start();
    testClock() = [from, running] { return from + running.elapsed(); };
}

}  // namespace darnovi
