#pragma once
// The UI thread's message queue as Qt keeps it. Qt dispatches its events while it takes them off its queue,
// so a "message" here is a pass of Qt's dispatcher that handled something; the quit message is the program's
// own.
#include "event_loop.h"

#include <QTimer>

namespace pelwick::host {

class QtMessagePump : public MessagePump {
public:
    QtMessagePump();
    void WaitForInput(uint32_t timeoutMs) override;
    bool TakeMessage(Message* message) override;
    void Dispatch(const Message&) override {}

private:
    QTimer _wake;
    bool _quitPending = false;
};

// Posts the quit message to the UI thread's queue; the pump takes it up. Any thread may post.
void PostQuit(int exitCode);
bool TakePostedQuit(int* exitCode);  // true once per posted quit

class SystemSteadyClock : public SteadyClock {
public:
    int64_t NowNs() override;
};

}  // namespace pelwick::host
