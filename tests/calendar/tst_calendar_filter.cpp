// The calendar filter's switches and actions over the shared flags, and what the calendar screen shows with
// them: close and back restore the flags and rebuild nothing, apply rebuilds at once, reset turns all on.
#include <QSignalSpy>
#include <QTest>

#include "../support/console_lines.h"
#include "calendar/calendar_screen_state.h"
#include "calendar/filter_calendar_state.h"
#include "own_services.h"
#include "platform/console.h"
#include "platform/device_clock.h"

using namespace darnovi;
using darnovi::test::OwnServices;

namespace {

const QString kMe = QStringLiteral("me");

Demand shift(const char* id, const char* begin, const char* end, bool partTime = false,
             const QString& assignee = kMe) {
    Demand d;
    d.uuid = QString::fromLatin1(id);
    d.assigned_employee_uuid = assignee;
    d.bounds = Bounds{QString::fromLatin1(begin), QString::fromLatin1(end)};
    if (partTime) d.labels = QStringList{QStringLiteral("part_time")};
    return d;
}

QStringList ids(const std::vector<Demand>& list) {
    QStringList out;
    for (const Demand& d : list) out << d.uuid.value_or(QString());
    return out;
}

// The test's "now": 15 January 2025, 12:00.
void fixClock(DeviceClock& clock) {
    const qint64 ms = QDateTime(QDate(2025, 1, 15), QTime(12, 0)).toMSecsSinceEpoch();
    clock.setForTesting([ms] { return ms; });
}

// Services whose clock stands at the test's "now", their demands' period starting there.
void fixClock(OwnServices& s) {
    fixClock(s.clocks.device);
    s.demands.reinit();
}

void signIn(OwnServices& s) {
    User u;
    u.employee_uuid = kMe;
    s.users.setUser(u);
}

}  // namespace

class TstCalendarFilter : public QObject {
    Q_OBJECT

private slots:
    // Shown: assigned to the user, its kind switch on (main or part-time), its period switch on (night:
    // after 21:00 until before 06:00).
    void shownShifts_data() {
        QTest::addColumn<QList<bool>>("flags");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all on") << QList<bool>{true, true, true, true}
                                << QStringList{"main", "part", "night", "late"};
        QTest::newRow("part-time only") << QList<bool>{false, true, true, true} << QStringList{"part"};
        QTest::newRow("no kind") << QList<bool>{false, false, true, true} << QStringList{};
        QTest::newRow("no period") << QList<bool>{true, true, false, false} << QStringList{};
        QTest::newRow("nights hidden")
            << QList<bool>{true, true, true, false} << QStringList{"main", "part", "late"};
        QTest::newRow("nights only") << QList<bool>{true, true, false, true} << QStringList{"night"};
    }
    void shownShifts() {
        QFETCH(QList<bool>, flags);
        QFETCH(QStringList, shown);
        DeviceClock clock;
        fixClock(clock);
        DemandsProvider p{clock};
        p.setDemandsAll({shift("main", "2025-01-10T08:00:00", "2025-01-10T17:00:00"),
                         shift("part", "2025-01-11T08:00:00", "2025-01-11T12:00:00", true),
                         shift("night", "2025-01-12T22:00:00", "2025-01-13T05:00:00"),
                         shift("late", "2025-01-13T20:00:00", "2025-01-14T05:00:00"),
                         shift("other", "2025-01-10T08:00:00", "2025-01-10T17:00:00", false, "someone")});
        p.setShowMainWork(flags[0]);
        p.setShowSecondWork(flags[1]);
        p.setShowDayWork(flags[2]);
        p.setShowNightWork(flags[3]);
        QCOMPARE(ids(CalendarScreenState::shownShifts(p, kMe)), shown);
    }

