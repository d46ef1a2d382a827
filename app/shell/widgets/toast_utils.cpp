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

ToastUtils& ToastUtils::instance() {
    static ToastUtils* toast = new ToastUtils(nullptr);
    return *toast;
}

ToastUtils* ToastUtils::create(QQmlEngine* engine, QJSEngine*) {
    AppServices* services = AppServices::of(engine);
    ToastUtils* t = services ? &services->toast() : &instance();
    QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
    return t;
}

bool ToastUtils::showCustomToast(const QString& text) { return instance().show(text); }

bool ToastUtils::show(const QString& text) {
    if (_timer.isActive()) return false;
    _text = text;
    ++_serial;
    _timer.start();
    emit changed();
    return true;
}

}  // namespace darnovi
