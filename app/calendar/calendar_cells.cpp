#include "calendar/calendar_cells.h"

#include "common/ext.h"
#include "models/dates.h"
#include "shell/shell_services.h"

#include <QFont>

#include <algorithm>

namespace darnovi {

namespace {

QString argb(QRgb colour) {
    return QStringLiteral("#%1").arg(colour, 8, 16, QLatin1Char('0'));
}

QRgb opaque(QRgb colour) {
    return colour | 0xFF000000u;
}

bool slavicFew(qint64 n) {
    const qint64 d = n % 10, h = n % 100;
    return d >= 2 && d <= 4 && !(h >= 12 && h <= 14);
}

bool slavicOne(qint64 n) {
    return n % 10 == 1 && n % 100 != 11;
}

}  // namespace

PluralCategory pluralCategory(qint64 value, const QLocale& locale) {
    const qint64 n = value < 0 ? -value : value;
    const qint64 h = n % 100;
    switch (locale.language()) {
        case QLocale::Russian:
        case QLocale::Ukrainian:
        case QLocale::Belarusian:
            if (slavicOne(n)) return PluralCategory::ONE;
            if (slavicFew(n)) return PluralCategory::FEW;
            return PluralCategory::MANY;
        case QLocale::Polish:
            if (n == 1) return PluralCategory::ONE;
            if (slavicFew(n)) return PluralCategory::FEW;
            return PluralCategory::MANY;
        case QLocale::Czech:
        case QLocale::Slovak:
            if (n == 1) return PluralCategory::ONE;
            if (n >= 2 && n <= 4) return PluralCategory::FEW;
            return PluralCategory::OTHER;
        case QLocale::Croatian:
        case QLocale::Serbian:
        case QLocale::Bosnian:
            if (slavicOne(n)) return PluralCategory::ONE;
            if (slavicFew(n)) return PluralCategory::FEW;
            return PluralCategory::OTHER;
        case QLocale::Slovenian:
            if (h == 1) return PluralCategory::ONE;
            if (h == 2) return PluralCategory::TWO;
            if (h == 3 || h == 4) return PluralCategory::FEW;
            return PluralCategory::OTHER;
        case QLocale::Lithuanian:
            if (h >= 11 && h <= 19) return PluralCategory::OTHER;
            if (n % 10 == 1) return PluralCategory::ONE;
            if (n % 10 >= 2) return PluralCategory::FEW;
            return PluralCategory::OTHER;
        case QLocale::Latvian:
            if (n % 10 == 0 || (h >= 11 && h <= 19)) return PluralCategory::ZERO;
            if (slavicOne(n)) return PluralCategory::ONE;
            return PluralCategory::OTHER;
        case QLocale::Romanian:
            if (n == 1) return PluralCategory::ONE;
            if (n == 0 || (h >= 2 && h <= 19)) return PluralCategory::FEW;
            return PluralCategory::OTHER;
        case QLocale::Arabic:
            if (n == 0) return PluralCategory::ZERO;
            if (n == 1) return PluralCategory::ONE;
            if (n == 2) return PluralCategory::TWO;
            if (h >= 3 && h <= 10) return PluralCategory::FEW;
            if (h >= 11) return PluralCategory::MANY;
            return PluralCategory::OTHER;
        case QLocale::Hebrew:
            if (n == 1) return PluralCategory::ONE;
            if (n == 2) return PluralCategory::TWO;
            return PluralCategory::OTHER;
        case QLocale::Irish:
            if (n == 1) return PluralCategory::ONE;
            if (n == 2) return PluralCategory::TWO;
            if (n >= 3 && n <= 6) return PluralCategory::FEW;
            if (n >= 7 && n <= 10) return PluralCategory::MANY;
            return PluralCategory::OTHER;
        case QLocale::French:
            if (n == 0 || n == 1) return PluralCategory::ONE;
            if (n % 1000000 == 0) return PluralCategory::MANY;
            return PluralCategory::OTHER;
        case QLocale::Portuguese:
            if (n == 0 || n == 1) return PluralCategory::ONE;
            return PluralCategory::OTHER;
        case QLocale::Armenian:
        case QLocale::Hindi:
        case QLocale::Bengali:
        case QLocale::Persian:
            return n <= 1 ? PluralCategory::ONE : PluralCategory::OTHER;
        case QLocale::Chinese:
        case QLocale::Japanese:
        case QLocale::Korean:
        case QLocale::Vietnamese:
        case QLocale::Thai:
        case QLocale::Indonesian:
        case QLocale::Malay:
            return PluralCategory::OTHER;
        case QLocale::English:
        case QLocale::German:
        case QLocale::Dutch:
        case QLocale::Swedish:
        case QLocale::Danish:
        case QLocale::NorwegianBokmal:
        case QLocale::NorwegianNynorsk:
        case QLocale::Finnish:
        case QLocale::Estonian:
        case QLocale::Italian:
        case QLocale::Spanish:
        case QLocale::Greek:
        case QLocale::Hungarian:
        case QLocale::Turkish:
        case QLocale::Bulgarian:
        case QLocale::Georgian:
        case QLocale::Kazakh:
        case QLocale::Azerbaijani:
        case QLocale::Uzbek:
        case QLocale::Kyrgyz:
        case QLocale::Mongolian:
        case QLocale::Albanian:
            return n == 1 ? PluralCategory::ONE : PluralCategory::OTHER;
        default:
            return PluralCategory::OTHER;
    }
}

QLocale pluralLocale() {
    return QLocale::system();
}

QString marksCountText(int count, CalendarView view, const QLocale& locale) {
    const QString number = QString::number(count) + QLatin1Char(' ');
    if (view != CalendarView::DAY && view != CalendarView::SCHEDULE) return number + trText("markShort");
    if (count == 1) return number + trText("markPluralOne");
    if (count == 2) return number + trText("markPluralFew");
    switch (pluralCategory(count, locale)) {
        case PluralCategory::ONE:
            return number + trText("markPluralOne");
        case PluralCategory::FEW:
            return number + trText("markPluralFew");
        default:
            return number + trText("markPluralMany");
    }
}

QString scheduleMonthHeader(QDate month, const QLocale& locale) {
    if (locale.language() == QLocale::Russian)
        return getMonthDate(month.month()) + QLatin1Char(' ') + QString::number(month.year());
    return locale.toString(month, QStringLiteral("MMM yyyy"));
}

std::optional<QString> periodTitle(const QList<QDate>& visible) {
    const qsizetype n = visible.size();
    if (n == 0) return std::nullopt;
    if (n >= 26) {
        const QDate mid = visible[n / 2];
        return getMonthDate(mid.month()) + QLatin1Char(' ') + QString::number(mid.year());
    }
    if (n >= 2)
        return QString::number(visible.first().day()) + QLatin1Char('-') +
               dates::formatRu(visible.last().startOfDay(), QStringLiteral("dd MMM"));
    return dates::formatRu(visible.first().startOfDay(), QStringLiteral("dd MMM yyyy"));
}

ShiftFacts shiftFacts(const Demand& demand) {
    ShiftFacts f;
    const auto& pfs = demand.plan_fact_status;
    if (pfs) f.done = double(pfs->done_percentage.value_or(0)) / 100.0;
    if (!pfs || !pfs->facts || pfs->facts->empty()) return f;
    const auto& facts = *pfs->facts;
    f.hasMarks = true;
    for (const auto& fact : facts) {
        const bool begin = fact && fact->begin_time.has_value();
        const bool end = fact && fact->end_time.has_value();
        f.markCount += int(begin) + int(end);
        if (!begin || !end) f.incomplete = true;
    }
    f.missing = !facts.front() || !facts.front()->begin_time.has_value();
    return f;
}

std::vector<int> reduceCellEntries(const std::vector<const Appointment*>& entries, CalendarView view,
                                   QDate cell) {
    std::vector<int> kept(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) kept[i] = int(i);
    if (view != CalendarView::MONTH || entries.size() < 2) return kept;
    int own = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->kind == EntryKind::SHIFT && entries[i]->start.date() == cell) {
            own = int(i);
            break;
        }
    }
    if (own < 0) return kept;
    const QDateTime midnight = cell.startOfDay();
    const bool spilled = std::any_of(entries.begin(), entries.end(), [&](const Appointment* a) {
        return a->kind == EntryKind::SHIFT && a->start < midnight;
    });
    if (spilled) return {own};
    int markEntries = 0;
    int firstLater = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->kind != EntryKind::MARKS) continue;
        ++markEntries;
        if (firstLater < 0 && entries[i]->start > midnight) firstLater = int(i);
    }
    if (markEntries >= 2 && firstLater >= 0) {
        int firstMarks = -1;
        for (size_t i = 0; i < entries.size() && firstMarks < 0; ++i)
            if (entries[i]->kind == EntryKind::MARKS) firstMarks = int(i);
        return {firstMarks, own};
    }
    return kept;
}

