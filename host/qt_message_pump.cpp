#include "qt_message_pump.h"

#include "platform/win32_shim.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

#include <chrono>

namespace pelwick::host {

QtMessagePump::QtMessagePump() {
    _wake.setSingleShot(true);
    _wake.setTimerType(Qt::PreciseTimer);
}

void QtMessagePump::WaitForInput(uint32_t timeoutMs) {
    if (_quitPending || TakeQuitMessage(nullptr)) {
        _quitPending = true;
        return;
    }
    if (timeoutMs == 0) return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return;
    if (timeoutMs != kInfiniteWait) _wake.start(static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX)));
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    _wake.stop();
}

bool QtMessagePump::PeekMessage(Message* message) {
    if (_quitPending || TakeQuitMessage(nullptr)) {
        _quitPending = false;
        message->id = kQuitMessage;
        return true;
    }
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return false;
    const bool handled = dispatcher->processEvents(QEventLoop::AllEvents);
    // Outside QEventLoop::exec nobody else runs the deferred deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (TakeQuitMessage(nullptr)) _quitPending = true;
    if (!handled) return false;
    message->id = 0;
    return true;
}

int64_t SystemSteadyClock::NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace pelwick::host
