/*
 * Drives the shift calendar screen, turning the shared demand data into the entries of the
 * calendar view and keeping them fresh. start() needs the services set first; it makes the loader,
 * connects the signals and starts the timer. The end of a loader pass reaches _buildView through
 * _passEnded and works on the thread pool, while a provider change, a resume or an applied filter
 * gets there through _build on the calling thread. Both paths share _builds, which lets a newer
 * build win, and _viewNeedsRefresh, which decides whether entries are made anew or the data is
 * only handed over.
 */
#include "calendar/calendar_screen_state.h"

#include "api/api_repo_provider.h"
#include "calendar/calendar_cells.h"
#include "common/off_thread.h"
#include "common/while_alive.h"
#include "demands/demand_loader.h"
#include "models/dates.h"
#include "platform/clocks.h"
#include "platform/console.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"

#include <QGuiApplication>
#include <QTimer>

namespace darnovi {

namespace {

// Indexed by the view number that CalendarViewState::toggleView returns, so it needs one icon for
// each view, in the order of the CalendarView values.
const char* const kViewIcons[] = {"view_module_rounded", "view_headline_rounded", "view_agenda_rounded",
                                  "view_day_rounded", "view_module_rounded"};

}  // namespace

CalendarScreenState::CalendarScreenState(QObject* parent) : QObject(parent) {
    _timer.setInterval(kReloadEveryMs);
    connect(&_timer, &QTimer::timeout, this, &CalendarScreenState::silentRefresh);
    _title = _monthTitle(DeviceClock().today());
    connect(&_calendar, &CalendarViewState::visibleDatesReported, this,
            &CalendarScreenState::_onVisibleDates);
}

CalendarScreenState::CalendarScreenState(AppServices& services, QObject* parent)
    : CalendarScreenState(parent) {
    setServices(&services);
}

void CalendarScreenState::setServices(AppServices* services) {
    // The services are fixed once start() has run, because the loader and the signal connections
    // are bound to them.
    if (_started || _services == services) return;
    _services = services;
    if (services) {
        _calendar.setClock(services->clocks().device);
        _setTitle(_monthTitle(services->clocks().device.today()));
    }
    emit servicesChanged();
}

void CalendarScreenState::componentComplete() {
    if (_autoStart) start();
}

void CalendarScreenState::start() {
    if (_started) return;
    if (!_services) {
        consoleLine(QStringLiteral("Calendar: no services were handed in"));
        return;
    }
    // Set before the rest, since loadData() and _buildView() return at once while it is false.
    _started = true;
    _calendar.setNavigator(&_services->navigator());
    _loader = new DemandLoader(*_services, DemandLoader::calendarOptions(), this);
    connect(_loader, &DemandLoader::passFinished, this,
            [this](bool full, DemandLoader::Outcome outcome, bool) {
                _passEnded(full, outcome == DemandLoader::Outcome::LEFT);
            });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &CalendarScreenState::applicationStateChanged);
    // The end of the calendar's own pass rebuilds once (_passEnded): what that pass publishes on the way
    // does not rebuild before it.
    connect(&_services->demands(), &DemandsProvider::changed, this, [this] {
        // While a pass runs, its own changes are skipped here; outside a pass a change is drawn at
        // once from the shared data.
        if (!_loader || !_loader->busy()) _build();
    });
    connect(&_services->repository(), &ApiRepoProvider::changed, this, [this] {
        if (!loaded()) loadData(true);
    });
    connect(&_services->navigator(), &Navigator::returned, this,
            [this](const QString& route, const QVariant& result) {
                if (route == QLatin1String("/calendar")) filterClosed(result);
            });
    _timer.start();
    // The data may be there already when the screen opens; then it is drawn without waiting for a
    // pass, and the timer brings the first reload.
    if (!loaded())
        loadData(true);
    else
        _build();
}

bool CalendarScreenState::loaded() const {
    return _services && _services->demands().loaded();
}

