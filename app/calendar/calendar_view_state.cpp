/*
 * Holds the entries the calendar shows and lays them out for the month, day and schedule views.
 * New data goes from setData into _next, a refresh turns it into a CalendarInput, build() makes
 * the entries with their day index and demand spans, and _apply puts these in place together.
 * Entries refer to demands and marks by position in _input, so the input and what was built from
 * it must change as one. _generation and _building settle which refill counts when one on the
 * thread pool meets a newer one. Taps read the same lists and end in signals and navigation.
 */
#include "calendar/calendar_view_state.h"

#include "calendar/calendar_cells.h"
#include "common/ext.h"
#include "common/locale_table.h"
#include "common/off_thread.h"
#include "common/while_alive.h"
#include "models/dates.h"
#include "platform/device_clock.h"
#include "shell/navigator.h"

#include <QTimer>

#include <algorithm>

namespace darnovi {

namespace {

// Both the number of entries a month cell draws and the divisor of their height, so a change
// affects the two together.
constexpr int kMonthCellEntries = 2;
constexpr qint64 kMaxIndexedDays = 400;  // an entry longer than this is listed on its first days only

QDate parseDay(const QString& day) {
    return QDate::fromString(day, Qt::ISODate);
}

QString dayKey(QDate day) {
    return day.toString(Qt::ISODate);
}

const char* kindName(EntryKind kind) {
    switch (kind) {
        case EntryKind::SHIFT:
            return "shift";
        case EntryKind::MARKS:
            return "marks";
        case EntryKind::VACATION:
            return "vacation";
    }
    return "";
}

}  // namespace

CalendarViewState::CalendarViewState(QObject* parent) : QObject(parent) {
    connect(&_controller, &CalendarController::visibleDatesChanged, this, [this] {
        emit pageChanged();
        emit visibleDatesReported(_controller.visibleDates());
    });
}

void CalendarViewState::setData(std::vector<Demand> demands, std::vector<Absense> absences,
                                std::vector<Mark> marks, const QDateTime& minDate, const QDateTime& maxDate) {
    // The lists wait here instead of replacing those of _input, because the current entries hold
    // positions in the old lists and would point at the wrong shifts or marks. The range has no
    // such tie and applies at once.
    _next = Lists{std::move(demands), std::move(absences), std::move(marks)};
    _input.minDate = minDate;
    _input.maxDate = maxDate;
    _controller.setRange(minDate, maxDate);
}

void CalendarViewState::setFlags(bool showMarksOutsideSchedule, bool showErrorForDemandWithoutMarks) {
    _input.showMarksOutsideSchedule = showMarksOutsideSchedule;
    _showErrors = showErrorForDemandWithoutMarks;
}

CalendarInput CalendarViewState::_nextInput(std::vector<Demand> demands) {
    // A refill still on the thread pool has newer lists than _input, which is replaced only when
    // that refill ends.
    const CalendarInput& newest = _building ? *_building : _input;
    CalendarInput in;
    in.minDate = _input.minDate;
    in.maxDate = _input.maxDate;
    in.showMarksOutsideSchedule = _input.showMarksOutsideSchedule;
    in.demands = std::move(demands);
    if (_next) {
        in.absences = std::move(_next->absences);
        in.marks = std::move(_next->marks);
        // Parked lists are used once; later refreshes copy the absences and marks from the newest
        // input.
        _next.reset();
    } else {
        in.absences = newest.absences;
        in.marks = newest.marks;
    }
    return in;
}

void CalendarViewState::refresh(std::vector<Demand> demands) {
    _input = _nextInput(std::move(demands));
    // A refill still being built is older than this one.
    _building.reset();
    // Makes a refill that is still on the thread pool see a different number when it returns, and
    // drop its result.
    ++_generation;
    _addAppointments();
}

void CalendarViewState::refresh() {
    if (_next) {
        // Only the demands are moved out; _next itself stays set, so that _nextInput still finds
        // the absences and marks in it.
        refresh(std::move(_next->demands));
        return;
    }
    // The list is passed as a copy, so it survives the replacement of _input and the reset of
    // _building in the call.
    refresh(_building ? _building->demands : _input.demands);
}

void CalendarViewState::refreshWith(std::vector<Demand> demands, bool showMarksOutsideSchedule,
                                    bool showErrorForDemandWithoutMarks) {
    setFlags(showMarksOutsideSchedule, showErrorForDemandWithoutMarks);
    refresh(std::move(demands));
}

QCoro::Task<> CalendarViewState::refreshOffThread(std::vector<Demand> demands, bool showMarksOutsideSchedule,
                                                  bool showErrorForDemandWithoutMarks) {
    setFlags(showMarksOutsideSchedule, showErrorForDemandWithoutMarks);
    auto input = std::make_shared<CalendarInput>(_nextInput(std::move(demands)));
    // Shared with the task on the thread pool, which reads it without a lock. It may be copied
    // from but must not be changed until the task is done.
    _building = input;
    const int generation = ++_generation;
    const CalendarView view = _view;
    auto building = whileAlive(this, offThread([input, view] { return build(*input, view); }));
    Built built = co_await building;
    // A newer refill has taken over. _building may already belong to it, so it is left alone here.
    if (generation != _generation) co_return;
    _building.reset();
    // The range may have moved meanwhile; the rest is the input the entries were built from.
    input->minDate = _input.minDate;
    input->maxDate = _input.maxDate;
    _input = std::move(*input);
    // toggle() between two views other than the month starts no refresh, so the generation still
    // matches although the view differs, as after week to day. The entries were built for the old
    // view and are built again for the current one.
    if (view != _view) {
        _addAppointments();
        co_return;
    }
    _apply(std::move(built));
}

// Uses nothing but its arguments, which is what lets it run on the thread pool as well as on the
// calling thread.
CalendarViewState::Built CalendarViewState::build(const CalendarInput& input, CalendarView view) {
    Built out;
    out.appointments = buildAppointments(input, view);
    out.demandSpans.reserve(input.demands.size());
    for (const Demand& d : input.demands) {
        const auto begin = d.bounds ? localDateTime(d.bounds->begin) : std::nullopt;
        const auto end = d.bounds ? localDateTime(d.bounds->end) : std::nullopt;
        // A demand without usable bounds still gets a pair, of invalid times, so that position i
        // in demandSpans stays demand i; tapEntry relies on this.
        out.demandSpans.emplace_back(begin.value_or(QDateTime()), end.value_or(QDateTime()));
    }
    const std::vector<Appointment>& list = out.appointments;
    // Positions are sorted, not the entries, because an entry's position is its index for callers.
    // Each day's list thus comes out in order of start, and entries with the same start keep their
    // built order.
    std::vector<int> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(),
                     [&list](int a, int b) { return list[size_t(a)].start < list[size_t(b)].start; });
    for (int i : order) {
        const Appointment& a = list[size_t(i)];
        const qint64 first = a.start.date().toJulianDay();
        // The limit counts from the first day, so a very long entry is listed on at most 401 days,
        // first and last included.
        const qint64 last = std::min(a.end.date().toJulianDay(), first + kMaxIndexedDays);
        // A shift from 20:00 on the 3rd to 08:00 on the 4th is listed on both days; one that ends
        // at 00:00 on the 4th only on the 3rd. The test for day > first keeps an entry that starts
        // and ends at the same midnight on its own day.
        for (qint64 day = first; day <= last; ++day) {
            // An entry that ends at midnight does not reach into that day.
            if (day > first && day == a.end.date().toJulianDay() && a.end.time() == QTime(0, 0)) break;
            out.byDay[day].push_back(i);
        }
    }
    return out;
}

