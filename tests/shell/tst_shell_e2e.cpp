// A first start through the real QML against the simulator: the gate's splash, the login it ends in, a wrong
// password with its warning box, the sign-in that opens the dashboard route, the dashboard's one-time PIN
// offer, and a start past the 23-hour mark confirmed with that PIN. No QML warning on the way.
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

    // The phone field by keys: the country code stays in front of whatever is deleted, typed over or pasted,
    // so a number typed after a Ctrl+A and Backspace still goes out as "+7" and its ten digits.
    void phoneFieldKeepsItsCountryCode(QObject* login) {
        QQuickWindow& window = _view->engine()->window();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem* input = findItem(content(), "phoneInput");
        QVERIFY(input);
        auto* field = input->findChild<QQuickItem*>("inputField");
        QVERIFY(field);
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("+7"));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                          field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
        QTRY_VERIFY(field->hasActiveFocus());
        const auto text = [field] { return field->property("text").toString(); };

        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_Backspace);
        QCOMPARE(text(), QStringLiteral("+7"));
        for (int i = 0; i < 3; ++i) QTest::keyClick(&window, Qt::Key_Backspace);
        QCOMPARE(text(), QStringLiteral("+7"));
        for (const char c : QByteArrayView("9990000001")) QTest::keyClick(&window, c);
        QCOMPARE(normalizePhone(login->property("phone").toString()), QStringLiteral("+79990000001"));

        // Typed over when all is selected, and pasted over it without the code.
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&window, '9');
        QCOMPARE(text(), QStringLiteral("+79"));
        QGuiApplication::clipboard()->setText(QStringLiteral("999 000-00-02"));
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(normalizePhone(login->property("phone").toString()), QStringLiteral("+79990000002"));
        QCOMPARE(normalizePhone(text()), QStringLiteral("+79990000002"));
        // The plus alone deleted comes back; the number itself is not changed.
        QTest::keyClick(&window, Qt::Key_Home);
        QTest::keyClick(&window, Qt::Key_Delete);
        QCOMPARE(normalizePhone(text()), QStringLiteral("+79990000002"));
        QVERIFY(_env.sent("POST", "/quarnApi/auth").isEmpty());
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

    void firstStartSignsInToTheDashboard() {
        // The splash first, then the login as the gate's body.
        QVERIFY(find(content(), "splashScreen"));
        QObject* login = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((login = find(content(), "loginState")) != nullptr, scaledMs(10000));
        QVERIFY(!find(content(), "splashScreen"));
        QObject* button = find(content(), "loginButton");
        QVERIFY(button && button->property("visible").toBool());
        QVERIFY(!find(content(), "attemptsWarning")->property("visible").toBool());
        phoneFieldKeepsItsCountryCode(login);
        if (QTest::currentTestFailed()) return;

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

    // A start more than 23 hours after the last one asks for the PIN, and the right PIN opens the dashboard.
    void laterStartConfirmsWithThePin() {
        _view.reset();
        // The last start lies more than 23 hours before this one (by the clock the new program makes).
        const qint64 earlier = DeviceClock().nowMs() - HomeWidget::kConfirmAfterMs - 60000;
        _env.prefs().saveLastTime(earlier);
        // The program on the test's local stores: the preferences and secrets the test reads.
        pelwick::EngineProject project =
            pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
        project.hostObject = &_env.storage;
        _view = std::make_unique<pelwick::ViewController>(720, 980, project);
        QVERIFY2(_view->engine(), qPrintable(_view->lastError()));
        QObject* pin = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pin = find(content(), "passcodeState")) != nullptr, scaledMs(15000));
        for (int d : {2, 0, 2, 6}) QVERIFY(QMetaObject::invokeMethod(pin, "press", Q_ARG(int, d)));
        QTRY_VERIFY_WITH_TIMEOUT(find(content(), "dashboardState") != nullptr, scaledMs(15000));
        // No second offer: the PIN is set.
        QTest::qWait(scaledMs(500));
        QVERIFY(!program().lockScreen().isOpen());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

QTEST_MAIN(TestShellE2e)
#include "tst_shell_e2e.moc"
