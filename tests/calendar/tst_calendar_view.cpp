// The calendar view's state: the view-mode cycle and when it refills, the pages the controller shows, what a
// month cell holds, and what a tap opens.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <map>

#include "../support/pool_hold.h"
#include "calendar/calendar_view_state.h"
#include "platform/device_clock.h"
#include "shell/navigator.h"

using namespace darnovi;

namespace {

Demand shift(const char* id, const char* begin, const char* end) {
    Demand d;
    d.uuid = QString::fromLatin1(id);
    d.bounds = Bounds{QString::fromLatin1(begin), QString::fromLatin1(end)};
    return d;
}

int countKind(const CalendarViewState& s, EntryKind kind) {
    return int(std::count_if(s.appointments().begin(), s.appointments().end(),
                             [kind](const Appointment& a) { return a.kind == kind; }));
}

}  // namespace

class TstCalendarView : public QObject {
    Q_OBJECT
    // The test's clock: 15 January 2025, 12:00 unless a test moves it.
    DeviceClock _clock;

    void fixClock(QDateTime now) {
        const qint64 ms = now.toMSecsSinceEpoch();
        _clock.setForTesting([ms] { return ms; });
    }

    std::unique_ptr<CalendarViewState> make(std::vector<Demand> demands) {
        auto s = std::make_unique<CalendarViewState>();
        s->setClock(_clock);
        Absense vacation;
        vacation.date_start = QStringLiteral("2025-01-20");
        vacation.date_end = QStringLiteral("2025-01-20");
        Mark m;
        m.id = QStringLiteral("m1");
        m.begin_time = QStringLiteral("2025-01-21T09:00:00");
        m.datetime = m.begin_time;
        s->setData(demands, {vacation}, {m}, QDateTime(QDate(2025, 1, 1), QTime(0, 0)),
                   QDateTime(QDate(2025, 3, 31), QTime(23, 59)));
        s->refreshWith(demands, true, true);
        return s;
    }

private slots:
    void init() { fixClock(QDateTime(QDate(2025, 1, 15), QTime(12, 0))); }

