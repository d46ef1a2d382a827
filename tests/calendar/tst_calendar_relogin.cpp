// The calendar after the end of a session and a new sign-in, walked in the real program against the simulator
// by clicks: the calendar or the market opened, the session ended (the logout from the settings, or the
// access token refused by the market's load or by the dashboard's resend of a queued mark), the sign-in typed
// on the login screen (the same employee or another one), and the calendar opened again: it loads the new
// session's shifts and off-schedule marks at once, behind its loading page, and the month and the week show
// them. And the platform that forgot its sessions (restarted) while the program stays signed in: the market
// or the calendar opened then shows the sign-in, not an empty list or month. PELWICK_WALK_SHOTS=<dir> keeps a
// picture of each step.
#include "app_test_env.h"
#include "walk.h"

#include "calendar/calendar_screen_state.h"
#include "calendar/calendar_view_state.h"
#include "demands/demands_screen_state.h"
#include "marks/mark_handler.h"
#include "marks/mark_queue.h"
#include "sim_state.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QTimeZone>

using namespace darnovi;
using namespace darnovi::test;

namespace {
constexpr const char* kEmployee2 = "9c4d2a30-0000-4000-8000-300000000002";
constexpr const char* kShiftOfEmployee2 = "d1e2f3a4-0000-4000-8000-7000000000e2";
constexpr const char* kObject1 = "7a1b3c40-0000-4000-8000-400000000001";
// The marks of today that belong to no shift, one of each employee.
constexpr int kOffScheduleMark1 = 9101;
constexpr int kOffScheduleMark2 = 9102;
}  // namespace

