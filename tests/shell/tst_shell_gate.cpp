// The start-up gate against the simulator: where each stored state leads, the 23-hour rule on both sides of
// 82,800,000 ms with a test clock, the splash's least time on a clock the test moves, the PIN in place of
// biometrics and its lock-out, the silent re-sign-in, and a 401 on the permissions request.
#include "app_test_env.h"
#include "manual_clock.h"

#include "shell/home_widget.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>

using namespace darnovi;
using namespace darnovi::test;

namespace {
// The device clock of the start: the test clock stands still there (the repository stamps its sign-ins with
// the system clock, which runs on from the same point).
const qint64 kT0 = QDateTime::currentMSecsSinceEpoch();

// The clock of the gate's waits (handed to the services in initTestCase).
ManualClock& gateClock() {
    static ManualClock clock;
    return clock;
}

// The paths of the requests that went through one HTTP client, and how many of them are still on their way.
struct SeenCalls : HttpInterceptor {
    QStringList paths;
    int open = 0;
    void onRequest(quint64, const HttpRequest& request) override {
        paths << request.url.path();
        ++open;
    }
    void onResult(quint64, const HttpRequest&, const darnovi::HttpResult&) override { --open; }
};

// The calls of the services' repository (set in initTestCase).
std::shared_ptr<SeenCalls>& gateCalls() {
    static std::shared_ptr<SeenCalls> calls = std::make_shared<SeenCalls>();
    return calls;
}

// Starts the gate and waits until it shows something other than the splash, whose time passes at once. The
// gate's clock stands while a request is on its way, so that the bound on the server's answer is not what
// ends a wait for an answer that a loaded machine is slow to bring.
HomeWidget::StartingState runGate(HomeWidget& gate) {
    gate.start();
    QElapsedTimer waited;
    waited.start();
    while (gate.state() == HomeWidget::PROGRESS && waited.elapsed() < scaledMs(20000)) {
        if (gateClock().waiting() && gateCalls()->open == 0) gateClock().advance(HomeWidget::kSplashMs);
        QTest::qWait(20);
    }
    return gate.state();
}

QString storedToken(AppTestEnv& env) {
    return QCoro::waitFor(env.prefs().getToken()).value_or(QString());
}

}  // namespace

