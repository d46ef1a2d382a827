#pragma once
// The platform's time: the wall clock that its records, tokens, bans and codes read, and the waits of the
// answers queued with a delay. It is the system's clock (moved by PELWICK_CLOCK_AT, see SimState::nowMs)
// unless a test hands in one of its own, which it moves by hand: a ban, a token's life or a delayed answer
// then ends when the test says, not seconds later.
#include <QObject>
#include <QtGlobal>

#include <functional>

namespace darnovi::sim {

class SimClock {
public:
    virtual ~SimClock() = default;
    // Milliseconds since the epoch.
    virtual qint64 nowMs() = 0;
    // Calls `fire` once `ms` have passed on this clock, unless `context` is gone by then.
    virtual void callAfter(int ms, QObject* context, std::function<void()> fire) = 0;

    // The clock the simulators of this process run on.
    static SimClock& current();
    // From now on they run on `clock` (null: the system's again); the caller keeps it alive until then.
    static void use(SimClock* clock);
};

}  // namespace darnovi::sim
