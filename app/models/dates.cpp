#include "models/dates.h"

#include <QLocale>
#include <QTimeZone>

namespace darnovi::dates {

namespace {
// A date-time text as written: local time without a zone designator, else at its offset. Invalid for a text
// of a date alone and for an unparsable one.
QDateTime parseWritten(const QString& trimmed) {
    if (trimmed.size() <= 10) return QDateTime();
    QString norm = trimmed;
    // Accept a blank between date and time as ISO 8601 allows in practice.
    if (norm[10] == QLatin1Char(' ')) norm[10] = QLatin1Char('T');
    return QDateTime::fromString(norm, Qt::ISODateWithMs);
}
}  // namespace

std::optional<QDateTime> parseIso(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.size() > 10) {
        QDateTime dt = parseWritten(t);
        if (!dt.isValid()) return std::nullopt;
        if (dt.timeSpec() != Qt::LocalTime) dt = dt.toUTC();
        return dt;
    }
    const QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid()) return std::nullopt;
    return d.startOfDay();
}

std::optional<QDateTime> parseIso(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return parseIso(*text);
}

std::optional<int> utcOffsetOf(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QDateTime written = parseWritten(text->trimmed());
    if (!written.isValid() || written.timeSpec() == Qt::LocalTime) return std::nullopt;
    return written.offsetFromUtc();
}

std::optional<QDateTime> parseLocal(const std::optional<QString>& text) {
    std::optional<QDateTime> parsed = parseIso(text);
    if (parsed && parsed->timeSpec() != Qt::LocalTime) parsed = parsed->toLocalTime();
    return parsed;
}

QString formatRu(const QDateTime& dt, const QString& pattern) {
    static const QLocale ru(QLocale::Russian, QLocale::Russia);
    return ru.toString(dt, pattern);
}

}  // namespace darnovi::dates
