#include "main_window.h"

#include "dpi.h"
#include "qt_message_pump.h"

#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace pelwick::host {

struct MainWindow::WindowClass {
    bool registered = false;  // by the first window opened
};

namespace {
// The window system keeps a window class once per process: the window objects share it, it goes with the
// last.
std::weak_ptr<MainWindow::WindowClass> g_windowClass;

std::shared_ptr<MainWindow::WindowClass> SharedWindowClass() {
    std::shared_ptr<MainWindow::WindowClass> windowClass = g_windowClass.lock();
    if (!windowClass) {
        windowClass = std::make_shared<MainWindow::WindowClass>();
        g_windowClass = windowClass;
    }
    return windowClass;
}

constexpr const char* kObjectProperty = "_pelwick_main_window";

MainWindow* objectOf(QWindow* window) {
    return window ? static_cast<MainWindow*>(window->property(kObjectProperty).value<void*>()) : nullptr;
}

// The density of a screen in dots per inch, as the desktop states it: Qt's logical DPI of the screen times
// the device pixel ratio by which Qt scales windows there (Qt divides the one by the other).
unsigned ScreenDensity(const QScreen* screen) {
    const int dpi = qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio());
    return dpi > 0 ? static_cast<unsigned>(dpi) : 96u;
}

// Qt keeps a screen's origin in physical pixels and scales only its size.
QRect PhysicalGeometry(const QScreen* screen) {
    const QRect g = screen->geometry();
    return QRect(g.topLeft(), g.size() * screen->devicePixelRatio());
}

// The screen that holds a point in physical pixels, else the nearest one.
QScreen* NearestScreen(QPoint point) {
    QScreen* nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect r = PhysicalGeometry(screen);
        const qint64 dx = point.x() < r.left() ? r.left() - point.x() : std::max(0, point.x() - r.right());
        const qint64 dy = point.y() < r.top() ? r.top() - point.y() : std::max(0, point.y() - r.bottom());
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest ? nearest : QGuiApplication::primaryScreen();
}

// A position in physical pixels as Qt places a window on that screen.
QPoint WindowPosition(QPoint physical, const QScreen* screen) {
    const QPoint origin = screen->geometry().topLeft();
    const qreal dpr = screen->devicePixelRatio();
    return origin +
           QPoint(qRound((physical.x() - origin.x()) / dpr), qRound((physical.y() - origin.y()) / dpr));
}

QSize WindowSize(QSize physical, qreal dpr) {
    return QSize(qRound(physical.width() / dpr), qRound(physical.height() / dpr));
}

// The window that has the X server's keyboard; 0 off X.
xcb_window_t XFocus() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return 0;
    xcb_connection_t* c = x11->connection();
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = r ? r->focus : 0;
    std::free(r);
    return focus;
}

// A modal window of the program that shows (it holds the keyboard itself).
bool ModalWindowShows() {
    const QWindow* modal = QGuiApplication::modalWindow();
    return modal && modal->isVisible();
}

// Places the window's frame: the client area is what the outer size leaves once the frame is known.
void SetOuterGeometry(QWindow* window, const QRect& outer) {
    window->setFramePosition(outer.topLeft());
    const QMargins m = window->frameMargins();
    window->resize(std::max(1, outer.width() - m.left() - m.right()),
                   std::max(1, outer.height() - m.top() - m.bottom()));
}
}  // namespace

