#pragma once
// Holds the shared thread pool for a test: while held, work queued there waits (so a test can see what the
// UI thread does meanwhile); release() lets it run and gives the pool its threads back.
//
// The holding task and the hold share their semaphores, so the task never reaches into the hold's own memory
// (a hold on a test's stack is gone, and its place taken by the next test's frames, while a woken pool thread
// may still be on its way out of acquire()); and release() returns only once the task has ended.
#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace darnovi::test {

class PoolHold {
public:
    PoolHold() : _threads(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->setMaxThreadCount(1);
        pool->start([state = _state] {
            state->held.release();
            state->release.acquire();
            state->ended.release();
        });
        _state->held.acquire();
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    void release() {
        if (_released) return;
        _released = true;
        _state->release.release();
        _state->ended.acquire();
        QThreadPool::globalInstance()->setMaxThreadCount(_threads);
    }

private:
    struct State {
        QSemaphore held;     // the task holds the pool's one thread
        QSemaphore release;  // the task may end
        QSemaphore ended;    // the task is past its last wait
    };
    int _threads;
    bool _released = false;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace darnovi::test
