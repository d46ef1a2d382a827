#include "shell/traffic_launcher.h"

#include "api/http_traffic.h"
#include "shell/app_services.h"

namespace darnovi {

TrafficLauncher* TrafficLauncher::create(QQmlEngine* engine, QJSEngine*) {
    return AppServices::singletonPart(engine, &AppServices::traffic);
}

QAbstractItemModel* TrafficLauncher::model() const {
    QQmlEngine::setObjectOwnership(&_inspector, QQmlEngine::CppOwnership);
    return &_inspector;
}

void TrafficLauncher::clear() {
    _inspector.clear();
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