int cornerWarningTop(const QString& hours, double cellWidth) {
    QFont font;
    font.setPixelSize(10);
    return measureTextSize(hours, font).width() >= cellWidth - 6 ? 34 : 25;
}

QVariantMap describeEntry(const Appointment& entry, const Demand* demand,
                          const std::vector<const Mark*>& cellMarks, const CellContext& c) {
    QVariantMap m;
    const bool detailed = c.view == CalendarView::DAY || c.view == CalendarView::SCHEDULE;
    const bool pastDay = c.cellDate.startOfDay() <= c.now;
    const bool shortCell = c.view != CalendarView::MONTH && c.cellHeight < 30;
    m[QStringLiteral("subject")] = entry.subject;
    m[QStringLiteral("pastDay")] = pastDay;
    m[QStringLiteral("shortCell")] = shortCell;
    m[QStringLiteral("bold")] = detailed;

    if (entry.kind == EntryKind::SHIFT && demand) {
        const ShiftFacts f = shiftFacts(*demand);
        const bool started = entry.start <= c.now;
        const bool violation = started && (f.missing || f.incomplete) && c.showViolations;
        const bool main = entry.colour == CalendarColours::mainWork;
        const QString hours = demand->formatTime();
        m[QStringLiteral("kind")] = QStringLiteral("shift");
        m[QStringLiteral("started")] = started;
        m[QStringLiteral("violation")] = violation;
        m[QStringLiteral("fill")] = argb(pastDay ? CalendarColours::mark : entry.colour);
        m[QStringLiteral("done")] = f.done;
        m[QStringLiteral("track")] = pastDay ? QStringLiteral("#ffededed") : argb(entry.colour);
        m[QStringLiteral("bar")] = pastDay ? QStringLiteral("#ffe1e1e1") : argb(opaque(entry.colour));
        m[QStringLiteral("tag")] = detailed ? trText(main ? "mainTime" : "partTime") : QString();
        m[QStringLiteral("tagColour")] = main ? QStringLiteral("#7a8c00") : QStringLiteral("#4d9de0");
        m[QStringLiteral("hours")] = hours;
        m[QStringLiteral("markCount")] = f.markCount;
        m[QStringLiteral("badge")] = f.hasMarks ? marksCountText(f.markCount, c.view, c.locale) : QString();
        m[QStringLiteral("badgeFrame")] = pastDay ? QStringLiteral("#1a000000") : argb(opaque(entry.colour));
        const bool inlineWarning =
            violation && c.view != CalendarView::MONTH && c.view != CalendarView::SCHEDULE;
        m[QStringLiteral("inlineWarning")] = inlineWarning;
        m[QStringLiteral("warningText")] = inlineWarning && c.view == CalendarView::DAY
                                               ? trText(f.missing ? "notEnoughMarks" : "shiftNotClosed")
                                               : QString();
        const bool corner = violation && !inlineWarning;
        m[QStringLiteral("cornerWarning")] = corner;
        m[QStringLiteral("cornerWarningTop")] = corner ? cornerWarningTop(hours, c.cellWidth) : 25;
        return m;
    }
    if (entry.kind == EntryKind::MARKS) {
        int count = 0;
        for (const Mark* mark : cellMarks)
            count += int(mark->begin_time.has_value()) + int(mark->end_time.has_value());
        const QString countText = marksCountText(count, c.view, c.locale);
        m[QStringLiteral("kind")] = QStringLiteral("marks");
        m[QStringLiteral("markCount")] = count;
        m[QStringLiteral("height")] = c.view == CalendarView::MONTH ? 20.0 : c.cellHeight;
        QStringList lines;
        if (shortCell)
            lines << (detailed ? trText("offPlan") + QLatin1Char(' ') + countText : countText);
        else if (detailed)
            lines << trText("offPlan") << countText;
        else
            lines << countText;
        m[QStringLiteral("lines")] = lines;
        return m;
    }
    m[QStringLiteral("kind")] = QStringLiteral("vacation");
    m[QStringLiteral("fill")] = argb(entry.colour);
    return m;
}

}  // namespace darnovi
