// The device clock's start instant (PELWICK_CLOCK_AT): which texts move the clock, and by how much.
#include <QTest>
#include <QTimeZone>

#include "../support/console_lines.h"
#include "platform/console.h"
#include "platform/device_clock.h"

using namespace darnovi;

// Checks the clock in two steps: first the parsing of a start text into an offset against a fixed
// "now", then a live clock that is shifted and put back.
class TestDeviceClock : public QObject {
    Q_OBJECT
private slots:
    void startInstant_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("logged");
        // 2027-01-31T00:05:00+03:00 is 2027-01-30T21:05:00Z.
        const qint64 at = QDateTime(QDate(2027, 1, 30), QTime(21, 5), QTimeZone::utc()).toMSecsSinceEpoch();
        // Fixed so that offsets are exact: this is 2027-01-15T08:00:00Z, so the first row expects
        // 1,343,100,000 ms, or 15 days, 13 hours and 5 minutes. `startInstant` has to pass the
        // same number.
        const qint64 now = 1'800'000'000'000;
        QTest::newRow("zone offset") << "2027-01-31T00:05:00+03:00" << at - now << false;
        // Blanks around the text are ignored and the milliseconds count.
        QTest::newRow("UTC with ms") << " 2027-01-30T21:05:00.250Z " << at + 250 - now << false;
        // Empty text is the one case that gives offset 0 silently; refused texts also give 0 but
        // write a line.
        QTest::newRow("unset") << "" << qint64(0) << false;
        QTest::newRow("no zone: local time is ambiguous") << "2027-01-31T00:05:00" << qint64(0) << true;
        QTest::newRow("not a date") << "tomorrow" << qint64(0) << true;
        QTest::newRow("day out of range") << "2027-02-30T00:05:00+03:00" << qint64(0) << true;
    }
    void startInstant() {
        QFETCH(QString, text);
        QFETCH(qint64, offset);
        QFETCH(bool, logged);
        ConsoleLines lines;
        QCOMPARE(clockAtOffsetMs(text, 1'800'000'000'000), offset);
        QCOMPARE(lines.size(), logged ? 1 : 0);
    }

    // A shifted clock keeps running from where it was moved to; another clock of the process is not moved.
    void shiftedClockRunsOn() {
        DeviceClock clock;
        const DeviceClock other;
        const qint64 before = clock.nowMs();
        clock.shiftForTesting(-86'400'000);
        const qint64 moved = clock.nowMs();
        // The tolerance covers the time passing between the two readings.
        QVERIFY(qAbs(before - 86'400'000 - moved) < 1000);
        QVERIFY(other.nowMs() >= before);
        QTRY_VERIFY(clock.nowMs() > moved);
        // An empty value removes the shift; a clock still one day behind would fail the next
        // check.
        clock.setForTesting({});
        QVERIFY(clock.nowMs() >= before);
    }
};

QTEST_GUILESS_MAIN(TestDeviceClock)
#include "tst_device_clock.moc"
