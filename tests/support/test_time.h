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

}  // namespace darnovi::test
