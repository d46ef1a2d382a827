#include "shell/widgets/toast_utils.h"

#include "common/shown_text.h"
#include "shell/app_services.h"

namespace darnovi {

ToastUtils::ToastUtils(QObject* parent, TimeSource& time) : QObject(parent), _timer(time) {
    connect(&_timer, &Countdown::timeout, this, [this] {
        _text.clear();
        emit textChanged();
        emit showingChanged();
    });
}

ToastUtils* ToastUtils::create(QQmlEngine* engine, QJSEngine*) {
    return AppServices::singletonPart(engine, &AppServices::toast);
}

bool ToastUtils::show(const QString& text) {
    if (_timer.isActive()) return false;
    _text = shownText(text);  // a server's message may be of any length
    ++_serial;
    _timer.start(kDurationMs);
    emit textChanged();
    emit showingChanged();
    emit serialChanged();
    return true;
}

}  // namespace darnovi
