#pragma once
// Time since system start, from the monotonic-clock library opened by name at run time. A device without it
// falls back to the process's steady clock (which stops during suspend) and says so once on the console.
#include <cstdint>

namespace darnovi {

class MonotonicClock {
public:
    static MonotonicClock& instance();
    // Microseconds since system start.
    int64_t nowUs() const;
    bool fromLibrary() const { return _fn != nullptr; }

private:
    MonotonicClock();
    using Fn = int64_t (*)();
    Fn _fn = nullptr;
};

}  // namespace darnovi