QEvent::Type DensityChangeEvent::eventType() {
    // Qt registers an event type once per process.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Maps Qt's events of the top-level window and of the application to window events. Stands in for the window
// system's side: it also follows the density of the window's screen and suggests the window's new outer size.
class WindowEventFilter : public QObject, public QAbstractNativeEventFilter {
public:
    WindowEventFilter(QWindow* window, unsigned density, const QRect& outer)
        : QObject(window),
          _window(window),
          _density(density),
          _dpr(window->devicePixelRatio()),
          _outerPhysical(outer.size() * _dpr),
          _frameToFit(outer) {
        qApp->installEventFilter(this);
        qApp->installNativeEventFilter(this);
        QObject::connect(window, &QWindow::screenChanged, this, [this](QScreen* screen) {
            followScreen(screen);
            densityMayHaveChanged();
        });
        followScreen(window->screen());
    }
    ~WindowEventFilter() override {
        qApp->removeNativeEventFilter(this);
        qApp->removeEventFilter(this);
    }

    // The window manager hands the keyboard to the top-level window at every click into it (the view inside
    // had it until then) and when the user comes back to it from a dialog or another window. The view gets
    // it at once, and Qt does not see the top-level take it: Qt would make the top-level, which takes no
    // keys, its focus window until the view had the keyboard again, and the view would lose its focus item.
    // Keys typed meanwhile would go to the top-level, and the click into a field would give the field no
    // keyboard. While a modal window of the program shows, Qt passes the keyboard on to it; as one closes,
    // Qt may still have it registered, or drop the keyboard, so that the top-level keeps it with no window
    // of Qt's active: the view gets it once Qt has done.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !_window) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_FOCUS_IN) return false;
        const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
        if (focus->event != xcb_window_t(_window->winId()) || focus->detail == XCB_NOTIFY_DETAIL_POINTER)
            return false;
        MainWindow* main = objectOf(_window);
        if (main && main->KeyboardToChildFromTop()) return true;
        keyboardToChildLater();
        return false;
    }

    // Where the window system knows the frame already, the outer size holds from the start; elsewhere the
    // client area is fitted when the window is first shown.
    void fitFrame() {
        if (_frameToFit.isNull() || !_window || _window->frameMargins().isNull()) return;
        const QRect outer = _frameToFit;
        _frameToFit = QRect();
        SetOuterGeometry(_window, outer);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp) {
            if (event->type() == QEvent::ApplicationFontChange)
                MainWindow::WindowProcedure(_window, WindowEvent::FontChange, event);
            return false;
        }
        // Another window of the program (a dialog) went: the keyboard may have come back to the top-level.
        if (event->type() == QEvent::Hide && watched != _window && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isTopLevel())
            keyboardToChildLater();
        if (watched != _window) return false;
        switch (event->type()) {
            case QEvent::ShortcutOverride:
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                // The top-level takes no keys: those it gets (the X server's keyboard on it, the pointer
                // outside the view) are the view's, each on the road of a key the view gets itself.
                MainWindow* main = objectOf(_window);
                return main && main->KeyToChild(event);
            }
            case QEvent::Close:
                // The window goes through the program's own destruction, not Qt's.
                event->ignore();
                MainWindow::WindowProcedure(_window, WindowEvent::Close, event);
                return true;
            case QEvent::Expose:
                fitFrame();
                _frameToFit = QRect();
                return false;
            case QEvent::Resize:
                // Sizes that Qt passes through while it moves the window to another scale are not the user's.
                if (qFuzzyCompare(_window->devicePixelRatio(), _dpr))
                    _outerPhysical = _window->frameGeometry().size() * _dpr;
                MainWindow::WindowProcedure(_window, WindowEvent::Resize, event);
                return false;
            case QEvent::WindowActivate:
            case QEvent::FocusIn:
                MainWindow::WindowProcedure(_window, WindowEvent::Activate, event);
                return false;
            default:
                return false;
        }
    }

private:
    void keyboardToChildLater() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (MainWindow* main = objectOf(_window)) main->KeyboardToChildFromTop();
            },
            Qt::QueuedConnection);
    }

    void followScreen(QScreen* screen) {
        QObject::disconnect(_screenDensity);
        if (screen)
            _screenDensity = QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, this,
                                              [this] { densityMayHaveChanged(); });
    }

    // The suggestion follows once Qt has finished moving the window to its new screen, so that Qt's own
    // adjustment of the size does not override it.
    void densityMayHaveChanged() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!_window || !_window->screen()) return;
                const unsigned density = ScreenDensity(_window->screen());
                const qreal dpr = _window->devicePixelRatio();
                if (density == _density && qFuzzyCompare(dpr, _dpr)) return;
                const QSize physical(Rescale(_outerPhysical.width(), _density, density),
                                     Rescale(_outerPhysical.height(), _density, density));
                _density = density;
                _dpr = dpr;
                _outerPhysical = physical;
                DensityChangeEvent change(QRect(_window->framePosition(), WindowSize(physical, dpr)));
                MainWindow::WindowProcedure(_window, WindowEvent::DensityChange, &change);
            },
            Qt::QueuedConnection);
    }

    QPointer<QWindow> _window;
    unsigned _density;     // of the screen the window was last laid out for
    qreal _dpr;            // Qt's scale there
    QSize _outerPhysical;  // the outer size in physical pixels at that density
    QRect _frameToFit;     // the outer rectangle until the frame is known
    QMetaObject::Connection _screenDensity;
};

MainWindow::MainWindow() : _windowClass(SharedWindowClass()) {}

MainWindow::~MainWindow() {
    Teardown();
}

int MainWindow::LiveObjectCount() {
    return static_cast<int>(g_windowClass.use_count());
}
bool MainWindow::WindowClassRegistered() {
    const std::shared_ptr<WindowClass> windowClass = g_windowClass.lock();
    return windowClass && windowClass->registered;
}

