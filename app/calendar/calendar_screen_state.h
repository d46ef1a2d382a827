#pragma once
// The shift calendar screen ("/calendar"): the employee's assigned shifts that pass the calendar filter, the
// vacation days and the marks made outside any shift, in the calendar view. It loads through the demand
// loader's calendar pass (one pass at a time; while nothing is loaded a failed pass is tried again after
// 5 s) when it is shown and, while nothing is loaded, when the repository notifies; it reloads silently
// every 30 s while its window is shown (hidden or minimised pauses it, as the market), and rebuilds the
// view's appointments after a silent reload or an applied filter, never on a repaint.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QTimer>

#include <memory>
#include <vector>

#include "calendar/calendar_view_state.h"
#include "models/demand.h"
#include "shell/app_services.h"

namespace darnovi {

class DemandLoader;
class DemandsProvider;

class CalendarScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool autoStart MEMBER _autoStart NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString viewIcon READ viewIcon NOTIFY viewIconChanged)
    Q_PROPERTY(QStringList viewTexts READ viewTexts CONSTANT)
    Q_PROPERTY(darnovi::CalendarViewState* calendar READ calendar CONSTANT)

public:
    static constexpr int kReloadEveryMs = 30000;

    explicit CalendarScreenState(QObject* parent = nullptr);
    explicit CalendarScreenState(AppServices& services, QObject* parent = nullptr);

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);

    void classBegin() override {}
    void componentComplete() override;
    // Takes the services, watches the lifecycle and the repository, starts the reload timer and, while
    // nothing is loaded, a full load. Once.
    Q_INVOKABLE void start();

    // The shifts the calendar shows: assigned to the user, passing the shift-type and period switches.
    static std::vector<Demand> shownShifts(const DemandsProvider& demands, const QString& employeeUuid);
    // The same on a list with the holder's switches, wherever it runs.
    struct ShiftSwitches {
        bool mainWork = true;
        bool secondWork = true;
        bool dayWork = true;
        bool nightWork = true;
        static ShiftSwitches of(const DemandsProvider& demands);
    };
    static std::vector<Demand> shownShifts(const std::vector<Demand>& all, ShiftSwitches switches,
                                           const QString& employeeUuid);

    // A pass of the loader: full (the loading page shows while nothing is loaded) or silent. Ignored while a
    // pass runs or a retry waits.
    void loadData(bool full);
    void silentRefresh() { loadData(false); }
    // Redraws from the shared data (the lifecycle's resume).
    Q_INVOKABLE void refresh();
    // The window's visibility: hidden or minimised pauses the screen (timer stopped, demand-event callback
    // dropped); shown again, it redraws, reloads silently and starts its timer when none runs.
    Q_INVOKABLE void setWindowShown(bool shown);
    // The application's lifecycle where the platform reports one (phones): resumed is shown again, hidden or
    // suspended is hidden; focus loss changes nothing.
    void applicationStateChanged(Qt::ApplicationState state);

    // The mode button (no view: the next of the cycle) and the menu (a view of `views`).
    Q_INVOKABLE void toggleView(int view = -1);
    // The filter closed: "REFRESH" rebuilds the appointments with the switches as they stand.
    Q_INVOKABLE void filterClosed(const QVariant& result);
    Q_INVOKABLE void openFilter();
    Q_INVOKABLE void back();

    bool loaded() const;
    QString title() const { return _title; }
    QString viewIcon() const { return _viewIcon; }
    QStringList viewTexts() const;
    CalendarViewState* calendar() { return &_calendar; }
    bool timerActive() const { return _timer.isActive(); }
    int passesStarted() const;
    DemandLoader* loader() const { return _loader; }

signals:
    void servicesChanged();
    void changed();
    void titleChanged();
    void viewIconChanged();
    void passFinished();

private:
    void _passEnded(bool full, bool left);
    QCoro::Task<> _rebuildAfterPass();
    void _build();
    // Shows the shared data; after a reload or an applied filter the appointments are built again (on the
    // thread pool when asked).
    QCoro::Task<> _buildView(bool offThread);
    void _configureView();
    void _setTitle(const QString& title);
    // The title of the page of the month of `today`.
    static QString _monthTitle(QDate today);
    void _onVisibleDates(const QList<QDate>& dates);
    QString _employeeUuid() const;

    QPointer<AppServices> _services;
    DemandLoader* _loader = nullptr;
    CalendarViewState _calendar;
    QTimer _timer;
    QString _title;
    QString _viewIcon = QStringLiteral("view_module_sharp");
    bool _viewNeedsRefresh = false;
    bool _viewBuilt = false;
    int _builds = 0;  // counts builds: a build that waited for its shifts gives way to a newer one
    bool _autoStart = true;
    bool _started = false;
    bool _paused = false;
};

}  // namespace darnovi
