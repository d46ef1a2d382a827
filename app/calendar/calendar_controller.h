#pragma once
// The calendar's controller: the view mode, the display date, the first and last date the calendar may show,
// and the dates the current page shows. Paging moves by the page of the view (a month, a week, a day) and
// stays within the first and last date.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include "calendar/calendar_appointments.h"

namespace darnovi {

class CalendarController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the calendar view's state")
    Q_PROPERTY(int view READ viewIndex NOTIFY viewChanged)
    Q_PROPERTY(QDateTime displayDate READ displayDate NOTIFY displayDateChanged)
    Q_PROPERTY(QDate minDate READ minDay NOTIFY rangeChanged)
    Q_PROPERTY(QDate maxDate READ maxDay NOTIFY rangeChanged)
    Q_PROPERTY(QVariantList visibleDates READ visibleDateList NOTIFY visibleDatesChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY visibleDatesChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY visibleDatesChanged)

public:
    // Shows the month of the system's today until startAt() names the day of the run's clock.
    explicit CalendarController(QObject* parent = nullptr);
    // Shows the month of `today`.
    void startAt(QDate today);

    CalendarView view() const { return _view; }
    int viewIndex() const { return int(_view); }
    void setView(CalendarView view);
    const QDateTime& displayDate() const { return _displayDate; }
    // Kept within the first and last date.
    Q_INVOKABLE void setDisplayDate(const QDateTime& date);
    // An invalid first date sets no lower limit; an invalid last date means 31 December 9999.
    void setRange(const QDateTime& minDate, const QDateTime& maxDate);
    QDate minDay() const { return _minDay; }
    QDate maxDay() const { return _maxDay; }

    // The dates of the current page: the weeks of the month (five, six when the month spans six, so that
    // no day of it is hidden), the seven days of the week, Monday to Friday, one day, or the days of the
    // month in the schedule view.
    QList<QDate> visibleDates() const;
    QVariantList visibleDateList() const;
    // The month the page belongs to (its middle date's month).
    QDate pageMonth() const;

    Q_INVOKABLE void forward();
    Q_INVOKABLE void backward();
    bool canGoBack() const;
    bool canGoForward() const;

signals:
    void viewChanged();
    void displayDateChanged();
    void rangeChanged();
    // After every change of view or page.
    void visibleDatesChanged();

private:
    QDate _move(int direction) const;
    QDate _clamp(QDate day) const;

    CalendarView _view = CalendarView::MONTH;
    QDateTime _displayDate;
    QDate _minDay;
    QDate _maxDay = QDate(9999, 12, 31);
};

}  // namespace darnovi
