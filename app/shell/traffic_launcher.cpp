#include "shell/traffic_launcher.h"

#include "api/http_traffic.h"
#include "storage/session.h"

namespace darnovi {

TrafficLauncher& TrafficLauncher::instance() {
    static TrafficLauncher* launcher = new TrafficLauncher();
    return *launcher;
}

TrafficLauncher* TrafficLauncher::create(QQmlEngine*, QJSEngine*) {
    TrafficLauncher* l = &instance();
    QQmlEngine::setObjectOwnership(l, QQmlEngine::CppOwnership);
    return l;
}

QAbstractItemModel* TrafficLauncher::model() const {
    HttpTraffic* inspector = &Session::instance().inspector();
    QQmlEngine::setObjectOwnership(inspector, QQmlEngine::CppOwnership);
    return inspector;
}

void TrafficLauncher::clear() {
    Session::instance().inspector().clear();
}

void TrafficLauncher::open() {
    if (_open) return;
    _open = true;
    emit isOpenChanged();
}

void TrafficLauncher::close() {
    if (!_open) return;
    _open = false;
    emit isOpenChanged();
}

}  // namespace darnovi
