#pragma once
// The steps of a task that belongs to an object (a screen's state, the start-up gate) run only while that
// object lives. Each step is awaited through whileAlive(owner, step): it gives the step's value when the step
// ends with the owner still there. When the owner is destroyed first, the wait ends at once (the step itself
// runs on, detached, to its own end) and whileAlive throws OwnerGone, which unwinds the task without running
// any more of it. The task is started through runWhileAlive, which lets it end quietly there.
//
//     auto loading = whileAlive(this, repository.getUserData());
//     const BaseModel<UserData> profile = co_await loading;   // `this` is alive here
//
// A step may outlive its owner and the task that waits for it: it must not use the owner, nor anything that
// lives in the waiting task's frame after its own first wait (`keepAlive` holds what it needs). The owner's
// own coroutines are awaited directly: their steps throw to the same start.
//
// This is the one way a task stops when its owner goes. A QPointer to the owner stays only where the owner is
// not the task's reason to go on: a callback or signal handler that does nothing once its owner went, and a
// task that must run to its end without it (a mark sent and queued, a logout, a document's save, a camera
// that opened after its step went and must be released); such a task looks at the pointer after each wait. A
// generation count is kept only where a newer request replaces an older one of the same owner. The camera
// service's calls, which answer a status once their service went, are steps of other tasks, not tasks of an
// owner (face/camera_service.h, docs/ARCHITECTURE.md).
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include "common/wait_gate.h"
#include "platform/console.h"

namespace darnovi {

// The owner of a task went away while the task waited for a step.
struct OwnerGone {};

namespace detail {
struct NoValue {};

template <class T>
struct StepWait {
    std::optional<std::conditional_t<std::is_void_v<T>, NoValue, T>> value;
    std::exception_ptr error;
    WaitGate gate;
};

template <class T>
QCoro::Task<> runStep(QCoro::Task<T> step, std::shared_ptr<StepWait<T>> state,
                      std::shared_ptr<void> keepAlive) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await step;
            state->value.emplace();
        } else {
            T value = co_await step;
            state->value.emplace(std::move(value));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->gate.finish();
    keepAlive.reset();
}
}  // namespace detail

// The step's value (its failure rethrown) when the owner is alive at its end; OwnerGone as soon as the owner
// is destroyed (or at once when there is none). `keepAlive` (for example the repository the step runs on)
// stays alive until the step has ended.
template <class T>
QCoro::Task<T> whileAlive(QObject* owner, QCoro::Task<T> step, std::shared_ptr<void> keepAlive = {}) {
    const QPointer<QObject> guard(owner);
    auto state = std::make_shared<detail::StepWait<T>>();
    detail::runStep<T>(std::move(step), state, std::move(keepAlive));
    if (!state->gate.finished && guard) {
        WaitGate* gate = &state->gate;
        QObject::connect(owner, &QObject::destroyed, gate, [gate] { gate->finishNow(); });
        auto ended = gate->ended();
        co_await ended;
    }
    if (!guard) throw OwnerGone{};
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (std::is_void_v<T>) {
        co_return;
    } else {
        T value = std::move(*state->value);
        co_return value;
    }
}

// Runs a task whose steps go through whileAlive. It ends quietly when a step found the owner gone; any other
// failure is printed, never handed on to the event loop.
inline QCoro::Task<> runWhileAlive(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (const OwnerGone&) {
    } catch (const std::exception& e) {
        consoleException(QString::fromUtf8(e.what()));
    } catch (...) {
        consoleException(QStringLiteral("unknown failure"));
    }
}

}  // namespace darnovi
