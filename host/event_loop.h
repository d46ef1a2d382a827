#pragma once
// The loop that shares the UI thread between window messages and the engines' due tasks. Free of Qt: the
// message pump, the clock and the engines are interfaces, so the logic is tested with fakes.
#include <cstdint>
#include <limits>
#include <set>

namespace pelwick::host {

inline constexpr int64_t kNoTime = std::numeric_limits<int64_t>::max();  // no task due
inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFFu;                   // wait for input only
// The message that ends Run: taken off the queue, never dispatched, and no engine turn follows it.
inline constexpr uint32_t kQuitLoopMessage = std::numeric_limits<uint32_t>::max();

struct Message {
    uint32_t id = 0;
    uint64_t tag = 0;  // free for the pump's own use
};

// The UI thread's message queue as the loop sees it.
class MessagePump {
public:
    virtual ~MessagePump() = default;
    // Returns when input arrives for the thread or the time-out (ms, or kInfiniteWait) ends.
    virtual void WaitForInput(uint32_t timeoutMs) = 0;
    // Takes the next pending message off the queue, if any.
    virtual bool TakeMessage(Message* message) = 0;
    virtual void Dispatch(const Message& message) = 0;
};

class SteadyClock {
public:
    virtual ~SteadyClock() = default;
    virtual int64_t NowNs() = 0;
};

// One engine as the loop sees it: runs the tasks due now and answers the nanoseconds until its next one, or
// kNoTime.
class LoopEngine {
public:
    virtual ~LoopEngine() = default;
    virtual int64_t ProcessMessages() = 0;
};

// Turns a due time into the wait's time-out. A wait that no 32-bit time-out can hold becomes the longest
// finite wait (the loop simply waits again), and no due time waits for input only.
uint32_t WaitTimeoutMs(int64_t dueNs, int64_t nowNs);

class EngineEventLoop {
public:
    EngineEventLoop(MessagePump& pump, SteadyClock& clock) : _pump(pump), _clock(clock) {}
    ~EngineEventLoop() { _engines.clear(); }
    EngineEventLoop(const EngineEventLoop&) = delete;
    EngineEventLoop& operator=(const EngineEventLoop&) = delete;

    void AddEngine(LoopEngine* engine) { _engines.insert(engine); }
    void RemoveEngine(LoopEngine* engine) { _engines.erase(engine); }
    bool HasEngine(LoopEngine* engine) const { return _engines.count(engine) != 0; }

    void Run();
    int64_t RunEngineTasks();

private:
    MessagePump& _pump;
    SteadyClock& _clock;
    std::set<LoopEngine*> _engines;  // ordered by address
};

}  // namespace pelwick::host