    void filterActions_data() {
        QTest::addColumn<QString>("steps");   // n: night off, r: reset
        QTest::addColumn<QString>("ending");  // apply, close
        QTest::addColumn<bool>("nightAfter");
        QTest::addColumn<bool>("allOn");
        QTest::newRow("night off, apply") << "n"
                                          << "apply" << false << false;
        QTest::newRow("night off, close") << "n"
                                          << "close" << true << false;
        QTest::newRow("reset, close") << "r"
                                      << "close" << true << false;
        QTest::newRow("reset, apply") << "r"
                                      << "apply" << true << true;
    }
    void filterActions() {
        QFETCH(QString, steps);
        QFETCH(QString, ending);
        QFETCH(bool, nightAfter);
        QFETCH(bool, allOn);
        OwnServices s;
        fixClock(s);
        s.demands.setShowMarksOutsideSchedule(false);  // a flag that was off before the filter opened
        s.navigator.push(QStringLiteral("/calendar"));
        s.navigator.push(QStringLiteral("/filtercalendar"));
        QSignalSpy returned(&s.navigator, &Navigator::returned);
        FilterCalendarState f(s.services);
        f.start();
        for (QChar step : steps) {
            if (step == 'n') f.setFlag(3, false);
            if (step == 'r') f.reset();
        }
        if (ending == QLatin1String("apply"))
            f.apply();
        else
            f.close();
        f.close();  // a second close (back after close) does nothing more
        QCOMPARE(returned.size(), 1);
        QCOMPARE(returned[0][1].toString(),
                 ending == QLatin1String("apply") ? QStringLiteral("REFRESH") : QString());
        QCOMPARE(s.demands.showNightWork(), nightAfter);
        QCOMPARE(s.demands.showMarksOutsideSchedule(), allOn);
        QVERIFY(s.demands.showMainWork() && s.demands.showSecondWork() && s.demands.showDayWork());
    }

    // The calendar underneath: closing the filter rebuilds no appointment; applying rebuilds at once with the
    // switches as they stand.
    void calendarFollowsAppliedFilter() {
        OwnServices s;
        fixClock(s);
        signIn(s);
        s.demands.setDate(QDateTime(QDate(2025, 1, 10), QTime(0, 0)),
                          QDateTime(QDate(2025, 1, 31), QTime(23, 59)));
        s.demands.setDemandsAll({shift("day", "2025-01-10T08:00:00", "2025-01-10T17:00:00"),
                                 shift("night", "2025-01-12T22:00:00", "2025-01-13T05:00:00")});
        ConsoleLines lines;
        s.navigator.push(QStringLiteral("/calendar"));
        CalendarScreenState screen(s.services);
        screen.start();
        QCOMPARE(screen.passesStarted(), 0);  // loaded already: no load
        QVERIFY(lines.contains(QStringLiteral("Length = 2")));
        CalendarViewState* view = screen.calendar();
        QCOMPARE(view->appointments().size(), size_t(2));
        QCOMPARE(view->controller()->minDay(), QDate(2025, 1, 1));
        QCOMPARE(view->controller()->maxDay(), QDate(2025, 1, 31));

        for (const char* ending : {"close", "apply"}) {
            screen.openFilter();
            QCOMPARE(s.navigator.currentRoute(), QStringLiteral("/filtercalendar"));
            FilterCalendarState f(s.services);
            f.start();
            f.setFlag(3, false);
            const int before = view->revision();
            if (QByteArray(ending) == "close") {
                f.close();
                QCOMPARE(view->revision(), before);
                QCOMPARE(view->appointments().size(), size_t(2));
            } else {
                f.apply();
                QVERIFY(view->revision() != before);
                QCOMPARE(view->appointments().size(), size_t(1));
            }
        }
    }

    void titleAndIcon() {
        OwnServices s;
        fixClock(s);
        signIn(s);
        s.demands.setDemandsAll({});
        CalendarScreenState screen(s.services);
        QCOMPARE(screen.title(), QStringLiteral("янв. 2025"));
        QCOMPARE(screen.viewIcon(), QStringLiteral("view_module_sharp"));
        screen.start();
        screen.toggleView();
        QCOMPARE(screen.viewIcon(), QStringLiteral("view_headline_rounded"));
        QTRY_COMPARE(screen.title(), QStringLiteral("30-05 янв."));  // the week of the 1st
        screen.toggleView(4);
        QCOMPARE(screen.viewIcon(), QStringLiteral("view_module_rounded"));
        QTRY_COMPARE(screen.title(), QStringLiteral("Январь 2025"));
        screen.toggleView(3);
        QTRY_COMPARE(screen.title(), QStringLiteral("01 янв. 2025"));
    }

    // Background and foreground several times leave one timer running; the background drops the demand-event
    // callback.
    void lifecycleKeepsOneTimer() {
        OwnServices s;
        fixClock(s);
        signIn(s);
        s.demands.setDemandsAll({});
        CalendarScreenState screen(s.services);
        screen.start();
        QVERIFY(screen.timerActive());
        for (int i = 0; i < 3; ++i) {
            screen.applicationStateChanged(Qt::ApplicationHidden);
            QVERIFY(!screen.timerActive());
            screen.applicationStateChanged(Qt::ApplicationActive);
            screen.applicationStateChanged(Qt::ApplicationActive);
            QVERIFY(screen.timerActive());
        }
        screen.applicationStateChanged(Qt::ApplicationInactive);  // focus loss is no pause
        QVERIFY(screen.timerActive());
    }
};

QTEST_MAIN(TstCalendarFilter)
#include "tst_calendar_filter.moc"
