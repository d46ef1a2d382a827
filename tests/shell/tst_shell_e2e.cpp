// A first start through the real QML against the simulator: the gate's splash, the login it ends in, a wrong
// password with its warning box, the sign-in that opens the dashboard route, the dashboard's one-time PIN
// offer, a start past the 23-hour mark confirmed with that PIN, and one ended by five wrong PINs. No QML
// warning on the way.
#include "app_test_env.h"
#include "shell/app_services.h"

#include <QClipboard>
#include <QGuiApplication>
#include "api/http_traffic.h"
#include "pelwick/engine.h"
#include "shell/home_widget.h"
#include "shell/shell_services.h"
#include "shell/traffic_gesture.h"
#include "shell/traffic_launcher.h"
#include "signin/lock_screen.h"
#include "signin/login_screen_state.h"

#include <QDateTime>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

using namespace darnovi;
using namespace darnovi::test;

namespace {
QStringList g_warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << msg;
}

QObject* find(QObject* root, const char* name) {
    return root ? root->findChild<QObject*>(name) : nullptr;
}

// An item anywhere in the visual tree (popups live in the window's overlay, not under their QObject parent).
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* c : root->childItems())
        if (QQuickItem* f = findItem(c, name)) return f;
    return nullptr;
}

bool click(QObject* button) {
    return button && QMetaObject::invokeMethod(button, "clicked");
}
}  // namespace

