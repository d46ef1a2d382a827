// The demand channel's back-off as a pure function: the range of each attempt, the cap, a ceiling that never
// falls, and the jitter staying inside its range.
#include <QRandomGenerator>
#include <QTest>

#include <climits>
#include <cmath>
#include <limits>

#include "api/reconnect_backoff.h"

using namespace darnovi;

class TestReconnectBackoff : public QObject {
    Q_OBJECT

private slots:
    void rangeOfEachAttempt_data() {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("floor");
        QTest::addColumn<int>("ceiling");
        QTest::newRow("below 1 counts as 1") << -3 << 400 << 800;
        QTest::newRow("0 counts as 1") << 0 << 400 << 800;
        QTest::newRow("1: under a second") << 1 << 400 << 800;
        QTest::newRow("2") << 2 << 800 << 1600;
        QTest::newRow("3") << 3 << 1600 << 3200;
        QTest::newRow("4") << 4 << 3200 << 6400;
        QTest::newRow("5") << 5 << 6400 << 12800;
        QTest::newRow("6") << 6 << 12800 << 25600;
        QTest::newRow("7: capped") << 7 << 15000 << 30000;
        QTest::newRow("40") << 40 << 15000 << 30000;
        QTest::newRow("INT_MAX: no overflow") << INT_MAX << 15000 << 30000;
    }

    void rangeOfEachAttempt() {
        QFETCH(int, attempt);
        QFETCH(int, floor);
        QFETCH(int, ceiling);
        QCOMPARE(reconnectCeilingMs(attempt), ceiling);
        QCOMPARE(reconnectDelayMs(attempt, 0.0), floor);
        QCOMPARE(reconnectDelayMs(attempt, 1.0), ceiling);
        QCOMPARE(reconnectDelayMs(attempt, 0.5), floor + (ceiling - floor) / 2);
        // A random number outside [0, 1] (or none at all) is taken to the nearest end.
        QCOMPARE(reconnectDelayMs(attempt, -0.5), floor);
        QCOMPARE(reconnectDelayMs(attempt, 7.0), ceiling);
        QCOMPARE(reconnectDelayMs(attempt, std::numeric_limits<double>::quiet_NaN()), floor);
        QCOMPARE(reconnectDelayMs(attempt, std::numeric_limits<double>::infinity()), ceiling);

        // Jitter: a spread of random numbers stays inside the range and reaches both of its halves.
        QRandomGenerator random(attempt == INT_MAX ? 7u : quint32(attempt + 100));
        const int middle = floor + (ceiling - floor) / 2;
        int lowest = INT_MAX;
        int highest = INT_MIN;
        for (int i = 0; i < 2000; ++i) {
            const int d = reconnectDelayMs(attempt, random.generateDouble());
            QVERIFY2(d >= floor && d <= ceiling, qPrintable(QString::number(d)));
            lowest = std::min(lowest, d);
            highest = std::max(highest, d);
        }
        QVERIFY(lowest < middle);
        QVERIFY(highest > middle);
    }

    // The range only ever moves up with the attempts in a row, and never beyond the cap.
    void ceilingNeverFalls() {
        for (int attempt = 2; attempt <= 64; ++attempt) {
            QVERIFY(reconnectCeilingMs(attempt) >= reconnectCeilingMs(attempt - 1));
            QVERIFY(reconnectDelayMs(attempt, 0.0) >= reconnectDelayMs(attempt - 1, 0.0));
            QVERIFY(reconnectCeilingMs(attempt) <= kReconnectCapMs);
        }
        QCOMPARE(reconnectCeilingMs(64), kReconnectCapMs);
    }
};

QTEST_APPLESS_MAIN(TestReconnectBackoff)
#include "tst_reconnect_backoff.moc"
