// The main window over Qt's windows: the engine's view fills it, follows its size, and the window's end ends
// the engine and the loop.
#include "engine_host_window.h"
#include "event_loop.h"
#include "qt_message_pump.h"

#include "pelwick/engine.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QTest>

using namespace pelwick::host;

namespace {
struct NullPump : MessagePump {
    void WaitForInput(uint32_t) override {}
    bool PeekMessage(Message*) override { return false; }
    void TranslateAndDispatch(const Message&) override {}
};
struct NullClock : SteadyClock {
    int64_t NowNs() override { return 0; }
};

pelwick::EngineProject project() {
    return pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
}
}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { TakePostedQuit(nullptr); }

    void viewFillsTheClientAreaAndFollowsIt() {
        NullPump pump;
        NullClock clock;
        EngineEventLoop loop(pump, clock);
        EngineHostWindow window(loop, project());
        QVERIFY(window.OpenWindow("darnovi", {380, 120}, {720, 980}));
        QWindow* top = window.GetHandle();
        QVERIFY(top);
        QCOMPARE(top->title(), QStringLiteral("darnovi"));
        QWindow* view = window.viewController()->view()->nativeWindow();
        QCOMPARE(view->parent(), top);
        QCOMPARE(view->geometry(), QRect(QPoint(0, 0), top->size()));
        top->resize(500, 600);
        QTRY_COMPARE(view->geometry(), QRect(0, 0, 500, 600));
    }

    void closingEndsEngineAndLoop() {
        NullPump pump;
        NullClock clock;
        EngineEventLoop loop(pump, clock);
        EngineHostWindow window(loop, project());
        QVERIFY(window.OpenWindow("darnovi", {380, 120}, {720, 980}));
        window.SetQuitWhenClosed(true);
        QVERIFY(window.viewController());
        QCloseEvent close;
        QGuiApplication::sendEvent(window.GetHandle(), &close);
        QVERIFY(!window.GetHandle());
        QVERIFY(!window.viewController());  // the engine went with its window
        int code = -1;
        QVERIFY(TakePostedQuit(&code));
        QCOMPARE(code, 0);
        // The class stays registered while the window object lives.
        QVERIFY(MainWindow::WindowClassRegistered());
    }

    void withoutQuitFlagClosingPostsNoQuit() {
        NullPump pump;
        NullClock clock;
        EngineEventLoop loop(pump, clock);
        EngineHostWindow window(loop, project());
        QVERIFY(window.OpenWindow("darnovi", {380, 120}, {720, 980}));
        QCloseEvent close;
        QGuiApplication::sendEvent(window.GetHandle(), &close);
        QVERIFY(!TakePostedQuit(nullptr));
    }

    void openingAgainEndsTheOldWindowFirst() {
        NullPump pump;
        NullClock clock;
        EngineEventLoop loop(pump, clock);
        EngineHostWindow window(loop, project());
        QVERIFY(window.OpenWindow("darnovi", {380, 120}, {720, 980}));
        QPointer<QWindow> first = window.GetHandle();
        QVERIFY(window.OpenWindow("darnovi", {380, 120}, {720, 980}));
        QTRY_VERIFY(first.isNull());
        QVERIFY(window.GetHandle());
        QVERIFY(window.viewController());
    }

    void missingApplicationLeavesNoEngineInTheLoop() {
        NullPump pump;
        NullClock clock;
        EngineEventLoop loop(pump, clock);
        pelwick::EngineProject broken =
            pelwick::EngineProject::fromFolder(QStringLiteral("/nonexistent/data"));
        EngineHostWindow window(loop, broken);
        QVERIFY(!window.OpenWindow("darnovi", {380, 120}, {720, 980}));
        QCOMPARE(loop.RunEngineTasks(), kNoTime);  // nothing was added
    }

    void classIsUnregisteredWithTheLastObject() {
        {
            NullPump pump;
            NullClock clock;
            EngineEventLoop loop(pump, clock);
            EngineHostWindow window(loop, project());
            QVERIFY(window.OpenWindow("darnovi", {380, 120}, {720, 980}));
            QVERIFY(MainWindow::WindowClassRegistered());
        }
        QCOMPARE(MainWindow::LiveObjectCount(), 0);
        QVERIFY(!MainWindow::WindowClassRegistered());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