void CalendarViewState::_addAppointments() {
    _apply(build(_input, _view));
}

void CalendarViewState::_apply(Built built) {
    _appointments = std::move(built.appointments);
    _demandSpans = std::move(built.demandSpans);
    _byDay = std::move(built.byDay);
    ++_revision;
    emit appointmentsChanged();
}

void CalendarViewState::setClock(const DeviceClock& clock) {
    // Keeps the address, not a copy, so the clock has to live as long as this object uses it.
    _clock = &clock;
    _controller.startAt(clock.today());
}

CalendarView CalendarViewState::toggle(std::optional<CalendarView> view) {
    const CalendarView previous = _view;
    _view = view ? *view : nextView(_view);
    _controller.setView(_view);
    if (previous != _view) emit viewChanged();
    // _view is already the new one here, as the build depends on it. Entries are made anew only
    // when the month view is entered or left; between the other views they stay.
    if (previous == CalendarView::MONTH || _view == CalendarView::MONTH) refresh();
    if (_view == CalendarView::MONTH) {
        // Going to the month view asks for the month of the clock's today, not the month of the
        // page that was left.
        const QDate today = _clock->today();
        _controller.setDisplayDate(QDateTime(QDate(today.year(), today.month(), 1), QTime(7, 0)));
    }
    return _view;
}

