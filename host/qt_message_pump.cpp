#include "qt_message_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <chrono>

namespace pelwick::host {

namespace {
// The quit in the UI thread's queue, which the window system keeps once per process: any thread posts it.
std::atomic<bool> g_quitPosted{false};
// The exit code of that quit.
std::atomic<int> g_quitCode{0};
}  // namespace

void PostQuit(int exitCode) {
    g_quitCode = exitCode;
    g_quitPosted = true;
}

bool TakePostedQuit(int* exitCode) {
    if (!g_quitPosted.exchange(false)) return false;
    if (exitCode) *exitCode = g_quitCode;
    return true;
}

QtMessagePump::QtMessagePump() {
    _wake.setSingleShot(true);
    _wake.setTimerType(Qt::PreciseTimer);
}

void QtMessagePump::WaitForInput(uint32_t timeoutMs) {
    if (_quitPending || TakePostedQuit(nullptr)) {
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

bool QtMessagePump::TakeMessage(Message* message) {
    if (_quitPending || TakePostedQuit(nullptr)) {
        _quitPending = false;
        message->id = kQuitLoopMessage;
        return true;
    }
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return false;
    const bool handled = dispatcher->processEvents(QEventLoop::AllEvents);
    // Outside QEventLoop::exec nobody else runs the deferred deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (TakePostedQuit(nullptr)) _quitPending = true;
    if (!handled) return false;
    message->id = 0;
    return true;
}

int64_t SystemSteadyClock::NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace pelwick::host
