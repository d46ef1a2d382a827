/*
 * Writes console lines to standard output as UTF-8, flushing after each so that none lingers in
 * the buffer.
 */
#include "api/log.h"

#include <cstdio>

namespace darnovi {

void logLine(const QString& line) {
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void logException(const QString& what, const QString& where) {
    // One arg() call fills both places, so a "%2" inside `what` is left alone.
    logLine(QStringLiteral("Exception occured: %1 stackTrace: %2").arg(what, where));
}

}  // namespace darnovi