int CalendarViewState::toggleView(int view) {
    // A number outside the enum, such as the default -1 of the mode button, means the next view of
    // the cycle.
    if (view < 0 || view > int(CalendarView::SCHEDULE)) return int(toggle());
    return int(toggle(CalendarView(view)));
}

void CalendarViewState::today() {
    _controller.setDisplayDate(_clock->now());
}

void CalendarViewState::showPicker() {
    setPickerOpen(!_pickerOpen);
    emit tapped(QStringLiteral("header"), {});
}

void CalendarViewState::setPickerOpen(bool open) {
    if (_pickerOpen == open) return;
    _pickerOpen = open;
    emit pickerOpenChanged();
}

void CalendarViewState::pickDate(const QString& day) {
    const QDate d = parseDay(day);
    // Keeps the time of day of the display date and changes only its day. A text that is no ISO
    // date closes the picker without moving the page.
    if (d.isValid()) _controller.setDisplayDate(QDateTime(d, _controller.displayDate().time()));
    setPickerOpen(false);
}

QStringList CalendarViewState::pageDays() const {
    QStringList out;
    for (const QDate& d : _controller.visibleDates()) out << dayKey(d);
    return out;
}

QString CalendarViewState::pageMonth() const {
    return scheduleMonthHeader(_controller.pageMonth(), QLocale(QLocale::Russian, QLocale::Russia));
}

std::vector<int> CalendarViewState::entriesOn(QDate day) const {
    const auto it = _byDay.find(day.toJulianDay());
    return it == _byDay.end() ? std::vector<int>{} : it->second;
}

QVariantMap CalendarViewState::_describe(int index, QDate day, double width, double height) const {
    const Appointment& a = _appointments[size_t(index)];
    // Only a shift has a demand; for the other kinds, or a position outside the list,
    // describeEntry gets a null pointer. Positions of marks outside the list are left out.
    const Demand* demand =
        a.kind == EntryKind::SHIFT && a.demand >= 0 && a.demand < int(_input.demands.size())
            ? &_input.demands[size_t(a.demand)]
            : nullptr;
    std::vector<const Mark*> marks;
    for (int m : a.marks)
        if (m >= 0 && m < int(_input.marks.size())) marks.push_back(&_input.marks[size_t(m)]);
    CellContext c;
    c.view = _view;
    c.cellDate = day;
    c.cellWidth = width;
    c.cellHeight = height;
    c.now = _clock->now();
    c.showViolations = _showErrors;
    c.locale = pluralLocale();
    QVariantMap m = describeEntry(a, demand, marks, c);
    m[QStringLiteral("index")] = index;
    return m;
}

QVariantMap CalendarViewState::monthCell(const QString& dayText, double width, double height) const {
    QVariantMap out;
    const QDate day = parseDay(dayText);
    const QDate month = _controller.pageMonth();
    out[QStringLiteral("day")] = day.day();
    out[QStringLiteral("inMonth")] = day.year() == month.year() && day.month() == month.month();
    out[QStringLiteral("today")] = day == _clock->today();
    const std::vector<int> all = entriesOn(day);
    std::vector<const Appointment*> entries;
    for (int i : all) entries.push_back(&_appointments[size_t(i)]);
    // The result holds positions in `entries`, which runs parallel to `all`, so all[kept[k]] leads
    // back to the index in _appointments.
    const std::vector<int> kept = reduceCellEntries(entries, _view, day);
    // The marks-count of an off-plan entry counts the marks of the cell's first off-plan entry.
    const double entryHeight = std::max(16.0, (height - 20) / kMonthCellEntries - 2);
    QVariantList shown;
    for (size_t k = 0; k < kept.size() && k < size_t(kMonthCellEntries); ++k)
        shown << _describe(all[size_t(kept[k])], day, width, entryHeight);
    out[QStringLiteral("entries")] = shown;
    // Counts what is left after the reduction, not all entries of the day: five kept entries give
    // two drawn and a "more" of 3.
    out[QStringLiteral("more")] = std::max(0, int(kept.size()) - kMonthCellEntries);
    return out;
}

