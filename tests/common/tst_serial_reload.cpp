// The serial reload of the screen states: requests made while a pass runs give one more pass, not one each;
// a failing pass ends its run without blocking the next; an owner that goes away mid-pass ends the run
// quietly.
#include "../support/console_lines.h"
#include "common/serial_reload.h"
#include "platform/console.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace darnovi;

namespace {

QCoro::Task<> opened(std::shared_ptr<WaitGate> gate) {
    if (!gate->finished) {
        auto done = qCoro(gate.get(), &WaitGate::done);
        co_await done;
    }
}

// A screen state whose every pass waits until the test opens its gate.
class Owner : public QObject {
public:
    SerialReload reload;
    int passes = 0;
    int finished = 0;
    bool fail = false;
    std::shared_ptr<WaitGate> gate;

    void request() {
        reload.request([this] { return _pass(); }, [this] { ++finished; });
    }

private:
    QCoro::Task<> _pass() {
        ++passes;
        gate = std::make_shared<WaitGate>();
        auto waiting = whileAlive(this, opened(gate));
        co_await waiting;
        if (fail) throw std::runtime_error("the pass broke");
    }
};

}  // namespace

class TestSerialReload : public QObject {
    Q_OBJECT

    // The passes' lines would only crowd the output.
    test::ConsoleLines _quiet{test::ConsoleLines::Echo::TEST_LOG};

private slots:

    void requestsDuringAPassGiveOneMorePass() {
        Owner owner;
        owner.request();
        QCOMPARE(owner.passes, 1);
        QVERIFY(owner.reload.running());
        owner.request();
        owner.request();
        QCOMPARE(owner.passes, 1);

        owner.gate->finish();
        QTRY_COMPARE(owner.passes, 2);
        QCOMPARE(owner.finished, 0);
        owner.gate->finish();
        QTRY_COMPARE(owner.finished, 1);
        QVERIFY(!owner.reload.running());
        QCOMPARE(owner.passes, 2);

        owner.request();  // a new run after the last one ended
        QCOMPARE(owner.passes, 3);
        owner.gate->finish();
        QTRY_COMPARE(owner.finished, 2);
    }

    void failedPassDoesNotBlockTheNextRun() {
        Owner owner;
        owner.fail = true;
        owner.request();
        owner.request();  // asked for while the failing pass runs: dropped with its run
        owner.gate->finish();
        QTRY_VERIFY(!owner.reload.running());
        QCOMPARE(owner.passes, 1);
        QCOMPARE(owner.finished, 0);

        owner.fail = false;
        owner.request();
        QCOMPARE(owner.passes, 2);
        owner.gate->finish();
        QTRY_COMPARE(owner.finished, 1);
    }

    void ownerGoneEndsTheRunQuietly() {
        auto owner = std::make_unique<Owner>();
        owner->request();
        owner->request();
        const std::shared_ptr<WaitGate> gate = owner->gate;
        owner.reset();  // the pass's wait ends at once; nothing of the owner is touched after
        gate->finish();
        QCoreApplication::processEvents();
    }
};

QTEST_GUILESS_MAIN(TestSerialReload)
#include "tst_serial_reload.moc"
