#include "win32_window.h"

#include "dpi.h"
#include "platform/win32_shim.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

namespace pelwick::host {

namespace {
int g_liveObjects = 0;

// The window class: registered once, kept until the last window object goes.
struct WindowClassKeeper {
    bool registered = false;
    static WindowClassKeeper& instance() {
        static WindowClassKeeper keeper;
        return keeper;
    }
};

const char* kObjectProperty = "_pelwick_win32_window";

Win32Window* objectOf(QWindow* window) {
    return window ? static_cast<Win32Window*>(window->property(kObjectProperty).value<void*>()) : nullptr;
}
}  // namespace

// Maps Qt's events of the top-level window and of the application to window messages.
class WindowEventFilter : public QObject {
public:
    explicit WindowEventFilter(QWindow* window) : QObject(window), _window(window) {
        qApp->installEventFilter(this);
        QObject::connect(window, &QWindow::screenChanged, this, [this](QScreen*) {
            Win32Window::WindowProcedure(_window, WindowMessage::DPICHANGED, nullptr);
        });
    }
    ~WindowEventFilter() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp) {
            if (event->type() == QEvent::ApplicationFontChange)
                Win32Window::WindowProcedure(_window, WindowMessage::FONTCHANGE, event);
            return false;
        }
        if (watched != _window) return false;
        switch (event->type()) {
            case QEvent::Close:
                // The window goes through the program's own destruction, not Qt's.
                event->ignore();
                Win32Window::WindowProcedure(_window, WindowMessage::CLOSE, event);
                return true;
            case QEvent::Resize:
                Win32Window::WindowProcedure(_window, WindowMessage::SIZE, event);
                return false;
            case QEvent::WindowActivate:
            case QEvent::FocusIn:
                Win32Window::WindowProcedure(_window, WindowMessage::ACTIVATE, event);
                return false;
            default:
                return false;
        }
    }

private:
    QWindow* _window;
};

Win32Window::Win32Window() { ++g_liveObjects; }

Win32Window::~Win32Window() {
    --g_liveObjects;
    Teardown();
}

int Win32Window::LiveObjectCount() { return g_liveObjects; }
bool Win32Window::WindowClassRegistered() { return WindowClassKeeper::instance().registered; }

bool Win32Window::OpenWindow(const QString& title, Point origin, Size size) {
    Teardown();
    WindowClassKeeper::instance().registered = true;

    QScreen* screen = QGuiApplication::screenAt(QPoint(origin.x, origin.y));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    const unsigned dpi = static_cast<unsigned>(screen->logicalDotsPerInch() + 0.5);
    const PixelRect r = ScaledWindowRect(origin.x, origin.y, size.width, size.height, dpi);

    auto* window = new QWindow(screen);
    window->setProperty(kObjectProperty, QVariant::fromValue(static_cast<void*>(this)));
    window->setTitle(title);
    // Qt places windows in device-independent pixels; the rectangle above is in physical pixels.
    const qreal dpr = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    window->setGeometry(int(r.x / dpr), int(r.y / dpr), int(r.width / dpr), int(r.height / dpr));
    window->setFlag(Qt::Window);
    _window = window;  // what WM_NCCREATE does: the object knows its window before anything else arrives
    _filter = new WindowEventFilter(window);
    window->create();
    if (!window->handle()) {
        DestroyWindow(window);
        _window = nullptr;
        return false;
    }
    window->show();
    return OnWindowCreated();
}

intptr_t Win32Window::WindowProcedure(QWindow* window, WindowMessage message, QEvent* event) {
    if (Win32Window* that = objectOf(window)) return that->HandleMessage(window, message, event);
    return DefWindowProc(window, message, event);
}

intptr_t Win32Window::DefWindowProc(QWindow* window, WindowMessage message, QEvent*) {
    if (message == WindowMessage::CLOSE) DestroyWindow(window);
    return 0;
}

void Win32Window::DestroyWindow(QWindow* window) {
    if (!window) return;
    // WM_DESTROY reaches the handler while the window still exists.
    WindowProcedure(window, WindowMessage::DESTROY, nullptr);
    window->setProperty(kObjectProperty, QVariant());
    // Child windows belong to their owners, not to this window.
    for (QObject* child : window->children()) {
        if (auto* w = qobject_cast<QWindow*>(child)) w->setParent(nullptr);
    }
    window->hide();
    window->deleteLater();
}

intptr_t Win32Window::HandleMessage(QWindow* window, WindowMessage message, QEvent* event) {
    switch (message) {
        case WindowMessage::DESTROY:
            _window = nullptr;
            Teardown();
            if (_quitWhenClosed) PostQuitMessage(0);
            return 0;
        case WindowMessage::DPICHANGED:
            // The system's suggestion is the same outer size at the new screen's scale; Qt applies it itself when
            // its high-DPI scaling is on, so only the child view needs to follow.
            MoveChildToClientArea();
            return 0;
        case WindowMessage::SIZE:
            MoveChildToClientArea();
            return 0;
        case WindowMessage::ACTIVATE:
            if (_child) _child->requestActivate();
            return 0;
        default:
            return DefWindowProc(window, message, event);
    }
}

void Win32Window::Teardown() {
    OnWindowDestroyed();
    if (_window) {
        QWindow* w = _window;
        _window = nullptr;
        DestroyWindow(w);
    }
    if (g_liveObjects == 0) WindowClassKeeper::instance().registered = false;
}

QRect Win32Window::ClientArea() const {
    if (!_window) return {};
    const qreal dpr = _window->devicePixelRatio();
    return QRect(0, 0, int(_window->width() * dpr), int(_window->height() * dpr));
}

void Win32Window::AttachChildView(QWindow* child) {
    _child = child;
    if (!child || !_window) return;
    child->setParent(_window);
    MoveChildToClientArea();
    child->show();
    child->requestActivate();
}

void Win32Window::MoveChildToClientArea() {
    if (!_child || !_window) return;
    _child->setGeometry(0, 0, _window->width(), _window->height());
}

}  // namespace pelwick::host
