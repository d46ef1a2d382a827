#pragma once
// Work that would hold up the UI thread (decoding a picture, encoding one) runs on the shared thread pool;
// the coroutine that awaits it resumes on its own thread with the result.
//
//     auto decoding = offThread([bytes] { return QImage::fromData(bytes); });
//     const QImage image = co_await decoding;
//
// The work gets only what it captures by value: it may run on after the awaiting coroutine's owner is gone.
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <type_traits>
#include <utility>

namespace darnovi {

template <class Work>
QCoro::Task<std::invoke_result_t<Work>> offThread(Work work) {
    QFuture<std::invoke_result_t<Work>> running = QtConcurrent::run(std::move(work));
    std::invoke_result_t<Work> result = co_await running;
    co_return result;
}

}  // namespace darnovi
