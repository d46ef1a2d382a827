#include "platform/console.h"

#include <cstdio>

namespace darnovi {

namespace {
std::function<void(const QString&)>& _sink() {
    static std::function<void(const QString&)> sink;
    return sink;
}
}  // namespace

void setConsoleSink(std::function<void(const QString&)> sink) {
    _sink() = std::move(sink);
}

void consoleLine(const QString& line) {
    if (_sink()) {
        _sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void consoleException(const QString& error, const QString& trace) {
    consoleLine(QStringLiteral("Exception occured: ") + error + QStringLiteral(" stackTrace: ") + trace);
}

}  // namespace darnovi
