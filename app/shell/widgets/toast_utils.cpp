#include "shell/widgets/toast_utils.h"

#include <memory>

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

void ToastUtils::showAfterCurrent(const QString& text) {
    if (show(text)) return;
    // Follows the end of the toast showing (not a timer of its own, which may fall due a moment before it).
    auto follow = std::make_shared<QMetaObject::Connection>();
    *follow = connect(this, &ToastUtils::showingChanged, this, [this, text, follow] {
        if (showing()) return;
        disconnect(*follow);
        show(text);
    });
}

}  // namespace darnovi
