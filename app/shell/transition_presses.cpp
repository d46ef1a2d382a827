#include "transition_presses.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointerEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace darnovi {

namespace {

// The page of the stack a press at `scene` meets first: the top-most visible page there, in the order the
// stack paints its pages (by z, then the later over the earlier). A page still fading in counts from the
// start, as Qt delivers presses to items of any opacity.
QQuickItem* pageAt(QQuickItem& stack, QPointF scene) {
    QList<QQuickItem*> pages = stack.childItems();
    std::stable_sort(pages.begin(), pages.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = pages.crbegin(); it != pages.crend(); ++it) {
        QQuickItem* page = *it;
        if (page->isVisible() && page->contains(page->mapFromScene(scene))) return page;
    }
    return nullptr;
}

}  // namespace

TransitionPresses::TransitionPresses(QQuickWindow& window, QObject* parent)
    : QObject(parent), _window(&window) {
    // Ahead of the window's own filters: the overlay, while a popup shows, takes the window's presses in its
    // filter and delivers them itself.
    QCoreApplication::instance()->installEventFilter(this);
}

QQuickItem* TransitionPresses::stack() {
    if (!_stack && _window)
        _stack = _window->contentItem()->findChild<QQuickItem*>(QStringLiteral("navigatorStack"));
    return _stack;
}

bool TransitionPresses::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window) return false;
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::TouchBegin) return false;
    QQuickItem* stack = this->stack();
    if (!stack || !stack->property("busy").toBool()) return false;
    auto* press = static_cast<QPointerEvent*>(event);
    if (press->pointCount() == 0) return false;
    auto* current = stack->property("currentItem").value<QQuickItem*>();
    // The stack swallows its pages' presses while it filters them (Qt turns that on as a transition begins
    // and off as it ends); this press gets through when it is the screen coming in's. Once the press has
    // an item, the stack lets the rest of that click through to it either way.
    stack->setFiltersChildMouseEvents(!current || pageAt(*stack, press->point(0).scenePosition()) != current);
    return false;
}

}  // namespace darnovi
