// The calendar after a logout and a new sign-in, walked in the real program against the simulator by clicks:
// the calendar or the market opened, the logout from the settings, the sign-in typed on the login screen (the
// same employee or another one), and the calendar opened again: it loads the new session's shifts at once,
// behind its loading page, and the month and the week show them. PELWICK_WALK_SHOTS=<dir> keeps a picture of
// each step.
#include "app_test_env.h"
#include "walk.h"

#include "calendar/calendar_screen_state.h"
#include "calendar/calendar_view_state.h"
#include "demands/demands_screen_state.h"

#include <QSet>

using namespace darnovi;
using namespace darnovi::test;

namespace {
constexpr const char* kEmployee2 = "9c4d2a30-0000-4000-8000-300000000002";
constexpr const char* kShiftOfEmployee2 = "d1e2f3a4-0000-4000-8000-7000000000e2";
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

    // The user signs in on the login screen; the PIN offered after it is set.
    void signIn(const char* phone, const char* password) {
        QVERIFY(_walk.waitFor("loginScreen", Walk::stepMs()));
        QVERIFY(_walk.type("phoneInput", QStringLiteral("+") + QString::fromLatin1(phone)));
        QVERIFY(_walk.type("passwordInput", QString::fromLatin1(password)));
        QVERIFY(_walk.tap("loginButton"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/dashboard"), Walk::stepMs());
        QVERIFY(_walk.waitFor("passcodeScreen", Walk::stepMs()));
        for (const char* key : {"key2", "key0", "key2", "key6"}) QVERIFY(_walk.tap(key));
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.services().lockScreen().isOpen(), Walk::stepMs());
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

    // The shift entries the named calendar view draws.
    int shiftEntries(const char* view) const { return shiftEntries(_walk.item(QString::fromLatin1(view))); }
    static int shiftEntries(QQuickItem* from) {
        if (!from || !from->isVisible()) return 0;
        int count = from->objectName() == QLatin1String("shiftEntry") && from->width() > 0 ? 1 : 0;
        for (QQuickItem* child : from->childItems()) count += shiftEntries(child);
        return count;
    }

private slots:
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }
    void cleanupTestCase() { _walk.close(); }

    void calendarAfterSigningInAgain_data() {
        QTest::addColumn<QString>("first");  // the card opened before the logout
        QTest::addColumn<bool>("another");   // the second sign-in is another employee's
        QTest::newRow("calendar, the same employee") << "calendarCard" << false;
        QTest::newRow("market, the same employee") << "demandsCard" << false;
        QTest::newRow("calendar, another employee") << "calendarCard" << true;
    }
    void calendarAfterSigningInAgain() {
        QFETCH(QString, first);
        QFETCH(bool, another);
        _walk.close();
        _env.fresh();
        QVERIFY(signInPastPinOffer(_env));
        QString error;
        QVERIFY2(_walk.open(_env, &error), qPrintable(error));
        _walk.navigator().pushAndClear("/dashboard");
        QVERIFY(_walk.waitFor("calendarCard", scaledMs(30000)));

        // The first session loads its screen.
        QVERIFY(_walk.tap(first));
        if (first == QLatin1String("calendarCard")) {
            QTRY_VERIFY_WITH_TIMEOUT(calendar() && calendar()->loaded() && shiftEntries("monthView") > 0,
                                     Walk::stepMs());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(market() && market()->loaded(), Walk::stepMs());
        }
        _walk.shot("first_session");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/dashboard"));

        logOut();
        if (QTest::currentTestFailed()) return;
        _walk.shot("signed_out");
        if (another) giveTheSecondEmployeeAShift();
        signIn(another ? kPhone2 : kPhone1, another ? kPassword2 : kPassword1);
        if (QTest::currentTestFailed()) return;
        const QString employee = another ? QString::fromLatin1(kEmployee2) : QString::fromLatin1(kEmployee1);
        QTRY_COMPARE(_walk.services().users().user().employee_uuid.value_or(QString()), employee);

        // The calendar of the new session loads at once, behind its loading page.
        QVERIFY(_walk.tap("calendarCard"));
        QTRY_VERIFY(calendar() && route() == QLatin1String("/calendar"));
        CalendarScreenState* screen = calendar();
        QCOMPARE(screen->passesStarted(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(screen->loaded() && shiftEntries("monthView") > 0, Walk::stepMs());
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
};

QTEST_MAIN(TestCalendarRelogin)
#include "tst_calendar_relogin.moc"
