#include "marks/background_resend.h"

#include "api/api_repo_provider.h"
#include "marks/mark_handler.h"
#include "platform/console.h"
#include "storage/session.h"

namespace darnovi {

QCoro::Task<bool> sendQueuedMarks(MarkHandler& handler, ApiRepoProvider& repository, Session& session) {
    co_await handler.init();
    MarkQueue& queue = handler.marksStore();
    consoleLine(QStringLiteral("BGGTASK Trying to send marks in background, l = %1").arg(queue.count()));
    // A refused token ends the run, and the session with it: the marks wait for the next sign-in.
    MarkQueue::ResendOptions options;
    options.stopOnUnauthorized = true;
    auto run = queue.resend(repository, options);
    const MarkQueue::ResendResult result = co_await run;
    if (result.unauthorized) {
        consoleLine(QStringLiteral("BGGTASK the access token was refused"));
        auto logout = session.softLogout();
        co_await logout;
    }
    co_return result.allDelivered();
}

}  // namespace darnovi
