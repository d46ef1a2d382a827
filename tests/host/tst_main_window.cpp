// The main window over Qt's windows: its geometry at the screen's density, the engine's view filling it and
// following its size, and the window's end ending the engine and the loop. Runs on two offscreen screens (192
// and 120 DPI) with window frames, and with Qt's scale rounded to whole numbers, so that Qt's own scaling (2
// and 1) does not follow the 120-DPI screen's density and the window has to.
#include "engine_host_window.h"
#include "event_loop.h"
#include "qt_message_pump.h"

#include "pelwick/engine.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace pelwick::host;
using darnovi::test::scaledMs;

namespace {
struct NullPump : MessagePump {
    void WaitForInput(uint32_t) override {}
    bool TakeMessage(Message*) override { return false; }
    void Dispatch(const Message&) override {}
};
struct NullClock : SteadyClock {
    int64_t NowNs() override { return 0; }
};

QScreen* screenNamed(const QString& name) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name) return s;
    return nullptr;
}

// The window's outer rectangle in physical pixels (Qt keeps a screen's origin in physical pixels).
QRect outerPhysical(const QWindow* w) {
    const QPoint origin = w->screen()->geometry().topLeft();
    const qreal dpr = w->devicePixelRatio();
    const QRect f = w->frameGeometry();
    return QRect(origin + (f.topLeft() - origin) * dpr, f.size() * dpr);
}

pelwick::EngineProject project() {
    return pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
}

