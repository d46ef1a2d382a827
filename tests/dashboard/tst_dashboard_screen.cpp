// The dashboard screen and its make-a-mark sheets through the real QML against the simulator: what shows
// online and offline, the sheets' buttons with the location check, "/marks" opened with its argument, one
// mark flow for two quick presses, and the sheets leaving when a route opens.
#include "app_test_env.h"
#include "fake_geolocation.h"
#include "held_animations.h"
#include "program_view.h"
#include "shell/app_services.h"
#include "walk.h"

#include "dashboard/dashboard_screen_state.h"
#include "marks/mark_argument.h"
#include "pelwick/engine.h"
#include "pelwick_plugins/plugins.h"
#include "shell/shell_services.h"
#include "state/user_provider.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

using namespace darnovi;
using namespace darnovi::test;

class TestDashboardScreen : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::unique_ptr<pelwick::ViewController> _view;
    // The services the program made for the engine in the view.
    AppServices& program() const { return *AppServices::of(&_view->engine()->qmlEngine()); }
    QtMessageHandler _previous = nullptr;

    QQuickItem* content() const { return _view->engine()->window().contentItem(); }
    QObject* find(const char* name) const { return content()->findChild<QObject*>(name); }
    bool shown(const char* name) const {
        QObject* o = find(name);
        return o && o->property("visible").toBool();
    }
    DashboardScreenState* state() const {
        return content()->findChild<DashboardScreenState*>("dashboardState");
    }
    // The visible item of that name in the visual tree (a sheet's buttons exist in both sheets).
    static QQuickItem* shownItem(QQuickItem* from, const QString& name) {
        if (!from || !from->isVisible()) return nullptr;
        if (from->objectName() == name && from->width() > 0) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = shownItem(child, name)) return found;
        return nullptr;
    }
    QQuickItem* shownItem(const char* name) const { return shownItem(content(), QString::fromLatin1(name)); }
    void click(QQuickItem* item) {
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(&_view->engine()->window(), Qt::LeftButton, Qt::NoModifier, centre);
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.fresh();
        // Signed in, the PIN offer already made: the dashboard alone.
        QVERIFY(signInPastPinOffer(_env));
        _previous = qInstallMessageHandler(collectWarnings);
        _view = openProgramView(_env);
        QVERIFY2(_view->engine(), qPrintable(_view->lastError()));
        // The geolocation plug-in as the program registers it.
        GeolocationPluginRegisterWithRegistrar(_view->engine()->registrarForPlugin("GeolocationPlugin"));
        program().navigator().pushAndClear("/dashboard");
        QTRY_VERIFY_WITH_TIMEOUT(state() != nullptr, scaledMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!state()->isBusy(), scaledMs(20000));
    }
    void cleanupTestCase() {
        _view.reset();
        qInstallMessageHandler(_previous);
        qunsetenv("PELWICK_GEO_PERMISSION");
        qunsetenv("PELWICK_FIXED_POSITION");
    }

    // Online: the profile card, the QR chip and both entry cards; offline: the notice instead of the cards,
    // the profile card dimmed and closed to taps, the make-a-mark button still there.
    void onlineAndOffline() {
        QTRY_VERIFY(shown("dashboardContent"));
        QCOMPARE(find("userName")->property("text").toString(), state()->visibleName());
        QVERIFY(!state()->visibleName().isEmpty());
        QVERIFY(shown("demandsCard"));
        QVERIFY(shown("calendarCard"));
        QVERIFY(!shown("offlineNotice"));
        QVERIFY(shown("makeMarkButton"));

        state()->services()->connectivity().report(ConnectivityResult::none);
        QVERIFY(shown("offlineNotice"));
        QVERIFY(!shown("demandsCard"));
        QVERIFY(!shown("calendarCard"));
        QVERIFY(shown("makeMarkButton"));
        QCOMPARE(find("profileLink")->property("opacity").toDouble(), 0.5);

        // Back online: the refresh it starts (on the next turn of the event loop) ends within this test.
        QSignalSpy refreshed(state(), &DashboardScreenState::refreshFinished);
        state()->services()->connectivity().report(ConnectivityResult::wifi);
        QVERIFY(shown("demandsCard"));
        QVERIFY(refreshed.wait(scaledMs(20000)));
        QVERIFY(!state()->isLoadingOnline());
        QVERIFY2(loggedWarnings().isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }

    // The rules require a position: without the permission the dialog shows and no mark flow opens; with it,
    // "/marks" opens with the direction and whose mark it is, and the sheet closes.
    void markSheetsCheckTheLocation() {
        // The sheets are made as they first open.
        QVERIFY(!find("ownMarkSheet") && !find("otherMarkSheet") && !find("geoDialog"));
        QVERIFY(QMetaObject::invokeMethod(find("markSheets"), "open"));
        QObject* sheet = find("ownMarkSheet");
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(shown("markAnother"));
        QCOMPARE(find("queueLabel")->property("text").toString(), trText("reportsInQueue"));

        qputenv("PELWICK_GEO_PERMISSION", "deniedForever");
        QVERIFY(state()->startMark(false, true));
        QObject* dialog = nullptr;
        QTRY_VERIFY((dialog = find("geoDialog")) && dialog->property("opened").toBool());
        QVERIFY(dialog->property("permissionProblem").toBool());  // titled "needGeoTitle"
        QCOMPARE(program().navigator().currentRoute(), QStringLiteral("/dashboard"));
        QVERIFY(sheet->property("visible").toBool());
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));

        qputenv("PELWICK_GEO_PERMISSION", "whileInUse");
        qputenv("PELWICK_FIXED_POSITION", "55.7558,37.6173,10");
        QVERIFY(state()->startMark(false, false));
        QTRY_COMPARE(program().navigator().currentRoute(), QStringLiteral("/marks"));
        const Argument argument = program().navigator().currentArgument().value<Argument>();
        QCOMPARE(argument.isArrival, false);
        QCOMPARE(argument.isSelf, false);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QVERIFY(program().navigator().pop());
        QVERIFY2(loggedWarnings().isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }

    // A second click on "begin" while the first one's location check runs opens no second mark flow: one
    // "/marks", once the check is over.
    void twoQuickPressesOpenOneMarkFlow() {
        FakeGeolocation geo(engineServices(*_view).position());
        geo.holdChecks = true;
        QTRY_VERIFY_WITH_TIMEOUT(!state()->isBusy() && !find("navigatorStack")->property("busy").toBool(),
                                 scaledMs(20000));
        QVERIFY(QMetaObject::invokeMethod(find("markSheets"), "open"));
        QTRY_VERIFY(find("ownMarkSheet")->property("opened").toBool());
        QQuickItem* begin = nullptr;
        QTRY_VERIFY((begin = shownItem("markBegin")) != nullptr);
        QSignalSpy pushed(&program().navigator(), &Navigator::pushed);
        click(begin);
        QTRY_VERIFY(!geo.heldChecks.empty());
        QVERIFY(begin->isVisible());  // the sheet waits for the check
        click(begin);
        geo.answerHeldChecks();
        QTRY_COMPARE(program().navigator().currentRoute(), QStringLiteral("/marks"));
        QTest::qWait(scaledMs(200));
        QCOMPARE(program().navigator().routes().count(QStringLiteral("/marks")), 1);
        QCOMPARE(pushed.size(), 1);
        QVERIFY(program().navigator().pop());
        QTRY_COMPARE(program().navigator().currentRoute(), QStringLiteral("/dashboard"));
        QTRY_VERIFY(!find("navigatorStack")->property("busy").toBool());
        QVERIFY2(loggedWarnings().isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }

    // A sheet never stays over the screen it opens: a click on the queue row replaces the own-mark sheet by
    // "/markqueue", and a route opened while the other-employee sheet is up takes that sheet away too.
    void sheetsGoWhenARouteOpens() {
        QVERIFY(QMetaObject::invokeMethod(find("markSheets"), "open"));
        QObject* own = find("ownMarkSheet");
        QTRY_VERIFY(own->property("opened").toBool());
        auto* row = qobject_cast<QQuickItem*>(find("queueRow"));
        QVERIFY(row);
        const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
        QTest::mouseClick(&_view->engine()->window(), Qt::LeftButton, Qt::NoModifier, centre);
        QTRY_COMPARE(program().navigator().currentRoute(), QStringLiteral("/markqueue"));
        QTRY_VERIFY(!own->property("visible").toBool());
        QVERIFY(program().navigator().pop());

        QVERIFY(QMetaObject::invokeMethod(find("markSheets"), "openOther"));
        QObject* other = find("otherMarkSheet");
        QTRY_VERIFY(other->property("opened").toBool());
        QVERIFY(program().navigator().push("/markqueue"));
        QTRY_VERIFY(!other->property("visible").toBool());
        QVERIFY(program().navigator().pop());
        QVERIFY2(loggedWarnings().isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }

    // A link of a sheet that opens a screen opens one, however many clicks reach the sheet while it plays its
    // exit: a double click (two clicks 120 ms apart), a burst of clicks until the sheet has gone, or, with
    // the exit stepped by the test's animation clock so that it stands where the test needs it, a second
    // click that the sliding sheet has moved onto another of its controls, or the link activated once more by
    // another road than the mouse (its key), which no shield over the sheet stops. One press of the screen's
    // back button leads back to the dashboard.
    void sheetLinkOpensOneScreen_data() {
        QTest::addColumn<QString>("sheet");  // the mark's result sheet, or a make-a-mark sheet (own, other)
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("clicks");  // at most: a burst ends once the sheet has gone
        QTest::addColumn<int>("gapMs");
        // With the exit held after the first click: "activate" the link again, or click where the named
        // control has slid under the pointer.
        QTest::addColumn<QString>("during");
        const struct {
            const char* name;
            const char* sheet;
            const char* link;
            const char* route;
            int clicks;
            int gapMs;
            const char* during;
        } rows[] = {
            {"result sheet's queue link, double click", "result", "resultToQueue", "/markqueue", 2, 120, ""},
            {"result sheet's queue link, burst", "result", "resultToQueue", "/markqueue", 60, 10, ""},
            {"result sheet's queue link, activated again during the exit", "result", "resultToQueue",
             "/markqueue", 1, 0, "activate"},
            {"own-mark sheet's queue row, burst", "own", "queueRow", "/markqueue", 60, 10, ""},
            {"own-mark sheet's queue row, then the button slid under it", "own", "queueRow", "/markqueue", 1,
             0, "markAnother"},
            {"own-mark sheet's queue row, activated again during the exit", "own", "queueRow", "/markqueue",
             1, 0, "activate"},
            {"own-mark sheet's begin, burst", "own", "markBegin", "/marks", 60, 10, ""},
            {"other-employee sheet's begin, burst", "other", "markBegin", "/marks", 60, 10, ""}};
        for (const auto& r : rows)
            QTest::newRow(r.name) << r.sheet << r.link << r.route << r.clicks << r.gapMs << r.during;
    }
    void sheetLinkOpensOneScreen() {
        QFETCH(QString, sheet);
        QFETCH(QString, link);
        QFETCH(QString, route);
        QFETCH(int, clicks);
        QFETCH(int, gapMs);
        QFETCH(QString, during);
        qputenv("PELWICK_GEO_PERMISSION", "whileInUse");
        qputenv("PELWICK_FIXED_POSITION", "55.7558,37.6173,10");
        QQuickWindow& window = _view->engine()->window();
        window.show();  // laid out and drawn as the user sees it
        Navigator& navigator = program().navigator();
        // A row that failed leaves the next one on the dashboard all the same, no sheet open.
        navigator.closeSheet();
        QVERIFY(QMetaObject::invokeMethod(find("markSheets"), "closeAll"));
        while (navigator.currentRoute() != QLatin1String("/dashboard") && navigator.pop()) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!state()->isBusy() && !transitionRuns(window), scaledMs(20000));
        QCOMPARE(navigator.currentRoute(), QStringLiteral("/dashboard"));
        QObject* popup = nullptr;
        if (sheet == QLatin1String("result")) {
            // A mark that went to the queue: its result sheet leads there.
            QVERIFY(navigator.showSheet(QStringLiteral("/recsuccess")));
            popup = find("navigatorSheet");
        } else if (sheet == QLatin1String("own")) {
            QVERIFY(QMetaObject::invokeMethod(find("markSheets"), "open"));
            popup = find("ownMarkSheet");
        } else {
            QVERIFY(QMetaObject::invokeMethod(find("markSheets"), "openOther"));
            popup = find("otherMarkSheet");
        }
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        QQuickItem* target = nullptr;
        QTRY_VERIFY((target = shownItem(link.toLatin1().constData())) != nullptr);
        const auto centreOf = [](QQuickItem* item) {
            return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        };
        const QPoint at = centreOf(target);
        const QPointer<QQuickItem> pressed(target);
        if (!during.isEmpty()) {
            // The exit moves only as the test steps it: what happens during it happens at the position
            // wanted, whatever frames the machine draws.
            HeldAnimations clock;
            QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, at);
            const int exitMs = 2000;  // on the held clock: the exit is over long before
            QVERIFY2(clock.stepUntil(
                         [&] { return pressed && (centreOf(pressed) - at).manhattanLength() > 8; }, exitMs),
                     "the sheet did not start its exit");
            if (during == QLatin1String("activate")) {
                QVERIFY(QMetaObject::invokeMethod(pressed, "clicked"));
            } else {
                const QString slid = during;
                QVERIFY2(clock.stepUntil(
                             [&] {
                                 QQuickItem* under = shownItem(slid.toLatin1().constData());
                                 return under && under->mapRectToScene(under->boundingRect()).contains(at);
                             },
                             exitMs),
                         "the sheet did not slide that control under the pointer");
                QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, at);
            }
            QVERIFY2(popup->property("visible").toBool(), "the exit was over too soon");
        } else {
            // The gap is the user's hand, not the program's pace: it takes no time scale.
            const bool burst = clicks > 2;
            for (int given = 0; given < clicks; ++given) {
                if (burst && given > 0 && !popup->property("visible").toBool()) break;
                QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, at);
                QTest::qWait(gapMs);
            }
        }
        QTRY_VERIFY(!popup->property("visible").toBool());
        QTRY_COMPARE(navigator.currentRoute(), route);
        QTRY_VERIFY(!transitionRuns(window));
        QCOMPARE(navigator.routes().count(route), 1);
        // No sheet stays over the screen (a click that a sliding sheet moved onto another of its controls
        // opens no other sheet either).
        for (QObject* o : content()->findChildren<QObject*>())
            QVERIFY2(!o->inherits("QQuickPopup") || !o->property("visible").toBool(),
                     qPrintable(o->objectName()));
        // The link pressed by another road than the mouse (its key) once its sheet has gone opens nothing.
        if (pressed) {
            QVERIFY(QMetaObject::invokeMethod(pressed, "clicked"));
            QTest::qWait(scaledMs(200));  // the location check before "/marks" is over by then
            QCOMPARE(navigator.routes().count(route), 1);
        }
        QQuickItem* back = nullptr;
        QTRY_VERIFY((back = shownItem("backButton")) != nullptr);
        click(back);
        QTRY_COMPARE(navigator.currentRoute(), QStringLiteral("/dashboard"));
        QCOMPARE(navigator.routes().count(route), 0);
        QTRY_VERIFY(!transitionRuns(window));
        QVERIFY2(loggedWarnings().isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }

    // The avatar card opens the profile and the QR chip the personal QR code (the card only while online).
    void avatarCardAndQrChip() {
        QTRY_VERIFY(shown("dashboardContent"));
        const auto click = [this](const char* name) {
            QTRY_VERIFY_WITH_TIMEOUT(!state()->isBusy() &&
                                         !find("navigatorStack")->property("busy").toBool() &&
                                         shown("dashboardContent"),
                                     scaledMs(20000));
            auto* item = qobject_cast<QQuickItem*>(find(name));
            QVERIFY(item);
            const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
            QTest::mouseClick(&_view->engine()->window(), Qt::LeftButton, Qt::NoModifier, centre);
        };
        for (const auto& [name, route] :
             {std::pair{"avatarCard", "/profile"}, std::pair{"qrChip", "/myqr"}}) {
            click(name);
            QTRY_COMPARE(program().navigator().currentRoute(), QString::fromLatin1(route));
            QVERIFY(program().navigator().pop());
            QTRY_VERIFY(!find("navigatorStack")->property("busy").toBool());  // the pop's transition is over
        }
        state()->services()->connectivity().report(ConnectivityResult::none);
        click("avatarCard");
        QTest::qWait(scaledMs(100));
        QCOMPARE(program().navigator().currentRoute(), QStringLiteral("/dashboard"));
        QSignalSpy refreshed(state(), &DashboardScreenState::refreshFinished);
        state()->services()->connectivity().report(ConnectivityResult::wifi);
        QVERIFY(refreshed.wait(scaledMs(20000)));
    }
};

QTEST_MAIN(TestDashboardScreen)
#include "tst_dashboard_screen.moc"
