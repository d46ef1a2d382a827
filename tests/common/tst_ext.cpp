// Shared helpers: time-range overlap, text formatting, password character counts, MD5, shuffling, distance
// and the asynchronous lock.
#include "common/ext.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimeZone>

#include <stdexcept>

using namespace darnovi;

namespace {
// Calls the helpers of common/ext.h with fixed inputs and compares known results. Clock times go
// through at(), which puts an HH:mm text on one fixed UTC date, so two ranges differ by their
// times alone and the machine's zone plays no part. Most cases are plain calls, but the lock case
// starts three coroutines that share one event list and lets the event loop run until each has
// ended.
QDateTime at(const QString& hhmm) {
    return QDateTime(QDate(2024, 3, 1), QTime::fromString(hhmm, "HH:mm"), Qt::UTC);
}
}  // namespace

class TestExt : public QObject {
    Q_OBJECT

private slots:
    void intersectTime_data() {
        QTest::addColumn<QString>("s1");
        QTest::addColumn<QString>("e1");
        QTest::addColumn<QString>("s2");
        QTest::addColumn<QString>("e2");
        QTest::addColumn<bool>("overlap");
        // A range's end does not belong to it: 12:00 as an end and 12:00 as a begin share no time.
        QTest::newRow("touching") << "10:00"
                                  << "12:00"
                                  << "12:00"
                                  << "14:00" << false;
        QTest::newRow("one minute shared") << "10:00"
                                           << "12:00"
                                           << "11:59"
                                           << "14:00" << true;
        QTest::newRow("equal") << "10:00"
                               << "12:00"
                               << "10:00"
                               << "12:00" << true;
        // Identical ranges count as overlapping even when they last no time, unlike the next row,
        // where an empty range lies strictly inside another.
        QTest::newRow("equal, zero length") << "10:00"
                                            << "10:00"
                                            << "10:00"
                                            << "10:00" << true;
        QTest::newRow("zero length inside") << "10:00"
                                            << "10:00"
                                            << "09:00"
                                            << "11:00" << false;
        // The first range ends before it begins; such a range does not overlap, although both of
        // its ends lie inside the second.
        QTest::newRow("reversed inside") << "11:00"
                                         << "10:00"
                                         << "09:00"
                                         << "12:00" << false;
        QTest::newRow("contained") << "09:00"
                                   << "18:00"
                                   << "12:00"
                                   << "13:00" << true;
        QTest::newRow("apart") << "09:00"
                               << "10:00"
                               << "11:00"
                               << "12:00" << false;
    }
    void intersectTime() {
        QFETCH(QString, s1);
        QFETCH(QString, e1);
        QFETCH(QString, s2);
        QFETCH(QString, e2);
        QFETCH(bool, overlap);
        QCOMPARE(darnovi::intersectTime({at(s1), at(e1)}, {at(s2), at(e2)}), overlap);
        // The same pair swapped must give the same answer, so each row also covers its mirror
        // image.
        QCOMPARE(darnovi::intersectTime({at(s2), at(e2)}, {at(s1), at(e1)}), overlap);
    }

    void formatting() {
        // Minutes are not carried into hours: 6000 seconds are 100 minutes and read 100:00, while
        // 65 seconds are one minute and five seconds.
        const QList<QPair<qint64, QString>> seconds = {{0, "00:00"},    {5, "00:05"},  {59, "00:59"},
                                                       {60, "01:00"},   {65, "01:05"}, {600, "10:00"},
                                                       {6000, "100:00"}};
        for (const auto& [s, text] : seconds) QCOMPARE(formatSeconds(s), text);
        QCOMPARE(formattedTime(at("07:05"), at("19:30")), QStringLiteral("07:05 - 19:30"));
        QCOMPARE(getMonthDate(1), QStringLiteral("Январь"));
        QCOMPARE(getMonthDate(11), QStringLiteral("Ноябрь"));
        // Month numbers just outside 1 to 12 give December on both sides instead of failing.
        QCOMPARE(getMonthDate(0), QStringLiteral("Декабрь"));
        QCOMPARE(getMonthDate(13), QStringLiteral("Декабрь"));
    }

    void dates() {
        // 23:30 in UTC is already the next day in Moscow: each side is read in its own zone.
        const QDateTime utc(QDate(2024, 3, 1), QTime(23, 30), Qt::UTC);
        // Moscow is three hours ahead, so the same instant reads 02:30 on 2 March there and 23:30
        // on 1 March in UTC.
        const QDateTime moscow = utc.toTimeZone(QTimeZone("Europe/Moscow"));
        QVERIFY(!DateOnlyCompare::isSameDate(utc, moscow));
        QVERIFY(DateOnlyCompare::isSameDate(utc, QDateTime(QDate(2024, 3, 1), QTime(0, 1), Qt::UTC)));
        const QDateTime clone = DateTimeExtensions::clone(moscow);
        // The clone keeps the clock reading but not the Moscow zone: 02:30 becomes a local time,
        // which is another instant on a machine in a different zone. A UTC value stays UTC.
        QCOMPARE(clone.timeSpec(), Qt::LocalTime);
        QCOMPARE(clone.time(), QTime(2, 30));
        QCOMPARE(DateTimeExtensions::clone(utc).timeSpec(), Qt::UTC);
    }

