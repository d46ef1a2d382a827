#pragma once
// The console: plain lines without levels on the process's standard output. Callers never pass tokens,
// passwords, PINs or one-time codes.
#include <QString>

namespace darnovi {

void consoleLine(const QString& line);
// "Exception occured: <error> stackTrace: <trace>", the line every guarded block prints for a failure.
void consoleException(const QString& error, const QString& trace = QString());

}  // namespace darnovi