class TestCalendarRelogin : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    Walk _walk{QStringLiteral("relogin")};

    QString route() const { return _walk.navigator().currentRoute(); }
    CalendarScreenState* calendar() const { return _walk.object<CalendarScreenState>("calendarState"); }
    DemandsScreenState* market() const { return _walk.object<DemandsScreenState>("demandsState"); }

    // The second employee of the seed may use the market and the calendar and has a shift of their own
    // today (a copy of the first employee's shift of today).
    void giveTheSecondEmployeeAShift() {
        Json& data = _env.sim.sim().state().data();
        Json& users = data["users"];
        for (Json& u : users)
            if (u.value("auth_login", "") == kPhone2)
                u["granted_permissions"] = users[0]["granted_permissions"];
        Json copy;
        for (const Json& d : data["demands"])
            if (js(d.value("uuid", Json())).endsWith(QLatin1String("0004"))) copy = d;
        QVERIFY(copy.is_object());
        copy["uuid"] = kShiftOfEmployee2;
        copy["assigned_employee_uuid"] = kEmployee2;
        copy["shift_assignment_id"] = 5099;
        data["demands"].push_back(copy);
    }

    // Each employee has a mark of today made outside any shift (a report no shift lists among its facts).
    void giveEachEmployeeAMarkOutsideTheSchedule() {
        Json& reports = _env.sim.sim().state().data()["reports"];
        QVERIFY(!reports.empty());
        const QDate today = QDate::currentDate();
        const auto at = [&](int hour, int minute) {
            return QDateTime(today, QTime(hour, minute))
                .toTimeZone(sim::SimState::platformZone())
                .toString(Qt::ISODate)
                .toStdString();
        };
        for (const auto& [id, employee] :
             {std::pair{kOffScheduleMark1, kEmployee1}, std::pair{kOffScheduleMark2, kEmployee2}}) {
            Json mark = reports[0];
            mark["id"] = id;
            mark["employee_uuid"] = employee;
            mark["datetime"] = mark["begin_time"] = at(12, 10);
            mark["end_time"] = at(12, 40);
            reports.push_back(mark);
        }
    }

    // The server refuses the access token from the next request on each of these paths (once each).
    void refuseTheTokenOn(std::initializer_list<const char*> paths) {
        for (const char* path : paths)
            _env.queue(Json{{"method", "POST"},
                            {"path", path},
                            {"status", 401},
                            {"body", Json{{"message", "Unauthorized"}}}});
    }

    // The user signs in on the login screen; the PIN offered after it (the first sign-in of a user on this
    // device) is set.
    void signIn(const char* phone, const char* password, bool pinOffered) {
        QVERIFY(_walk.waitFor("loginScreen", Walk::stepMs()));
        QVERIFY(_walk.type("phoneInput", QStringLiteral("+") + QString::fromLatin1(phone)));
        QVERIFY(_walk.type("passwordInput", QString::fromLatin1(password)));
        QVERIFY(_walk.tap("loginButton"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/dashboard"), Walk::stepMs());
        if (pinOffered) {
            QVERIFY(_walk.waitFor("passcodeScreen", Walk::stepMs()));
            for (const char* key : {"key2", "key0", "key2", "key6"}) QVERIFY(_walk.tap(key));
            QTRY_VERIFY_WITH_TIMEOUT(!_walk.services().lockScreen().isOpen(), Walk::stepMs());
        }
        QVERIFY(_walk.waitFor("calendarCard", Walk::stepMs()));
    }

    // From the dashboard through the profile and the settings to the logout's confirmation.
    void logOut() {
        QVERIFY(_walk.tap("avatarCard"));
        QTRY_COMPARE(route(), QStringLiteral("/profile"));
        QVERIFY(_walk.tap("settingsButton"));
        QTRY_COMPARE(route(), QStringLiteral("/settings"));
        QVERIFY(_walk.tap("logoutButton"));
        QVERIFY(_walk.tap("logoutYes"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/auth"), Walk::stepMs());
    }

    // The shift entries, or the entries of marks outside the schedule, that the named calendar view draws.
    int shiftEntries(const char* view) const {
        return entries(_walk.item(QString::fromLatin1(view)), "shiftEntry");
    }
    int markEntries(const char* view) const {
        return entries(_walk.item(QString::fromLatin1(view)), "marksEntry");
    }
    static int entries(QQuickItem* from, const char* name) {
        if (!from || !from->isVisible()) return 0;
        int count = from->objectName() == QLatin1String(name) && from->width() > 0 ? 1 : 0;
        for (QQuickItem* child : from->childItems()) count += entries(child, name);
        return count;
    }
    static QSet<QString> markIds(const CalendarViewState* view) {
        QSet<QString> ids;
        for (const Mark& m : view->input().marks) ids << m.id.value_or(QString());
        return ids;
    }

private slots:
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }
    void cleanupTestCase() { _walk.close(); }

    void calendarAfterSigningInAgain_data() {
        QTest::addColumn<QString>("first");  // the card opened before the session ends
        // How the session ends: "logout" from the settings; the token refused ("401") by the "market"'s load
        // or the dashboard's "resend" of a queued mark (the soft logout, the login with nothing beneath).
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("another");  // the second sign-in is another employee's
        QTest::newRow("calendar, logout, the same employee") << "calendarCard"
                                                             << "logout" << false;
        QTest::newRow("market, logout, the same employee") << "demandsCard"
                                                           << "logout" << false;
        QTest::newRow("calendar, logout, another employee") << "calendarCard"
                                                            << "logout" << true;
        QTest::newRow("calendar, 401 on the market, the same employee") << "calendarCard"
                                                                        << "market" << false;
        QTest::newRow("calendar, 401 on the market, another employee") << "calendarCard"
                                                                       << "market" << true;
        QTest::newRow("calendar, 401 on the resend, the same employee") << "calendarCard"
                                                                        << "resend" << false;
        QTest::newRow("calendar, 401 on the resend, another employee") << "calendarCard"
                                                                       << "resend" << true;
    }
    void calendarAfterSigningInAgain() {
        QFETCH(QString, first);
        QFETCH(QString, end);
        QFETCH(bool, another);
        _walk.close();
        _env.fresh();
        giveEachEmployeeAMarkOutsideTheSchedule();
        if (another) giveTheSecondEmployeeAShift();
        if (QTest::currentTestFailed()) return;
        QVERIFY(signInPastPinOffer(_env));
        // The number as the login screen keeps it (with its "+"): signing in there again is the same user's.
        QVERIFY(_env.prefs().savePhone(QStringLiteral("+") + QString::fromLatin1(kPhone1)));
        QString error;
        QVERIFY2(_walk.open(_env, &error), qPrintable(error));
        _walk.navigator().pushAndClear("/dashboard");
        QVERIFY(_walk.waitFor("calendarCard", scaledMs(30000)));

        // The first session loads its screen.
        QVERIFY(_walk.tap(first));
        if (first == QLatin1String("calendarCard")) {
            QTRY_VERIFY_WITH_TIMEOUT(calendar() && calendar()->loaded() && shiftEntries("monthView") > 0 &&
                                         markEntries("monthView") > 0,
                                     Walk::stepMs());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(market() && market()->loaded(), Walk::stepMs());
        }
        _walk.shot("first_session");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/dashboard"));

        if (end == QLatin1String("logout")) {
            logOut();
        } else if (end == QLatin1String("market")) {
            // The market's pass: the assigned demands refused (the pass asks for nothing after it).
            refuseTheTokenOn({"/quarnApi/demand-aggregate-filter"});
            QVERIFY(_walk.tap("demandsCard"));
        } else {
            // A mark waits in the queue; the dashboard's next resend of it is refused.
            MarkRequest mark;
            mark.employee_uuid = QString::fromLatin1(kEmployee1);
            mark.object_uuid = QString::fromLatin1(kObject1);
            mark.track_type = QStringLiteral("in");
            mark.track_time = QDateTime::currentSecsSinceEpoch();
            refuseTheTokenOn({"/quarnApi/mobile-track"});
            const StoreResult queued = QCoro::waitFor(_walk.services().marks().marksStore().addAsync(mark));
            QVERIFY2(queued.ok, qPrintable(queued.error));
        }
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/auth"), Walk::stepMs());
        QCOMPARE(_walk.navigator().routes(), QStringList{QStringLiteral("/auth")});
        if (QTest::currentTestFailed()) return;
        _walk.shot("signed_out");
        // The PIN is offered at the first sign-in of a user on this device: after a logout, or another user.
        signIn(another ? kPhone2 : kPhone1, another ? kPassword2 : kPassword1,
               end == QLatin1String("logout") || another);
        if (QTest::currentTestFailed()) return;
        const QString employee = another ? QString::fromLatin1(kEmployee2) : QString::fromLatin1(kEmployee1);
        QTRY_COMPARE(_walk.services().users().user().employee_uuid.value_or(QString()), employee);

        // The calendar of the new session loads at once, behind its loading page, and its first page shows
        // the shifts with the marks outside the schedule: no 30 s reload is waited for.
        QVERIFY(_walk.tap("calendarCard"));
        QTRY_VERIFY(calendar() && route() == QLatin1String("/calendar"));
        CalendarScreenState* screen = calendar();
        QCOMPARE(screen->passesStarted(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(screen->loaded() && shiftEntries("monthView") > 0, Walk::stepMs());
        QCOMPARE(screen->passesStarted(), 1);
        const QString ownMark = QString::number(another ? kOffScheduleMark2 : kOffScheduleMark1);
        const QString othersMark = QString::number(another ? kOffScheduleMark1 : kOffScheduleMark2);
        QVERIFY2(markIds(screen->calendar()).contains(ownMark), "the mark outside the schedule is missing");
        QVERIFY(!markIds(screen->calendar()).contains(othersMark));
        QVERIFY(markEntries("monthView") > 0);
        _walk.shot("month");
        // What shows is the new employee's, the shift of today among it.
        QSet<QString> shown;
        for (const Demand& d : screen->calendar()->input().demands) {
            QCOMPARE(d.assigned_employee_uuid.value_or(QString()), employee);
            shown << d.uuid.value_or(QString());
        }
        if (another) QCOMPARE(shown, QSet<QString>{QString::fromLatin1(kShiftOfEmployee2)});

        // The week of today, from the mode button and the today button.
        QVERIFY(_walk.tap("modeButton"));
        QTRY_VERIFY(_walk.shown("timeSlotView"));
        QVERIFY(_walk.tap("todayButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shiftEntries("timeSlotView") > 0, Walk::stepMs());
        _walk.shot("week");
        const QStringList warnings = Walk::takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // The platform restarts while the program is signed in: every call with the old token answers 401. The
    // market or the calendar opened next ends the session with the sign-in over an empty stack; signed in
    // again, the calendar shows the shifts.
    void sessionForgottenByThePlatform_data() {
        QTest::addColumn<QString>("card");
        QTest::newRow("market") << "demandsCard";
        QTest::newRow("calendar") << "calendarCard";
    }
    void sessionForgottenByThePlatform() {
        QFETCH(QString, card);
        _walk.close();
        _env.fresh();
        QVERIFY(signInPastPinOffer(_env));
        QVERIFY(_env.prefs().savePhone(QStringLiteral("+") + QString::fromLatin1(kPhone1)));
        QString error;
        QVERIFY2(_walk.open(_env, &error), qPrintable(error));
        _walk.navigator().pushAndClear("/dashboard");
        QVERIFY(_walk.waitFor(card, scaledMs(30000)));

        const test::HttpResult forgot = _env.sim.request("POST", "/__sim/sessions/forget");
        QCOMPARE(forgot.status, 200);
        QVERIFY(forgot.json()["forgotten"].get<int>() > 0);
        QVERIFY(_walk.tap(card));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/auth"), Walk::stepMs());
        QCOMPARE(_walk.navigator().routes(), QStringList{QStringLiteral("/auth")});
        _walk.shot("sign_in_after_restart");

        signIn(kPhone1, kPassword1, false);
        if (QTest::currentTestFailed()) return;
        QVERIFY(_walk.tap("calendarCard"));
        QTRY_VERIFY_WITH_TIMEOUT(calendar() && calendar()->loaded() && shiftEntries("monthView") > 0,
                                 Walk::stepMs());
        const QStringList warnings = Walk::takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }
};

QTEST_MAIN(TestCalendarRelogin)
#include "tst_calendar_relogin.moc"
