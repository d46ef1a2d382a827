// The tests' pool hold (tests/support/pool_hold.h): while held, work queued on the shared pool waits; once
// release() has returned, nothing of the hold's task touches the hold's memory any more, so that memory (a
// test's stack) may be used again at once.
#include "../support/pool_hold.h"

#include <QAtomicInt>
#include <QTest>

#include <cstddef>
#include <cstring>
#include <new>

using darnovi::test::PoolHold;
using darnovi::test::scaledMs;

class TestPoolHold : public QObject {
    Q_OBJECT

private slots:
    // Work queued while held runs only after the release; the pool gets its threads back.
    void holdsAndReleases() {
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        QAtomicInt ran = 0;
        {
            PoolHold hold;
            QCOMPARE(pool->maxThreadCount(), 1);
            pool->start([&ran] { ran.storeRelease(1); });
            QTest::qWait(scaledMs(50));
            QCOMPARE(ran.loadAcquire(), 0);
            hold.release();
            QCOMPARE(pool->maxThreadCount(), threads);
        }
        QTRY_COMPARE(ran.loadAcquire(), 1);
        QVERIFY(pool->waitForDone(scaledMs(5000)));
    }

    // The hold lives in memory that is filled with other values as soon as release() (or the destructor)
    // returns, as a test's stack is by the next test's frames: the filling stays as written once the pool is
    // idle. A task that went on using the hold's own semaphore would take one off a count in it as it wakes.
    // Each round is a new chance for that wake to land after the filling.
    void releasedHoldLeavesItsMemoryAlone_data() {
        QTest::addColumn<bool>("byDestructor");
        QTest::newRow("release()") << false;
        QTest::newRow("destructor") << true;
    }
    void releasedHoldLeavesItsMemoryAlone() {
        QFETCH(bool, byDestructor);
        constexpr unsigned char kFill = 0x5a;
        alignas(PoolHold) std::byte place[sizeof(PoolHold)];
        for (int round = 0; round < 20; ++round) {
            auto* hold = new (place) PoolHold;
            if (!byDestructor) hold->release();
            hold->~PoolHold();
            std::memset(place, kFill, sizeof place);
            QVERIFY(QThreadPool::globalInstance()->waitForDone(scaledMs(5000)));
            for (std::size_t i = 0; i < sizeof place; ++i)
                QVERIFY2(
                    static_cast<unsigned char>(place[i]) == kFill,
                    qPrintable(QStringLiteral("round %1: byte %2 of the hold reads 0x%3 after its release")
                                   .arg(round)
                                   .arg(i)
                                   .arg(int(place[i]), 2, 16, QLatin1Char('0'))));
        }
    }
};

QTEST_GUILESS_MAIN(TestPoolHold)
#include "tst_pool_hold.moc"
