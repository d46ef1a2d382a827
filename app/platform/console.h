#pragma once
// The console: plain lines without levels. Callers never pass tokens, passwords, PINs or one-time codes.
#include <QString>

#include <functional>

namespace darnovi {

void consoleLine(const QString& line);
// "Exception occured: <error> stackTrace: <trace>", the line every guarded block prints for a failure.
void consoleException(const QString& error, const QString& trace = QString());

// Tests catch the lines here; an empty sink restores standard output.
void setConsoleSink(std::function<void(const QString&)> sink);

}  // namespace darnovi
