// The named routes: the stack's rules, and every route opening in the real QML without a warning.
#include "marks/mark_handler.h"
#include "profile/pushes.h"
#include "shell/app_services.h"
#include "shell/navigator.h"
#include "shell/program_host.h"
#include "storage/local_storage.h"

#include "pelwick/engine.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace darnovi;

namespace {
// Drives the navigator's named routes against the real QML, checking both the navigator's own list
// and the "navigatorStack" item that shows it. One view is made once and shared by the cases, and
// the navigator is popped back to the home before each of them. The navigator does not count the
// home in its depth, while the QML stack does, so one pushed route reads as 1 in the former and 2
// in the latter. The cases about separate services and about the host's platform build a further
// view of their own.
QStringList g_warnings;
// Qt takes a plain function as its message handler, so the messages are gathered in a global.
// Debug and info messages are dropped; warnings and anything graver are kept.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << msg;
}

// Searches depth first through the visual children, testing an item before its children, so the
// first match on the way down wins. A null root or no match gives null.
QQuickItem* findByObjectName(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* c : root->childItems())
        if (QQuickItem* f = findByObjectName(c, name)) return f;
    return nullptr;
}
}  // namespace

// Qt Test runs the private slots in the order they are declared: initTestCase once, then init
// before every test function and again before each row of a data-driven one.
class TestNavigation : public QObject {
    Q_OBJECT
private:
    // Made in initTestCase and used by the later cases; program() dereferences it without a check.
    std::unique_ptr<pelwick::ViewController> _view;
    // The services the program made for the engine in the view.
    AppServices& program() const { return *AppServices::of(&_view->engine()->qmlEngine()); }

