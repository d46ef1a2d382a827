// Takes a picture of the shift calendar as the program shows it, over a month of made-up shifts, marks and a
// vacation on a fixed clock (15 January 2025, 12:00):
//   calendar_screens <scenario> <out.png>
// scenarios: month, week, workweek, day, schedule, filter, mini.
#include "app_test_env.h"
#include "platform/clocks.h"
#include "screen_shots.h"
#include "shell/app_services.h"

#include "pelwick/engine.h"
#include "program_services.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

using namespace darnovi;
using namespace darnovi::test;

namespace {

// A mark with no end leaves end_time unset, which is how a shift that was begun but not closed is
// described. The stamp in datetime repeats the begin text.
Mark fact(const QDateTime& begin, std::optional<QDateTime> end, const QString& id) {
    Mark m;
    m.id = id;
    m.begin_time = begin.toString(Qt::ISODate);
    if (end) m.end_time = end->toString(Qt::ISODate);
    m.datetime = m.begin_time;
    return m;
}

// Shifts run from the 2nd to the 28th, less the days whose remainder by 7 is 4 or 5: the Saturdays
// and Sundays of January 2025 (4, 5, 11, 12 and so on). That leaves 19 shifts, pushed in date
// order, and the mini scenario relies on that order.
void fillMonth(DemandsProvider& p) {
    std::vector<Demand> shifts;
    const QStringList specs{QStringLiteral("Кассир"), QStringLiteral("Продавец-консультант"),
                            QStringLiteral("Грузчик")};
    for (int day = 2; day <= 28; ++day) {
        if (day % 7 == 4 || day % 7 == 5) continue;
        Demand d;
        d.uuid = QStringLiteral("s%1").arg(day);
        d.serial_number = QString::number(1000 + day);
        d.assigned_employee_uuid = QString::fromLatin1(kEmployee1);
        // Of the multiples of 6, the 12th and 18th fall on skipped days, so only the 6th and the
        // 24th are nights, 22:00 to 06:00 of the next day. The other shifts run from 09:00 to
        // 18:00.
        const bool night = day % 6 == 0;
        const QDateTime begin(QDate(2025, 1, day), night ? QTime(22, 0) : QTime(9, 0));
        const QDateTime end = begin.addSecs(night ? 8 * 3600 : 9 * 3600);
        d.bounds = Bounds{begin.toString(Qt::ISODate), end.toString(Qt::ISODate)};
        d.date = begin.toString(Qt::ISODate);
        Speciality s;
        // The divisor must stay equal to the number of names in specs, or the index leaves the
        // list or a name goes unused.
        s.name = specs[day % 3];
        d.speciality = s;
        Unit u;
        u.name = QStringLiteral("Магазин на Тверской");
        d.unit = u;
        if (day % 5 == 0) d.labels = QStringList{QStringLiteral("part_time")};
        // Only days before the fixed clock's 15 January get recorded marks, each begun five
        // minutes early. Of these days only the 8th divides by 4, so it alone has an open mark and
        // 40 percent done.
        if (day < 15) {
            PlanFactStatus pfs;
            RecordList<Mark> facts;
            facts.push_back(
                fact(begin.addSecs(-300), day % 4 == 0 ? std::nullopt : std::optional(end), d.uuid.value()));
            pfs.facts = facts;
            pfs.done_percentage = day % 4 == 0 ? 40 : 100;
            d.plan_fact_status = pfs;
        }
        if (day == 14) d.shiftAssignmentId = 17;
        shifts.push_back(d);
    }
    std::vector<Mark> marks;
    // The 11th is a Saturday without a shift, so these marks belong to no planned work: one is
    // closed, the other still open.
    marks.push_back(fact(QDateTime(QDate(2025, 1, 11), QTime(10, 5)),
                         QDateTime(QDate(2025, 1, 11), QTime(14, 30)), QStringLiteral("off1")));
    marks.push_back(fact(QDateTime(QDate(2025, 1, 11), QTime(15, 0)), std::nullopt, QStringLiteral("off2")));
    Absense a;
    // The vacation covers the 23rd to the 26th and so shares the 23rd and 24th with shifts, the
    // second of them a night.
    a.uuid = QStringLiteral("v");
    a.date_start = QStringLiteral("2025-01-23");
    a.date_end = QStringLiteral("2025-01-26");
    p.setDate(QDateTime(QDate(2025, 1, 1), QTime(0, 0)), QDateTime(QDate(2025, 2, 28), QTime(23, 59)));
    p.setAbsense({a});
    p.setMarks(marks);
    p.setDemandsAll(shifts);
}
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const std::optional<ScreenArgs> args = screenArgs(argc, argv, "calendar_screens");
    if (!args) return 2;
    const QString& scenario = args->scenario;
    AppTestEnv env;
    if (!env.start()) return 1;
    ConsoleLines quiet(ConsoleLines::Echo::TEST_LOG);
    signInToDashboard(env);
    // Noon is taken in the machine's local zone, as are the shift times, so the two agree wherever
    // the program runs.
    const qint64 now = QDateTime(QDate(2025, 1, 15), QTime(12, 0)).toMSecsSinceEpoch();
    User user;
    user.employee_uuid = QString::fromLatin1(kEmployee1);

