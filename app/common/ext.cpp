#include "common/ext.h"

#include "common/locale_table.h"

#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace darnovi {

bool intersectTime(const TimeRange& first, const TimeRange& second) {
    if (first.start == second.start && first.end == second.end) return true;
    const bool positive = first.start < first.end && second.start < second.end;
    return positive && first.start < second.end && second.start < first.end;
}

bool DateOnlyCompare::isSameDate(const QDateTime& date, const QDateTime& other) {
    return date.date() == other.date();
}

QDateTime DateTimeExtensions::clone(const QDateTime& source) {
    return QDateTime(source.date(), source.time(), source.timeSpec() == Qt::UTC ? Qt::UTC : Qt::LocalTime);
}

QString formattedTime(const QDateTime& begin, const QDateTime& end) {
    return begin.toString(QStringLiteral("HH:mm")) + QStringLiteral(" - ") +
           end.toString(QStringLiteral("HH:mm"));
}

QString formatSeconds(qint64 seconds) {
    const qint64 minutes = seconds / 60;
    const qint64 rest = seconds - 60 * minutes;
    auto twoDigits = [](qint64 n) {
        const QString text = QString::number(n);
        return text.size() == 1 ? QStringLiteral("0") + text : text;
    };
    return twoDigits(minutes) + QLatin1Char(':') + twoDigits(rest);
}

QString getMonthDate(int month) {
    static const char* const keys[] = {"january", "february", "march",     "april",   "may",      "june",
                                       "july",    "august",   "september", "october", "november", "december"};
    const char* key = month >= 1 && month <= 11 ? keys[month - 1] : keys[11];
    return DvLocalizations::appValue(QString::fromLatin1(key)).value_or(QString());
}

QSizeF measureTextSize(const QString& text, const QFont& font) {
    return QFontMetricsF(font).size(Qt::TextSingleLine, text);
}

int containsSomeOf(const QString& text, const QString& characters) {
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [&](QChar c) { return characters.contains(c); }));
}

int digitsNumber(const QString& text) {
    return containsSomeOf(text, QStringLiteral("0123456789"));
}

int lowNumber(const QString& text) {
    return containsSomeOf(text, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
}

int capNumber(const QString& text) {
    return containsSomeOf(text, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
}

QString Shuffle::shuffled(const QString& text) {
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (finder.toNextBoundary() != -1) {
        clusters << text.mid(from, finder.position() - from);
        from = finder.position();
    }
    // Qt's generator of the process: a shuffle needs no seed of its own.
    std::shuffle(clusters.begin(), clusters.end(), *QRandomGenerator::global());
    return clusters.join(QString());
}

QString generateMd5(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

double distanceBetween(double latitude1, double longitude1, double latitude2, double longitude2) {
    constexpr double pi = 3.141592653589793;
    auto radians = [](double degrees) { return degrees * pi / 180; };
    const double lat1 = radians(latitude1);
    const double lat2 = radians(latitude2);
    const double dLat = lat2 - lat1;
    const double dLon = radians(longitude2) - radians(longitude1);
    const double sinLat = std::sin(dLat / 2);
    const double sinLon = std::sin(dLon / 2);
    const double a = sinLat * sinLat + sinLon * sinLon * std::cos(lat1) * std::cos(lat2);
    return 2 * std::asin(std::sqrt(a)) * 6371000;
}

}  // namespace darnovi
