#include "main_window.h"

#include "dpi.h"
#include "qt_message_pump.h"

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

const char* kObjectProperty = "_pelwick_main_window";

MainWindow* objectOf(QWindow* window) {
    return window ? static_cast<MainWindow*>(window->property(kObjectProperty).value<void*>()) : nullptr;
}
}  // namespace

// Maps Qt's events of the top-level window and of the application to window events.
class WindowEventFilter : public QObject {
public:
    explicit WindowEventFilter(QWindow* window) : QObject(window), _window(window) {
        qApp->installEventFilter(this);
        QObject::connect(window, &QWindow::screenChanged, this, [this](QScreen*) {
            MainWindow::WindowProcedure(_window, WindowEvent::DensityChange, nullptr);
        });
    }
    ~WindowEventFilter() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp) {
            if (event->type() == QEvent::ApplicationFontChange)
                MainWindow::WindowProcedure(_window, WindowEvent::FontChange, event);
            return false;
        }
        if (watched != _window) return false;
        switch (event->type()) {
            case QEvent::Close:
                // The window goes through the program's own destruction, not Qt's.
                event->ignore();
                MainWindow::WindowProcedure(_window, WindowEvent::Close, event);
                return true;
            case QEvent::Resize:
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
    QWindow* _window;
};

MainWindow::MainWindow() {
    ++g_liveObjects;
}

MainWindow::~MainWindow() {
    --g_liveObjects;
    Teardown();
}

int MainWindow::LiveObjectCount() {
    return g_liveObjects;
}
bool MainWindow::WindowClassRegistered() {
    return WindowClassKeeper::instance().registered;
}

bool MainWindow::OpenWindow(const QString& title, Point origin, Size size) {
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
    _window = window;  // the object knows its window before anything else arrives
    _filter = new WindowEventFilter(window);
    window->create();
    if (!window->handle()) {
        DestroyTopLevel(window);
        _window = nullptr;
        return false;
    }
    window->show();
    return OnWindowCreated();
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
            // The system's suggestion is the same outer size at the new screen's scale; Qt applies it itself
            // when its high-DPI scaling is on, so only the child view needs to follow.
            MoveChildToClientArea();
            return 0;
        case WindowEvent::Resize:
            MoveChildToClientArea();
            return 0;
        case WindowEvent::Activate:
            if (_child) _child->requestActivate();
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
    if (g_liveObjects == 0) WindowClassKeeper::instance().registered = false;
}

QRect MainWindow::ClientArea() const {
    if (!_window) return {};
    const qreal dpr = _window->devicePixelRatio();
    return QRect(0, 0, int(_window->width() * dpr), int(_window->height() * dpr));
}

void MainWindow::AttachChildView(QWindow* child) {
    _child = child;
    if (!child || !_window) return;
    child->setParent(_window);
    MoveChildToClientArea();
    child->show();
    child->requestActivate();
}

void MainWindow::MoveChildToClientArea() {
    if (!_child || !_window) return;
    _child->setGeometry(0, 0, _window->width(), _window->height());
}

}  // namespace pelwick::host
