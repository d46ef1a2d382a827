// The keyboard after a dialog, a menu or a sheet closes, in the real program against the simulator: each one
// is opened by a click on its screen and closed by Escape or by a click outside it, and the screen under it
// then takes its keys at once, as before the popup opened: Escape leaves the settings, the demands filter and
// the calendar; F5 refreshes the dashboard.
#include "app_test_env.h"
#include "program_view.h"
#include "walk.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

using namespace darnovi;
using namespace darnovi::test;

class TestDialogKeyboard : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    Walk _walk{QStringLiteral("keyboard")};
    QString _home;  // the start-up gate's route, the dashboard its body

    QQuickWindow& window() const { return _walk.window(); }
    Navigator& navigator() const { return _walk.navigator(); }
    bool popupIs(const QString& name, const char* property) const {
        for (QObject* o : _walk.all(name))
            if (o->property(property).toBool()) return true;
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.fresh();
        QVERIFY(signInPastPinOffer(_env));
        QString error;
        QVERIFY2(_walk.open(_env, &error), qPrintable(error));
        // The start-up gate opens the dashboard as its body, as at a real start.
        QTRY_VERIFY_WITH_TIMEOUT(_walk.shown(QStringLiteral("makeMarkButton")), scaledMs(20000));
        _home = navigator().currentRoute();
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.shown(QStringLiteral("dashboardProgress")), scaledMs(20000));
    }
    void cleanupTestCase() { _walk.close(); }
    void init() {
        // A row that failed leaves the next one on the dashboard all the same.
        while (navigator().currentRoute() != _home && navigator().pop()) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.stackBusy() && _walk.shown(QStringLiteral("makeMarkButton")),
                                 scaledMs(10000));
    }

    void keysAfterThePopup_data() {
        QTest::addColumn<QString>("route");   // the screen, opened over the dashboard ("": the dashboard)
        QTest::addColumn<QString>("opener");  // what the user clicks to open the popup
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QPoint>("outside");  // where a click lies outside it
        QTest::addColumn<bool>("byEscape");
        const QPoint left(20, 490);
        const QPoint top(360, 120);
        for (bool escape : {true, false}) {
            const auto row = [escape](const char* what, const char* route, const char* opener,
                                      const char* popup, QPoint outside) {
                QTest::addRow("%s, %s", what, escape ? "Escape" : "click outside")
                    << QString(route) << QString(opener) << QString(popup) << outside << escape;
            };
            row("settings, logout question", "/settings", "logoutButton", "logoutDialog", left);
            row("demands filter, period dialog", "/filter", "periodRow", "dateRangeDialog", left);
            row("calendar, view menu", "/calendar", "viewMenuButton", "viewMenu", left);
            row("dashboard, make-a-mark sheet", "", "makeMarkButton", "ownMarkSheet", top);
        }
    }
    void keysAfterThePopup() {
        QFETCH(QString, route);
        QFETCH(QString, opener);
        QFETCH(QString, popup);
        QFETCH(QPoint, outside);
        QFETCH(bool, byEscape);
        if (!route.isEmpty()) navigator().push(route);
        const QString screen = route.isEmpty() ? _home : route;
        QTRY_COMPARE(navigator().currentRoute(), screen);

        QVERIFY(_walk.tap(opener));
        QTRY_VERIFY_WITH_TIMEOUT(popupIs(popup, "opened"), scaledMs(10000));
        QSignalSpy pushed(&navigator(), &Navigator::pushed);
        if (byEscape)
            QTest::keyClick(&window(), Qt::Key_Escape);
        else
            QTest::mouseClick(&window(), Qt::LeftButton, {}, outside);
        QTRY_VERIFY_WITH_TIMEOUT(!popupIs(popup, "visible"), scaledMs(5000));
        QCOMPARE(navigator().currentRoute(), screen);  // only the popup went
        QCOMPARE(pushed.size(), 0);

        if (route.isEmpty()) {
            _env.sim.clearJournal();
            QTest::keyClick(&window(), Qt::Key_F5);
            QTRY_VERIFY_WITH_TIMEOUT(
                !_env.sent("GET", QStringLiteral("/quarnApi/organization-settings")).isEmpty(),
                scaledMs(10000));
            QTRY_VERIFY_WITH_TIMEOUT(!_walk.shown(QStringLiteral("dashboardProgress")), scaledMs(15000));
        } else {
            QTest::keyClick(&window(), Qt::Key_Escape);
            QTRY_COMPARE_WITH_TIMEOUT(navigator().currentRoute(), _home, scaledMs(5000));
        }
        QTRY_VERIFY(!_walk.stackBusy());
    }
};

QTEST_MAIN(TestDialogKeyboard)
#include "tst_dialog_keyboard.moc"
