/*
 * Reads an HTTP date strictly into UTC milliseconds. The whitespace is folded first, then the
 * number of fields, with the comma and "GMT" where the form has them, picks one of the three
 * forms. Small helpers check the month, digits and clock, and Qt checks the calendar. The first
 * failure gives no value, and the weekday is never compared with the date.
 */
#include "api/http_date.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

namespace darnovi {

namespace {

// Month 1 to 12, matched case by case ("nov" is not "Nov"); 0 for no month, which callers test as
// false.
int monthOf(const QByteArray& name) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (name == names[i]) return i + 1;
    return 0;
}

// The digits are checked by hand since toInt() would also take a sign. `out` is written only on
// success.
bool readDigits(const QByteArray& text, int digitsMin, int digitsMax, int& out) {
    if (text.size() < digitsMin || text.size() > digitsMax) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = text.toInt();
    return true;
}

// QTime has no second 60, so a leap second such as "23:59:60" gives none.
std::optional<QTime> clock(const QByteArray& text) {
    const QList<QByteArray> parts = text.split(':');
    int h = 0, m = 0, s = 0;
    if (parts.size() != 3 || !readDigits(parts[0], 2, 2, h) || !readDigits(parts[1], 2, 2, m) ||
        !readDigits(parts[2], 2, 2, s))
        return std::nullopt;
    const QTime t(h, m, s);
    if (!t.isValid()) return std::nullopt;
    return t;
}

// Takes clock()'s optional as it is, so a bad time and a day such as 31 February fail in one
// place.
std::optional<qint64> instant(int year, int month, int day, const std::optional<QTime>& time) {
    const QDate d(year, month, day);
    if (!d.isValid() || !time) return std::nullopt;
    return QDateTime(d, *time, QTimeZone::utc()).toMSecsSinceEpoch();
}

}  // namespace

std::optional<qint64> parseHttpDateMs(const QByteArray& raw, int currentYear) {
    const QByteArray text = raw.simplified();
    const QList<QByteArray> f = text.split(' ');
    int day = 0, year = 0;
    if (f.size() == 6 && f[0].endsWith(',') && f[5] == "GMT") {  // IMF-fixdate
        const int month = monthOf(f[2]);
        if (!month || !readDigits(f[1], 2, 2, day) || !readDigits(f[3], 4, 4, year)) return std::nullopt;
        return instant(year, month, day, clock(f[4]));
    }
    if (f.size() == 4 && f[0].endsWith(',') && f[3] == "GMT") {  // RFC 850
        const QList<QByteArray> d = f[1].split('-');
        if (d.size() != 3) return std::nullopt;
        const int month = monthOf(d[1]);
        int yy = 0;
        if (!month || !readDigits(d[0], 2, 2, day) || !readDigits(d[2], 2, 2, yy)) return std::nullopt;
        // A two-digit year more than 50 years ahead means the past century (RFC 7231 7.1.1.1).
        year = 2000 + yy;
        // With currentYear 2024 the limit is 2074: "74" stays 2074, while "94" gives 2094 and so
        // becomes 1994.
        if (year > currentYear + 50) year -= 100;
        return instant(year, month, day, clock(f[2]));
    }
    if (f.size() == 5) {  // asctime (simplified() folded the double space before a one-digit day)
        const int month = monthOf(f[1]);
        if (!month || !readDigits(f[2], 1, 2, day) || !readDigits(f[4], 4, 4, year)) return std::nullopt;
        return instant(year, month, day, clock(f[3]));
    }
    return std::nullopt;
}

}  // namespace darnovi
