// The short shift view's texts from the demand it is handed: title, type, progress with and without a done
// percentage, the shift's state against the clock, marks and tasks.
#include <QTest>

#include "calendar/demand_mini_state.h"
#include "platform/device_clock.h"

using namespace darnovi;

// Hands a DemandMiniState one built Demand per case and compares the texts and numbers its getters
// return. Each case makes a fresh state, gives it the shared fixed clock and then the demand
// wrapped in a QVariant. The table-driven test varies the shift's times and percentage, while the
// other one covers labels, facts, the assignment id and a second argument set on the same state.
class TstDemandMini : public QObject {
    Q_OBJECT
    // The test's clock: 15 January 2025, 12:00.
    DeviceClock _clock;

private slots:
    void initTestCase() {
        // No zone is given, so this is noon in the local zone of the machine; the begin and end
        // strings below carry no offset either.
        const qint64 ms = QDateTime(QDate(2025, 1, 15), QTime(12, 0)).toMSecsSinceEpoch();
        // The lambda holds its own copy of ms, because the clock calls it long after this method
        // has returned.
        _clock.setForTesting([ms] { return ms; });
    }

    void page_data() {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("status");  // -1 none, -2 a status without percentage, else the percentage
        QTest::addColumn<QString>("progress");
        QTest::addColumn<double>("bar");
        QTest::addColumn<QString>("state");
        // The shift begins 20 hours after the test's clock.
        QTest::newRow("no status, not started")
            << "2025-01-16T08:00:00"
            << "2025-01-16T17:00:00" << -1 << "ход работы " << 0.0 << "Смена еще не началась";
        QTest::newRow("no percentage counts as 0")
            << "2025-01-15T08:00:00"
            << "2025-01-15T17:00:00" << -2 << "ход работы " << 0.0 << "Смена начата";
        QTest::newRow("0 shows no bracket")
            << "2025-01-15T08:00:00"
            << "2025-01-15T17:00:00" << 0 << "ход работы " << 0.0 << "Смена начата";
        // The shift ended at 17:00 on the day before the clock, and 45 of 100 gives a bar of 0.45.
        QTest::newRow("45") << "2025-01-14T08:00:00"
                            << "2025-01-14T17:00:00" << 45 << "ход работы (45%)" << 0.45 << "Смена окончена";
    }
    void page() {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(int, status);
        QFETCH(QString, progress);
        QFETCH(double, bar);
        QFETCH(QString, state);
        Demand d;
        d.serial_number = QStringLiteral("123");
        d.bounds = Bounds{begin, end};
        // With -1 the demand keeps no status at all, with -2 it gets a status whose percentage is
        // left unset, and from 0 up the number is stored.
        if (status != -1) {
            PlanFactStatus pfs;
            if (status >= 0) pfs.done_percentage = status;
            d.plan_fact_status = pfs;
        }
        DemandMiniState mini;
        mini.setClock(_clock);
        mini.setDemandArgument(QVariant::fromValue(d));
        QCOMPARE(mini.title(), QStringLiteral("Смена №123"));
        QCOMPARE(mini.typeText(), QStringLiteral("Основной график"));
        QCOMPARE(mini.progressText(), progress);
        QCOMPARE(mini.progress(), bar);
        QCOMPARE(mini.stateText(), state);
        QCOMPARE(mini.markCount(), 0);
        QVERIFY(!mini.hasTasks());
    }

    void marksAndTasks() {
        Demand d;
        d.labels = QStringList{QStringLiteral("part_time")};
        d.shiftAssignmentId = 77;
        PlanFactStatus pfs;
        Mark m;
        m.begin_time = QStringLiteral("2025-01-15T08:03:00");
        // The second entry is empty; the counts of 1 below show that it is skipped rather than
        // shown as a blank mark.
        pfs.facts = RecordList<Mark>{m, std::nullopt};
        d.plan_fact_status = pfs;
        DemandMiniState mini;
        mini.setClock(_clock);
        mini.setDemandArgument(QVariant::fromValue(d));
        QCOMPARE(mini.typeText(), QStringLiteral("Подработка"));
        QCOMPARE(mini.marks().size(), size_t(1));
        QCOMPARE(mini.markCount(), 1);
        QCOMPARE(mini.marks()[0].formatTime(true),
                 std::optional<QString>(QStringLiteral("15 января 2025 (08:03)")));
        QVERIFY(mini.hasTasks());
        QCOMPARE(mini.shiftAssignmentId().toLongLong(), 77);
        // Anything but a demand shows an empty shift rather than failing.
        mini.setDemandArgument(QVariant(QStringLiteral("garbage")));
        // The same state held assignment 77 a moment ago, so nothing of the earlier demand may
        // remain after the bad argument.
        QCOMPARE(mini.title(), QStringLiteral("Смена №"));
        QVERIFY(!mini.hasTasks());
    }
};

QTEST_GUILESS_MAIN(TstDemandMini)
#include "tst_demand_mini.moc"