// A host window over a loop that has no messages and no time of its own, as each case opens it.
struct HostedWindow {
    NullPump pump;
    NullClock clock;
    EngineEventLoop loop{pump, clock};
    EngineHostWindow window{loop, project()};
};
}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { TakePostedQuit(nullptr); }

    void initTestCase() {
        QVERIFY(screenNamed("dense") && screenNamed("plain"));
        QCOMPARE(screenNamed("dense")->devicePixelRatio(), 2.0);
        QCOMPARE(screenNamed("plain")->devicePixelRatio(), 1.0);
    }

    // The origin and the outer size scale by the density of the screen at the origin, and a move to a screen
    // of another density rescales the outer size to it (and back), the view always filling the client area.
    void geometryFollowsTheScreenDensity() {
        HostedWindow hosted;
        EngineHostWindow& window = hosted.window;
        QVERIFY(window.OpenWindow("darnovi", {380, 120}, {720, 980}));
        QWindow* top = window.GetHandle();
        QCOMPARE(top->screen(), screenNamed("dense"));
        QCOMPARE(outerPhysical(top), QRect(760, 240, 1440, 1960));
        QVERIFY(top->frameMargins().left() > 0);  // the frame is inside the outer size
        QWindow* view = window.viewController()->view()->nativeWindow();
        QCOMPARE(view->geometry(), QRect(QPoint(0, 0), top->size()));

        top->setPosition(1000, 120);  // the user drags it onto the 120-DPI screen
        QTRY_COMPARE(top->screen(), screenNamed("plain"));
        QTRY_COMPARE(outerPhysical(top).size(), QSize(900, 1225));
        QTRY_COMPARE(view->geometry(), QRect(QPoint(0, 0), top->size()));

        top->setPosition(100, 120);  // and back
        QTRY_COMPARE(top->screen(), screenNamed("dense"));
        QTRY_COMPARE(outerPhysical(top).size(), QSize(1440, 1960));
        QTRY_COMPARE(view->geometry(), QRect(QPoint(0, 0), top->size()));
    }

    void viewFillsTheClientAreaAndFollowsIt() {
        HostedWindow hosted;
        EngineHostWindow& window = hosted.window;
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

    // The engine and its view's content are made before the window shows, and the window stays transparent
    // until the view's first frame: the user never sees it empty.
    void showsOnlyOnceTheViewHasContent() {
        struct Recording : EngineHostWindow {
            using EngineHostWindow::EngineHostWindow;
            bool shownBeforeEngine = true;
            bool OnWindowCreated() override {
                shownBeforeEngine = GetHandle()->isVisible();
                return EngineHostWindow::OnWindowCreated();
            }
        };
        NullPump pump;
        NullClock clock;
        EngineEventLoop loop{pump, clock};
        Recording window{loop, project()};
        QVERIFY(window.OpenWindow("darnovi", {380, 120}, {720, 980}));
        QVERIFY(!window.shownBeforeEngine);
        QWindow* top = window.GetHandle();
        QVERIFY(top->isVisible());
        QQuickWindow* view = window.viewController()->view()->quickWindow();
        QVERIFY(!view->contentItem()->childItems().isEmpty());
        QCOMPARE(top->opacity(), 0.0);
        QSignalSpy frames(view, &QQuickWindow::frameSwapped);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, scaledMs(10000));
        QTRY_COMPARE(top->opacity(), 1.0);
    }

    void closingEndsEngineAndLoop() {
        HostedWindow hosted;
        EngineHostWindow& window = hosted.window;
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
        HostedWindow hosted;
        EngineHostWindow& window = hosted.window;
        QVERIFY(window.OpenWindow("darnovi", {380, 120}, {720, 980}));
        QCloseEvent close;
        QGuiApplication::sendEvent(window.GetHandle(), &close);
        QVERIFY(!TakePostedQuit(nullptr));
    }

    void openingAgainEndsTheOldWindowFirst() {
        HostedWindow hosted;
        EngineHostWindow& window = hosted.window;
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

    // A key the top-level window gets (the X server's keyboard on it, on its way to the view) is the view's,
    // on the road of a key the view gets itself: the item with the keyboard there takes over the keys it
    // types ahead of the view's shortcuts, and a shortcut of the view takes a key nothing there claims.
    void keysOfTheTopLevelTakeTheViewsRoad_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("shortcuts");  // how often the view's shortcut fired
        QTest::addColumn<QString>("text");   // the field's text after the key
        QTest::newRow("a shortcut's key") << int(Qt::Key_F7) << 1 << "abc";
        QTest::newRow("a key the field types") << int(Qt::Key_Delete) << 0 << "bc";
    }
    void keysOfTheTopLevelTakeTheViewsRoad() {
        QFETCH(int, key);
        QFETCH(int, shortcuts);
        QFETCH(QString, text);
        HostedWindow hosted;
        EngineHostWindow& window = hosted.window;
        QVERIFY(window.OpenWindow("darnovi", {380, 120}, {720, 980}));
        QQuickWindow* view = window.viewController()->view()->quickWindow();
        // A field of the view with the keyboard, the cursor at its start, and the view's shortcut on F7 and
        // on Delete.
        QQmlComponent component(&window.viewController()->engine()->qmlEngine());
        component.setData(
            "import QtQuick\n"
            "TextInput {\n"
            "    id: field\n"
            "    property int shortcuts: 0\n"
            "    text: 'abc'\n"
            "    Shortcut { sequences: ['F7', 'Delete']; onActivated: field.shortcuts++ }\n"
            "}\n",
            QUrl());
        std::unique_ptr<QQuickItem> field(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(field, qPrintable(component.errorString()));
        field->setParentItem(view->contentItem());
        field->setProperty("cursorPosition", 0);
        // The top-level activated (as when the user comes back to the window) and, through it, the view.
        QWindow* top = window.GetHandle();
        bool topActivated = false;
        const auto activation = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
                                        [&](QWindow* w) { topActivated = topActivated || w == top; });
        top->requestActivate();
        QTRY_VERIFY(topActivated && QGuiApplication::focusWindow() == view);
        disconnect(activation);
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());

        QTest::keyClick(top, Qt::Key(key));
        QCOMPARE(field->property("shortcuts").toInt(), shortcuts);
        QCOMPARE(field->property("text").toString(), text);
    }

    void classIsUnregisteredWithTheLastObject() {
        {
            HostedWindow hosted;
            EngineHostWindow& window = hosted.window;
            QVERIFY(window.OpenWindow("darnovi", {380, 120}, {720, 980}));
            QVERIFY(MainWindow::WindowClassRegistered());
        }
        QCOMPARE(MainWindow::LiveObjectCount(), 0);
        QVERIFY(!MainWindow::WindowClassRegistered());
    }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" PELWICK_TEST_DATA_DIR "/two_screens.json");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QGuiApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_main_window.moc"
