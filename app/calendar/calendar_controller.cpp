#include "calendar/calendar_controller.h"

#include "platform/device_clock.h"

namespace darnovi {

namespace {

// The page of the month of `day`, as the calendar opens on it.
QDateTime monthStart(QDate day) {
    return QDateTime(QDate(day.year(), day.month(), 1), QTime(7, 0));
}

QDate mondayOf(QDate day) {
    return day.addDays(1 - day.dayOfWeek());
}

}  // namespace

CalendarController::CalendarController(QObject* parent)
    : QObject(parent), _displayDate(monthStart(DeviceClock().today())) {}

void CalendarController::startAt(QDate today) {
    setDisplayDate(monthStart(today));
}

void CalendarController::setView(CalendarView view) {
    if (_view == view) return;
    _view = view;
    emit viewChanged();
    emit visibleDatesChanged();
}

void CalendarController::setDisplayDate(const QDateTime& date) {
    if (!date.isValid()) return;
    QDateTime next = date;
    const QDate day = _clamp(date.date());
    if (day != date.date()) next = QDateTime(day, date.time());
    const QList<QDate> before = visibleDates();
    _displayDate = next;
    emit displayDateChanged();
    if (visibleDates() != before) emit visibleDatesChanged();
}

void CalendarController::setRange(const QDateTime& minDate, const QDateTime& maxDate) {
    const QDate minDay = minDate.isValid() ? minDate.date() : QDate();
    const QDate maxDay = maxDate.isValid() ? maxDate.date() : QDate(9999, 12, 31);
    if (minDay == _minDay && maxDay == _maxDay) return;
    _minDay = minDay;
    _maxDay = maxDay;
    emit rangeChanged();
    emit visibleDatesChanged();
}

QDate CalendarController::_clamp(QDate day) const {
    if (_minDay.isValid() && day < _minDay) return _minDay;
    if (_maxDay.isValid() && day > _maxDay) return _maxDay;
    return day;
}

QList<QDate> CalendarController::visibleDates() const {
    QList<QDate> out;
    const QDate d = _displayDate.date();
    switch (_view) {
        case CalendarView::MONTH: {
            const QDate first(d.year(), d.month(), 1);
            const QDate start = mondayOf(first);
            const QDate last = first.addDays(first.daysInMonth() - 1);
            // Five weeks, and six for a month that spans six (31 days from a Saturday or a Sunday, 30 from a
            // Sunday): every day of the month has its cell, none is hidden below the grid.
            const int weeks = start.daysTo(last) >= 35 ? 6 : 5;
            for (int i = 0; i < weeks * 7; ++i) out << start.addDays(i);
            break;
        }
        case CalendarView::WEEK:
        case CalendarView::WORK_WEEK: {
            const QDate start = mondayOf(d);
            const int days = _view == CalendarView::WEEK ? 7 : 5;
            for (int i = 0; i < days; ++i) out << start.addDays(i);
            break;
        }
        case CalendarView::DAY:
            out << d;
            break;
        case CalendarView::SCHEDULE: {
            const QDate first(d.year(), d.month(), 1);
            for (int i = 0; i < first.daysInMonth(); ++i) out << first.addDays(i);
            break;
        }
    }
    return out;
}

QVariantList CalendarController::visibleDateList() const {
    QVariantList out;
    for (const QDate& d : visibleDates()) out << d;
    return out;
}

QDate CalendarController::pageMonth() const {
    const QList<QDate> dates = visibleDates();
    const QDate mid = dates.isEmpty() ? _displayDate.date() : dates[dates.size() / 2];
    return QDate(mid.year(), mid.month(), 1);
}

QDate CalendarController::_move(int direction) const {
    const QDate d = _displayDate.date();
    switch (_view) {
        case CalendarView::MONTH:
        case CalendarView::SCHEDULE: {
            const QDate first(d.year(), d.month(), 1);
            return first.addMonths(direction);
        }
        case CalendarView::WEEK:
        case CalendarView::WORK_WEEK:
            return mondayOf(d).addDays(7 * direction);
        case CalendarView::DAY:
            return d.addDays(direction);
    }
    return d;
}

bool CalendarController::canGoBack() const {
    if (!_minDay.isValid()) return true;
    const QList<QDate> dates = visibleDates();
    return !dates.isEmpty() && dates.first() > _minDay;
}

bool CalendarController::canGoForward() const {
    const QList<QDate> dates = visibleDates();
    return !dates.isEmpty() && dates.last() < _maxDay;
}

void CalendarController::forward() {
    if (canGoForward()) setDisplayDate(QDateTime(_move(1), _displayDate.time()));
}

void CalendarController::backward() {
    if (canGoBack()) setDisplayDate(QDateTime(_move(-1), _displayDate.time()));
}

}  // namespace darnovi
