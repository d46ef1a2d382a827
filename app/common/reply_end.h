#pragma once
// The wait of a caller for the end of its network reply.
#include <QCoro/QCoroTask>
#include <QNetworkReply>
#include <QObject>

#include "common/wait_gate.h"

namespace darnovi {

// Waits until `reply` has finished (the caller goes on from the event loop) or is destroyed, with its network
// manager or by its owner (the caller goes on at once, inside the destruction: at the end of a program no
// event loop runs again, and a caller left waiting would stay suspended, its frames never freed). A reply
// that has finished already ends the wait at once. Awaited as `auto ending = replyEnded(reply); co_await
// ending;`; the caller tells the two ends apart by a QPointer to the reply.
inline QCoro::Task<> replyEnded(QNetworkReply* reply) {
    if (!reply || reply->isFinished()) co_return;
    WaitGate ended;
    QObject::connect(reply, &QNetworkReply::finished, &ended, [&ended] { ended.finish(); });
    QObject::connect(reply, &QObject::destroyed, &ended, [&ended] { ended.finishNow(); });
    auto waiting = ended.ended();
    co_await waiting;
}

}  // namespace darnovi
