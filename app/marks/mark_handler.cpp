#include "marks/mark_handler.h"

#include "platform/console.h"

namespace darnovi {

MarkHandler& MarkHandler::instance() {
    static MarkHandler* handler = new MarkHandler(MarkQueue::instance());
    return *handler;
}

MarkHandler::MarkHandler(MarkQueue& queue) : _queue(queue) {}

QCoro::Task<> MarkHandler::init() {
    _queue.load();
    co_return;
}

std::vector<MarkRequest> MarkHandler::queue() const {
    return _queue.marks();
}

StoreResult MarkHandler::queueMark(const MarkRequest& request) {
    return _queue.add(request);
}

QCoro::Task<> MarkHandler::deleteMark(MarkRequest request) {
    const StoreResult removed = _queue.remove(request);
    if (!removed.ok) consoleLine(QStringLiteral("Mark queue: ") + removed.error);
    co_return;
}

QCoro::Task<> MarkHandler::scheduleTask() {
    co_return;
}

}  // namespace darnovi
