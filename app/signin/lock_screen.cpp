/*
 * Lets a coroutine open the PIN set-up page and wait for its result. open suspends on a WaitGate
 * in its own frame; the page's call to finished stores the result and releases it. A set _gate
 * also marks the page as open.
 */
#include "signin/lock_screen.h"

#include "common/wait_gate.h"
#include "platform/console.h"
#include "shell/app_services.h"

#include <QCoro/QCoroSignal>

namespace darnovi {

LockScreenHost::LockScreenHost(QObject* parent) : QObject(parent) {}

LockScreenHost* LockScreenHost::create(QQmlEngine* engine, QJSEngine*) {
    return AppServices::singletonPart(engine, &AppServices::lockScreen);
}

void LockScreenHost::finished(int result) {
    if (!_gate) return;
    _result = result;
    _gate->finish();
}

QCoro::Task<int> LockScreenHost::open(QUrl closeIcon) {
    if (_gate) {
        consoleLine(QStringLiteral("PIN set-up page is already open"));
        co_return -1;
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&LockScreenHost::openRequested))) {
        consoleLine(QStringLiteral("PIN set-up page: no view to show it"));
        co_return -1;
    }
    WaitGate gate;
    _gate = &gate;
    _result = -1;
    emit isOpenChanged();
    emit openRequested(closeIcon);
    // A directly connected view may call finished during the emit above; waiting for done after
    // that could hang.
    if (!gate.finished) {
        auto done = qCoro(&gate, &WaitGate::done);
        co_await done;
    }
    _gate = nullptr;
    emit isOpenChanged();
    co_return _result;
}

}  // namespace darnovi
