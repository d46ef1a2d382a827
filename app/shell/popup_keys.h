#pragma once
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QQuickItem;
class QQuickWindow;

namespace darnovi {

// The keys of the window while a popup (a sheet, a dialog, a menu, a balloon) is open over a screen, in one
// place for every screen:
// - Escape (the system back) closes the top-most open popup and nothing else: it does not reach the screen
//   under it nor a popup lower down. It reaches the screen only when no popup is open above it.
// - A modal popup holds the keyboard: a key typed while the keyboard is still on the screen under it goes to
//   the popup instead, and the popup keeps the keyboard until it closes.
// - A key typed while the keyboard is lost (a popup that closed left it on the window itself, and the screen
//   has not taken it back yet) makes the screen take it back first, and goes to the screen.
// A popup that has the keyboard itself (a menu, a combo box's list, a field inside a dialog) takes its keys
// as Qt delivers them.
class PopupKeys : public QObject {
    Q_OBJECT
public:
    explicit PopupKeys(QQuickWindow& window, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool onKey(QKeyEvent* key);
    // The window's body (MainBody.qml), which gives the keyboard back to the screen; null before it is made.
    QObject* body();

    QPointer<QQuickWindow> _window;
    QPointer<QObject> _body;
};

}  // namespace darnovi
