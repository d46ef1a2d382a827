#pragma once
// The program's one top-level window. Qt's window events arrive as the few window messages the program handles;
// the engine's view is the window's only child and fills its client area.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWindow>

#include <cstdint>

class QEvent;

namespace pelwick::host {

enum class WindowMessage { CREATE, CLOSE, DESTROY, DPICHANGED, SIZE, ACTIVATE, FONTCHANGE, OTHER };

struct Point {
    int x = 0, y = 0;
};
struct Size {
    int width = 0, height = 0;
};

class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates and shows the window; true when it exists and OnWindowCreated answered true.
    bool OpenWindow(const QString& title, Point origin, Size size);
    void SetQuitWhenClosed(bool quit) { _quitWhenClosed = quit; }
    void AttachChildView(QWindow* child);
    QRect ClientArea() const;  // in physical pixels
    void Teardown();
    QWindow* GetHandle() const { return _window; }

    // The message entry; `event` carries the Qt event behind the message (may be null).
    static intptr_t WindowProcedure(QWindow* window, WindowMessage message, QEvent* event);
    static int LiveObjectCount();
    static bool WindowClassRegistered();

protected:
    virtual intptr_t HandleMessage(QWindow* window, WindowMessage message, QEvent* event);
    virtual bool OnWindowCreated() { return true; }
    virtual void OnWindowDestroyed() {}
    static intptr_t DefWindowProc(QWindow* window, WindowMessage message, QEvent* event);

private:
    friend class WindowEventFilter;
    static void DestroyWindow(QWindow* window);
    void MoveChildToClientArea();

    bool _quitWhenClosed = false;
    QPointer<QWindow> _window;
    QPointer<QWindow> _child;
    QObject* _filter = nullptr;
};

}  // namespace pelwick::host
