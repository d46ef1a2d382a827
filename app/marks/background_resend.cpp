#include "marks/background_resend.h"

#include "api/api_repo_provider.h"
#include "marks/mark_handler.h"
#include "platform/console.h"
#include "storage/session.h"

namespace darnovi {

QCoro::Task<bool> sendQueuedMarks(MarkHandler& handler) {
    co_await handler.init();
    co_await Session::instance().initPrefs();
    ApiRepoProvider repository;
    MarkQueue& queue = handler.marksStore();
    consoleLine(QStringLiteral("BGGTASK Trying to send marks in background, l = %1").arg(queue.count()));
    auto run = queue.resend(repository);
    const MarkQueue::ResendResult result = co_await run;
    co_return result.allDelivered();
}

QCoro::Task<bool> sendQueuedMarks() {
    auto run = sendQueuedMarks(MarkHandler::instance());
    const bool all = co_await run;
    co_return all;
}

}  // namespace darnovi