bool MainWindow::OpenWindow(const QString& title, Point origin, Size size) {
    Teardown();
    _windowClass->registered = true;

    // The origin taken as a pixel position finds the screen; its density scales the origin and the outer
    // size.
    QScreen* screen = NearestScreen(QPoint(origin.x, origin.y));
    if (!screen) return false;
    const unsigned density = ScreenDensity(screen);
    const PixelRect r = ScaledWindowRect(origin.x, origin.y, size.width, size.height, density);
    const QRect outer(WindowPosition(QPoint(r.x, r.y), screen),
                      WindowSize(QSize(r.width, r.height), screen->devicePixelRatio()));

    auto* window = new QWindow(screen);
    window->setProperty(kObjectProperty, QVariant::fromValue(static_cast<void*>(this)));
    window->setTitle(title);
    window->setFlag(Qt::Window);
    // The origin is the frame's; the client area is the outer size less the frame, once the frame is known.
    window->setFramePosition(outer.topLeft());
    window->resize(outer.size());
    _window = window;  // the object knows its window before anything else arrives
    auto* filter = new WindowEventFilter(window, density, outer);
    _filter = filter;
    window->create();
    if (!window->handle()) {
        DestroyTopLevel(window);
        _window = nullptr;
        return false;
    }
    filter->fitFrame();
    // The engine starts and makes its first view while the window is still unmapped, so that the window shows
    // with content instead of standing empty while the engine loads.
    const bool created = OnWindowCreated();
    if (_window) _window->show();
    return created;
}

intptr_t MainWindow::WindowProcedure(QWindow* window, WindowEvent message, QEvent* event) {
    if (MainWindow* that = objectOf(window)) return that->HandleMessage(window, message, event);
    return DefaultHandling(window, message, event);
}

intptr_t MainWindow::DefaultHandling(QWindow* window, WindowEvent message, QEvent*) {
    if (message == WindowEvent::Close) DestroyTopLevel(window);
    return 0;
}

void MainWindow::DestroyTopLevel(QWindow* window) {
    if (!window) return;
    // The destroy event reaches the handler while the window still exists.
    WindowProcedure(window, WindowEvent::Destroy, nullptr);
    window->setProperty(kObjectProperty, QVariant());
    // Child windows belong to their owners, not to this window.
    for (QObject* child : window->children()) {
        if (auto* w = qobject_cast<QWindow*>(child)) w->setParent(nullptr);
    }
    window->hide();
    window->deleteLater();
}

intptr_t MainWindow::HandleMessage(QWindow* window, WindowEvent message, QEvent* event) {
    switch (message) {
        case WindowEvent::Destroy:
            _window = nullptr;
            Teardown();
            if (_quitWhenClosed) PostQuit(0);
            return 0;
        case WindowEvent::DensityChange:
            // The suggested outer rectangle, applied without raising or activating the window.
            if (event && event->type() == DensityChangeEvent::eventType() && _window)
                SetOuterGeometry(_window, static_cast<DensityChangeEvent*>(event)->suggested());
            MoveChildToClientArea();
            return 0;
        case WindowEvent::Resize:
            MoveChildToClientArea();
            return 0;
        case WindowEvent::Activate:
            if (_child) _child->requestActivate();
            KeyboardToChildFromTop();
            return 0;
        default:
            return DefaultHandling(window, message, event);
    }
}

void MainWindow::Teardown() {
    OnWindowDestroyed();
    if (_window) {
        QWindow* w = _window;
        _window = nullptr;
        DestroyTopLevel(w);
    }
}

QRect MainWindow::ClientArea() const {
    if (!_window) return {};
    const qreal dpr = _window->devicePixelRatio();
    return QRect(0, 0, qRound(_window->width() * dpr), qRound(_window->height() * dpr));
}

void MainWindow::AttachChildView(QWindow* child) {
    _child = child;
    if (!child || !_window) return;
    child->setParent(_window);
    MoveChildToClientArea();
    child->show();
    child->requestActivate();
}

bool MainWindow::KeyboardToChildFromTop() {
    // Qt asks the X server for the child's keyboard at the time of the last event Qt saw, which the server
    // ignores when the window manager moved the focus later; and Qt asks nothing when it dropped the
    // top-level's focus. While the top-level itself has the keyboard and no modal window holds it, the
    // child gets it at the server's own time, and Qt follows the server's focus.
    if (!_window || !_child || !_child->isExposed() || ModalWindowShows()) return false;
    const xcb_window_t focus = XFocus();
    if (focus == xcb_window_t(_child->winId())) return true;
    if (focus != xcb_window_t(_window->winId())) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(_child->winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(x11->connection());
    return true;
}

bool MainWindow::KeyToChild(QEvent* key) {
    if (!_child) return false;
    // Qt asks the window a key comes to whether it takes the key over (its shortcut override) before its
    // shortcuts may take it, and hands the key on only when no shortcut took it. The child answers for the
    // top-level: the item with the keyboard (a field typing the key, a popup closing on Escape) keeps the key
    // from the shortcuts, and a shortcut of the view takes a key nothing there claims.
    QCoreApplication::sendEvent(_child, key);
    return true;
}

void MainWindow::MoveChildToClientArea() {
    if (!_child || !_window) return;
    _child->setGeometry(0, 0, _window->width(), _window->height());
}

}  // namespace pelwick::host
