#pragma once
// The state of the calendar view: the controller, the shown shifts, vacations and marks, the appointments
// built from them for the current view mode, and what each cell draws. The screen drives it (refresh after a
// reload or a changed filter, view toggling, today, the date picker); QML only draws what it answers and
// reports taps, which open the short shift view or a day's marks.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "calendar/calendar_appointments.h"
#include "calendar/calendar_controller.h"
#include "platform/device_clock.h"
// Declares the demand as a route argument (the metatype must be declared before any use).
#include "demands/demand_card.h"

namespace darnovi {

class Navigator;

class CalendarViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the calendar screen's state")
    Q_PROPERTY(darnovi::CalendarController* controller READ controller CONSTANT)
    Q_PROPERTY(int view READ viewIndex NOTIFY viewChanged)
    Q_PROPERTY(int revision READ revision NOTIFY appointmentsChanged)
    Q_PROPERTY(bool pickerOpen READ pickerOpen WRITE setPickerOpen NOTIFY pickerOpenChanged)
    Q_PROPERTY(QStringList pageDays READ pageDays NOTIFY pageChanged)
    Q_PROPERTY(QString pageMonth READ pageMonth NOTIFY pageChanged)

public:
    static constexpr double kSlotHeight = 40;  // units per hour in the week, work-week and day views

    explicit CalendarViewState(QObject* parent = nullptr);

    // The view's configuration from the screen: first and last date take effect at once; the lists wait for
    // the next refill, which takes them together with the shifts it is given (the appointments hold indexes
    // into the lists they were built from, so the two are only ever replaced together).
    void setData(std::vector<Demand> demands, std::vector<Absense> absences, std::vector<Mark> marks,
                 const QDateTime& minDate, const QDateTime& maxDate);
    void setFlags(bool showMarksOutsideSchedule, bool showErrorForDemandWithoutMarks);
    // The clock "today" comes from (the run's device clock, which outlives the state); until then a clock of
    // the system's. Shows the month of its today.
    void setClock(const DeviceClock& clock);
    void setNavigator(Navigator* navigator) { _navigator = navigator; }

    // Refills the appointments from these shifts and the view's vacations and marks.
    void refresh(std::vector<Demand> demands);
    void refreshWith(std::vector<Demand> demands, bool showMarksOutsideSchedule,
                     bool showErrorForDemandWithoutMarks);
    // Refills with the view's latest shifts (those of the last setData, else those shown).
    void refresh();
    // refreshWith with the appointments built on the thread pool; completes when they are in, or when a later
    // refill has taken its place. Until then the view shows what it showed.
    QCoro::Task<> refreshOffThread(std::vector<Demand> demands, bool showMarksOutsideSchedule,
                                   bool showErrorForDemandWithoutMarks);

    // What an input comes to in a view mode: the entries, the shifts' spans and the entries of each day.
    struct Built {
        std::vector<Appointment> appointments;
        std::vector<std::pair<QDateTime, QDateTime>> demandSpans;
        std::unordered_map<qint64, std::vector<int>> byDay;
    };
    static Built build(const CalendarInput& input, CalendarView view);
    // Switches to the view given, or to the next of the cycle month → week → work week → day → schedule.
    CalendarView toggle(std::optional<CalendarView> view = std::nullopt);
    Q_INVOKABLE int toggleView(int view = -1);
    Q_INVOKABLE void today();
    // Opens the header date picker, or closes it when it is open.
    Q_INVOKABLE void showPicker();
    // The picker's choice: the page of that date.
    Q_INVOKABLE void pickDate(const QString& day);

    // What QML draws. Days are "yyyy-MM-dd".
    // {entries: [two entries at most], more: count of the others, day: d, inMonth: bool, today: bool}
    Q_INVOKABLE QVariantMap monthCell(const QString& day, double width, double height) const;
    // The entries of one day column: each with top, height, column and columns for side-by-side layout.
    Q_INVOKABLE QVariantList dayEntries(const QString& day, double width) const;
    // Schedule rows: {type: "month"|"week"|"day", text, day, entries}; weeks without entries left out.
    Q_INVOKABLE QVariantList scheduleRows(double width) const;
    // Taps: a day cell, or one entry (by the index QML got with it) in the cell of a day.
    Q_INVOKABLE void tapCell(const QString& day);
    Q_INVOKABLE void tapEntry(int appointment, const QString& day);

    CalendarController* controller() { return &_controller; }
    CalendarView view() const { return _view; }
    int viewIndex() const { return int(_view); }
    int revision() const { return _revision; }
    bool pickerOpen() const { return _pickerOpen; }
    void setPickerOpen(bool open);
    QStringList pageDays() const;
    QString pageMonth() const;
    const std::vector<Appointment>& appointments() const { return _appointments; }
    const CalendarInput& input() const { return _input; }
    bool showErrorForDemandWithoutMarks() const { return _showErrors; }
    // The appointments in the cell of one day, in the order the cell lists them (by start).
    std::vector<int> entriesOn(QDate day) const;

signals:
    void viewChanged();
    void appointmentsChanged();
    void pickerOpenChanged();
    void pageChanged();
    // The dates the calendar shows, after every change of view or page.
    void visibleDatesReported(const QList<QDate>& dates);
    // Every tap: "calendarCell" or "appointment", and the entries under it (their subjects and kinds).
    void tapped(const QString& element, const QVariantList& entries);
    // What a tap opened, for whoever listens (the screen's navigator opens it too when set).
    void shiftOpened(const darnovi::Demand& demand);
    void marksOpened(const std::vector<darnovi::Mark>& marks);

private:
    void _addAppointments();
    void _apply(Built built);
    // The input of the next refill: these shifts, with the lists waiting since setData (else the newest
    // ones).
    CalendarInput _nextInput(std::vector<Demand> demands);
    QVariantMap _describe(int index, QDate day, double width, double height) const;
    QVariantList _entrySummaries(const std::vector<int>& indexes) const;

    DeviceClock _systemClock;
    const DeviceClock* _clock = &_systemClock;
    CalendarController _controller;
    QPointer<Navigator> _navigator;
    CalendarView _view = CalendarView::MONTH;
    CalendarInput _input;  // what the appointments were built from
    // The lists handed in by setData and not yet built into appointments.
    struct Lists {
        std::vector<Demand> demands;
        std::vector<Absense> absences;
        std::vector<Mark> marks;
    };
    std::optional<Lists> _next;
    // The input of a refill being built on the thread pool, and the number of the latest refill: a newer
    // refill replaces one still being built.
    std::shared_ptr<CalendarInput> _building;
    int _generation = 0;
    bool _showErrors = true;
    std::vector<Appointment> _appointments;
    std::vector<std::pair<QDateTime, QDateTime>> _demandSpans;  // parsed bounds of the view's demands
    std::unordered_map<qint64, std::vector<int>> _byDay;        // julian day → appointments, by start
    int _revision = 0;
    bool _pickerOpen = false;
};

}  // namespace darnovi
