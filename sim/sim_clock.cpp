#include "sim_clock.h"

#include <QDateTime>
#include <QTimer>

namespace darnovi::sim {

namespace {

class SystemClock : public SimClock {
public:
    qint64 nowMs() override {
        static const qint64 offset = [] {
            const QString text = qEnvironmentVariable("PELWICK_CLOCK_AT").trimmed();
            const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (text.isEmpty()) return qint64(0);
            if (!at.isValid() || at.timeSpec() == Qt::LocalTime) {
                qWarning(
                    "platform-sim: PELWICK_CLOCK_AT \"%s\" is not an instant with a zone; the clock is not "
                    "moved",
                    qPrintable(text));
                return qint64(0);
            }
            return at.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch();
        }();
        return QDateTime::currentMSecsSinceEpoch() + offset;
    }
    void callAfter(int ms, QObject* context, std::function<void()> fire) override {
        QTimer::singleShot(ms, context, std::move(fire));
    }
};

SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}

SimClock*& chosen() {
    static SimClock* clock = nullptr;
    return clock;
}

}  // namespace

SimClock& SimClock::current() {
    return chosen() ? *chosen() : systemClock();
}

void SimClock::use(SimClock* clock) {
    chosen() = clock;
}

}  // namespace darnovi::sim
