#pragma once
// A one-shot gate a coroutine can await: `done()` is emitted once, on the first finish(). Awaiting a plain
// public signal of our own avoids awaiting Qt's private signals (QTimer::timeout), whose hidden argument
// arrives as a null reference.
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace darnovi {

class WaitGate : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    void finish() {
        if (finished) return;
        finished = true;
        emit done();
    }
signals:
    void done();
};

// Waits `ms`, or less when `owner` is destroyed first, so that a task of a screen that closes (or a program
// that ends) does not stay suspended behind a timer. The caller checks afterwards whether its owner lives.
inline QCoro::Task<> sleepWhileAlive(QObject* owner, int ms) {
    WaitGate gate;
    QTimer::singleShot(ms, &gate, [&gate] { gate.finish(); });
    if (owner) QObject::connect(owner, &QObject::destroyed, &gate, [&gate] { gate.finish(); });
    else gate.finish();
    if (!gate.finished) {
        auto done = qCoro(&gate, &WaitGate::done);
        co_await done;
    }
}

}  // namespace darnovi