class TestShellGate : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::shared_ptr<SeenCalls> _seen = gateCalls();  // on the services' repository

    // The demo employee signed in earlier, with a PIN when `pin` is given, last confirmed `ago` ms before
    // kT0.
    void storedUser(const QString& pin, qint64 ago) {
        QVERIFY(_env.signInDemo());
        if (!pin.isEmpty()) QVERIFY(QCoro::waitFor(securitySet(_env.secure(), "pi", generateMd5(pin))));
        _env.prefs().saveLastTime(kT0 - ago);
        _env.clocks.device.setForTesting([] { return kT0; });
        _env.sim.clearJournal();
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.services().setTimeSource(&gateClock());
        _env.services().repository().httpClient().addInterceptor(_seen);
    }
    void init() { _env.fresh(); }

    void noUserGoesToTheLoginAfterTheSplash() {
        HomeWidget gate(_env.services());
        gate.start();
        QTRY_COMPARE_WITH_TIMEOUT(gateClock().waiting(), 1, scaledMs(10000));  // the splash's wait
        gateClock().advance(HomeWidget::kSplashMs - 1);
        QCOMPARE(gateClock().waiting(), 1);
        QCOMPARE(gate.state(), HomeWidget::PROGRESS);
        gateClock().advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(gate.state(), HomeWidget::LOGIN, scaledMs(10000));
        QVERIFY(_env.sent("GET", "/quarnApi/auth").isEmpty());
    }

    void twentyThreeHours_data() {
        QTest::addColumn<qint64>("ago");
        QTest::addColumn<int>("state");
        QTest::newRow("one ms short of 23 hours")
            << HomeWidget::kConfirmAfterMs - 1 << int(HomeWidget::DASHBOARD);
        QTest::newRow("exactly 23 hours") << HomeWidget::kConfirmAfterMs << int(HomeWidget::PASSCODE);
        QTest::newRow("30 hours") << qint64(30) * 3600 * 1000 << int(HomeWidget::PASSCODE);
    }
    void twentyThreeHours() {
        QFETCH(qint64, ago);
        QFETCH(int, state);
        storedUser("1234", ago);
        const QString token = storedToken(_env);
        _seen->paths.clear();
        HomeWidget gate(_env.services());
        QCOMPARE(int(runGate(gate)), state);
        QCOMPARE(_env.sent("GET", "/quarnApi/auth").size(), 1);  // the permissions request
        // The gate has no repository of its own: its calls go through the services' one.
        QCOMPARE(_seen->paths, QStringList{"/quarnApi/auth"});
        if (state == HomeWidget::DASHBOARD) {
            // A start without a question moves the 23 hours on.
            QCOMPARE(_env.prefs().getLastTime().value_or(""), QString::number(kT0));
            QCOMPARE(storedToken(_env), token);
            return;
        }
        // Asking leaves "last_time" alone until the confirmation succeeds.
        QCOMPARE(_env.prefs().getLastTime().value_or(""), QString::number(kT0 - ago));
        QVERIFY(_env.sent("POST", "/quarnApi/auth").isEmpty());
        gate.passcodeResult(1);
        QTRY_COMPARE_WITH_TIMEOUT(gate.state(), HomeWidget::DASHBOARD, scaledMs(15000));
        // The silent sign-in: a new token and a new "last_time".
        QCOMPARE(_env.sent("POST", "/quarnApi/auth").size(), 1);
        QCOMPARE(_seen->paths.size(), int(_env.calls().size()));  // the silent sign-in too
        QVERIFY(storedToken(_env) != token && !storedToken(_env).isEmpty());
        QVERIFY(_env.prefs().getLastTime().value_or("0").toLongLong() > kT0 - ago);
        QVERIFY(_env.consoleHides(kDemoPassword));
    }

    void closingThePinLogsOutSoftly() {
        storedUser("1234", HomeWidget::kConfirmAfterMs + 1000);
        HomeWidget gate(_env.services());
        QCOMPARE(runGate(gate), HomeWidget::PASSCODE);
        gate.passcodeResult(-1);
        QTRY_COMPARE(gate.state(), HomeWidget::LOGIN);
        QVERIFY(storedToken(_env).isEmpty());
        QVERIFY(_env.prefs().getUserJson().has_value());  // soft: the user stays for the next start
        QVERIFY(_env.sent("POST", "/quarnApi/auth").isEmpty());
    }

    // After too many wrong PINs the gate does not offer the PIN again: the password is needed.
    void lockedOutPinGoesToTheLogin() {
        storedUser("1234", HomeWidget::kConfirmAfterMs + 1000);
        _env.prefs().savePinFailures(UserPreferences::kPinAttempts);
        HomeWidget gate(_env.services());
        QSignalSpy states(&gate, &HomeWidget::stateChanged);
        QCOMPARE(runGate(gate), HomeWidget::LOGIN);
        QCOMPARE(states.size(), 1);  // straight from the splash, never the PIN
        QVERIFY(storedToken(_env).isEmpty());
        QVERIFY(_env.sent("POST", "/quarnApi/auth").isEmpty());
        _env.prefs().savePinFailures(0);
    }

    void refusedTokenAsksForConfirmation_data() {
        QTest::addColumn<bool>("withSecret");
        QTest::addColumn<int>("state");
        QTest::newRow("no PIN: silent sign-in") << true << int(HomeWidget::DASHBOARD);
        QTest::newRow("no stored password: login") << false << int(HomeWidget::LOGIN);
    }
    void refusedTokenAsksForConfirmation() {
        QFETCH(bool, withSecret);
        QFETCH(int, state);
        storedUser(QString(), 1000);  // well inside the 23 hours
        if (!withSecret) QVERIFY(QCoro::waitFor(securitySet(_env.secure(), "secret", "")));
        _env.queue(Json{{"method", "GET"},
                        {"path", "/quarnApi/auth"},
                        {"status", 401},
                        {"body", Json{{"message", "invalid token"}, {"error", "invalid_token"}}}});
        HomeWidget gate(_env.services());
        QCOMPARE(int(runGate(gate)), state);
        QCOMPARE(_env.sent("POST", "/quarnApi/auth").size(), withSecret ? 1 : 0);
        QCOMPARE(storedToken(_env).isEmpty(), !withSecret);
    }

    void serverFailureOtherThan401LetsTheUserThrough() {
        storedUser("1234", 1000);
        _env.queue(Json{{"method", "GET"},
                        {"path", "/quarnApi/auth"},
                        {"status", 503},
                        {"body", "<html>maintenance</html>"}});
        HomeWidget gate(_env.services());
        QCOMPARE(runGate(gate), HomeWidget::DASHBOARD);
        QCOMPARE(_env.prefs().getLastTime().value_or(""), QString::number(kT0 - 1000));  // not moved
    }

    void storedFlags_data() {
        QTest::addColumn<bool>("renew");
        QTest::addColumn<bool>("intermediate");
        QTest::addColumn<int>("state");
        QTest::newRow("renewal asked") << true << false << int(HomeWidget::PASSWORD);
        QTest::newRow("unfinished temporary sign-in") << true << true << int(HomeWidget::LOGIN);
    }
    void storedFlags() {
        QFETCH(bool, renew);
        QFETCH(bool, intermediate);
        QFETCH(int, state);
        storedUser(QString(), 1000);
        _env.prefs().needPasswordRenew(renew);
        _env.prefs().setIntermediateSetPasswordState(intermediate);
        HomeWidget gate(_env.services());
        QCOMPARE(int(runGate(gate)), state);
        QCOMPARE(_env.prefs().getUserJson().has_value(), !intermediate);
    }

    void absentLastTimeAsksNothing() {
        storedUser("1234", 0);
        UserPreferences prefs = _env.prefs();
        QVERIFY(prefs.saveLastTime(0));
        HomeWidget gate(_env.services());
        QCOMPARE(runGate(gate), HomeWidget::DASHBOARD);
    }
};

QTEST_MAIN(TestShellGate)
#include "tst_shell_gate.moc"
