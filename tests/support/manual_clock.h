#pragma once
// A clock that stands still until the test moves it, shared by the simulator (its wall clock: tokens, bans,
// codes; the delays of queued answers) and the program's services (the waits they run on a time source:
// retries, back-offs). advance() moves it and fires, in the order they fall due, every call whose time has
// come on the way, including calls made by the ones it fires. A wait of seconds passes in no time and a test
// can stop exactly on either side of it.
//
// It starts at the simulator's "now" (so PELWICK_CLOCK_AT still holds). attachToSim() makes it the
// simulator's clock until it goes; handing it to AppServices::setTimeSource() makes it the services' time
// source. Keep it alive longer than whatever was handed it.
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "common/time_source.h"
#include "sim_clock.h"
#include "sim_state.h"

namespace darnovi::test {

class ManualClock : public sim::SimClock, public TimeSource {
public:
    ManualClock() : _nowMs(sim::SimState::nowMs()) {}
    ~ManualClock() override {
        if (_attached) sim::SimClock::use(nullptr);
    }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void attachToSim() {
        sim::SimClock::use(this);
        _attached = true;
    }

    // Milliseconds since the epoch.
    qint64 nowMs() override { return _nowMs; }
    // Calls still waiting.
    int waiting() const { return int(_calls.size()); }
    // How far off the next call is (0 when due); -1 when none waits.
    qint64 nextDueInMs() const {
        return _calls.empty() ? -1 : qMax<qint64>(0, _calls.begin()->first.first - _nowMs);
    }

    // Moves the clock `ms` forward, firing what falls due on the way.
    void advance(qint64 ms) {
        const qint64 target = _nowMs + ms;
        while (!_calls.empty() && _calls.begin()->first.first <= target) {
            auto first = _calls.begin();
            _nowMs = qMax(_nowMs, first->first.first);
            std::function<void()> fire = std::move(first->second);
            _calls.erase(first);
            fire();
        }
        _nowMs = target;
    }

    void callAfter(int ms, QObject* context, std::function<void()> fire) override {
        QPointer<QObject> guard(context);
        _add(ms, [guard, fire = std::move(fire)] {
            if (guard) fire();
        });
    }

    std::unique_ptr<Pending> callAfter(int ms, std::function<void()> fire) override {
        return std::make_unique<Call>(_alive, _add(ms, std::move(fire)));
    }

private:
    // Ordered by time, then by the order they were made.
    using Key = std::pair<qint64, quint64>;
    using Calls = std::map<Key, std::function<void()>>;

    struct Call : Pending {
        Call(std::weak_ptr<Calls*> clock, Key key) : clock(std::move(clock)), key(key) {}
        ~Call() override {
            if (auto calls = clock.lock()) (*calls)->erase(key);
        }
        std::weak_ptr<Calls*> clock;
        Key key;
    };

    Key _add(int ms, std::function<void()> fire) {
        const Key key{_nowMs + qMax(0, ms), _made++};
        _calls.emplace(key, std::move(fire));
        return key;
    }

    qint64 _nowMs;
    quint64 _made = 0;
    Calls _calls;
    std::shared_ptr<Calls*> _alive = std::make_shared<Calls*>(&_calls);
    bool _attached = false;
};

}  // namespace darnovi::test
