#include "models/dates.h"

#include <QLocale>
#include <QTimeZone>

namespace darnovi::dates {

std::optional<QDateTime> parseIso(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.size() > 10) {
        QString norm = t;
        // Accept a blank between date and time as ISO 8601 allows in practice.
        if (norm.size() > 10 && norm[10] == QLatin1Char(' ')) norm[10] = QLatin1Char('T');
        QDateTime dt = QDateTime::fromString(norm, Qt::ISODateWithMs);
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