    pelwick::ViewController view(720, 980,
                                 pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data")));
    if (!view.engine()) return 1;
    // The clock returns the same instant at each call, so the waits below do not move the time
    // seen in the picture. It is set before the data is filled in and the window shown.
    engineServices(view).clocks().device.setForTesting([now] { return now; });
    // The user's employee id has to equal the one fillMonth assigns to the shifts.
    engineServices(view).users().setUser(user);
    fillMonth(engineServices(view).demands());
    QQuickWindow& window = view.engine()->window();
    window.show();
    QQuickItem* root = window.contentItem();
    waitForChild(root, "dashboardState", 15000);
    QTest::qWait(1500);
    AppServices::of(&view.engine()->qmlEngine())->navigator().pushAndClear(QStringLiteral("/calendar"));
    QObject* state = waitForChild(root, "calendarState", 15000);
    if (!state) return 1;
    QTest::qWait(500);
    const QStringList views{"month", "week", "workweek", "day", "schedule"};
    // The position in views is passed on as the view's number: week is 1, workweek 2, day 3,
    // schedule 4. Reordering the list would therefore photograph another view. Month is left as
    // the calendar opens.
    if (views.contains(scenario) && scenario != QLatin1String("month")) {
        QMetaObject::invokeMethod(state, "toggleView", Q_ARG(int, int(views.indexOf(scenario))));
        if (scenario != QLatin1String("schedule")) {
            QObject* calendar = state->property("calendar").value<QObject*>();
            QMetaObject::invokeMethod(calendar, "pickDate", Q_ARG(QString, QStringLiteral("2025-01-14")));
        }
    } else if (scenario == QLatin1String("filter")) {
        AppServices::of(&view.engine()->qmlEngine())->navigator().push(QStringLiteral("/filtercalendar"));
    } else if (scenario == QLatin1String("mini")) {
        // Index 8 follows from fillMonth's skipped days: 2, 3, 6, 7, 8, 9, 10, 13, 14. Changing
        // the first day or the skip rule there moves another shift into this place.
        const auto& all = engineServices(view).demands().demandsAll();
        // 14 January: a begun shift with its mark and its tasks.
        AppServices::of(&view.engine()->qmlEngine())
            ->navigator()
            .push(QStringLiteral("/demandmini"), QVariant::fromValue(all[8]));
    }
    // The wait keeps the event loop running, so the page just opened can load and be drawn before
    // the picture is taken.
    QTest::qWait(1200);
    return saveShot(window, args->out);
}
