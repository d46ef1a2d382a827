#include "shell/widgets/toast_utils.h"

#include "shell/app_services.h"

namespace darnovi {

ToastUtils::ToastUtils(QObject* parent) : QObject(parent) {
    _timer.setSingleShot(true);
    _timer.setInterval(kDurationMs);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _text.clear();
        emit changed();
    });
}

ToastUtils* ToastUtils::create(QQmlEngine* engine, QJSEngine*) {
    return AppServices::singletonPart(engine, &AppServices::toast);
}

bool ToastUtils::show(const QString& text) {
    if (_timer.isActive()) return false;
    _text = text;
    ++_serial;
    _timer.start();
    emit changed();
    return true;
}

}  // namespace darnovi
