#pragma once
#include <QObject>
#include <QPointer>

class QQuickItem;
class QQuickWindow;

namespace darnovi {

// Presses while the navigator's stack plays a transition (a push or a pop, 200 ms), in one place for every
// screen. The stack swallows every press on its pages while a transition runs, so that the screen going out
// takes none; the screen coming in would take none either, and a click into one of its fields in the first
// moments after it opened would leave the keyboard on the field the screen gave it as it opened. A press on
// the screen coming in, where no page going out lies over it, reaches that screen as it would once the
// transition has ended (the field clicked takes the keyboard, and what is typed at once goes there); a
// press anywhere else is swallowed as before.
class TransitionPresses : public QObject {
    Q_OBJECT
public:
    explicit TransitionPresses(QQuickWindow& window, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The navigator's stack (MainBody.qml); null before it is made.
    QQuickItem* stack();

    QPointer<QQuickWindow> _window;
    QPointer<QQuickItem> _stack;
};

}  // namespace darnovi
