#include "platform/console.h"

#include <cstdio>

namespace darnovi {

void consoleLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void consoleException(const QString& error, const QString& trace) {
    consoleLine(QStringLiteral("Exception occured: ") + error + QStringLiteral(" stackTrace: ") + trace);
}

}  // namespace darnovi
