#pragma once
// Work that would hold up the UI thread (decoding a picture, encoding one) runs on the shared thread pool;
// the coroutine that awaits it resumes on its own thread with the result. Large values the UI thread is done
// with are freed there too (releaseOffThread).
//
//     auto decoding = offThread([bytes] { return QImage::fromData(bytes); });
//     const QImage image = co_await decoding;
//
// The work gets only what it captures by value: it may run on after the awaiting coroutine's owner is gone.
// Its result is moved to the awaiting coroutine, never copied (a copy of a large list would cost the UI
// thread what the work saved it).
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/heap.h"

namespace darnovi {

namespace off_thread_detail {
// The waits of offThread, apart from it: a coroutine's frame is a type, and one that held the work (a lambda,
// a type without linkage) would be a type of no linkage too, which g++ reports in a batched source.
inline QCoro::Task<> finished(QFuture<void> running) {
    co_await running;
}

template <class Result>
QCoro::Task<Result> resultOf(QFuture<void> running, std::shared_ptr<std::optional<Result>> out) {
    co_await running;
    co_return std::move(**out);
}
}  // namespace off_thread_detail

// Starts the work at once; the task gives its result (or rethrows what it threw).
template <class Work>
QCoro::Task<std::invoke_result_t<Work>> offThread(Work work) {
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        return off_thread_detail::finished(QtConcurrent::run(std::move(work)));
    } else {
        // The work leaves its result here; awaiting the future rethrows what the work threw.
        auto out = std::make_shared<std::optional<Result>>();
        QFuture<void> running =
            QtConcurrent::run([out, work = std::move(work)]() mutable { out->emplace(work()); });
        return off_thread_detail::resultOf<Result>(std::move(running), std::move(out));
    }
}

// Lets go of `value` on the shared thread pool: freeing thousands of records (a demand list, the rows of a
// list model) costs the UI thread milliseconds. What it holds must be free to be released on any thread (no
// QObject, nothing another thread changes). The memory it held goes back to the system a moment after the
// last such release (returnFreedHeapLater).
template <class T>
void releaseOffThread(T value) {
    auto held = std::make_shared<T>(std::move(value));
    QThreadPool::globalInstance()->start([held]() mutable {
        held.reset();
        returnFreedHeapLater();
    });
}

}  // namespace darnovi
