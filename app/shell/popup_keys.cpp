#include "popup_keys.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace darnovi {

namespace {

// Popup.CloseOnEscape of Qt Quick Controls' close policy.
constexpr int kCloseOnEscape = 0x010;

bool isBack(const QKeyEvent* key) {
    return key->key() == Qt::Key_Back || key->matches(QKeySequence::Cancel);
}

QQuickItem* overlayOf(const QQuickWindow& window) {
    for (QQuickItem* child : window.contentItem()->childItems())
        if (child->inherits("QQuickOverlay")) return child;
    return nullptr;
}

// The item a popup shows in on the overlay: the parent of its content (or of its background).
QQuickItem* itemOf(const QObject* popup) {
    for (const char* part : {"contentItem", "background"})
        if (auto* inner = popup->property(part).value<QQuickItem*>(); inner && inner->parentItem())
            return inner->parentItem();
    return nullptr;
}

bool within(const QQuickItem* item, const QQuickItem* ancestor) {
    return item && ancestor && (item == ancestor || ancestor->isAncestorOf(item));
}

struct Open {
    QObject* popup;
    QQuickItem* item;
};

// The window's open popups, the top-most first: the overlay stacks their items by z, then in the order they
// were added. A closing popup no longer counts as open (its `visible` turns false as its exit begins).
QList<Open> openPopups(const QQuickWindow& window) {
    QList<Open> out;
    QQuickItem* overlay = overlayOf(window);
    if (!overlay) return out;
    QList<QQuickItem*> shown;
    for (QQuickItem* child : overlay->childItems())
        if (child->isVisible() && child->inherits("QQuickPopupItem")) shown << child;
    if (shown.isEmpty()) return out;
    std::reverse(shown.begin(), shown.end());
    std::stable_sort(shown.begin(), shown.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() > b->z(); });
    const auto popups = window.contentItem()->findChildren<QObject*>();
    for (QQuickItem* item : shown)
        for (QObject* popup : popups)
            if (popup->inherits("QQuickPopup") && popup->property("visible").toBool() &&
                itemOf(popup) == item) {
                out << Open{popup, item};
                break;
            }
    return out;
}

}  // namespace

PopupKeys::PopupKeys(QQuickWindow& window, QObject* parent) : QObject(parent), _window(&window) {
    window.installEventFilter(this);
}

QObject* PopupKeys::body() {
    if (!_body && _window)
        _body = _window->contentItem()->findChild<QObject*>(QStringLiteral("navigatorBody"));
    return _body;
}

bool PopupKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window) return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    return onKey(static_cast<QKeyEvent*>(event));
}

bool PopupKeys::onKey(QKeyEvent* key) {
    // The body takes the keyboard back (when it is lost) before the key is delivered, which then goes where
    // the keyboard is now.
    if (key->type() == QEvent::KeyPress && body()) QMetaObject::invokeMethod(_body, "keyboardBackToScreen");
    const QList<Open> open = openPopups(*_window);
    if (open.isEmpty()) return false;
    QQuickItem* focus = _window->activeFocusItem();
    const Open& top = open.first();
    // The top-most popup has the keyboard: its own handling, as Qt delivers the key.
    if (within(focus, top.item)) return false;

    if (isBack(key)) {
        // The key is the popup's: no shortcut of the window takes it over.
        key->accept();
        if (key->type() == QEvent::ShortcutOverride) return true;
        const bool interactive =
            top.popup->property("interactive").isValid() ? top.popup->property("interactive").toBool() : true;
        if ((top.popup->property("closePolicy").toInt() & kCloseOnEscape) && interactive)
            QMetaObject::invokeMethod(top.popup, top.popup->inherits("QQuickDialog") ? "reject" : "close");
        return true;
    }

    // A modal popup takes the keyboard from the screen under it, and with it this key.
    if (key->type() != QEvent::KeyPress) return false;
    const bool inAPopup =
        std::any_of(open.begin(), open.end(), [focus](const Open& o) { return within(focus, o.item); });
    if (inAPopup) return false;
    for (const Open& o : open) {
        if (!o.popup->property("modal").toBool()) continue;
        o.item->forceActiveFocus(Qt::PopupFocusReason);
        if (!within(_window->activeFocusItem(), o.item)) {
            key->accept();
            return true;  // it cannot take the keyboard: the key goes nowhere rather than under it
        }
        return false;
    }
    return false;
}

}  // namespace darnovi
