#include "common/time_source.h"

#include "common/wait_gate.h"

#include <QTimer>

namespace darnovi {

namespace {

// A single-shot Qt timer whose receiver is the pending call itself: once the call is dropped, the timer
// finds no receiver and calls nothing.
class QtPending : public TimeSource::Pending {
public:
    QObject receiver;
};

}  // namespace

SystemTimeSource::SystemTimeSource() {
    _started.start();
}

qint64 SystemTimeSource::nowMs() {
    return _started.elapsed();
}

std::unique_ptr<TimeSource::Pending> SystemTimeSource::callAfter(int ms, std::function<void()> fire) {
    auto pending = std::make_unique<QtPending>();
    // From 2 s on Qt's default is a coarse timer, which may fire up to 5 % before the time asked.
    QTimer::singleShot(ms, Qt::PreciseTimer, &pending->receiver, std::move(fire));
    return pending;
}

Countdown::Countdown(TimeSource& time, QObject* parent) : QObject(parent), _time(&time) {}

Countdown::~Countdown() = default;

void Countdown::start(int ms) {
    _pending = _time->callAfter(ms, [this] {
        _pending.reset();
        emit timeout();
    });
}

void Countdown::stop() {
    _pending.reset();
}

QCoro::Task<> sleepWhileAlive(QObject* owner, int ms, TimeSource& time) {
    return waitWhileAlive(owner, [ms, &time](WaitGate& gate) -> std::shared_ptr<void> {
        return time.callAfter(ms, [&gate] { gate.finish(); });
    });
}

}  // namespace darnovi
