#include "platform/device_clock.h"

#include "platform/console.h"

#include <QElapsedTimer>

namespace darnovi {

namespace {
// The run-time settings: PELWICK_CLOCK_AT starts the clock at that instant, PELWICK_CLOCK_OFFSET_MS moves it
// on top of that.
qint64 settingsOffsetMs() {
    qint64 offset =
        clockAtOffsetMs(qEnvironmentVariable("PELWICK_CLOCK_AT"), QDateTime::currentMSecsSinceEpoch());
    bool ok = false;
    const qint64 moved = qEnvironmentVariable("PELWICK_CLOCK_OFFSET_MS").trimmed().toLongLong(&ok);
    return ok ? offset + moved : offset;
}

// Read at the first reading of any clock and fixed for the process from then on (a fact of its start, as the
// simulator's clock takes it), so that the clocks of the program and of a test agree.
qint64 processOffsetMs() {
    static const qint64 offset = settingsOffsetMs();
    return offset;
}
}  // namespace

qint64 clockAtOffsetMs(const QString& instant, qint64 systemNowMs) {
    const QString text = instant.trimmed();
    if (text.isEmpty()) return 0;
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid() || at.timeSpec() == Qt::LocalTime) {
        consoleLine(
            QStringLiteral(
                "PELWICK_CLOCK_AT \"%1\" is not an ISO 8601 instant with a zone; the clock is not moved")
                .arg(text));
        return 0;
    }
    return at.toMSecsSinceEpoch() - systemNowMs;
}

qint64 DeviceClock::nowMs() const {
    if (_testClock) return _testClock();
    return QDateTime::currentMSecsSinceEpoch() + processOffsetMs();
}

QDateTime DeviceClock::now() const {
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

QDate DeviceClock::today() const {
    return now().date();
}

void DeviceClock::shiftForTesting(qint64 ms) {
    const qint64 from = nowMs() + ms;
    QElapsedTimer running;
    running.start();
    _testClock = [from, running] { return from + running.elapsed(); };
}

}  // namespace darnovi
