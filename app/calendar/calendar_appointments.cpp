#include "calendar/calendar_appointments.h"

#include "common/shown_text.h"
#include "models/dates.h"
#include "platform/console.h"
#include "shell/shell_services.h"

#include <QStringList>

#include <unordered_map>
#include <unordered_set>

namespace darnovi {

namespace {

const QTime kDayLast(23, 59);
constexpr int kLoggedIds = 5;

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString hhmm(const QDateTime& dt) {
    return twoDigits(dt.time().hour()) + QLatin1Char(':') + twoDigits(dt.time().minute());
}

// The same wall-clock day and time in the value's own time spec.
QDateTime at(const QDateTime& like, QDate day, QTime time) {
    QDateTime out = like;
    out.setDate(day);
    out.setTime(time);
    return out;
}

// A present text that does not parse is a fault of the record; an absent one is not.
bool unparsable(const std::optional<QString>& textValue, const std::optional<QDateTime>& parsed) {
    return textValue.has_value() && !parsed.has_value();
}

struct Skipped {
    const char* what;
    int count = 0;
    QStringList ids;
    void add(const std::optional<QString>& id) {
        ++count;
        if (ids.size() < kLoggedIds) ids << id.value_or(QStringLiteral("?"));
    }
    void log() const {
        if (count == 0) return;
        consoleLine(QStringLiteral("Calendar: skipped %1 %2 whose dates are not ISO date-times: %3%4")
                        .arg(count)
                        .arg(QLatin1String(what), ids.join(QStringLiteral(", ")),
                             count > ids.size() ? QStringLiteral(", …") : QString()));
    }
};

void addShift(std::vector<Appointment>& out, const Demand& demand, int index, const QDateTime& start,
              const QDateTime& end, CalendarView view) {
    Appointment base;
    base.subject = demand.speciality ? shownText(demand.speciality->name) : QString();
    base.colour = demand.isPartTime() ? CalendarColours::partTime : CalendarColours::mainWork;
    base.kind = EntryKind::SHIFT;
    base.demand = index;
    if (view == CalendarView::MONTH || start.date() == end.date()) {
        base.start = start;
        base.end = end;
        out.push_back(std::move(base));
        return;
    }
    QDateTime pieceStart = start;
    while (pieceStart < end) {
        const QDateTime dayEnd = at(pieceStart, pieceStart.date(), kDayLast);
        Appointment piece = base;
        piece.start = pieceStart;
        piece.end = dayEnd < end ? dayEnd : end;
        pieceStart = piece.end.addSecs(120);
        out.push_back(std::move(piece));
    }
}

}  // namespace

CalendarView nextView(CalendarView view) {
    switch (view) {
        case CalendarView::MONTH:
            return CalendarView::WEEK;
        case CalendarView::WEEK:
            return CalendarView::WORK_WEEK;
        case CalendarView::WORK_WEEK:
            return CalendarView::DAY;
        case CalendarView::DAY:
            return CalendarView::SCHEDULE;
        case CalendarView::SCHEDULE:
            return CalendarView::MONTH;
    }
    return CalendarView::MONTH;
}

QString viewName(CalendarView view) {
    switch (view) {
        case CalendarView::MONTH:
            return QStringLiteral("month");
        case CalendarView::WEEK:
            return QStringLiteral("week");
        case CalendarView::WORK_WEEK:
            return QStringLiteral("workWeek");
        case CalendarView::DAY:
            return QStringLiteral("day");
        case CalendarView::SCHEDULE:
            return QStringLiteral("schedule");
    }
    return QString();
}

std::optional<QDateTime> localDateTime(const std::optional<QString>& text) {
    return dates::parseLocal(text);
}

QString markSubject(const std::optional<QDateTime>& begin, const std::optional<QDateTime>& end) {
    static const QString markText = trText("mark");
    QString out = markText;
    if (begin) {
        out += QLatin1Char(' ') + hhmm(*begin);
        if (end) out += QStringLiteral(" - ") + hhmm(*end);
    } else if (end) {
        out += QLatin1Char(' ') + hhmm(*end);
    }
    return out;
}

std::vector<Appointment> buildAppointments(const CalendarInput& input, CalendarView view,
                                           BuildReport* report) {
    std::vector<Appointment> out;
    out.reserve(input.demands.size() + input.marks.size() / 2 + 64);
    std::unordered_set<QString> factIds;
    Skipped shifts{"shifts"}, absences{"absences"}, marks{"marks"};

    // Shifts, and the ids of the marks recorded against them.
    for (int i = 0; i < int(input.demands.size()); ++i) {
        const Demand& demand = input.demands[size_t(i)];
        if (demand.plan_fact_status && demand.plan_fact_status->facts) {
            for (const auto& fact : *demand.plan_fact_status->facts)
                if (fact && fact->id) factIds.insert(*fact->id);
        }
        const std::optional<QDateTime> start =
            demand.bounds ? localDateTime(demand.bounds->begin) : std::nullopt;
        const std::optional<QDateTime> end = demand.bounds ? localDateTime(demand.bounds->end) : std::nullopt;
        if (!start || !end || *end < *start) {
            shifts.add(demand.uuid);
            continue;
        }
        addShift(out, demand, i, *start, *end, view);
    }

    // Vacation days, one entry per day however many absences cover it.
    const QDate minDay = input.minDate.isValid() ? input.minDate.date() : QDate();
    const QDate maxDay = input.maxDate.isValid() ? input.maxDate.date() : QDate(9999, 12, 31);
    static const QString vacationText = trText("vacation");
    std::unordered_set<qint64> vacationDays;
    for (const Absense& absence : input.absences) {
        const std::optional<QDateTime> from = localDateTime(absence.date_start);
        const std::optional<QDateTime> to = localDateTime(absence.date_end);
        if (!from || !to) {
            absences.add(absence.uuid);
            continue;
        }
        const int y1 = from->date().year(), y2 = to->date().year();
        if (y1 < 2000 || y1 > 2100 || y2 < 2000 || y2 > 2100) continue;
        QDate day = from->date();
        QDate last = to->date();
        if (minDay.isValid() && day < minDay) day = minDay;
        if (last > maxDay) last = maxDay;
        for (; day <= last; day = day.addDays(1)) {
            if (!vacationDays.insert(day.toJulianDay()).second) continue;
            Appointment v;
            v.subject = vacationText;
            v.start = QDateTime(day, QTime(1, 0));
            v.end = QDateTime(day, QTime(23, 0));
            v.colour = CalendarColours::mark;
            v.kind = EntryKind::VACATION;
            out.push_back(std::move(v));
        }
    }

    // Marks that belong to no shown shift.
    if (input.showMarksOutsideSchedule) {
        struct Group {
            QDate day;
            std::vector<int> marks;
            QString subject;
            std::optional<QDateTime> begin, end;
        };
        std::vector<Group> groups;
        std::unordered_map<qint64, size_t> groupOfDay;
        for (int i = 0; i < int(input.marks.size()); ++i) {
            const Mark& mark = input.marks[size_t(i)];
            if (mark.id && factIds.count(*mark.id)) continue;
            const std::optional<QDateTime> stamp = localDateTime(mark.datetime);
            const std::optional<QDateTime> begin = localDateTime(mark.begin_time);
            const std::optional<QDateTime> end = localDateTime(mark.end_time);
            if (unparsable(mark.datetime, stamp) || unparsable(mark.begin_time, begin) ||
                unparsable(mark.end_time, end)) {
                marks.add(mark.id);
                continue;
            }
            if (view != CalendarView::MONTH) {
                if (!begin && !end) continue;
                Appointment a;
                a.subject = markSubject(begin, end);
                a.start = begin ? *begin : end->addSecs(-40 * 60);
                a.end = end ? *end : begin->addSecs(40 * 60);
                a.colour = CalendarColours::mark;
                a.kind = EntryKind::MARKS;
                a.marks = {i};
                out.push_back(std::move(a));
                continue;
            }
            if (!stamp && !begin && !end) continue;
            const QDate day = stamp ? stamp->date() : (begin ? begin->date() : end->date());
            auto [it, fresh] = groupOfDay.try_emplace(day.toJulianDay(), groups.size());
            if (fresh) groups.push_back(Group{day, {}, {}, {}, {}});
            Group& g = groups[it->second];
            g.marks.push_back(i);
            g.subject += markSubject(begin, end) + QLatin1Char('\n');
            if (begin && (!g.begin || *begin < *g.begin)) g.begin = begin;
            if (end && (!g.end || *end > *g.end)) g.end = end;
        }
        for (Group& g : groups) {
            if (!g.begin && !g.end) continue;
            Appointment a;
            a.subject = std::move(g.subject);
            a.start = g.begin ? *g.begin : QDateTime(g.day, QTime(8, 0));
            a.end = g.end ? *g.end : QDateTime(g.day, QTime(17, 0));
            a.colour = CalendarColours::mark;
            a.kind = EntryKind::MARKS;
            a.marks = std::move(g.marks);
            out.push_back(std::move(a));
        }
    }

    shifts.log();
    absences.log();
    marks.log();
    if (report) *report = BuildReport{shifts.count, absences.count, marks.count};
    return out;
}

}  // namespace darnovi
