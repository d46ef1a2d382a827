#pragma once
// The end of a mark, shared by the capture step and the face search choice: send the mark in progress
// (MarkHandler::inProgress) for one employee (queued before it leaves and kept queued unless the server
// accepted it, MarkHandler::sendAndQueue), record the recent mark, close the screen and open the result
// sheet. A refused access token ends the session instead.
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "shell/app_services.h"

namespace darnovi {

struct MarkSendJob {
    QPointer<QObject> screen;  // the screen that sends; it closes 300 ms after the send when it still shows
    QString screenRoute;       // its name on the navigator's stack
    QPointer<AppServices> services;
    QString employeeUuid;
    QString displayName;  // for the result sheet
    std::optional<QString> photo;
    bool recentBeforeSend = false;  // the verified own mark records the recent mark before it sends
};

inline constexpr int kCloseAfterSendMs = 300;
inline constexpr int kSheetAfterCloseMs = 200;

// Goes on when the screen has gone meanwhile: the sheet then does not open. `setSending` hears the progress
// dialog's state (true at once, false when the answer came and the queue holds the mark only when it was not
// accepted).
QCoro::Task<> sendMarkAndShowResult(MarkSendJob job, std::function<void(bool)> setSending);

}  // namespace darnovi
