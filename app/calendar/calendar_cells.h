#pragma once
// The rules of one calendar cell, worked out here and only drawn by QML: which entries a month cell keeps,
// the values of a shift (started, past day, marks, violation, done), the marks-count text with its plural
// form, and the titles of the calendar's pages.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

#include "calendar/calendar_appointments.h"

namespace darnovi {

// Cardinal plural categories of the CLDR rules for whole numbers.
enum class PluralCategory { ZERO, ONE, TWO, FEW, MANY, OTHER };
// The category of a whole number under the locale's language; OTHER for a language without rules here.
PluralCategory pluralCategory(qint64 n, const QLocale& locale);

// The locale the plural forms follow: the system's.
QLocale pluralLocale();

// "4 отм" in the month, week and work-week views; in the day and schedule views the count with its form:
// 1 "отметка", 2 "отметки", any other count by its plural category under `locale`.
QString marksCountText(int count, CalendarView view, const QLocale& locale);

// The schedule view's month header: "Январь 2025" in Russian, else the pattern "MMM yyyy" of the locale.
QString scheduleMonthHeader(QDate month, const QLocale& locale);

// The screen's title for the dates a page shows; none for no dates (the title stays).
std::optional<QString> periodTitle(const QList<QDate>& visible);

// What a shift's plan/fact facts say.
struct ShiftFacts {
    bool hasMarks = false;
    int markCount = 0;
    bool incomplete = false;
    bool missing = true;
    double done = 0.0;
};
ShiftFacts shiftFacts(const Demand& demand);

// The entries a cell keeps, as indexes into `entries` (ordered as the cell lists them): in the month view a
// cell that holds the day's own shift drops what spilled over from the day before.
std::vector<int> reduceCellEntries(const std::vector<const Appointment*>& entries, CalendarView view,
                                   QDate cell);

struct CellContext {
    CalendarView view = CalendarView::MONTH;
    QDate cellDate;
    double cellWidth = 100;
    double cellHeight = 100;
    QDateTime now;
    bool showViolations = true;
    QLocale locale;  // of the plural forms
};

// Everything QML needs to draw one entry of a cell. `demand` is the shift of a shift entry; `cellMarks` the
// marks of the cell's first off-plan entry (none without one).
QVariantMap describeEntry(const Appointment& entry, const Demand* demand,
                          const std::vector<const Mark*>& cellMarks, const CellContext& context);

// The pixel size of the shift's hours line and the warning sign's offset from the cell's top (month and
// schedule views): 34 when the hours fill the cell's width, else 25.
int cornerWarningTop(const QString& hours, double cellWidth);

}  // namespace darnovi
