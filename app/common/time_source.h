#pragma once
// Where the program's waits take their time from: a retry period, the splash's least time. The system's time
// source is Qt's timers on the event loop; the root makes the run's one and hands it on. A test hands the
// services a source of its own, which it moves forward by hand, so that a wait of seconds passes at once and
// at an exact point.
//
// Countdown is the single-shot timer over a source that the services use in place of QTimer, and
// sleepWhileAlive(owner, ms, time) the wait of a task.
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>

namespace darnovi {

class TimeSource {
public:
    // A call that waits for its time; dropping it cancels the call.
    class Pending {
    public:
        virtual ~Pending() = default;
    };

    virtual ~TimeSource() = default;
    // Milliseconds on this source from a start of its own: only differences mean anything.
    virtual qint64 nowMs() = 0;
    // Calls `fire` once, when `ms` have passed on this source, unless the answer is dropped first. Dropping
    // it from inside `fire` is allowed.
    [[nodiscard]] virtual std::unique_ptr<Pending> callAfter(int ms, std::function<void()> fire) = 0;
};

// The system's time: Qt's precise single-shot timers (never before their time) and the time since this
// object was made. The root makes the run's one and hands it on; an object that waits before any services
// reach it owns one of its own.
class SystemTimeSource final : public TimeSource {
public:
    SystemTimeSource();
    qint64 nowMs() override;
    [[nodiscard]] std::unique_ptr<Pending> callAfter(int ms, std::function<void()> fire) override;

private:
    QElapsedTimer _started;
};

// A single-shot timer on a time source.
class Countdown : public QObject {
    Q_OBJECT
public:
    explicit Countdown(TimeSource& time, QObject* parent = nullptr);
    ~Countdown() override;

    // (Re)starts: timeout() comes once `ms` from now, unless stopped or started again first.
    void start(int ms);
    void stop();
    bool isActive() const { return _pending != nullptr; }

signals:
    void timeout();

private:
    TimeSource* _time;
    std::unique_ptr<TimeSource::Pending> _pending;
};

// Waits `ms` on `time`, or less when `owner` is destroyed first (common/wait_gate.h's sleepWhileAlive on a
// time source).
QCoro::Task<> sleepWhileAlive(QObject* owner, int ms, TimeSource& time);

}  // namespace darnovi
