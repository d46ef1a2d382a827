#pragma once
// Every test source starts with this header (tests/CMakeLists.txt): QtTest's waits that name no time-out
// (QTRY_VERIFY, QTRY_VERIFY2, QTRY_COMPARE: 5 s) take the time scale too (test_time.h).
#include <QtTest/qtestcase.h>

#include "test_time.h"

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, darnovi::test::scaledMs(5000))
#define QTRY_VERIFY2(expr, messageExpression) \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, darnovi::test::scaledMs(5000))
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, darnovi::test::scaledMs(5000))
