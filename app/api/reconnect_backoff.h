#pragma once
// How long the demand channel waits before reopening after a failure: a pure function of the number of the
// reopening in a row and a random number, so that its bounds can be checked without a clock or a server.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace darnovi {

inline constexpr int kReconnectFirstCeilingMs = 800;  // the ceiling of the first reopening
inline constexpr int kReconnectCapMs = 30000;         // no wait is ever longer

// The longest wait before the attempt-th reopening in a row (attempt from 1; anything lower counts as 1):
// 800 ms, doubling with each attempt, capped at 30 s.
inline int reconnectCeilingMs(int attempt) {
    const int step = std::clamp(attempt, 1, 16) - 1;  // 800 << 15 is far above the cap and fits
    return static_cast<int>(
        std::min<std::int64_t>(kReconnectCapMs, std::int64_t(kReconnectFirstCeilingMs) << step));
}

// The wait before the attempt-th reopening: between half the ceiling and the ceiling, placed by unitRandom
// (a number in [0, 1]; values outside it, and NaN, are taken to the nearest end). The jitter spreads clients
// that lost the server at the same moment.
inline int reconnectDelayMs(int attempt, double unitRandom) {
    const int ceiling = reconnectCeilingMs(attempt);
    const int floor = ceiling / 2;
    const double r = std::isnan(unitRandom) ? 0.0 : std::clamp(unitRandom, 0.0, 1.0);
    const int spread = ceiling - floor;
    // [0, 1) maps evenly onto floor .. ceiling; exactly 1 gives the ceiling.
    return floor + std::min(spread, static_cast<int>(r * (spread + 1)));
}

}  // namespace darnovi
