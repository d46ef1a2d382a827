#pragma once
// The engine's platform-thread task queue. Tasks are posted from any thread and run on the thread that owns
// the runner. The runner drives itself through Qt's event dispatcher, and a host loop may also give it turns
// with runDueTasks(), which answers the nanoseconds until the next task falls due.
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

namespace pelwick {

inline constexpr int64_t kNoTaskDue = std::numeric_limits<int64_t>::max();

class TaskRunner : public QObject {
    Q_OBJECT
public:
    using Task = std::function<void()>;
    explicit TaskRunner(QObject* parent = nullptr);
    ~TaskRunner() override;

    // Thread-safe. A delay of 0 runs the task at the next turn.
    void post(Task task, int64_t delayNs = 0);
    // Runs every task that is due now, in order of due time then posting order. Answers the nanoseconds until
    // the next task, or kNoTaskDue.
    int64_t runDueTasks();

private:
    struct Entry {
        int64_t due;
        uint64_t seq;
        Task task;
    };
    void scheduleWake();
    std::mutex _mutex;
    std::vector<Entry> _queue;
    uint64_t _seq = 0;
    QTimer _timer;
    bool _running = false;
};

int64_t steadyNowNs();

}  // namespace pelwick
