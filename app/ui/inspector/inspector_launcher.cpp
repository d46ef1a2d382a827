/*
 * Holds the open state of the inspector screen and gives QML access to the session's
 * HttpInspector. C++ and QML share one launcher, since create() hands out the object instance()
 * made. The records belong to the session, so closing the screen leaves them in place until
 * clear().
 */
#include "ui/inspector/inspector_launcher.h"

#include "api/http_inspector.h"
#include "session.h"

namespace darnovi {

InspectorLauncher& InspectorLauncher::instance() {
    static InspectorLauncher* launcher = new InspectorLauncher();
    return *launcher;
}

InspectorLauncher* InspectorLauncher::create(QQmlEngine*, QJSEngine*) {
    InspectorLauncher* l = &instance();
    // Without this the QML engine could delete an object that C++ code still refers to.
    QQmlEngine::setObjectOwnership(l, QQmlEngine::CppOwnership);
    return l;
}

QAbstractItemModel* InspectorLauncher::model() const {
    HttpInspector* inspector = &Session::instance().inspector();
    QQmlEngine::setObjectOwnership(inspector, QQmlEngine::CppOwnership);
    return inspector;
}

void InspectorLauncher::clear() {
    Session::instance().inspector().clear();
}

void InspectorLauncher::open() {
    // A repeated call changes nothing and emits nothing, so isOpenChanged() marks real changes.
    if (_open) return;
    _open = true;
    emit isOpenChanged();
}

void InspectorLauncher::close() {
    if (!_open) return;
    _open = false;
    emit isOpenChanged();
}

}  // namespace darnovi
