#pragma once
// The console: plain lines without levels.
#include <QString>

namespace darnovi {

void logLine(const QString& line);
// "Exception occured: <what> stackTrace: <where>"
void logException(const QString& what, const QString& where = {});

}  // namespace darnovi
