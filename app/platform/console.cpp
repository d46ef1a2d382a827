#include "platform/console.h"

#include <cstdio>

namespace darnovi {

namespace {
void writeLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

void consoleLine(const QString& line) {
    if (line.size() <= kConsoleLineChars) return writeLine(line);
    qsizetype end = kConsoleLineChars;
    if (line.at(end - 1).isHighSurrogate()) --end;  // never half of a pair
    writeLine(line.left(end) + QStringLiteral("… <cut: %1 characters in all>").arg(line.size()));
}

void consoleException(const QString& error, const QString& trace) {
    consoleLine(QStringLiteral("Exception occured: ") + error + QStringLiteral(" stackTrace: ") + trace);
}

}  // namespace darnovi
