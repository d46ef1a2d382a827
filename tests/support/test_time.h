#pragma once
// How long a test may wait: a build that runs slower (the sanitizer build: PELWICK_TEST_TIME_SCALE=4) scales
// every wait and time limit of its tests by scaledMs().
#include <QtGlobal>

namespace darnovi::test {

// A bound a test waits for, scaled.
inline int scaledMs(int ms) {
    static const int scale = qMax(1, qEnvironmentVariableIntValue("PELWICK_TEST_TIME_SCALE"));
    return ms * scale;
}

// No bound of the test's own: a wait for the end of work whose length is the machine's (real inference over
// many frames), which only the awaited state ends. A test whose state never comes ends at ctest's TIMEOUT.
inline constexpr int kNoBoundMs = 24 * 60 * 60 * 1000;

}  // namespace darnovi::test
