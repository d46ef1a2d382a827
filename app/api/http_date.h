#pragma once
// HTTP dates in the three forms of RFC 7231: IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), the obsolete
// RFC 850 form ("Sunday, 06-Nov-94 08:49:37 GMT") and the asctime form ("Sun Nov  6 08:49:37 1994").
#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace darnovi {

// Milliseconds since the epoch of the UTC instant; none for anything else. `currentYear` (the device's)
// places a two-digit year: one more than 50 years ahead of it is of the past century.
std::optional<qint64> parseHttpDateMs(const QByteArray& text, int currentYear);

}  // namespace darnovi
