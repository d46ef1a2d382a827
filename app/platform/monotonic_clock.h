#pragma once
// Time since system start, from the monotonic-clock library opened by name at run time. A device without it
// falls back to the process's steady clock (which stops during suspend) and says so once on the console.
#include <QtGlobal>

#include <cstdint>
#include <functional>

namespace darnovi {

class MonotonicClock {
public:
    MonotonicClock();
    // Microseconds since system start.
    int64_t nowUs() const;
    // The same in milliseconds, truncated.
    qint64 nowMs() const { return nowUs() / 1000; }
    bool fromLibrary() const { return _fn != nullptr; }

    // Microseconds since system start that this clock answers from now on (tests); an empty function
    // restores the library's clock.
    void setForTesting(std::function<int64_t()> clock) { _testClock = std::move(clock); }

private:
    using Fn = int64_t (*)();
    Fn _fn = nullptr;
    std::function<int64_t()> _testClock;
};

}  // namespace darnovi
