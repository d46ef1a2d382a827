/*
 * Sends the mark held by MarkHandler, then closes the sending screen and opens the result sheet.
 * The job is taken by value and holds its screen and services by QPointer, so after each wait the
 * coroutine tests again what still exists before using it. A refused token leaves this path early
 * and ends the session.
 */
#include "marks/mark_send.h"
#include "platform/clocks.h"

#include "common/time_source.h"
#include "marks/mark_handler.h"
#include "platform/console.h"
#include "shell/navigator.h"
#include "shell/session_end.h"
#include "storage/local_storage.h"

namespace darnovi {

QCoro::Task<> sendMarkAndShowResult(MarkSendJob job, std::function<void(bool)> setSending) {
    if (!job.services) co_return;
    AppServices& services = *job.services;
    MarkHandler& marks = services.marks();
    // Leaves before setSending is called, so the caller hears no progress state for a mark without
    // an object or a time.
    if (!marks.inProgress().object || !marks.inProgress().markTimeMs) {
        consoleLine(QStringLiteral("no mark in progress: nothing sent"));
        co_return;
    }
    if (setSending) setSending(true);
    consoleLine(QStringLiteral("prepare and send mark"));
    if (job.recentBeforeSend)
        services.storage().recentMarks().addRequest(job.employeeUuid, services.clocks().device.nowMs());
    auto send = marks.sendAndQueue(services.repository(), job.employeeUuid, job.photo);
    const MarkHandler::Attempt attempt = co_await send;
    const bool ok = attempt.delivered;
    if (setSending) setSending(false);
    if (!job.recentBeforeSend && job.services)
        services.storage().recentMarks().addRequest(job.employeeUuid, services.clocks().device.nowMs());
    consoleLine(QStringLiteral("mark send success = ") +
                (ok ? QStringLiteral("true") : QStringLiteral("false")));
    if (attempt.unauthorized) {
        // The mark waits in the queue for the next sign-in; no sheet says it will be sent later.
        if (job.services) endRefusedSession(*job.services);
        co_return;
    }

    // Services gone meanwhile leave nothing to close or show.
    if (!job.services) co_return;
    auto closing = sleepWhileAlive(job.services, kCloseAfterSendMs, services.timeSource());
    co_await closing;
    // Taken before pop(), which changes the current route; the sheet depends on this saved value,
    // so it opens only when this call closed the screen. job.services is tested first because
    // `services` is a plain reference to the same object.
    const bool shown = job.services && job.screen && services.navigator().currentRoute() == job.screenRoute;
    if (shown) services.navigator().pop();
    if (!job.services) co_return;
    auto opening = sleepWhileAlive(job.services, kSheetAfterCloseMs, services.timeSource());
    co_await opening;
    if (shown && job.services) services.navigator().showSheet(QStringLiteral("/recsuccess"), job.displayName);
}

}  // namespace darnovi
