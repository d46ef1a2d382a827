// The UI-thread loop against a scripted message queue and a clock under the test's control.
#include "event_loop.h"

#include <QTest>

#include <deque>
#include <functional>
#include <string>
#include <vector>

using namespace pelwick::host;

namespace {

// Time stands still unless a test sets `now`, so waits and due times come out as exact numbers. It
// starts at one second, not zero, which lets an absolute due time be told from a bare delay.
struct FakeClock : SteadyClock {
    int64_t now = 1'000'000'000;
    int64_t NowNs() override { return now; }
};

// A queue of messages; each wait records its time-out, lets the clock run and may deliver scripted messages.
struct FakePump : MessagePump {
    std::deque<Message> queue;
    std::vector<uint32_t> waits;
    // Not owned, null for no logging. Pointing an engine's `log` at the same vector shows how
    // dispatches and turns interleave.
    std::vector<std::string>* log = nullptr;
    std::function<void(FakePump&, uint32_t)> onWait;  // what arrives during a wait
    int dispatched = 0;

    void WaitForInput(uint32_t timeoutMs) override {
        // Recorded before `onWait` runs, so the hook sees the current wait counted: `waits.size()
        // == 2` means during the second wait. The fake returns at once whatever the time-out, so
        // an infinite wait can't hang a test by itself.
        waits.push_back(timeoutMs);
        if (onWait) onWait(*this, timeoutMs);
    }
    bool TakeMessage(Message* m) override {
        if (queue.empty()) return false;
        *m = queue.front();
        queue.pop_front();
        return true;
    }
    void Dispatch(const Message& m) override {
        ++dispatched;
        if (log) log->push_back("dispatch " + std::to_string(m.tag));
    }
};

struct FakeEngine : LoopEngine {
    // Delays in nanoseconds counted from the turn, not points in time.
    std::vector<int64_t> answers;  // consumed in order; the last repeats
    int turns = 0;
    std::vector<std::string>* log = nullptr;
    std::string name;
    int64_t ProcessMessages() override {
        // The empty case must be tested first, because `answers.size() - 1` would wrap to a huge
        // index. With two answers, turns 0, 1, 2 read indices 0, 1, 1.
        const int64_t a = answers.empty() ? kNoTime : answers[std::min<size_t>(turns, answers.size() - 1)];
        ++turns;
        if (log) log->push_back("turn " + name);
        return a;
    }
};

// The tag is what the log prints. The tests rely on type 1 being different from
// `kQuitLoopMessage`.
Message msg(uint64_t tag) {
    return Message{1, tag};
}
Message quit() {
    return Message{kQuitLoopMessage, 0};
}

// Runs the loop with these engines until its second wait and answers the time-outs of both waits.
std::vector<uint32_t> firstTwoWaits(SteadyClock& clock, std::initializer_list<LoopEngine*> engines) {
    FakePump pump;
    EngineEventLoop loop(pump, clock);
    for (LoopEngine* e : engines) loop.AddEngine(e);
    // The first wait delivers nothing, so the engines get their turn and set the second time-out.
    // Without the quit queued in the second wait, `Run` would never return.
    pump.onWait = [](FakePump& p, uint32_t) {
        if (p.waits.size() == 2) p.queue.push_back(quit());
    };
    loop.Run();
    return pump.waits;
}

}  // namespace

