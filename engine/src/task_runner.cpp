/*
 * Queues tasks from any thread and runs them in order of due time on a steady clock. post() adds
 * an entry under the mutex and asks the owning thread to arm the timer, whose timeout calls
 * runDueTasks(); that drains what is due and arms the timer again.
 */
#include "pelwick/task_runner.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace pelwick {

int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TaskRunner::TaskRunner(QObject* parent) : QObject(parent) {
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, [this] { runDueTasks(); });
}

TaskRunner::~TaskRunner() = default;

void TaskRunner::post(Task task, int64_t delayNs) {
    const int64_t now = steadyNowNs();
    {
        std::lock_guard lock(_mutex);
        // A delay reaching past kNoTaskDue is cut to just below it, which avoids overflow and
        // keeps the entry distinct from "no task".
        const int64_t due =
            delayNs <= 0 ? now : (delayNs > kNoTaskDue - now ? kNoTaskDue - 1 : now + delayNs);
        _queue.push_back({due, _seq++, std::move(task)});
    }
    // Wake the owning thread; the timer is (re)armed there.
    QMetaObject::invokeMethod(
        this, [this] { scheduleWake(); }, Qt::QueuedConnection);
}

int64_t TaskRunner::runDueTasks() {
    if (_running) return 0;  // a task that spins a nested loop must not re-enter the queue
    _running = true;
    for (;;) {
        Task next;
        {
            std::lock_guard lock(_mutex);
            const int64_t now = steadyNowNs();
            auto it = std::min_element(_queue.begin(), _queue.end(), [](const Entry& a, const Entry& b) {
                return a.due != b.due ? a.due < b.due : a.seq < b.seq;
            });
            if (it == _queue.end() || it->due > now) break;
            next = std::move(it->task);
            _queue.erase(it);
        }
        // Runs with the mutex released, so the task may call post(); what it posts without delay
        // runs in this same pass.
        if (next) next();
    }
    _running = false;
    int64_t until = kNoTaskDue;
    {
        std::lock_guard lock(_mutex);
        const int64_t now = steadyNowNs();
        for (const Entry& e : _queue) until = std::min(until, std::max<int64_t>(0, e.due - now));
    }
    // A QTimer may be started only from its own thread, so a call from another thread leaves it
    // alone.
    if (QThread::currentThread() == thread()) scheduleWake();
    return until;
}

void TaskRunner::scheduleWake() {
    int64_t until = kNoTaskDue;
    {
        std::lock_guard lock(_mutex);
        const int64_t now = steadyNowNs();
        for (const Entry& e : _queue) until = std::min(until, std::max<int64_t>(0, e.due - now));
    }
    if (until == kNoTaskDue) {
        _timer.stop();
        return;
    }
    // Round up to whole milliseconds so that the wake never comes before the task is due.
    const int64_t ms = std::min<int64_t>((until + 999'999) / 1'000'000, std::numeric_limits<int>::max());
    // An earlier wake is kept, as runDueTasks() arms the timer again. A wait of 1,500,000 ns gives
    // 2 ms.
    if (!_timer.isActive() || _timer.remainingTime() > ms) _timer.start(static_cast<int>(ms));
}

}  // namespace pelwick