QString CalendarScreenState::_employeeUuid() const {
    return _services ? _services->users().user().employee_uuid.value_or(QString()) : QString();
}

// Copies the switches into plain values on the calling thread, so that the filter on the thread
// pool does not read the provider.
CalendarScreenState::ShiftSwitches CalendarScreenState::ShiftSwitches::of(const DemandsProvider& demands) {
    return {demands.showMainWork(), demands.showSecondWork(), demands.showDayWork(), demands.showNightWork()};
}

std::vector<Demand> CalendarScreenState::shownShifts(const std::vector<Demand>& all, ShiftSwitches switches,
                                                     const QString& employeeUuid) {
    std::vector<Demand> out;
    for (const Demand& d : all) {
        if (!d.assigned_employee_uuid || *d.assigned_employee_uuid != employeeUuid) continue;
        // A shift has to pass both pairs of switches. For example, a part-time night shift shows
        // only while secondWork and nightWork are both on; mainWork and dayWork do not matter to
        // it.
        if (!(d.isPartTime() ? switches.secondWork : switches.mainWork)) continue;
        if (!(d.isNight() ? switches.nightWork : switches.dayWork)) continue;
        out.push_back(d);
    }
    return out;
}

std::vector<Demand> CalendarScreenState::shownShifts(const DemandsProvider& demands,
                                                     const QString& employeeUuid) {
    return shownShifts(demands.demandsAll(), ShiftSwitches::of(demands), employeeUuid);
}

void CalendarScreenState::loadData(bool full) {
    if (_started && _loader) _loader->start(full);
}

int CalendarScreenState::passesStarted() const {
    return _loader ? _loader->passesStarted() : 0;
}

void CalendarScreenState::_passEnded(bool full, bool left) {
    // A 401 or an expired password replaces the screen: nothing more to draw.
    if (left) return;
    // Only a silent pass asks for new entries here. The first build after a full load makes them
    // anyway, because _viewBuilt is still false.
    if (!full) _viewNeedsRefresh = true;
    runWhileAlive(_rebuildAfterPass());
}

QCoro::Task<> CalendarScreenState::_rebuildAfterPass() {
    // The appointments of a pass are built on the thread pool; the pass counts as ended once they are in.
    auto building = _buildView(true);
    // The await also ends when _buildView gave way to a newer build, so passFinished does not
    // promise that the entries shown are those of this pass.
    co_await building;
    emit passFinished();
}

void CalendarScreenState::_build() {
    runWhileAlive(_buildView(false));
}

QCoro::Task<> CalendarScreenState::_buildView(bool offThread) {
    if (!_started) co_return;
    if (!loaded()) {
        emit changed();
        co_return;
    }
    DemandsProvider& demands = _services->demands();
    // Takes a number for this build. If another build starts while the shifts are being picked,
    // _builds moves on and the check after the await sees the difference.
    const int build = ++_builds;
    std::vector<Demand> shifts;
    if (offThread) {
        // The shifts of a pass are picked on the thread pool as well; a build started meanwhile (on the UI
        // thread, from newer data) stands and this one ends here.
        auto picking = whileAlive(
            this, darnovi::offThread(
                      [all = demands.demandsAllShared(), switches = ShiftSwitches::of(demands),
                       employee = _employeeUuid()] { return shownShifts(*all, switches, employee); }));
        shifts = co_await picking;
        // Nothing of the view or its flags has been touched up to here, so a build that gives way
        // leaves _viewNeedsRefresh to the newer one, which then makes the entries.
        if (build != _builds || !_services) co_return;
    } else {
        shifts = shownShifts(demands, _employeeUuid());
    }
    consoleLine(QStringLiteral("Length = ") + QString::number(shifts.size()));
    const QDateTime start = demands.date1();
    // The lower limit is moved back to the first of the month so that its whole page can be
    // reached: a start of 17 March gives 1 March, 00:00.
    const QDateTime minDate =
        start.isValid() ? QDateTime(QDate(start.date().year(), start.date().month(), 1), QTime(0, 0))
                        : QDateTime();
    const QDateTime maxDate = demands.date2();
    const bool first = !_viewBuilt;
    const bool refill = first || _viewNeedsRefresh;
    _viewBuilt = true;
    // Cleared before the refill is awaited, so that a request which arrives meanwhile stays set
    // for the next build.
    _viewNeedsRefresh = false;
    // Without a refill this only moves the range and parks the lists; the entries on screen stay
    // as they are until the next refresh of the view.
    _calendar.setData(shifts, demands.absense(), demands.marks(), minDate, maxDate);
    if (refill) {
        const bool outside = demands.showMarksOutsideSchedule();
        const bool errors = demands.showErrorForDemandWithoutMarks();
        if (offThread) {
            auto refilling = whileAlive(this, _calendar.refreshOffThread(std::move(shifts), outside, errors));
            co_await refilling;
        } else {
            _calendar.refreshWith(std::move(shifts), outside, errors);
        }
        // The calendar reports the dates of its first page as soon as it shows.
        if (first) _onVisibleDates(_calendar.controller()->visibleDates());
    }
    emit changed();
}

