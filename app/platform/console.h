#pragma once
// The console: plain lines without levels on the process's standard output. Callers never pass tokens,
// passwords, PINs or one-time codes.
#include <QString>

namespace darnovi {

// The most characters (UTF-16 code units) of a line the console writes. A longer line (a server's message of
// hundreds of kilobytes) is cut there, on a character boundary, and ends in "… <cut: N characters in all>".
// Above the 4,096 bytes a logged body keeps, so that a body's line is cut by its own masking only.
inline constexpr qsizetype kConsoleLineChars = 8192;

void consoleLine(const QString& line);
// "Exception occured: <error> stackTrace: <trace>", the line every guarded block prints for a failure.
void consoleException(const QString& error, const QString& trace = QString());

}  // namespace darnovi
