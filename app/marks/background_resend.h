#pragma once
// The body of the background resend task: one try to deliver every queued mark, oldest first, through the
// queue's resend run (no pause between marks) over the repository handed in (the program's one).
// A 401 ends the run and the session (the soft logout): the marks not yet tried stay queued, and the program
// asks for the sign-in when it next needs the server.
#include <QCoro/QCoroTask>

namespace darnovi {

class ApiRepoProvider;
class MarkHandler;
class Session;

// True when every mark that was queued at the start was delivered (also for an empty queue). A delivered
// mark leaves the queue at once; any other answer leaves it for the next run. A refused token ends `session`.
QCoro::Task<bool> sendQueuedMarks(MarkHandler& handler, ApiRepoProvider& repository, Session& session);

}  // namespace darnovi
