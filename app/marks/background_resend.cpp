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
    const std::vector<MarkRequest> marks = handler.queue();
    consoleLine(QStringLiteral("BGGTASK Trying to send marks in background, l = %1").arg(marks.size()));
    std::size_t sent = 0;
    for (const MarkRequest& mark : marks) {
        const int status = co_await repository.sendMark(mark);
        if (status == 200) {
            co_await handler.deleteMark(mark);
            ++sent;
        }
    }
    co_return sent == marks.size();
}

QCoro::Task<bool> sendQueuedMarks() {
    const bool all = co_await sendQueuedMarks(MarkHandler::instance());
    co_return all;
}

}  // namespace darnovi
