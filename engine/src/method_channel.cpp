#include "pelwick/method_channel.h"

#include "pelwick/task_runner.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <coroutine>

namespace pelwick {

MethodResponder::MethodResponder(Sink sink) : _sink(std::move(sink)) {}
MethodResponder::MethodResponder(MethodResponder&& o) noexcept : _sink(std::exchange(o._sink, nullptr)) {}
MethodResponder& MethodResponder::operator=(MethodResponder&& o) noexcept {
    if (this != &o) {
        if (_sink) notImplemented();
        _sink = std::exchange(o._sink, nullptr);
    }
    return *this;
}
MethodResponder::~MethodResponder() {
    if (_sink) notImplemented();
}
void MethodResponder::reply(MethodReply r) {
    if (auto sink = std::exchange(_sink, nullptr)) sink(std::move(r));
}
void MethodResponder::success(QVariant value) {
    reply(MethodReply::success(std::move(value)));
}
void MethodResponder::error(QString code, QString message, QVariant details) {
    reply(MethodReply::error(std::move(code), std::move(message), std::move(details)));
}
void MethodResponder::notImplemented() {
    reply(MethodReply::notImplemented());
}

// A coroutine suspended on a call of its messenger until the reply comes.
struct AwaitedCall {
    std::coroutine_handle<> waiter;
    MethodReply reply;
};

Messenger::Messenger(TaskRunner& runner, QObject* parent)
    : QObject(parent), _runner(runner), _alive(std::make_shared<bool>(true)) {}

Messenger::~Messenger() {
    *_alive = false;
    endAwaitedCalls();
    // Services parented to the messenger remove their handlers as they go: they go now, while this is still
    // a messenger with its handler table, not from QObject's destructor after both are gone.
    while (!children().isEmpty()) delete children().constFirst();
    endAwaitedCalls();  // those its services started as they went
}

// A reply that can no longer come ends its awaited call now: no event loop may run after the messenger goes
// (the end of a program), and the awaiting coroutine would stay suspended. A coroutine resumed here may await
// another call on this messenger; that one ends too.
void Messenger::endAwaitedCalls() {
    while (!_awaitedCalls.empty()) {
        AwaitedCall* call = _awaitedCalls.front();
        _awaitedCalls.erase(_awaitedCalls.begin());
        call->reply =
            MethodReply::error(QStringLiteral("channel-gone"), QStringLiteral("the messenger is gone"));
        call->waiter.resume();
    }
}

void Messenger::setMethodHandler(const QString& channel, MethodHandler handler) {
    if (handler)
        _handlers[channel] = std::move(handler);
    else
        _handlers.erase(channel);
}

bool Messenger::hasMethodHandler(const QString& channel) const {
    return _handlers.count(channel) != 0;
}

void Messenger::invoke(const QString& channel, MethodCall call, std::function<void(MethodReply)> onReply) {
    std::weak_ptr<bool> alive = _alive;
    // Delivery is a task of its own, so the handler is looked up when the call arrives, never inside the
    // caller.
    _runner.post([this, alive, channel, call = std::move(call), onReply = std::move(onReply)]() mutable {
        if (alive.expired()) return;
        // A handler may answer after the messenger went: the reply goes through the runner, which outlives
        // it.
        auto deliverReply = [runner = &_runner, alive,
                             onReply = std::move(onReply)](MethodReply reply) mutable {
            if (!onReply || alive.expired()) return;
            runner->post([alive, onReply = std::move(onReply), reply = std::move(reply)]() mutable {
                if (!alive.expired()) onReply(std::move(reply));
            });
        };
        auto it = _handlers.find(channel);
        if (it == _handlers.end()) {
            deliverReply(MethodReply::notImplemented());
            return;
        }
        MethodHandler handler = it->second;  // a handler may replace itself while it runs
        handler(call, MethodResponder(std::move(deliverReply)));
    });
}

void Messenger::setEventListener(const QString& channel, EventListener listener) {
    if (listener)
        _listeners[channel] = std::move(listener);
    else
        _listeners.erase(channel);
}

void Messenger::emitEvent(const QString& channel, QVariant event) {
    std::weak_ptr<bool> alive = _alive;
    _runner.post([this, alive, channel, event = std::move(event)] {
        if (alive.expired()) return;
        auto it = _listeners.find(channel);
        if (it != _listeners.end()) {
            EventListener listener = it->second;
            listener(event);
        }
    });
}

QCoro::Task<MethodReply> MethodChannel::invokeMethod(const QString& method, const QVariant& arguments) {
    struct Awaiter {
        Messenger* messenger;
        QString channel;
        MethodCall call;
        AwaitedCall pending;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            pending.waiter = h;
            messenger->_awaitedCalls.push_back(&pending);
            // The reply comes only while the messenger lives (Messenger::invoke); a call that is no longer in
            // its list was ended already, as the messenger goes.
            messenger->invoke(channel, call, [m = messenger, awaited = &pending](MethodReply r) {
                std::vector<AwaitedCall*>& waiting = m->_awaitedCalls;
                const auto it = std::find(waiting.begin(), waiting.end(), awaited);
                if (it == waiting.end()) return;
                waiting.erase(it);
                awaited->reply = std::move(r);
                awaited->waiter.resume();
            });
        }
        MethodReply await_resume() { return std::move(pending.reply); }
    };
    // A named awaiter: g++ 12 mishandles the lifetime of a temporary awaiter in `co_return co_await`.
    Awaiter awaiter{_messenger, _name, {method, arguments}, {}};
    MethodReply reply = co_await awaiter;
    co_return reply;
}

void registerNotImplementedChannel(Messenger& messenger, const QString& channel) {
    messenger.setMethodHandler(channel, [](const MethodCall&, MethodResponder r) { r.notImplemented(); });
}

}  // namespace pelwick
