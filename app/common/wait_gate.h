#pragma once
// A one-shot gate a coroutine can await: `done()` is emitted once, on the first finish(). Awaiting a plain
// public signal of our own avoids awaiting Qt's private signals (QTimer::timeout), whose hidden argument
// arrives as a null reference.
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace darnovi {

class WaitGate : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    // Ends the wait: `done()` now, and a coroutine awaiting ended() goes on from the event loop.
    void finish() {
        if (finished) return;
        finished = true;
        emit done();
        if (_waiter)
            QMetaObject::invokeMethod(
                this, [this] { _resume(); }, Qt::QueuedConnection);
    }
    // Ends the wait because what it waited on is being destroyed: a coroutine awaiting ended() goes on now,
    // inside this call. At the end of a program no event loop runs again, and a coroutine left waiting for
    // one would stay suspended, its frames never freed.
    void finishNow() {
        if (!finished) {
            finished = true;
            emit done();
        }
        _resume();
    }

    // Awaited as `auto ended = gate.ended(); co_await ended;`: goes on at once when the gate is finished
    // already.
    struct Ended {
        WaitGate* gate;
        bool await_ready() const noexcept { return gate->finished; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { gate->_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Ended ended() { return Ended{this}; }

signals:
    void done();

private:
    void _resume() {
        if (std::coroutine_handle<> waiter = std::exchange(_waiter, {})) waiter.resume();
    }
    std::coroutine_handle<> _waiter;
};

// Waits until the timer that `arm(gate)` sets finishes the gate, or less when `owner` is destroyed first;
// what `arm` answers is kept until the wait ends. (`arm` is a std::function: a coroutine's frame that held a
// lambda would be a type without linkage.)
inline QCoro::Task<> waitWhileAlive(QObject* owner, std::function<std::shared_ptr<void>(WaitGate&)> arm) {
    WaitGate gate;
    const std::shared_ptr<void> armed = arm(gate);
    if (owner)
        QObject::connect(owner, &QObject::destroyed, &gate, [&gate] { gate.finishNow(); });
    else
        gate.finish();
    auto ended = gate.ended();
    co_await ended;
}

// Waits `ms` (never less: a precise timer), or less only when `owner` is destroyed first, so that a task of a
// screen that closes (or a program that ends) does not stay suspended behind a timer. Awaited as
// whileAlive(owner, sleepWhileAlive(owner, ms)), the task stops there when its owner went.
inline QCoro::Task<> sleepWhileAlive(QObject* owner, int ms) {
    return waitWhileAlive(owner, [ms](WaitGate& gate) {
        QTimer::singleShot(ms, Qt::PreciseTimer, &gate, [&gate] { gate.finish(); });
        return std::shared_ptr<void>();
    });
}

}  // namespace darnovi