void CalendarScreenState::refresh() {
    _build();
}

void CalendarScreenState::setWindowShown(bool shown) {
    if (!_started || !_services) return;
    if (!shown) {
        // _paused makes repeated reports harmless: a second "hidden" does nothing, and "shown"
        // acts only after a pause, so an ordinary activation starts no extra reload.
        if (_paused) return;
        _paused = true;
        _timer.stop();
        _services->demandChannel().dropCallback();
        return;
    }
    if (!_paused) return;
    _paused = false;
    refresh();
    loadData(!loaded());
    if (!_timer.isActive()) _timer.start();
}

void CalendarScreenState::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
        setWindowShown(true);
    else if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
        setWindowShown(false);
}

void CalendarScreenState::toggleView(int view) {
    const int shown = _calendar.toggleView(view);
    const QString icon = QString::fromLatin1(kViewIcons[shown]);
    if (icon != _viewIcon) {
        _viewIcon = icon;
        emit viewIconChanged();
    }
}

void CalendarScreenState::filterClosed(const QVariant& result) {
    if (result.toString() != QLatin1String("REFRESH")) return;
    // Without this flag _build() would hand over the filtered shifts but keep the old entries. If
    // nothing is loaded yet, the flag stays set until a build gets that far.
    _viewNeedsRefresh = true;
    _build();
}

void CalendarScreenState::openFilter() {
    if (_services) _services->navigator().push(QStringLiteral("/filtercalendar"));
}

void CalendarScreenState::back() {
    if (_services) _services->navigator().pop();
}

QStringList CalendarScreenState::viewTexts() const {
    QStringList out;
    for (const char* key : {"monthView", "weekView", "weekdaysView", "dayView", "listView"})
        out << trText(key);
    return out;
}

QString CalendarScreenState::_monthTitle(QDate today) {
    // The format prints only month and year, so the first day and 07:00 never show in the title.
    return dates::formatRu(QDateTime(QDate(today.year(), today.month(), 1), QTime(7, 0)),
                           QStringLiteral("MMM yyyy"));
}

void CalendarScreenState::_setTitle(const QString& title) {
    if (title == _title) return;
    _title = title;
    emit titleChanged();
}

void CalendarScreenState::_onVisibleDates(const QList<QDate>& dates) {
    // Runs from the event loop, after the page change that reported the dates has finished. With
    // `this` as the context, the call is dropped if the screen is destroyed first. No title from
    // periodTitle keeps the current one.
    QTimer::singleShot(0, this, [this, dates] {
        if (const std::optional<QString> title = periodTitle(dates)) _setTitle(*title);
    });
}

}  // namespace darnovi
