/*
 * Ties the life of a view controller and its engine to the main window. Creation builds the
 * controller, registers the plug-ins, then adds the engine to the loop through an adapter;
 * teardown takes the adapter out of the loop before the controller goes. Window events reach the
 * controller first, and the base class only when it gives no result.
 */
#include "engine_host_window.h"

#include "plugin_registrant.h"

#include <QQuickWindow>
#include <QTimer>

#include <memory>

namespace pelwick::host {

EngineHostWindow::EngineHostWindow(EngineEventLoop& loop, const EngineProject& project)
    : _loop(loop), _project(project) {}

EngineHostWindow::~EngineHostWindow() {
    if (_loopEngine) _loop.RemoveEngine(_loopEngine.get());
    _viewController.reset();
    _loopEngine.reset();
}

bool EngineHostWindow::OnWindowCreated() {
    if (!MainWindow::OnWindowCreated()) return false;
    const QRect frame = ClientArea();
    // If the window is created again, the old adapter must leave the loop here: it refers to the
    // engine of the controller that the assignment below replaces.
    if (_loopEngine) _loop.RemoveEngine(_loopEngine.get());
    _loopEngine.reset();
    _viewController = std::make_unique<ViewController>(frame.width(), frame.height(), _project);
    if (!_viewController->engine() || !_viewController->view()) return false;
    RegisterNativePlugins(*_viewController->engine());
    _loopEngine = std::make_unique<EngineLoopAdapter>(*_viewController->engine());
    _loop.AddEngine(_loopEngine.get());
    AttachChildView(_viewController->view()->nativeWindow());
    RevealOnFirstFrame();
    return true;
}

void EngineHostWindow::RevealOnFirstFrame() {
    // Where the desktop composes windows, the window stays transparent until the view has drawn its first
    // frame, so that it never shows empty; a view that draws nothing still shows after a while.
    QWindow* top = GetHandle();
    if (!top) return;
    top->setOpacity(0.0);
    // The lambda needs the connection that connect returns only afterwards, so both share it
    // through a pointer. The first frame or the 3000 ms timer, whichever comes first, reveals the
    // window; a later run only sets the opacity to 1.0 again.
    auto reveal = std::make_shared<QMetaObject::Connection>();
    auto show = [top, reveal] {
        QObject::disconnect(*reveal);
        top->setOpacity(1.0);
    };
    *reveal = QObject::connect(_viewController->view()->quickWindow(), &QQuickWindow::frameSwapped, top, show,
                               Qt::QueuedConnection);
    QTimer::singleShot(kRevealAtTheLatestMs, top, show);
}

void EngineHostWindow::OnWindowDestroyed() {
    if (_viewController) {
        if (_loopEngine) _loop.RemoveEngine(_loopEngine.get());
        _viewController.reset();
        _loopEngine.reset();
    }
    MainWindow::OnWindowDestroyed();
}

intptr_t EngineHostWindow::HandleMessage(QWindow* window, WindowEvent message, QEvent* event) {
    if (_viewController) {
        if (auto result = _viewController->handleTopLevelWindowEvent(window, event)) return *result;
        if (message == WindowEvent::FontChange && _viewController->engine())
            _viewController->engine()->reloadSystemFonts();
    }
    return MainWindow::HandleMessage(window, message, event);
}

}  // namespace pelwick::host
