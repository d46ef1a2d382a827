#pragma once
// Holds the shared thread pool for a test: while held, work queued there waits (so a test can see what the
// UI thread does meanwhile); release() lets it run and gives the pool its threads back.
#include <QSemaphore>
#include <QThreadPool>

namespace darnovi::test {

class PoolHold {
public:
    PoolHold() : _threads(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->setMaxThreadCount(1);
        pool->start([this] {
            _held.release();
            _release.acquire();
        });
        _held.acquire();
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    void release() {
        if (_released) return;
        _released = true;
        _release.release();
        QThreadPool::globalInstance()->setMaxThreadCount(_threads);
    }

private:
    int _threads;
    bool _released = false;
    QSemaphore _held;
    QSemaphore _release;
};

}  // namespace darnovi::test
