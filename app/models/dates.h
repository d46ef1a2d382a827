#pragma once
// Date texts of the server records: ISO 8601 parsing and the Russian display patterns.
#include <QDateTime>
#include <QString>

#include <optional>

namespace darnovi::dates {

// An ISO 8601 date or date-time text. A text with a zone designator gives that instant in UTC; one
// without gives local time; a date alone gives local midnight. Nothing for an unparsable text.
std::optional<QDateTime> parseIso(const QString& text);
std::optional<QDateTime> parseIso(const std::optional<QString>& text);

// The UTC offset in seconds that a date-time text carries (0 for "Z"); none for a text without a zone
// designator, a date alone or an unparsable text.
std::optional<int> utcOffsetOf(const std::optional<QString>& text);

// The same text as the device's wall-clock time: a text with a zone designator is converted to local time,
// one without is local as it stands. What every screen shows of an instant (shift hours, dates, marks).
std::optional<QDateTime> parseLocal(const std::optional<QString>& text);

// QLocale "ru" formatting of a date-time with a Qt pattern ("dd MMMM yyyy", "HH:mm", ...).
QString formatRu(const QDateTime& dt, const QString& pattern);

}  // namespace darnovi::dates
