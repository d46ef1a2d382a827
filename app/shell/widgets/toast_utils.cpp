#include "shell/widgets/toast_utils.h"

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
    static ToastUtils* toast = new ToastUtils();
    return *toast;
}

ToastUtils* ToastUtils::create(QQmlEngine*, QJSEngine*) {
    ToastUtils* t = &instance();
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
