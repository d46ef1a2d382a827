#pragma once
// The window a file dialog shows in: Qt Quick's dialog opens in a window of its own over the program's.
#include <QGuiApplication>
#include <QQuickWindow>
#include <QWindow>

namespace darnovi::test {

// The file dialog's own window while it shows, else null.
inline QQuickWindow* fileDialogWindow() {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(w);
            quick && quick->isVisible() && quick->type() == Qt::Dialog)
            return quick;
    return nullptr;
}

}  // namespace darnovi::test
