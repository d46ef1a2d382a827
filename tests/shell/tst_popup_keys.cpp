// Escape and the keyboard while a popup stands over a screen, in the real program against the simulator, by
// clicks and keys: Escape closes the top-most popup only (a wheel sheet, a balloon, a dialog, a menu) and the
// screen under it keeps what was typed; a modal sheet holds the keyboard while it is open (F5 does not
// refresh the dashboard under it) and the screen has it again when it closes; every pushed screen goes back
// on Escape, also after the traffic inspector closed over it. Once offscreen, and once again on an X server
// of its own under openbox, where a window manager decides which window has the keyboard.
#include "../host/x_server.h"
#include "app_test_env.h"
#include "program_view.h"
#include "walk.h"

#include "dashboard/dashboard_screen_state.h"
#include "shell/shell_services.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

using namespace darnovi;
using namespace darnovi::test;

class TestPopupKeys : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    Walk _walk{QStringLiteral("popup_keys")};
    QString _home;  // the start-up gate's route, the dashboard its body

    QQuickWindow& window() const { return _walk.window(); }
    Navigator& navigator() const { return _walk.navigator(); }
    QString route() const { return navigator().currentRoute(); }
    // A popup of that name, or an item of that name inside one, shows.
    bool open(const QString& name) const {
        for (QObject* o : _walk.all(name)) {
            if (o->inherits("QQuickPopup") ? o->property("opened").toBool() : _walk.shown(name)) return true;
        }
        return false;
    }
    bool gone(const QString& name) const {
        for (QObject* o : _walk.all(name))
            if (o->property("visible").toBool()) return false;
        return true;
    }
    DashboardScreenState* dashboard() const { return _walk.object<DashboardScreenState>("dashboardState"); }
    // F5 on the dashboard once no refresh runs: whether it started one (it starts as the key is handled).
    bool f5Refreshes() {
        if (!QTest::qWaitFor([this] { return !dashboard()->isLoadingOnline(); }, scaledMs(20000)))
            return false;
        QTest::keyClick(&window(), Qt::Key_F5);
        return dashboard()->isLoadingOnline();
    }
    void key(Qt::Key k) { QTest::keyClick(&window(), k); }
    static bool underWindowManager() { return qEnvironmentVariableIsSet("PELWICK_POPUP_KEYS_WM"); }