class TestShellE2e : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::unique_ptr<pelwick::ViewController> _view;
    // The services the program made for the engine in the view.
    AppServices& program() const { return *AppServices::of(&_view->engine()->qmlEngine()); }
    QtMessageHandler _previous = nullptr;

    QQuickItem* content() const { return _view->engine()->window().contentItem(); }

    // The login screen's phone field, once the login shows with the window exposed.
    QQuickItem* phoneField() {
        QQuickWindow& window = _view->engine()->window();
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
        QQuickItem* input = nullptr;
        if (!QTest::qWaitFor([&] { return (input = findItem(content(), "phoneInput")) != nullptr; },
                             scaledMs(10000)))
            return nullptr;
        return input->findChild<QQuickItem*>("inputField");
    }
    // A click in the middle of an item.
    void clickOn(QQuickItem* item) {
        QTest::mouseClick(&_view->engine()->window(), Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    void typeKeys(const QString& text) {
        for (const QChar c : text) QTest::keyClick(&_view->engine()->window(), c.toLatin1());
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.fresh();
        _previous = qInstallMessageHandler(collectWarnings);
        // The program on the test's local stores: the preferences and secrets the test reads.
        pelwick::EngineProject project =
            pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
        project.hostObject = &_env.storage;
        _view = std::make_unique<pelwick::ViewController>(720, 980, project);
        QVERIFY2(_view->engine(), qPrintable(_view->lastError()));
        // The splash shows at once; the stack over the start-up gate is made in the background, unasked.
        QVERIFY(find(content(), "splashScreen"));
        QVERIFY(!content()->findChild<QQuickItem*>("navigatorStack"));
        QTRY_VERIFY_WITH_TIMEOUT(content()->findChild<QQuickItem*>("navigatorStack"), scaledMs(10000));
    }
    void cleanupTestCase() {
        _view.reset();
        qInstallMessageHandler(_previous);
    }

    void firstStartShowsTheLogin() {
        // The splash first, then the login as the gate's body.
        QVERIFY(find(content(), "splashScreen"));
        QTRY_VERIFY_WITH_TIMEOUT(find(content(), "loginState") != nullptr, scaledMs(10000));
        QVERIFY(!find(content(), "splashScreen"));
    }

    // The phone field by keys and paste: a number typed or pasted with any country code stands as typed and
    // goes out so, grouped for its code once the field is left; a whole number typed or pasted after the
    // given "+7" (with its code, or as 7 or 8 and ten digits) is that number; an emptied field is given "+7"
    // again. Each row starts from the field emptied (Ctrl+A, Backspace), which holds the given "+7".
    void phoneFieldTakesAnyNumber_data() {
        QTest::addColumn<QStringList>(
            "steps");  // "select" (Ctrl+A), "type X", "paste X", "erase N" (Backspaces), "leave" (Tab, then
                       // Shift+Tab back), "cursor N" (Home, then N times Right), "end" (End)
        QTest::addColumn<QString>("shown");    // the field's text after the steps
        QTest::addColumn<QString>("grouped");  // its text once the field is left
        QTest::addColumn<QString>("phone");    // the phone the sign-in takes
        const QString by("+375 291 234 567");
        QTest::newRow("+375 typed over a selection")
            << QStringList{"select", "type +375291234567"} << "+375291234567" << by << "+375291234567";
        QTest::newRow("+375 pasted over a selection") << QStringList{"select", "paste +375 (29) 123-45-67"}
                                                      << "+375 (29) 123-45-67" << by << "+375291234567";
        QTest::newRow("+375 typed after the given +7")
            << QStringList{"type +375291234567"} << "+375291234567" << by << "+375291234567";
        QTest::newRow("+375 pasted after the given +7")
            << QStringList{"paste +375291234567"} << "+375291234567" << by << "+375291234567";
        QTest::newRow("the code deleted, 375 typed")
            << QStringList{"erase 1", "type 375291234567"} << "+375291234567" << by << "+375291234567";
        QTest::newRow("998 typed over a selection")
            << QStringList{"select", "type 998901234567"} << "998901234567"
            << "998 901 234 567"
            << "998901234567";
        QTest::newRow("+998 typed after the given +7") << QStringList{"type +998901234567"} << "+998901234567"
                                                       << "+998 901 234 567"
                                                       << "+998901234567";
        QTest::newRow("+1 typed over a selection")
            << QStringList{"select", "type +12025550123"} << "+12025550123"
            << "+1 (202) 555-0123"
            << "+12025550123";
        QTest::newRow("+1 pasted after the given +7")
            << QStringList{"paste +1 202 555 0123"} << "+1 202 555 0123"
            << "+1 (202) 555-0123"
            << "+12025550123";
        const QString ru("+7 (999) 000-00-01");
        QTest::newRow("+7 typed over a selection")
            << QStringList{"select", "type +79990000001"} << "+79990000001" << ru << "+79990000001";
        QTest::newRow("+7 pasted over a selected number")
            << QStringList{"type +375291234567", "select", "paste +7 999 000-00-01"} << "+7 999 000-00-01"
            << ru << "+79990000001";
        QTest::newRow("+7 typed after the given +7")
            << QStringList{"type +79990000001"} << "+79990000001" << ru << "+79990000001";
        QTest::newRow("+7 pasted after the given +7")
            << QStringList{"paste +79990000001"} << "+79990000001" << ru << "+79990000001";
        QTest::newRow("7 and ten digits typed after the given +7")
            << QStringList{"type 79990000001"} << "+79990000001" << ru << "+79990000001";
        QTest::newRow("7 and ten digits pasted after the given +7")
            << QStringList{"paste 7 (999) 000-00-01"} << "+79990000001" << ru << "+79990000001";
        QTest::newRow("ten digits typed after the given +7")
            << QStringList{"type 9990000001"} << "+79990000001" << ru << "+79990000001";
        QTest::newRow("8 and ten digits typed over a selection")
            << QStringList{"select", "type 89990000001"} << "89990000001"
            << "8 (999) 000-00-01"
            << "89990000001";
        QTest::newRow("8 and ten digits pasted after the given +7")
            << QStringList{"paste 8 999 000 00 01"} << "+79990000001" << ru << "+79990000001";
        // A number the user edits is never rewritten; the field takes what a phone's keyboard types.
        QTest::newRow("a digit more after a number left and come back")
            << QStringList{"type 8005553535", "leave", "end", "type 1"} << "+7 (800) 555-35-351"
            << "+7 800 555 353 51"
            << "+780055535351";
        QTest::newRow("an 8 typed after +7 (")
            << QStringList{"type 9990000001", "leave", "cursor 4", "type 8"} << "+7 (8999) 000-00-01"
            << "+7 899 900 000 01"
            << "+789990000001";
        QTest::newRow("letters typed") << QStringList{"type abc9", "type x"} << "+79"
                                       << "+7 (9"
                                       << "+79";
        QTest::newRow("tel: pasted over a selection") << QStringList{"select", "paste tel:+7 (999) 000-00-01"}
                                                      << "+7 (999) 000-00-01" << ru << "+79990000001";
        QTest::newRow("a number with a line break pasted over a selection")
            << QStringList{"select", "paste +79990000001\n"} << "+79990000001" << ru << "+79990000001";
        QTest::newRow("everything deleted by Backspace") << QStringList{"type 9990000001", "erase 12"} << "+7"
                                                         << "+7"
                                                         << "+7";
        QTest::newRow("everything selected and deleted")
            << QStringList{"type +375291234567", "select", "erase 1"} << "+7"
            << "+7"
            << "+7";
    }
    void phoneFieldTakesAnyNumber() {
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        QFETCH(QString, grouped);
        QFETCH(QString, phone);
        QQuickWindow& window = _view->engine()->window();
        QQuickItem* field = phoneField();
        QVERIFY(field);
        QObject* login = find(content(), "loginState");
        QVERIFY(login);
        const auto text = [field] { return field->property("text").toString(); };
        clickOn(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_Backspace);
        QCOMPARE(text(), QStringLiteral("+7"));
        QCOMPARE(field->property("cursorPosition").toInt(), 2);

        for (const QString& step : steps) {
            const QString what = step.section(' ', 0, 0);
            const QString value = step.section(' ', 1);
            if (what == QLatin1String("select")) {
                QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
            } else if (what == QLatin1String("type")) {
                typeKeys(value);
            } else if (what == QLatin1String("paste")) {
                QGuiApplication::clipboard()->setText(value);
                QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
            } else if (what == QLatin1String("erase")) {
                for (int i = 0; i < value.toInt(); ++i) QTest::keyClick(&window, Qt::Key_Backspace);
            } else if (what == QLatin1String("leave")) {
                QTest::keyClick(&window, Qt::Key_Tab);
                QTRY_VERIFY(!field->hasActiveFocus());
                QTest::keyClick(&window, Qt::Key_Backtab, Qt::ShiftModifier);
                QTRY_VERIFY(field->hasActiveFocus());
            } else if (what == QLatin1String("cursor")) {
                QTest::keyClick(&window, Qt::Key_Home);
                for (int i = 0; i < value.toInt(); ++i) QTest::keyClick(&window, Qt::Key_Right);
            } else if (what == QLatin1String("end")) {
                QTest::keyClick(&window, Qt::Key_End);
            }
        }
        QCOMPARE(text(), shown);
        QCOMPARE(normalizePhone(login->property("phone").toString()), phone);
        // Tab leaves the field for the password: the number grouped, the same number.
        QTest::keyClick(&window, Qt::Key_Tab);
        QTRY_VERIFY(!field->hasActiveFocus());
        QCOMPARE(text(), grouped);
        QCOMPARE(normalizePhone(login->property("phone").toString()), phone);
        QVERIFY(_env.sent("POST", "/quarnApi/auth").isEmpty());
    }

    // A foreign number typed into the field goes to the server's sign-in as typed, digits and plus only.
    void foreignNumberSignsInAsTyped() {
        QQuickWindow& window = _view->engine()->window();
        QQuickItem* field = phoneField();
        QVERIFY(field);
        clickOn(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        typeKeys("+375 29 123-45-67");
        auto* password = findItem(content(), "passwordInput")->findChild<QQuickItem*>("inputField");
        clickOn(password);
        QTRY_VERIFY(password->hasActiveFocus());
        typeKeys("Secret-12");
        QQuickItem* button = findItem(content(), "loginButton");
        QVERIFY(button && button->isVisible());
        clickOn(button);
        QTRY_COMPARE_WITH_TIMEOUT(_env.sent("POST", "/quarnApi/auth").size(), 1, scaledMs(10000));
        const Json body = Json::parse(_env.sent("POST", "/quarnApi/auth").at(0).value("body", "{}"));
        QCOMPARE(QString::fromStdString(body.value("login", "")), QStringLiteral("+375291234567"));
        // Refused (no such employee): the warning, which the next edit takes away.
        QTRY_VERIFY_WITH_TIMEOUT(find(content(), "attemptsWarning")->property("visible").toBool(),
                                 scaledMs(10000));
        clickOn(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_Backspace);
        QVERIFY(!find(content(), "attemptsWarning")->property("visible").toBool());
        _env.sim.clearJournal();
    }

    void firstStartSignsInToTheDashboard() {
        QObject* login = find(content(), "loginState");
        QVERIFY(login);
        QObject* button = find(content(), "loginButton");
        QVERIFY(button && button->property("visible").toBool());
        QVERIFY(!find(content(), "attemptsWarning")->property("visible").toBool());

        // A wrong password: the warning box with the attempts left.
        login->setProperty("phone", "+7 (999) 000-00-01");
        login->setProperty("password", "not-the-password");
        QVERIFY(click(button));
        QTRY_VERIFY_WITH_TIMEOUT(find(content(), "attemptsWarning")->property("visible").toBool(),
                                 scaledMs(10000));
        QCOMPARE(find(content(), "attemptsLeftText")->property("text").toString(),
                 trText("attemptsLeft", {"4"}));

        // Typing again hides it; the right password opens the dashboard with nothing below it.
        login->setProperty("password", kDemoPassword);
        QVERIFY(!find(content(), "attemptsWarning")->property("visible").toBool());
        QVERIFY(click(find(content(), "loginButton")));
        QTRY_COMPARE_WITH_TIMEOUT(program().navigator().currentRoute(), QStringLiteral("/dashboard"),
                                  scaledMs(10000));
        QQuickItem* stack = content()->findChild<QQuickItem*>("navigatorStack");
        QVERIFY(stack);
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        auto* top = stack->property("currentItem").value<QQuickItem*>();
        QVERIFY(top);
        QCOMPARE(top->property("routeName").toString(), QStringLiteral("/dashboard"));
        // The start gate and its login went with the page they were on.
        QTRY_VERIFY(!find(content(), "homeWidgetState"));
        QVERIFY(!find(content(), "loginState"));
        QVERIFY(QCoro::waitFor(_env.prefs().getToken()).has_value());
        QVERIFY(_env.consoleHides(kDemoPassword));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The dashboard's start-up offers the PIN once after the sign-in; the page stores the hash and closes.
    void dashboardOffersThePinOnce() {
        QObject* pin = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (pin = find(findItem(content(), "passcodeScreen"), "passcodeState")) != nullptr, scaledMs(15000));
        QCOMPARE(findItem(content(), "passcodeTitle")->property("text").toString(), trText("createPin"));
        for (int d : {2, 0, 2, 6}) QVERIFY(QMetaObject::invokeMethod(pin, "press", Q_ARG(int, d)));
        QTRY_VERIFY(!program().lockScreen().isOpen());
        QTRY_VERIFY(!findItem(content(), "passcodeScreen"));
        QCOMPARE(QCoro::waitFor(securityGet(_env.secure(), "pi")).value_or(""), generateMd5("2026"));
        QVERIFY(!_env.prefs().getAskPin());
        // The dashboard shows its content once the refresh is over.
        QTRY_VERIFY_WITH_TIMEOUT(
            findItem(content(), "dashboardContent") && findItem(content(), "dashboardContent")->isVisible(),
            scaledMs(15000));
        QVERIFY(_env.consoleHides(kDemoPassword));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void hiddenInspectorOpensOverTheDashboard() {
        QVERIFY(!find(content(), "trafficScreen"));
        // Six quick taps, as on the dashboard logo.
        InspectorGesture gesture;
        QQmlEngine::setContextForObject(&gesture, _view->engine()->qmlEngine().rootContext());  // in the view
        for (int i = 0; i < 6; ++i) gesture.tap();
        QObject* list = nullptr;
        QTRY_VERIFY((list = find(content(), "trafficList")) != nullptr);
        // The sign-in calls are there, with the password masked.
        QTRY_VERIFY(list->property("count").toInt() >= 2);
        for (const TrafficCall& call : _env.storage.session().inspector().calls())
            QVERIFY(!call.requestBody.contains(kDemoPassword));
        QVERIFY(QMetaObject::invokeMethod(find(content(), "trafficBack"), "clicked"));
        QTRY_VERIFY(!program().traffic().isOpen());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The program started anew more than 23 hours after its last start, on the test's local stores (the
    // preferences and secrets the test reads), up to its PIN pad.
    void startLater(QObject*& pin) {
        _view.reset();
        // The last start lies more than 23 hours before this one (by the clock the new program makes).
        _env.prefs().saveLastTime(DeviceClock().nowMs() - HomeWidget::kConfirmAfterMs - 60000);
        pelwick::EngineProject project =
            pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
        project.hostObject = &_env.storage;
        _view = std::make_unique<pelwick::ViewController>(720, 980, project);
        QVERIFY2(_view->engine(), qPrintable(_view->lastError()));
        QTRY_VERIFY_WITH_TIMEOUT((pin = find(content(), "passcodeState")) != nullptr, scaledMs(15000));
    }

    // A start more than 23 hours after the last one asks for the PIN, and the right PIN opens the dashboard.
    void laterStartConfirmsWithThePin() {
        QObject* pin = nullptr;
        startLater(pin);
        if (QTest::currentTestFailed()) return;
        for (int d : {2, 0, 2, 6}) QVERIFY(QMetaObject::invokeMethod(pin, "press", Q_ARG(int, d)));
        QTRY_VERIFY_WITH_TIMEOUT(find(content(), "dashboardState") != nullptr, scaledMs(15000));
        // No second offer: the PIN is set.
        QTest::qWait(scaledMs(500));
        QVERIFY(!program().lockScreen().isOpen());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Five wrong PINs typed in a row at a later start end the session: the sign-in opens and its toast says
    // why, also when the fifth comes while the fourth's toast is still up (typed at once here).
    void fiveWrongPinsAskForThePassword() {
        _env.prefs().savePinFailures(0);
        QObject* pin = nullptr;
        startLater(pin);
        if (QTest::currentTestFailed()) return;
        QWindow* window = &_view->engine()->window();
        for (int attempt = 1; attempt <= 5; ++attempt) {
            QTRY_VERIFY(!pin->property("busy").toBool());
            for (int n = 0; n < 4; ++n) QTest::keyClick(window, Qt::Key_1);
            if (attempt == 5) break;
            QTRY_COMPARE_WITH_TIMEOUT(_env.prefs().getPinFailures(), attempt, scaledMs(5000));
            for (int n = 0; n < 4; ++n) QTest::keyClick(window, Qt::Key_Backspace);
        }
        QTRY_VERIFY_WITH_TIMEOUT(find(content(), "loginState") != nullptr, scaledMs(15000));
        QQuickItem* text = findItem(content(), "toastText");
        QVERIFY(text);
        QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(), trText("pinAttemptsExceeded"),
                                  scaledMs(5000));
        QVERIFY(program().toast().showing());
    }
};

QTEST_MAIN(TestShellE2e)
#include "tst_shell_e2e.moc"