    // Relies on pop() returning false once only the home is left, which unknownRouteIsRefused
    // checks; that refusal ends the loop.
    void resetStack() {
        Navigator& n = program().navigator();
        while (n.pop()) {
        }
    }

private slots:
    void initTestCase() {
        _view = std::make_unique<pelwick::ViewController>(
            720, 980, pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data")));
        QVERIFY2(_view->engine(), qPrintable(_view->lastError()));
        // A call that comes while the view still makes its body in the background makes the rest at once and
        // lands there.
        QQuickItem* content = _view->engine()->window().contentItem();
        // Must come before anything that lets the view finish its body, or the push below would no
        // longer test the early call.
        QVERIFY(!findByObjectName(content, "navigatorStack"));
        QVERIFY(program().navigator().push("/profile"));
        QQuickItem* stack = findByObjectName(content, "navigatorStack");
        QVERIFY(stack);
        // Compared without waiting: the home and "/profile" have to be there as soon as push()
        // returns. The pop further down is given time to reach the stack.
        QCOMPARE(stack->property("depth").toInt(), 2);
        auto* top = stack->property("currentItem").value<QQuickItem*>();
        QVERIFY(top);
        QCOMPARE(top->property("routeName").toString(), QStringLiteral("/profile"));
        QVERIFY(program().navigator().pop());
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
    }
    void init() { resetStack(); }

    void tableHasThe34Routes() {
        QCOMPARE(int(routeTable().size()), 34);
        QSet<QString> names;
        for (const RouteEntry& r : routeTable()) names.insert(QString::fromLatin1(r.name));
        // A set drops duplicates, so a name listed twice would make this smaller than the table.
        QCOMPARE(names.size(), 34);
        QCOMPARE(QString::fromLatin1(routeTable().front().name), QStringLiteral("/auth"));
        QCOMPARE(QString::fromLatin1(routeTable().back().name), QStringLiteral("/choosefilter"));
    }

    void unknownRouteIsRefused() {
        Navigator& n = program().navigator();
        QVERIFY(!n.push("/nowhere"));
        QVERIFY(!n.pushAndClear("/nowhere"));
        // Neither refused call may leave an entry or clear anything; 0 means only the home is
        // there.
        QCOMPARE(n.depth(), 0);
        QVERIFY(!n.pop());  // the home stays
    }

    void pushAndClear_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("after");
        // How many entries go from under the new route, or -1 for all of them, the home included.
        // With "/dashboard", "/profile", "/settings" and a new "/dashboard", the two above the
        // earlier "/dashboard" go, giving 2; that earlier one stays.
        QTest::addColumn<int>("removeBelow");
        QTest::newRow("clears everything")
            << QStringList{"/profile", "/settings"} << "/auth" << QStringList{"/auth"} << -1;
        QTest::newRow("down to an earlier route of the same name")
            << QStringList{"/dashboard", "/profile", "/settings"} << "/dashboard"
            << QStringList{"/dashboard", "/dashboard"} << 2;
        // The search runs from the top: the third entry is the nearest "/demands", so only the
        // "/demand" above it goes, giving 1. Matching the first entry would remove three.
        QTest::newRow("nearest of two of the same name")
            << QStringList{"/demands", "/demand", "/demands", "/demand"} << "/demands"
            << QStringList{"/demands", "/demand", "/demands", "/demands"} << 1;
        QTest::newRow("empty stack") << QStringList{} << "/password" << QStringList{"/password"} << -1;
    }
    void pushAndClear() {
        QFETCH(QStringList, before);
        QFETCH(QString, route);
        QFETCH(QStringList, after);
        QFETCH(int, removeBelow);
        Navigator& n = program().navigator();
        for (const QString& r : before) QVERIFY(n.push(r));
        // Attached after the starting routes are pushed, so that it counts the signal of
        // pushAndClear alone.
        QSignalSpy pushed(&n, &Navigator::pushed);
        QVERIFY(n.pushAndClear(route, 7));
        QCOMPARE(n.routes(), after);
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed.at(0).at(3).toInt(), removeBelow);
        QCOMPARE(n.currentArgument().toInt(), 7);
    }

    void popHandsTheResultToTheScreenBelow() {
        Navigator& n = program().navigator();
        n.push("/documents");
        n.push("/adddocument", QVariantMap{{"uuid", "d1"}});
        QCOMPARE(n.currentArgument().toMap().value("uuid").toString(), QStringLiteral("d1"));
        QSignalSpy returned(&n, &Navigator::returned);
        QVERIFY(n.pop(QStringLiteral("REFRESH")));
        QCOMPARE(returned.size(), 1);
        // The signal names the route uncovered by the pop, not the one that was closed.
        QCOMPARE(returned.at(0).at(0).toString(), QStringLiteral("/documents"));
        QCOMPARE(returned.at(0).at(1).toString(), QStringLiteral("REFRESH"));
    }

    // "/marks" opens the screen of the platform the navigator was made for: the program's (the process's, the
    // desktop here) or a phone's.
    void marksScreenFollowsThePlatform() {
        Navigator& n = program().navigator();
        QCOMPARE(program().platform(), Platform::DESKTOP);
        QCOMPARE(n.screenName("/marks"), QStringLiteral("MarksScreenWin"));
        QCOMPARE(n.screenName("/webcamera"), QStringLiteral("ScannerScreenWindows"));
        // A navigator on its own, without a view: the screen's name and URL are looked up from the
        // platform it was given.
        const Navigator phone(Platform::ANDROID, nullptr);
        QCOMPARE(phone.screenName("/marks"), QStringLiteral("MarksScreen"));
        QCOMPARE(phone.screenUrl("/marks").fileName(), QStringLiteral("MarksScreen.qml"));
        QCOMPARE(phone.screenName("/webcamera"), QStringLiteral("ScannerScreenWindows"));
    }

    void everyRouteOpensWithoutWarnings() {
        Navigator& n = program().navigator();
        QQuickItem* content = _view->engine()->window().contentItem();
        QQuickItem* stack = findByObjectName(content, "navigatorStack");
        QVERIFY(stack);
        g_warnings.clear();
        // Installed only after the stack is found, and the list emptied first, so that messages
        // from earlier cases do not count. The former handler is kept to be put back after the
        // loop.
        QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        for (const RouteEntry& r : routeTable()) {
            const QString route = QString::fromLatin1(r.name);
            QVERIFY(n.push(route));
            // The wait runs the event loop, so warnings the screen gives while it loads are
            // gathered too. Popping back to 1 before the next route keeps the expected depth at 2
            // for each.
            QTRY_COMPARE(stack->property("depth").toInt(), 2);
            auto* top = stack->property("currentItem").value<QQuickItem*>();
            QVERIFY2(top, qPrintable(route));
            QCOMPARE(top->property("routeName").toString(), route);
            QVERIFY(n.pop());
            QTRY_COMPARE(stack->property("depth").toInt(), 1);
        }
        qInstallMessageHandler(previous);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void clearedStackReplacesTheHome() {
        Navigator& n = program().navigator();
        QQuickItem* stack = findByObjectName(_view->engine()->window().contentItem(), "navigatorStack");
        n.push("/profile");
        n.push("/settings");
        QTRY_COMPARE(stack->property("depth").toInt(), 3);
        n.pushAndClear("/auth");
        // No earlier "/auth" is on the stack, so the home goes with the two screens: the depth
        // falls from 3 to 1, and the one item left is "/auth".
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        auto* top = stack->property("currentItem").value<QQuickItem*>();
        QCOMPARE(top->property("routeName").toString(), QStringLiteral("/auth"));
    }

    // Each engine is handed services of its own: a second program's stack starts empty while the first has a
    // screen open, and neither shares the toast, the PIN page, the traffic page, the pushes or the marks.
    void eachEngineHasItsOwnServices() {
        // Left open on purpose: the depths 1 and 0 compared below show that the second program did
        // not take over this stack.
        QVERIFY(program().navigator().push("/profile"));
        pelwick::ViewController second(
            720, 980, pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data")));
        QVERIFY2(second.engine(), qPrintable(second.lastError()));
        AppServices* other = AppServices::of(&second.engine()->qmlEngine());
        QVERIFY(other && other != &program());
        QCOMPARE(other->navigator().depth(), 0);
        QCOMPARE(program().navigator().depth(), 1);
        QVERIFY(&other->navigator() != &program().navigator());
        QVERIFY(&other->toast() != &program().toast());
        QVERIFY(&other->lockScreen() != &program().lockScreen());
        QVERIFY(&other->traffic() != &program().traffic());
        QVERIFY(&other->pushes() != &program().pushes());
        QVERIFY(&other->marks() != &program().marks());
        QVERIFY(&other->marks().marksStore() != &program().marks().marksStore());
    }

    // A program whose host names a platform runs as that one: its services and its navigator go by it.
    void programRunsAsItsHostSays() {
        // Declared before the host, and the host before the view, so that they are destroyed after
        // the view that uses them.
        LocalStorage storage;
        ProgramHost host(storage, Platform::ANDROID);
        pelwick::EngineProject project =
            pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
        // Has to be set before the view is made from the project.
        project.hostObject = &host;
        pelwick::ViewController phone(720, 980, project);
        QVERIFY2(phone.engine(), qPrintable(phone.lastError()));
        AppServices* services = AppServices::of(&phone.engine()->qmlEngine());
        QVERIFY(services);
        QCOMPARE(services->platform(), Platform::ANDROID);
        // Compares addresses: the services must use the host's very storage, not another of the
        // same content.
        QCOMPARE(&services->storage(), &storage);
        QCOMPARE(services->navigator().screenName("/marks"), QStringLiteral("MarksScreen"));
        QCOMPARE(services->navigator().screenName("/webcamera"), QStringLiteral("ScannerScreenWindows"));
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