class TestEventLoop : public QObject {
    Q_OBJECT
private slots:
    void waitTimeout_data() {
        QTest::addColumn<qint64>("due");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<uint>("expected");
        QTest::newRow("due now") << qint64(1000) << qint64(1000) << 0u;
        // The difference is negative here and has to become 0; cast to unsigned it would be a very
        // long wait.
        QTest::newRow("due in the past") << qint64(1000) << qint64(5'000'000) << 0u;
        QTest::newRow("16 ms") << qint64(16'000'000) << qint64(0) << 16u;
        // Whole milliseconds are rounded down: 16,999,999 ns gives 16, so the wait can end just
        // before the task is due.
        QTest::newRow("fraction dropped") << qint64(16'999'999) << qint64(0) << 16u;
        QTest::newRow("under a millisecond") << qint64(999'999) << qint64(0) << 0u;
        QTest::newRow("no task due waits for input only")
            << qint64(kNoTime) << qint64(0) << uint(kInfiniteWait);
        // A due time that is far off but real must stay distinct from `kNoTime`, so its wait is
        // capped one below `kInfiniteWait`.
        QTest::newRow("longer than 32 bits of ms")
            << qint64(kNoTime - 1) << qint64(0) << uint(kInfiniteWait - 1);
        // 4294967295 ms is the largest 32-bit count, and it too must land on the cap and not on
        // the infinite value.
        QTest::newRow("49.7 days exactly")
            << qint64(4294967295LL * 1'000'000) << qint64(0) << uint(kInfiniteWait - 1);
        // 10 ms minus -5000 ms is 5010 ms: only the difference counts, not the clock's sign.
        QTest::newRow("negative clock") << qint64(10'000'000) << qint64(-5'000'000'000LL) << 5010u;
    }
    void waitTimeout() {
        QFETCH(qint64, due);
        QFETCH(qint64, now);
        QFETCH(uint, expected);
        QCOMPARE(WaitTimeoutMs(due, now), expected);
    }

    void firstPassDoesNotBlock() {
        FakeClock clock;
        FakeEngine engine;
        engine.answers = {kNoTime};
        const auto waits = firstTwoWaits(clock, {&engine});
        QCOMPARE(waits.at(0), 0u);
        // The engine had no task: the next wait is for input only.
        QCOMPARE(waits.at(1), kInfiniteWait);
    }

    void engineDelayBecomesTheWait_data() {
        QTest::addColumn<qint64>("answer");
        QTest::addColumn<qint64>("elapsedAfterTurn");
        QTest::addColumn<uint>("expectedWait");
        QTest::newRow("16 ms") << qint64(16'000'000) << qint64(0) << 16u;
        // Due at t + 16 ms, while the clock reads t + 5 ms when the second wait is computed, which
        // leaves 11 ms.
        QTest::newRow("16 ms less 5 ms passed") << qint64(16'000'000) << qint64(5'000'000) << 11u;
        QTest::newRow("0") << qint64(0) << qint64(0) << 0u;
        QTest::newRow("already overdue") << qint64(1'000'000) << qint64(3'000'000) << 0u;
    }
    void engineDelayBecomesTheWait() {
        QFETCH(qint64, answer);
        QFETCH(qint64, elapsedAfterTurn);
        QFETCH(uint, expectedWait);
        // The clock's reads in order: the loop's start, the first wait, the engine's turn, the second wait.
        struct ScriptedClock : SteadyClock {
            std::vector<int64_t> reads;
            size_t next = 0;
            // Reads past the script repeat the last value.
            int64_t NowNs() override { return reads[std::min(next++, reads.size() - 1)]; }
        } clock;
        const int64_t t = 5'000'000'000;
        // The elapsed time sits in the fourth read, so this depends on how often the loop reads
        // its clock: one more `NowNs` call before the second wait would shift the script and
        // change the result.
        clock.reads = {t, t, t, t + elapsedAfterTurn};
        FakeEngine engine;
        engine.answers = {answer};
        const auto waits = firstTwoWaits(clock, {&engine});
        QCOMPARE(waits.at(0), 0u);
        QCOMPARE(waits.at(1), expectedWait);
    }

    void earliestOfTwoEnginesWins() {
        FakeClock clock;
        FakeEngine a, b;
        a.answers = {40'000'000};
        b.answers = {10'000'000};
        QCOMPARE(firstTwoWaits(clock, {&a, &b}).at(1), 10u);
    }

    void quitEndsRunWhereItStands() {
        FakeClock clock;
        FakePump pump;
        std::vector<std::string> log;
        pump.log = &log;
        FakeEngine engine;
        engine.log = &log;
        engine.name = "e";
        EngineEventLoop loop(pump, clock);
        loop.AddEngine(&engine);
        // All is queued before `Run` and there is no `onWait`, so the queued quit is what ends the
        // loop. It is neither dispatched nor followed by an engine turn.
        pump.queue = {msg(1), msg(2), quit(), msg(3)};
        loop.Run();
        const std::vector<std::string> expected = {"dispatch 1", "turn e", "dispatch 2", "turn e"};
        QCOMPARE(log, expected);
        QCOMPARE(pump.queue.size(), size_t(1));  // the message after the quit stays undelivered
    }

    void engineTurnAfterEveryMessage() {
        FakeClock clock;
        FakePump pump;
        FakeEngine engine;
        EngineEventLoop loop(pump, clock);
        loop.AddEngine(&engine);
        for (int i = 0; i < 10; ++i) pump.queue.push_back(msg(i));
        // All ten messages are taken after the first wait; the second brings just the quit, which
        // adds no turn.
        pump.onWait = [](FakePump& p, uint32_t) {
            if (p.waits.size() == 2) p.queue.push_back(quit());
        };
        loop.Run();
        QCOMPARE(pump.dispatched, 10);
        QCOMPARE(engine.turns, 10);  // no extra turn for a pass that had messages
    }

    void engineSetIsASet() {
        FakeClock clock;
        FakePump pump;
        FakeEngine a, b;
        EngineEventLoop loop(pump, clock);
        loop.AddEngine(&a);
        loop.AddEngine(&a);
        loop.RemoveEngine(&b);  // not in the set: nothing happens
        QVERIFY(loop.HasEngine(&a));
        // Runs one round directly, without `Run`, so a double entry would show as two turns.
        loop.RunEngineTasks();
        QCOMPARE(a.turns, 1);
        loop.RemoveEngine(&a);
        QVERIFY(!loop.HasEngine(&a));
    }

    void noEngineMeansNoDueTime() {
        FakeClock clock;
        FakePump pump;
        EngineEventLoop loop(pump, clock);
        // `WaitTimeoutMs` turns this value into a wait for input only.
        QCOMPARE(loop.RunEngineTasks(), kNoTime);
    }

    void engineWithoutTaskNeverShortensTheWait() {
        FakeClock clock;
        FakePump pump;
        FakeEngine idle, busy;
        idle.answers = {kNoTime};
        busy.answers = {25'000'000};
        EngineEventLoop loop(pump, clock);
        loop.AddEngine(&idle);
        loop.AddEngine(&busy);
        // The result is a point in time, 1,000,000,000 + 25,000,000, and the idle engine's
        // `kNoTime` must not be added to the clock like a delay.
        QCOMPARE(loop.RunEngineTasks(), clock.now + 25'000'000);
    }

    void hugeAnswerDoesNotOverflow() {
        FakeClock clock;
        clock.now = kNoTime / 2;
        FakePump pump;
        FakeEngine engine;
        // Clock plus answer would be about one and a half times `kNoTime`.
        engine.answers = {kNoTime - 1};
        EngineEventLoop loop(pump, clock);
        loop.AddEngine(&engine);
        const int64_t due = loop.RunEngineTasks();
        QVERIFY(due > clock.now);
        // The sum must also stay below `kNoTime` itself, or a real task would be waited for
        // without end.
        QCOMPARE(WaitTimeoutMs(due, clock.now), kInfiniteWait - 1);
    }

    void engineRemovedDuringATurnGetsNoFurtherTurn() {
        FakeClock clock;
        FakePump pump;
        EngineEventLoop loop(pump, clock);
        // Changes the engine set while `RunEngineTasks` is going through it. `loop` and `victim`
        // must be set before its first turn, as `loop` is used unchecked.
        struct Remover : LoopEngine {
            EngineEventLoop* loop = nullptr;
            LoopEngine* victim = nullptr;
            int64_t ProcessMessages() override {
                loop->RemoveEngine(victim);
                return kNoTime;
            }
        };
        FakeEngine victim;
        Remover remover;
        remover.loop = &loop;
        remover.victim = &victim;
        loop.AddEngine(&remover);
        loop.AddEngine(&victim);
        loop.RunEngineTasks();
        // In this round the remover asks again for an engine that is already out of the set, which
        // must do nothing.
        loop.RunEngineTasks();
        // Whatever the address order, the victim had at most the one turn before its removal.
        QVERIFY(victim.turns <= 1);
    }
};

// No application object is made; the fakes replace both the message queue and the clock.
QTEST_APPLESS_MAIN(TestEventLoop)
#include "tst_event_loop.moc"
