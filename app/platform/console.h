#pragma once
// The console: plain lines without levels on the process's standard output, each written whole by one write
// (lines come from the UI thread and from the thread pool at once). Callers never pass tokens, passwords,
// PINs or one-time codes.
#include <QString>

namespace darnovi {

// The most bytes (UTF-8) of a line's text the console writes. A longer line (a server's message of hundreds
// of kilobytes) is cut there, never inside a character, and ends in "… <cut: N characters in all>" (N counts
// the whole line's UTF-16 units). Above the 4,096 bytes a logged body keeps, so that a body's line is cut by
// its own masking only.
inline constexpr qsizetype kConsoleLineBytes = 8192;

void consoleLine(const QString& line);
// "Exception occured: <error> stackTrace: <trace>", the line every guarded block prints for a failure.
void consoleException(const QString& error, const QString& trace = QString());

}  // namespace darnovi
