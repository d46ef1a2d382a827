// Takes a picture of one sign-in screen as the program shows it, against the simulator on loopback:
//   shell_screens <scenario> <out.png>
// scenarios: splash, login, login-error, login-toast, login-ban, pin, forgot, new-password, profile-password,
// pin-offer, dashboard, mark-sheet.
// scripts/screenshots runs it under Xvfb for each of them.
#include "app_test_env.h"
#include "screen_shots.h"
#include "shell/app_services.h"

#include "pelwick/engine.h"
#include "signin/forgot_password_screen_state.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

using namespace darnovi;
using namespace darnovi::test;

namespace {
void storedUserWithPin(AppTestEnv& env) {
    env.signInDemo();
    QCoro::waitFor(securitySet(env.secure(), "pi", generateMd5("1234")));
    env.prefs().saveLastTime(QDateTime::currentMSecsSinceEpoch() - 30LL * 3600 * 1000);
}
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const std::optional<ScreenArgs> args = screenArgs(argc, argv, "shell_screens");
    if (!args) return 2;
    const QString& scenario = args->scenario;
    AppTestEnv env;
    if (!env.start()) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    ConsoleLines quiet(ConsoleLines::Echo::TEST_LOG);
    const bool dashboard = scenario == QLatin1String("dashboard") || scenario == QLatin1String("mark-sheet");
    if (scenario == QLatin1String("pin")) storedUserWithPin(env);
    if (dashboard) {
        // Signed in an hour ago with the PIN set: the gate opens the dashboard.
        signInToDashboard(env);
    }

    // The program over the run's stores (its in-memory secrets hold the sign-in above).
    pelwick::EngineProject project =
        pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
    project.hostObject = &env.storage;
    pelwick::ViewController view(720, 980, project);
    if (!view.engine()) return 1;
    QQuickWindow& window = view.engine()->window();
    window.show();
    QQuickItem* root = window.contentItem();

    if (scenario == QLatin1String("splash")) {
        QTest::qWait(700);
    } else if (scenario == QLatin1String("pin-offer")) {
        // Right after the sign-in: the dashboard offers the PIN.
        waitForChild(root, "loginState");
        env.signInDemo();
        AppServices::of(&view.engine()->qmlEngine())->navigator().pushAndClear("/dashboard");
        if (!waitForChild(root, "passcodeState")) return 1;
        QTest::qWait(800);
    } else if (dashboard) {
        QObject* state = waitForChild(root, "dashboardState", 15000);
        if (!state) return 1;
        QElapsedTimer t;
        t.start();
        while (state->property("isLoadingOnline").toBool() && t.elapsed() < 15000) QTest::qWait(50);
        QTest::qWait(600);
        if (scenario == QLatin1String("mark-sheet")) {
            QQuickItem* button = qobject_cast<QQuickItem*>(root->findChild<QObject*>("makeMarkButton"));
            if (!button) return 1;
            QTest::mouseClick(&window, Qt::LeftButton, {},
                              button->mapToScene(button->boundingRect().center()).toPoint());
            QTest::qWait(800);
        }
    } else if (scenario == QLatin1String("pin")) {
        QObject* pin = waitForChild(root, "passcodeState");
        if (!pin) return 1;
        QTest::qWait(300);
        // From the keyboard, as a desktop user types it.
        QTest::keyClick(&window, Qt::Key_1);
        QTest::keyClick(&window, Qt::Key_2);
        QTest::qWait(300);
    } else {
        QObject* login = waitForChild(root, "loginState");
        if (!login) return 1;
        QTest::qWait(1200);
        if (scenario.startsWith(QLatin1String("login-"))) {
            if (scenario == QLatin1String("login-toast"))
                env.queue(Json{
                    {"method", "POST"},
                    {"path", "/quarnApi/auth"},
                    {"status", 401},
                    {"body", Json{{"message", "Пользователь заблокирован"}, {"login_attempts_left", 0}}}});
            if (scenario == QLatin1String("login-ban"))
                env.queue(Json{{"method", "POST"},
                               {"path", "/quarnApi/auth"},
                               {"status", 429},
                               {"body", Json{{"message", "ban"}, {"login_ban_time", 600}}}});
            login->setProperty("phone", "+7 (999) 000-00-01");
            login->setProperty("password", "wrong-password");
            QMetaObject::invokeMethod(root->findChild<QObject*>("phoneInput"), "forceActiveFocus");
            QMetaObject::invokeMethod(login, "signIn");
            QTest::qWait(scenario == QLatin1String("login-toast") ? 700 : 1500);
        } else if (scenario == QLatin1String("forgot")) {
            env.queue(Json{{"method", "POST"},
                           {"path", "/quarnApi/password-recovery/send-reset-short-code"},
                           {"status", 200},
                           {"body", Json::object()}});
            AppServices::of(&view.engine()->qmlEngine())
                ->navigator()
                .pushAndClear("/forgot_password", ForgotPasswordData{"+79990000001", false}.toVariant());
            QTest::qWait(1500);
        } else if (scenario == QLatin1String("new-password")) {
            AppServices::of(&view.engine()->qmlEngine())->navigator().pushAndClear("/password");
            QTest::qWait(1200);
        } else if (scenario == QLatin1String("profile-password")) {
            env.signInDemo();
            AppServices::of(&view.engine()->qmlEngine())->navigator().pushAndClear("/dashboard");
            AppServices::of(&view.engine()->qmlEngine())->navigator().push("/settings_password");
            QTest::qWait(1500);
        }
    }
    return saveShot(window, args->out);
}
