#pragma once
// Waits for a task at most a given time (on Qt's timers, or on the time source given): the task's value, or
// none when the time passed first or the task failed. A task that lost the race keeps running detached;
// `keepAlive` (for example the repository the task runs on) stays alive until it has ended.
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include "common/time_source.h"
#include "common/wait_gate.h"

#include <memory>
#include <optional>

namespace darnovi {

namespace detail {
template <class T>
struct BoundedWait {
    std::optional<T> value;
    WaitGate gate;
};

template <class T>
QCoro::Task<> deliverInto(QCoro::Task<T> task, std::shared_ptr<BoundedWait<T>> state,
                          std::shared_ptr<void> keepAlive) {
    std::optional<T> value;
    try {
        value.emplace(co_await task);
    } catch (...) {
        value.reset();
    }
    if (!state->gate.finished) {
        state->value = std::move(value);
        state->gate.finish();
    }
    keepAlive.reset();
}
}  // namespace detail

template <class T>
QCoro::Task<std::optional<T>> within(QCoro::Task<T> task, int ms, TimeSource& time,
                                     std::shared_ptr<void> keepAlive = {}) {
    auto state = std::make_shared<detail::BoundedWait<T>>();
    detail::deliverInto<T>(std::move(task), state, std::move(keepAlive));
    if (!state->gate.finished) {
        const auto limit = time.callAfter(ms, [gate = &state->gate] { gate->finish(); });
        auto signal = qCoro(&state->gate, &WaitGate::done);
        co_await signal;
    }
    std::optional<T> result = std::move(state->value);
    co_return result;
}

}  // namespace darnovi