QVariantList CalendarViewState::dayEntries(const QString& dayText, double width) const {
    const QDate day = parseDay(dayText);
    const QDateTime dayStart = day.startOfDay();
    struct Placed {
        int index;
        double top;
        double bottom;
        int column = 0;
        int columns = 1;
    };
    std::vector<Placed> placed;
    for (int i : entriesOn(day)) {
        const Appointment& a = _appointments[size_t(i)];
        // Minutes from the start of the day, cut to that day: a shift from 20:00 to 08:00 runs
        // from 1200 to 1440 on its first day and from 0 to 480 on the next.
        const double from = std::clamp(double(dayStart.secsTo(a.start)) / 60.0, 0.0, 1440.0);
        const double to = std::clamp(double(dayStart.secsTo(a.end)) / 60.0, 0.0, 1440.0);
        const double top = from * kSlotHeight / 60.0;
        // Gives even an entry of no length a height of 12. The raised bottom also counts for the
        // overlap below, so entries do not cover each other on screen.
        const double bottom = std::max(to * kSlotHeight / 60.0, top + 12);
        placed.push_back({i, top, bottom});
    }
    // Overlapping entries share the width: each cluster gets as many columns as it needs at once.
    size_t clusterStart = 0;
    double clusterBottom = -1;
    std::vector<double> columnBottoms;
    auto closeCluster = [&](size_t end) {
        // The column count is known only when a cluster ends, so it is written back to all its
        // entries then.
        for (size_t k = clusterStart; k < end; ++k)
            placed[k].columns = int(std::max<size_t>(1, columnBottoms.size()));
    };
    // Depends on entriesOn giving the entries by start, so tops never decrease. Leaving the
    // minimum height aside, take 8-12, 9-10 and 10-11: the first gets column 0, the second column
    // 1, and the third column 1 again, as it is free at 10. All three are drawn in two columns,
    // and an entry at 12 opens a new cluster.
    for (size_t k = 0; k < placed.size(); ++k) {
        if (placed[k].top >= clusterBottom) {
            closeCluster(k);
            clusterStart = k;
            columnBottoms.clear();
        }
        int col = -1;
        for (size_t c = 0; c < columnBottoms.size(); ++c)
            if (columnBottoms[c] <= placed[k].top) {
                col = int(c);
                break;
            }
        if (col < 0) {
            col = int(columnBottoms.size());
            columnBottoms.push_back(0);
        }
        columnBottoms[size_t(col)] = placed[k].bottom;
        placed[k].column = col;
        clusterBottom = std::max(clusterBottom, placed[k].bottom);
    }
    closeCluster(placed.size());
    QVariantList out;
    for (const Placed& p : placed) {
        QVariantMap m = _describe(p.index, day, width / p.columns, p.bottom - p.top);
        m[QStringLiteral("top")] = p.top;
        m[QStringLiteral("height")] = p.bottom - p.top;
        m[QStringLiteral("column")] = p.column;
        m[QStringLiteral("columns")] = p.columns;
        out << m;
    }
    return out;
}