private slots:
    void initTestCase() {
        qputenv("PELWICK_GEO_PERMISSION", "deniedForever");  // a mark stops at the location dialog
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.fresh();
        QVERIFY(signInPastPinOffer(_env));
        QString error;
        QVERIFY2(_walk.open(_env, &error), qPrintable(error));
        if (underWindowManager()) {
            window().requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(&window()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(_walk.shown(QStringLiteral("makeMarkButton")), scaledMs(20000));
        _home = route();
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard()->isLoadingOnline(), scaledMs(20000));
    }
    void cleanupTestCase() {
        _walk.close();
        qunsetenv("PELWICK_GEO_PERMISSION");
    }
    void init() {
        // A row that failed leaves the next one on the dashboard all the same.
        while (route() != _home && navigator().pop()) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.stackBusy() && _walk.shown(QStringLiteral("makeMarkButton")),
                                 scaledMs(10000));
    }

    // Text typed on a screen, a popup opened over it by a click, Escape: the popup goes, the screen and its
    // text stay; a second Escape leaves the screen.
    void escapeClosesOnlyThePopup_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("field");  // typed into first ("": nothing typed)
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opener");  // clicked to open the popup
        QTest::addColumn<QString>("popup");   // the popup, or an item inside it
        QTest::newRow("document editor, start date") << "/adddocument"
                                                     << "field_number"
                                                     << "77-1234"
                                                     << "startDateInput"
                                                     << "dateSheetSave";
        QTest::newRow("personal data, birthday") << "/datachange"
                                                 << "surnameInput"
                                                 << "Петрова"
                                                 << "birthdayInput"
                                                 << "birthdayOk";
        QTest::newRow("password change, rules balloon") << "/settings_password"
                                                        << "newPasswordInput"
                                                        << "Qwerty12"
                                                        << "newPasswordInput"
                                                        << "rulesBalloon";
        QTest::newRow("calendar, month picker") << "/calendar"
                                                << ""
                                                << ""
                                                << "calendarTitle"
                                                << "datePicker";
    }
    void escapeClosesOnlyThePopup() {
        QFETCH(QString, screen);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, opener);
        QFETCH(QString, popup);
        QVERIFY(navigator().push(screen));
        QTRY_COMPARE(route(), screen);
        if (screen == QStringLiteral("/adddocument")) {
            // A type with fields: the medical book.
            QVERIFY(_walk.tap("typeChoice"));
            QQuickItem* entry = nullptr;
            QTRY_VERIFY((entry = _walk.withText(QStringLiteral("Личная медицинская книжка"))) != nullptr &&
                        entry->parentItem() && !entry->objectName().startsWith("typeChoice"));
            QVERIFY(_walk.tapItem(entry));
            QVERIFY(_walk.waitFor(field));
            QTRY_VERIFY(!_walk.stackBusy());
        }
        if (!field.isEmpty()) {
            QVERIFY(_walk.type(field, typed));
            QTRY_COMPARE(_walk.text(field), typed);
        }
        // A screen still loading (the calendar) takes the first click on its title before it can open the
        // picker: the user clicks again.
        for (int i = 0; i < 5 && !open(popup); ++i) {
            QVERIFY(_walk.tap(opener));
            if (QTest::qWaitFor([&] { return open(popup); }, scaledMs(3000))) break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(open(popup) && !_walk.stackBusy(), scaledMs(10000));

        key(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(gone(popup), scaledMs(5000));
        QCOMPARE(route(), screen);
        if (!field.isEmpty()) QCOMPARE(_walk.text(field), typed);
        QTRY_VERIFY(!_walk.stackBusy());
        QCOMPARE(route(), screen);

        // The screen has the keyboard: Escape now leaves it.
        key(Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(route(), _home, scaledMs(5000));
    }

    // A modal sheet over the dashboard holds the keyboard: F5 does not refresh the dashboard under it, and
    // Escape closes it; then the dashboard has the keyboard (F5 refreshes). The make-a-mark sheet also after
    // its location dialog was closed by its "OK" or by a click outside it.
    void modalSheetHoldsTheKeyboard_data() {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("result sheet") << "result"
                                      << "navigatorSheet";
        QTest::newRow("make-a-mark sheet") << ""
                                           << "ownMarkSheet";
        QTest::newRow("make-a-mark sheet, location dialog OK") << "ok"
                                                               << "ownMarkSheet";
        QTest::newRow("make-a-mark sheet, location dialog outside") << "outside"
                                                                    << "ownMarkSheet";
    }
    void modalSheetHoldsTheKeyboard() {
        QFETCH(QString, opening);
        QFETCH(QString, sheet);
        if (opening == QStringLiteral("result")) {
            // As after a mark was sent: the result sheet over the dashboard.
            QVERIFY(navigator().showSheet(QStringLiteral("/recsuccess"), QStringLiteral("Иванова Анна")));
        } else {
            QVERIFY(_walk.tap("makeMarkButton"));
            if (!opening.isEmpty()) {
                QVERIFY(_walk.tap("markBegin"));
                QTRY_VERIFY_WITH_TIMEOUT(open(QStringLiteral("geoDialog")) && !_walk.stackBusy(),
                                         scaledMs(10000));
                if (opening == QStringLiteral("ok"))
                    QVERIFY(_walk.tapItem(_walk.withText(trText("ok"))));
                else
                    QTest::mouseClick(&window(), Qt::LeftButton, {}, QPoint(360, 60));
                QTRY_VERIFY(gone(QStringLiteral("geoDialog")));
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(open(sheet) && !_walk.stackBusy(), scaledMs(10000));

        QVERIFY2(!f5Refreshes(), "F5 reached the dashboard under the sheet");
        QVERIFY(open(sheet));
        key(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(gone(sheet), scaledMs(5000));
        QCOMPARE(route(), _home);
        QTRY_VERIFY(!_walk.stackBusy());
        QVERIFY2(f5Refreshes(), "the dashboard did not have the keyboard back");
    }

    // Escape goes back from every pushed screen, those without a back key of their own too, and also after
    // the traffic inspector closed over the screen.
    void escapeLeavesEveryScreen_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("inspector");  // the inspector opened over it and closed by Escape first
        for (const char* screen : {"/operations", "/demandslist", "/demandfullmap", "/settings"})
            QTest::newRow(screen) << screen << false;
        QTest::newRow("document editor after the inspector") << "/adddocument" << true;
    }
    void escapeLeavesEveryScreen() {
        QFETCH(QString, screen);
        QFETCH(bool, inspector);
        QVERIFY(navigator().push(screen));
        QTRY_COMPARE(route(), screen);
        QTRY_VERIFY(!_walk.stackBusy());
        if (inspector) {
            // Six quick taps on the editor's title.
            QQuickItem* title = _walk.withText(trText("newDocument"));
            QVERIFY(title);
            const QPoint at = title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();
            for (int i = 0; i < 6 && !_walk.shown(QStringLiteral("trafficScreen")); ++i)
                QTest::mouseClick(&window(), Qt::LeftButton, {}, at);
            QTRY_VERIFY(_walk.shown(QStringLiteral("trafficScreen")));
            key(Qt::Key_Escape);
            QTRY_VERIFY(!_walk.shown(QStringLiteral("trafficScreen")));
            QCOMPARE(route(), screen);
        }
        key(Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(route(), _home, scaledMs(5000));
    }

    // Every case above again in a copy of this program on an X server of its own under openbox.
    void underOpenbox() {
        if (underWindowManager()) QSKIP("this copy runs under openbox already");
        Xvfb x;
        if (!x.start({"-screen", "0", "1600x1200x24"})) QSKIP("no Xvfb");
        WindowManager wm;
        if (!wm.start(x.display)) QSKIP("no openbox to manage the windows (Debian: openbox)");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("PELWICK_POPUP_KEYS_WM", "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"escapeClosesOnlyThePopup", "modalSheetHoldsTheKeyboard", "escapeLeavesEveryScreen"});
        QVERIFY(child.waitForFinished(scaledMs(200'000)));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }
};

QTEST_MAIN(TestPopupKeys)
#include "tst_popup_keys.moc"
