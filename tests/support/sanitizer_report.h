#pragma once
// A program a test runs may end with 1 on purpose (a refusal, a port in use); the sanitizer build ends a
// process with the same code when it reports (a leak at exit among them). A test that expects 1 checks that
// the exit was not a report.
#include <QByteArray>

namespace darnovi::test {

// Whether a process's standard error holds a report of AddressSanitizer, LeakSanitizer or
// UndefinedBehaviorSanitizer.
inline bool sanitizerReported(const QByteArray& standardError) {
    return standardError.contains("Sanitizer");
}

}  // namespace darnovi::test