    void characterCounts() {
        QCOMPARE(containsSomeOf("a-b-c", "-"), 2);
        // Cyrillic letters are not counted as capital or small; in the Latin samples below, A and
        // C are the two capitals, b and d the two small letters.
        QCOMPARE(capNumber("ПАРОЛЬ"), 0);
        QCOMPARE(lowNumber("пароль"), 0);
        QCOMPARE(capNumber("AbC1"), 2);
        QCOMPARE(lowNumber("AbC1d"), 2);
        QCOMPARE(digitsNumber("a1b22"), 3);
        const std::map<QString, std::optional<int>> map = {{"present", 1}, {"empty", std::nullopt}};
        QCOMPARE(case2(QString("present"), map, std::optional<int>(9)), std::optional<int>(1));
        // A key that is present with an empty value returns that empty value; the default of 9 is
        // for a key the map lacks.
        QCOMPARE(case2(QString("empty"), map, std::optional<int>(9)), std::nullopt);
        QCOMPARE(case2(QString("absent"), map, std::optional<int>(9)), std::optional<int>(9));
    }

    void md5AndShuffle() {
        QCOMPARE(generateMd5("1234"), QStringLiteral("81dc9bdb52d04dc20036dbd8313ed055"));
        // Empty text is hashed like any other and gives a full digest, not an empty string.
        QCOMPARE(generateMd5(""), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        // "й" written as и + combining breve and a flag of two code points stay whole.
        const QString text = QStringLiteral("ab\u0438\u0306\U0001F1F7\U0001F1FAcd");
        // The order is random, so one round could keep the pairs together by luck; twenty rounds
        // make a split hard to miss. The size is in UTF-16 units, 10 here: four letters, two for
        // the combined letter and four for the flag.
        for (int i = 0; i < 20; ++i) {
            const QString mixed = Shuffle::shuffled(text);
            QCOMPARE(mixed.size(), text.size());
            QVERIFY(mixed.contains(QStringLiteral("\u0438\u0306")));
            QVERIFY(mixed.contains(QStringLiteral("\U0001F1F7\U0001F1FA")));
        }
    }

    void distance() {
        QCOMPARE(distanceBetween(55.75, 37.62, 55.75, 37.62), 0.0);
        // Moscow to Saint Petersburg, about 634 km.
        const double km = distanceBetween(55.7558, 37.6173, 59.9343, 30.3351) / 1000;
        // The result was divided by 1000 to get kilometres, so distanceBetween answers in metres.
        // The band of 630 to 640 leaves room for the earth model used.
        QVERIFY2(km > 630 && km < 640, qPrintable(QString::number(km)));
    }

    // Three holders at once run in call order, one at a time; the second fails, the third still runs and the
    // failure reaches only the second caller.
    void lockRunsInOrder() {
        Lock lock;
        QStringList events;
        auto action = [&](QString name, int delayMs, bool fail) {
            // A coroutine lambda reads its captures from the closure object, so the closure has to
            // live until the coroutine ends. The name, delay and flag are copied into it; the
            // event list is a reference and outlives the three runs.
            return [&events, name, delayMs, fail]() -> QCoro::Task<int> {
                events << name + " start";
                QTimer timer;
                timer.start(delayMs);
                co_await timer;
                events << name + " end";
                if (fail) throw std::runtime_error("refused");
                co_return delayMs;
            };
        };
        // The delays shrink from 30 to 10 to 1 ms, so if the actions ran side by side the third
        // would end first and the event list would show it.
        auto first = lock.synchronized<int>(action("1", 30, false));
        auto second = lock.synchronized<int>(action("2", 10, true));
        auto third = lock.synchronized<int>(action("3", 1, false));
        QCOMPARE(QCoro::waitFor(std::move(first)), 30);
        // (waitFor itself never returns from a failed task, so the failure is caught inside a task.)
        auto failed = [](QCoro::Task<int> task) -> QCoro::Task<bool> {
            try {
                co_await std::move(task);
            } catch (const std::runtime_error&) {
                co_return true;
            }
            co_return false;
        };
        // Awaiting the second task rethrows its error inside the helper, which turns it into true;
        // a task that ended normally would give false.
        QVERIFY(QCoro::waitFor(failed(std::move(second))));
        QCOMPARE(QCoro::waitFor(std::move(third)), 1);
        // No start may stand between another action's start and end, and the failed action still
        // has its end line because it throws after writing it.
        QCOMPARE(events, QStringList({"1 start", "1 end", "2 start", "2 end", "3 start", "3 end"}));
    }
};

QTEST_MAIN(TestExt)
#include "tst_ext.moc"
