#pragma once
// A one-shot gate a coroutine can await: `done()` is emitted once, on the first finish(). Awaiting a plain
// public signal of our own avoids awaiting Qt's private signals (QTimer::timeout), whose hidden argument
// arrives as a null reference.
#include <QObject>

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

}  // namespace darnovi