QVariantList CalendarViewState::scheduleRows(double width) const {
    QVariantList rows;
    const QDate month = _controller.pageMonth();
    static const QLocale ru(QLocale::Russian, QLocale::Russia);
    rows << QVariantMap{{QStringLiteral("type"), QStringLiteral("month")},
                        {QStringLiteral("text"), scheduleMonthHeader(month, ru)}};
    const QDate last = month.addDays(month.daysInMonth() - 1);
    // Steps back to the Monday of the week that holds the first day: if `month` is the 1st and a
    // Thursday (day 4), 1 - 4 goes back three days. The arithmetic counts on `month` being the
    // first of its month.
    for (QDate monday = month.addDays(1 - month.dayOfWeek()); monday <= last; monday = monday.addDays(7)) {
        QVariantList days;
        for (int i = 0; i < 7; ++i) {
            const QDate day = monday.addDays(i);
            // Days of the neighbouring months are skipped, though the week's heading still names
            // its full Monday to Sunday span.
            if (day.month() != month.month() || day.year() != month.year()) continue;
            const std::vector<int> on = entriesOn(day);
            if (on.empty()) continue;
            QVariantList entries;
            for (int idx : on) entries << _describe(idx, day, width, 60);
            days << QVariantMap{{QStringLiteral("type"), QStringLiteral("day")},
                                {QStringLiteral("day"), dayKey(day)},
                                {QStringLiteral("text"), ru.toString(day, QStringLiteral("ddd"))},
                                {QStringLiteral("number"), day.day()},
                                {QStringLiteral("entries"), entries}};
        }
        if (days.isEmpty()) continue;
        const QDate sunday = monday.addDays(6);
        rows << QVariantMap{
            {QStringLiteral("type"), QStringLiteral("week")},
            {QStringLiteral("text"), ru.toString(monday, QStringLiteral("d MMM")) + QStringLiteral(" - ") +
                                         ru.toString(sunday, QStringLiteral("d MMM"))}};
        // Appends the day rows one by one, so the result is a flat list: the month, then each week
        // that has entries, followed by its days.
        rows << days;
    }
    return rows;
}

QVariantList CalendarViewState::_entrySummaries(const std::vector<int>& indexes) const {
    QVariantList out;
    for (int i : indexes) {
        const Appointment& a = _appointments[size_t(i)];
        out << QVariantMap{{QStringLiteral("index"), i},
                           {QStringLiteral("kind"), QString::fromLatin1(kindName(a.kind))},
                           {QStringLiteral("subject"), a.subject}};
    }
    return out;
}

void CalendarViewState::tapCell(const QString& dayText) {
    const QDate day = parseDay(dayText);
    if (!day.isValid()) return;
    // Sent before the view changes, because the refresh at the end may give the entries other
    // indexes.
    emit tapped(QStringLiteral("calendarCell"), _entrySummaries(entriesOn(day)));
    if (_view != CalendarView::MONTH) return;
    _view = CalendarView::DAY;
    _controller.setView(_view);
    _controller.setDisplayDate(QDateTime(day, QTime(7, 0)));
    emit viewChanged();
    refresh();
}

void CalendarViewState::tapEntry(int index, const QString& dayText) {
    Q_UNUSED(dayText);
    if (index < 0 || index >= int(_appointments.size())) return;
    emit tapped(QStringLiteral("appointment"), _entrySummaries({index}));
    const Appointment a = _appointments[size_t(index)];
    if (a.kind == EntryKind::SHIFT) {
        int found = -1;
        int count = 0;
        for (size_t i = 0; i < _demandSpans.size(); ++i) {
            const auto& [begin, end] = _demandSpans[i];
            // The shift is looked up by time among the spans, and those without both times cannot
            // match. With no match or more than one, the tap ends after `tapped` and opens
            // nothing.
            if (!begin.isValid() || !end.isValid()) continue;
            if (intersectTime({begin, end}, {a.start, a.end})) {
                found = int(i);
                ++count;
            }
        }
        if (count != 1 || found >= int(_input.demands.size())) return;
        // A copy, since a slot of shiftOpened may refresh the calendar and replace _input before
        // the navigator gets the demand.
        const Demand demand = _input.demands[size_t(found)];
        emit shiftOpened(demand);
        if (_navigator) _navigator->push(QStringLiteral("/demandmini"), QVariant::fromValue(demand));
        return;
    }
    // Hands over the marks themselves, not their positions, which hold only for the current
    // _input. A vacation reaches neither branch, so its tap is reported and opens no page.
    if (a.kind == EntryKind::MARKS) {
        std::vector<Mark> marks;
        for (int m : a.marks)
            if (m >= 0 && m < int(_input.marks.size())) marks.push_back(_input.marks[size_t(m)]);
        emit marksOpened(marks);
        if (_navigator) _navigator->push(QStringLiteral("/markslist"), QVariant::fromValue(marks));
    }
}

}  // namespace darnovi