    // A reload's refill is built on the thread pool: while the pool is held the view keeps what it showed and
    // the UI thread turns; released, the new entries come in. A refill made meanwhile on the UI thread (a
    // switch into the month view) takes the newest lists, and the pool's result, older, is dropped.
    void refillOnThePool() {
        auto s = make({shift("a", "2025-01-10T08:00:00", "2025-01-10T17:00:00")});
        const std::vector<Demand> two{shift("a", "2025-01-10T08:00:00", "2025-01-10T17:00:00"),
                                      shift("b", "2025-01-12T08:00:00", "2025-01-12T17:00:00")};
        int turns = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&turns] { ++turns; });
        ticker.start(5);
        bool done = false;
        {
            test::PoolHold pool;
            QCoro::connect(s->refreshOffThread(two, true, true), s.get(), [&done] { done = true; });
            QTRY_VERIFY(turns >= 20);
            QVERIFY(!done);
            QCOMPARE(countKind(*s, EntryKind::SHIFT), 1);
        }
        QTRY_VERIFY(done);
        QCOMPARE(countKind(*s, EntryKind::SHIFT), 2);

        std::vector<Demand> three = two;
        three.push_back(shift("c", "2025-01-14T08:00:00", "2025-01-14T17:00:00"));
        s->toggle(CalendarView::WEEK);
        done = false;
        {
            test::PoolHold pool;
            QCoro::connect(s->refreshOffThread(three, true, true), s.get(), [&done] { done = true; });
            s->toggle(CalendarView::MONTH);
            QCOMPARE(countKind(*s, EntryKind::SHIFT), 3);
        }
        const int revision = s->revision();
        QTRY_VERIFY(done);
        QCOMPARE(s->revision(), revision);
        QCOMPARE(countKind(*s, EntryKind::SHIFT), 3);
    }

    // month → week → work week → day → schedule → month; only a switch into or out of the month view refills.
    void toggleCycle() {
        auto s = make({shift("n", "2025-01-10T22:00:00", "2025-01-11T06:00:00")});
        QCOMPARE(countKind(*s, EntryKind::SHIFT), 1);
        const QList<CalendarView> cycle{CalendarView::WEEK, CalendarView::WORK_WEEK, CalendarView::DAY,
                                        CalendarView::SCHEDULE, CalendarView::MONTH};
        const QList<bool> refills{true, false, false, false, true};
        for (int i = 0; i < cycle.size(); ++i) {
            const int before = s->revision();
            QCOMPARE(s->toggle(), cycle[i]);
            QCOMPARE(s->controller()->view(), cycle[i]);
            QCOMPARE(s->revision() != before, refills[i]);
        }
        QCOMPARE(countKind(*s, EntryKind::SHIFT), 1);
        s->toggle(CalendarView::WEEK);
        QCOMPARE(countKind(*s, EntryKind::SHIFT), 2);  // split at midnight outside the month view
    }

    // Into the month view the page is the current month, also when the month view was already shown.
    void monthReturnsToCurrentMonth() {
        auto s = make({});
        s->pickDate(QStringLiteral("2025-03-10"));
        QCOMPARE(s->controller()->pageMonth(), QDate(2025, 3, 1));
        const int before = s->revision();
        QCOMPARE(s->toggle(CalendarView::MONTH), CalendarView::MONTH);
        QVERIFY(s->revision() != before);
        QCOMPARE(s->controller()->displayDate(), QDateTime(QDate(2025, 1, 1), QTime(7, 0)));
    }

    void pages_data() {
        QTest::addColumn<int>("view");
        QTest::addColumn<QDate>("display");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<int>("count");
        QTest::newRow("month of five weeks") << 0 << QDate(2025, 1, 15) << QDate(2024, 12, 30) << 35;
        QTest::newRow("month that needs six") << 0 << QDate(2025, 3, 15) << QDate(2025, 2, 24) << 42;
        QTest::newRow("week") << 1 << QDate(2025, 1, 15) << QDate(2025, 1, 13) << 7;
        QTest::newRow("work week, Monday to Friday") << 2 << QDate(2025, 1, 19) << QDate(2025, 1, 13) << 5;
        QTest::newRow("day") << 3 << QDate(2025, 1, 15) << QDate(2025, 1, 15) << 1;
        QTest::newRow("schedule") << 4 << QDate(2025, 2, 15) << QDate(2025, 2, 1) << 28;
    }
    void pages() {
        QFETCH(int, view);
        QFETCH(QDate, display);
        QFETCH(QDate, first);
        QFETCH(int, count);
        CalendarController c;
        c.setView(CalendarView(view));
        c.setDisplayDate(QDateTime(display, QTime(7, 0)));
        const QList<QDate> dates = c.visibleDates();
        QCOMPARE(dates.size(), count);
        QCOMPARE(dates.first(), first);
    }

    void pagingStaysWithinTheDates() {
        auto s = make({});
        CalendarController* c = s->controller();
        QSignalSpy reported(s.get(), &CalendarViewState::visibleDatesReported);
        QVERIFY(!c->canGoBack());
        c->backward();
        QCOMPARE(c->pageMonth(), QDate(2025, 1, 1));
        c->forward();
        c->forward();
        QCOMPARE(c->pageMonth(), QDate(2025, 3, 1));
        QVERIFY(!c->canGoForward());
        QCOMPARE(reported.size(), 2);
        QCOMPARE(reported.last().at(0).value<QList<QDate>>().size(), 42);
    }

    void monthCellHoldsTwoAndMore() {
        std::vector<Demand> demands;
        for (const char* id : {"a", "b", "c", "d"})
            demands.push_back(shift(id, "2025-01-22T08:00:00", "2025-01-22T10:00:00"));
        auto s = make(demands);
        const QVariantMap cell = s->monthCell(QStringLiteral("2025-01-22"), 100, 100);
        QCOMPARE(cell.value("entries").toList().size(), 2);
        QCOMPARE(cell.value("more").toInt(), 2);
        QVERIFY(cell.value("inMonth").toBool());
        QVERIFY(!s->monthCell(QStringLiteral("2024-12-30"), 100, 100).value("inMonth").toBool());
    }

    void taps() {
        Navigator navigator(Platform::DESKTOP, nullptr);
        navigator.push(QStringLiteral("/calendar"));
        auto s = make({shift("alone", "2025-01-22T08:00:00", "2025-01-22T17:00:00"),
                       shift("x", "2025-01-23T08:00:00", "2025-01-23T17:00:00"),
                       shift("y", "2025-01-23T12:00:00", "2025-01-23T20:00:00")});
        s->setNavigator(&navigator);
        QSignalSpy taps(s.get(), &CalendarViewState::tapped);
        auto indexOf = [&](auto pred) {
            for (size_t i = 0; i < s->appointments().size(); ++i)
                if (pred(s->appointments()[i])) return int(i);
            return -1;
        };
        // A shift that overlaps no other opens the short view with its demand.
        s->tapEntry(indexOf([](const Appointment& a) { return a.demand == 0; }),
                    QStringLiteral("2025-01-22"));
        QCOMPARE(navigator.currentRoute(), QStringLiteral("/demandmini"));
        QCOMPARE(navigator.currentArgument().value<Demand>().uuid, QStringLiteral("alone"));
        QCOMPARE(taps.last().at(0).toString(), QStringLiteral("appointment"));
        navigator.pop();
        // One that overlaps another of the view's shifts, and a vacation, open nothing.
        s->tapEntry(indexOf([](const Appointment& a) { return a.demand == 1; }),
                    QStringLiteral("2025-01-23"));
        s->tapEntry(indexOf([](const Appointment& a) { return a.kind == EntryKind::VACATION; }),
                    QStringLiteral("2025-01-20"));
        QCOMPARE(navigator.currentRoute(), QStringLiteral("/calendar"));
        // Off-plan marks open the marks list with their marks.
        s->tapEntry(indexOf([](const Appointment& a) { return a.kind == EntryKind::MARKS; }),
                    QStringLiteral("2025-01-21"));
        QCOMPARE(navigator.currentRoute(), QStringLiteral("/markslist"));
        QCOMPARE(navigator.currentArgument().value<std::vector<Mark>>().at(0).id, QStringLiteral("m1"));
        navigator.pop();
        // A day cell of the month view switches to that day.
        s->tapCell(QStringLiteral("2025-01-24"));
        QCOMPARE(taps.last().at(0).toString(), QStringLiteral("calendarCell"));
        QCOMPARE(s->view(), CalendarView::DAY);
        QCOMPARE(s->controller()->view(), CalendarView::DAY);
        QCOMPARE(s->controller()->visibleDates(), QList<QDate>{QDate(2025, 1, 24)});
        // Outside the month view a day cell changes nothing.
        s->tapCell(QStringLiteral("2025-01-25"));
        QCOMPARE(s->controller()->visibleDates(), QList<QDate>{QDate(2025, 1, 24)});
    }

    // Lists handed in after the appointments were built wait for the next refill: a tap opens the shift its
    // entry was built from, whatever the new list holds (reordered, shortened, emptied), until the refill
    // takes the new list and the entries with it.
    void tapAfterNewLists_data() {
        QTest::addColumn<QStringList>("next");
        QTest::newRow("reordered") << QStringList{"b", "a"};
        QTest::newRow("shortened") << QStringList{"b"};
        QTest::newRow("emptied") << QStringList{};
    }
    void tapAfterNewLists() {
        QFETCH(QStringList, next);
        const std::map<QString, Demand> all{{"a", shift("a", "2025-01-22T08:00:00", "2025-01-22T17:00:00")},
                                            {"b", shift("b", "2025-01-23T08:00:00", "2025-01-23T17:00:00")}};
        Navigator navigator(Platform::DESKTOP, nullptr);
        navigator.push(QStringLiteral("/calendar"));
        auto s = make({all.at("a"), all.at("b")});
        s->setNavigator(&navigator);
        std::vector<Demand> nextList;
        for (const QString& id : next) nextList.push_back(all.at(id));
        s->setData(nextList, {}, {}, QDateTime(QDate(2025, 1, 1), QTime(0, 0)),
                   QDateTime(QDate(2025, 3, 31), QTime(23, 59)));
        const auto shiftOf = [&](const char* day) {
            for (int i : s->entriesOn(QDate::fromString(QString::fromLatin1(day), Qt::ISODate)))
                if (s->appointments()[size_t(i)].kind == EntryKind::SHIFT) return i;
            return -1;
        };
        const int a = shiftOf("2025-01-22");
        QVERIFY(a >= 0);
        s->tapEntry(a, QStringLiteral("2025-01-22"));
        QCOMPARE(navigator.currentRoute(), QStringLiteral("/demandmini"));
        QCOMPARE(navigator.currentArgument().value<Demand>().uuid, QStringLiteral("a"));
        navigator.pop();
        // The refill takes the new lists: the shifts, the vacation and the mark all go with them.
        s->refresh();
        QCOMPARE(countKind(*s, EntryKind::SHIFT), next.size());
        QCOMPARE(countKind(*s, EntryKind::VACATION) + countKind(*s, EntryKind::MARKS), 0);
        QCOMPARE(int(s->input().demands.size()), next.size());
        QCOMPARE(shiftOf("2025-01-22") >= 0, next.contains("a"));
        if (next.contains("b")) {
            s->tapEntry(shiftOf("2025-01-23"), QStringLiteral("2025-01-23"));
            QCOMPARE(navigator.currentArgument().value<Demand>().uuid, QStringLiteral("b"));
        }
    }

    // Overlapping entries of one day share the column's width.
    void dayColumnsShareOverlaps() {
        auto s = make({shift("x", "2025-01-23T08:00:00", "2025-01-23T17:00:00"),
                       shift("y", "2025-01-23T12:00:00", "2025-01-23T20:00:00"),
                       shift("z", "2025-01-23T21:00:00", "2025-01-23T22:00:00")});
        s->toggle(CalendarView::DAY);
        const QVariantList entries = s->dayEntries(QStringLiteral("2025-01-23"), 300);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].toMap().value("top").toDouble(), 8 * 40.0);
        QCOMPARE(entries[0].toMap().value("height").toDouble(), 9 * 40.0);
        QCOMPARE(entries[1].toMap().value("column").toInt(), 1);
        QCOMPARE(entries[1].toMap().value("columns").toInt(), 2);
        QCOMPARE(entries[2].toMap().value("columns").toInt(), 1);
    }

    void scheduleHidesEmptyWeeks() {
        auto s = make({shift("a", "2025-01-22T08:00:00", "2025-01-22T17:00:00")});
        s->toggle(CalendarView::SCHEDULE);
        QStringList types;
        for (const QVariant& row : s->scheduleRows(300)) types << row.toMap().value("type").toString();
        // The month header; the week of the 20th (vacation, mark, shift on three days); nothing else.
        QCOMPARE(types, (QStringList{"month", "week", "day", "day", "day"}));
        QCOMPARE(s->scheduleRows(300).first().toMap().value("text").toString(),
                 QStringLiteral("Январь 2025"));
    }
};

QTEST_MAIN(TstCalendarView)
#include "tst_calendar_view.moc"
