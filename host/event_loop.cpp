#include "event_loop.h"

#include <algorithm>

namespace pelwick::host {

uint32_t WaitTimeoutMs(int64_t dueNs, int64_t nowNs) {
    if (dueNs == kNoTime) return kInfiniteWait;
    if (dueNs <= nowNs) return 0;
    // due - now cannot overflow here: due > now, and both are finite points of one clock unless now is
    // negative.
    const uint64_t deltaNs = static_cast<uint64_t>(dueNs) - static_cast<uint64_t>(nowNs);
    const uint64_t ms = deltaNs / 1'000'000u;
    return ms >= kInfiniteWait ? kInfiniteWait - 1 : static_cast<uint32_t>(ms);
}

int64_t EngineEventLoop::RunEngineTasks() {
    int64_t next = kNoTime;
    // Copy: a task may add or remove an engine.
    const std::set<LoopEngine*> engines = _engines;
    for (LoopEngine* engine : engines) {
        if (!_engines.count(engine)) continue;
        const int64_t untilNs = engine->ProcessMessages();
        if (untilNs == kNoTime) continue;
        const int64_t now = _clock.NowNs();
        const int64_t due = untilNs > kNoTime - now ? kNoTime - 1 : now + std::max<int64_t>(untilNs, 0);
        next = std::min(next, due);
    }
    return next;
}

void EngineEventLoop::Run() {
    int64_t due = _clock.NowNs();
    for (;;) {
        _pump.WaitForInput(WaitTimeoutMs(due, _clock.NowNs()));
        due = kNoTime;
        bool anyMessage = false;
        Message message;
        while (_pump.TakeMessage(&message)) {
            if (message.id == kQuitLoopMessage) return;
            anyMessage = true;
            _pump.Dispatch(message);
            due = std::min(due, RunEngineTasks());
        }
        if (!anyMessage) due = std::min(due, RunEngineTasks());
    }
}

}  // namespace pelwick::host
