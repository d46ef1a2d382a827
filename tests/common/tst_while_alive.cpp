// The alive helper: a step's value while the owner lives; the waiting task stopped as soon as the owner goes,
// with the step itself run to its end; the step's failure handed on, and printed (never thrown) at the start.
#include "../support/console_lines.h"
#include "common/time_source.h"
#include "common/while_alive.h"
#include "platform/console.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

using namespace darnovi;
using namespace std::chrono_literals;
using darnovi::test::scaledMs;

namespace {
struct Trace {
    bool stepEnded = false;
    bool afterStep = false;
    int value = 0;
};

QCoro::Task<int> slowAnswer(Trace* trace, std::chrono::milliseconds after) {
    co_await QCoro::sleepFor(after);
    trace->stepEnded = true;
    co_return 42;
}

QCoro::Task<> failingStep() {
    co_await QCoro::sleepFor(10ms);
    throw std::runtime_error("the step broke");
}

// A task of `owner`: one step, then a mark that it went on.
QCoro::Task<> ownersTask(QObject* owner, Trace* trace, std::chrono::milliseconds stepTime) {
    auto step = whileAlive(owner, slowAnswer(trace, stepTime));
    trace->value = co_await step;
    trace->afterStep = true;
}

// Runs the loop until the task has ended; false after `ms`.
bool runUntilDone(QCoro::Task<>& task, int ms) {
    QElapsedTimer waited;
    waited.start();
    while (!task.isReady() && waited.elapsed() < scaledMs(ms)) QTest::qWait(5);
    return task.isReady();
}
}  // namespace

class TestWhileAlive : public QObject {
    Q_OBJECT
    ConsoleLines _lines;

private slots:

    // The step's value reaches the task while the owner lives.
    void valueWhileTheOwnerLives() {
        QObject owner;
        Trace trace;
        QCoro::waitFor(runWhileAlive(ownersTask(&owner, &trace, 20ms)));
        QCOMPARE(trace.value, 42);
        QVERIFY(trace.afterStep);
    }

    // The owner goes while the step runs: the task ends at once, nothing after the step runs, and the step
    // itself still runs to its end. Without an owner the task stops before its step's value is used.
    void ownerGoneStopsTheTask_data() {
        QTest::addColumn<bool>("withOwner");
        QTest::newRow("owner destroyed during the step") << true;
        QTest::newRow("no owner") << false;
    }
    void ownerGoneStopsTheTask() {
        QFETCH(bool, withOwner);
        auto owner = std::make_unique<QObject>();
        Trace trace;
        QCoro::Task<> task = runWhileAlive(ownersTask(withOwner ? owner.get() : nullptr, &trace, 400ms));
        if (withOwner) {
            QTest::qWait(30);
            QVERIFY(!task.isReady());
            owner.reset();
            // Inside the owner's destruction, not from a later turn of the event loop (at the end of a
            // program there is none, and the task would stay suspended).
            QVERIFY(task.isReady());
        }
        QVERIFY(runUntilDone(task, 5000));
        QVERIFY(!trace.afterStep);
        QVERIFY(!trace.stepEnded);  // the task ended before its step did
        QTRY_VERIFY(trace.stepEnded);
        QVERIFY(!trace.afterStep);
    }

    // A failed step fails the task while the owner lives; at the start the failure is printed, not thrown.
    void stepFailurePassesThrough() {
        QObject owner;
        bool caught = false;
        auto task = [&]() -> QCoro::Task<> {
            try {
                auto step = whileAlive(&owner, failingStep());
                co_await step;
            } catch (const std::runtime_error&) {
                caught = true;
            }
        };
        QCoro::waitFor(task());
        QVERIFY(caught);

        _lines.clear();
        auto unguarded = [&]() -> QCoro::Task<> {
            auto step = whileAlive(&owner, failingStep());
            co_await step;
        };
        QCoro::waitFor(runWhileAlive(unguarded()));
        QCOMPARE(_lines.size(), 1);
        QVERIFY(_lines.front().contains(QStringLiteral("the step broke")));
    }

    // A sleep of an owner that goes ends inside the owner's destruction; without an owner it ends at once.
    void sleepEndsWithItsOwner() {
        auto owner = std::make_unique<QObject>();
        QCoro::Task<> sleeping = sleepWhileAlive(owner.get(), 60000);
        QTest::qWait(10);
        QVERIFY(!sleeping.isReady());
        owner.reset();
        QVERIFY(sleeping.isReady());
        QVERIFY(sleepWhileAlive(nullptr, 60000).isReady());
    }

    // A wait of seconds ends at its time, never before it (a time-out of a send is one): waits started at
    // different points of a second, on the system's time source and as a task's sleep.
    void secondsLongWaitsNeverEndEarly() {
        constexpr int kWaits = 8;
        constexpr int kWaitMs = 2100;
        SystemTimeSource time;
        QObject owner;
        std::vector<std::unique_ptr<TimeSource::Pending>> pending;
        std::vector<QCoro::Task<>> sleeps;
        std::vector<qint64> startedMs;
        std::vector<qint64> endedMs(2 * kWaits, -1);
        for (int n = 0; n < kWaits; ++n) {
            startedMs.push_back(time.nowMs());
            pending.push_back(time.callAfter(kWaitMs, [&, n] { endedMs[n] = time.nowMs(); }));
            sleeps.push_back([](QObject* owner, qint64* ended, SystemTimeSource* time) -> QCoro::Task<> {
                co_await sleepWhileAlive(owner, kWaitMs);
                *ended = time->nowMs();
            }(&owner, &endedMs[kWaits + n], &time));
            QTest::qWait(37);
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::count(endedMs.begin(), endedMs.end(), -1) == 0, scaledMs(20000));
        for (int n = 0; n < 2 * kWaits; ++n)
            QVERIFY2(endedMs[n] - startedMs[n % kWaits] >= kWaitMs,
                     qPrintable(QString("%1: %2 ms").arg(n).arg(endedMs[n] - startedMs[n % kWaits])));
    }

    // What the step runs on stays alive until the step has ended, also when the owner went first.
    void keepAliveLastsUntilTheStepEnds() {
        auto owner = std::make_unique<QObject>();
        Trace trace;
        auto resource = std::make_shared<int>(7);
        std::weak_ptr<int> watch = resource;
        auto task = [&, r = std::move(resource)]() mutable -> QCoro::Task<> {
            auto step = whileAlive(owner.get(), slowAnswer(&trace, 200ms), std::move(r));
            co_await step;
        };
        QCoro::Task<> running = runWhileAlive(task());
        QTest::qWait(30);
        owner.reset();
        QVERIFY(runUntilDone(running, 5000));
        QVERIFY(!watch.expired());
        QTRY_VERIFY(trace.stepEnded);
        QTRY_VERIFY(watch.expired());
    }
};

QTEST_GUILESS_MAIN(TestWhileAlive)
#include "tst_while_alive.moc"
