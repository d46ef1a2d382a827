#pragma once
// The program's one top-level window over a Qt window. Qt's window events arrive as the few window events the
// program handles; the engine's view is the window's only child and fills its client area.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWindow>

#include <cstdint>
#include <memory>

namespace pelwick::host {

enum class WindowEvent { Close, Destroy, DensityChange, Resize, Activate, FontChange, Other };

// The outer rectangle the window system suggests when the density of the window's screen changes, in Qt's
// coordinates of the window (device-independent pixels): the same place, the size scaled by the new density.
class DensityChangeEvent : public QEvent {
public:
    explicit DensityChangeEvent(const QRect& suggested) : QEvent(eventType()), _suggested(suggested) {}
    const QRect& suggested() const { return _suggested; }
    static QEvent::Type eventType();

private:
    QRect _suggested;
};

struct Point {
    int x = 0, y = 0;
};
struct Size {
    int width = 0, height = 0;
};

// Stands in for the desktop's top-level window with its window class.
class MainWindow {
public:
    MainWindow();
    virtual ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window, runs OnWindowCreated and then shows it; true when it exists and OnWindowCreated
    // answered true. The origin and the outer size are in units of 96 DPI and scaled to the density of the
    // screen nearest to the origin.
    bool OpenWindow(const QString& title, Point origin, Size size);
    void SetQuitWhenClosed(bool quit) { _quitWhenClosed = quit; }
    void AttachChildView(QWindow* child);
    QRect ClientArea() const;  // in physical pixels
    void Teardown();
    QWindow* GetHandle() const { return _window; }

    // The entry of every window event; `event` carries the Qt event behind it (may be null).
    static intptr_t WindowProcedure(QWindow* window, WindowEvent message, QEvent* event);
    // The window objects that hold the window class, and whether one of them has registered it; the class
    // goes with the last of them.
    static int LiveObjectCount();
    static bool WindowClassRegistered();
    struct WindowClass;

protected:
    virtual intptr_t HandleMessage(QWindow* window, WindowEvent message, QEvent* event);
    virtual bool OnWindowCreated() { return true; }
    virtual void OnWindowDestroyed() {}
    static intptr_t DefaultHandling(QWindow* window, WindowEvent message, QEvent* event);

private:
    friend class WindowEventFilter;
    static void DestroyTopLevel(QWindow* window);
    void MoveChildToClientArea();
    // Under X: the keyboard goes on to the child when the top-level window itself has it. True when the X
    // server has the keyboard on the child already, or has just been asked to move it there from the
    // top-level (the child gets it as the server handles the request, after this returns); false when
    // no child shows to take it, a modal window of the program holds the keyboard, the keyboard is on
    // another window, or the program does not run on X.
    bool KeyboardToChildFromTop();
    // A key the top-level window got goes on to the child, as the child would take it from the window
    // system: its shortcut override (the question whether an item there takes the key before the shortcuts
    // do), then the key itself if no shortcut took it. False when there is no child.
    bool KeyToChild(QEvent* key);

    std::shared_ptr<WindowClass> _windowClass;  // this object's share of the window class
    bool _quitWhenClosed = false;
    QPointer<QWindow> _window;
    QPointer<QWindow> _child;
    QObject* _filter = nullptr;
};

}  // namespace pelwick::host
