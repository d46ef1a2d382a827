#pragma once
// The demand market screen ("/demands"): three tabs (NEW "Новые", ASSIGNED "Отклики", ACCEPTED "Назначено")
// with counts, kept fresh by a silent pass every 30 s and on every demand event of the WebSocket, with a
// loading placeholder during a full load and the FILTERS button with its dot when the filter is not the
// default. A pass ends on screen once the watched tab lists have built their rows: the placeholder of a full
// load stays until then, so that an empty tab never shows before its rows come. The window being hidden or
// minimised pauses the screen (timer stopped, event callback dropped); shown again, it reloads at once and
// starts its timer when none runs. Focus loss is no pause.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

#include "demands/demand_list_model.h"
#include "demands/demand_loader.h"
#include "shell/app_services.h"

namespace darnovi {

class DemandsScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY changed)
    Q_PROPERTY(bool filterDot READ filterDot NOTIFY changed)
    Q_PROPERTY(bool mapToggle READ mapToggle NOTIFY servicesChanged)
    // The tabs show the map instead of lists (phones only).
    Q_PROPERTY(bool mapMode READ mapMode WRITE setMapMode NOTIFY changed)
    // The counts the tab badges show: set when the tab bar comes back after a full load, and refreshed after
    // every silent pass.
    Q_PROPERTY(int newCount READ newCount NOTIFY badgesChanged)
    Q_PROPERTY(int assignedCount READ assignedCount NOTIFY badgesChanged)
    Q_PROPERTY(int acceptedCount READ acceptedCount NOTIFY badgesChanged)

public:
    static constexpr int kSilentEveryMs = 30000;

    explicit DemandsScreenState(QObject* parent = nullptr);
    explicit DemandsScreenState(AppServices& services, QObject* parent = nullptr);
    ~DemandsScreenState() override;

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    void classBegin() override {}
    void componentComplete() override { start(); }
    // initState and the first build: the timer, the lifecycle, the first full load. Once.
    Q_INVOKABLE void start();

    // The refresh button, a "REFRESH" from the filter, a return to the foreground: a full load with the
    // placeholder (after the pass that runs, when one does).
    Q_INVOKABLE void refresh();
    // A silent pass (the timer, a demand event, a changed demand from the detail).
    Q_INVOKABLE void silentRefresh();
    // The window's visibility: shown (resumed) or hidden/minimised (paused).
    Q_INVOKABLE void setWindowShown(bool shown);
    Q_INVOKABLE void openFilter();
    // A tab list of this screen: a pass ends on screen (placeholder gone, badges, passFinished) once the tab
    // lists have built their rows.
    Q_INVOKABLE void watchTab(darnovi::DemandListModel* tab);
    Q_INVOKABLE void back();

    bool loading() const { return _loading; }
    bool loaded() const { return _loaded; }
    bool busy() const { return _loader && _loader->busy(); }
    int currentTab() const { return _currentTab; }
    void setCurrentTab(int tab);
    bool filterDot() const;
    bool mapToggle() const;
    bool mapMode() const { return _mapMode; }
    // Lists or map; the desktop keeps its lists.
    void setMapMode(bool on);
    int newCount() const { return _counts[0]; }
    int assignedCount() const { return _counts[1]; }
    int acceptedCount() const { return _counts[2]; }
    bool timerRunning() const { return _timer.isActive(); }
    DemandLoader* loader() const { return _loader.get(); }

    // The three counts of the shared list: NEW after now and after the period start, ASSIGNED, ACCEPTED.
    std::array<int, 3> countNow() const;
    // What the badges show when a pass shows: the rows of the three tab lists when all three follow the
    // shared list (built off the UI thread by the same rule, just now), else countNow.
    std::array<int, 3> countsShown() const;

signals:
    void servicesChanged();
    void changed();
    void badgesChanged();
    // A pass ended (tests wait for it).
    void passFinished(bool full);

private:
    void _onPass(bool full, DemandLoader::Outcome outcome, bool changed);
    void _showPass(bool full, DemandLoader::Outcome outcome);
    void _connectWs();
    void _setCounts(const std::array<int, 3>& counts);
    bool _tabsBuilding() const;
    void _tabBuilt();
    void _showEnded();

    QPointer<AppServices> _services;
    std::unique_ptr<DemandLoader> _loader;
    QTimer _timer;
    bool _started = false;
    bool _loading = true;
    bool _loaded = false;
    bool _paused = false;
    bool _fullPending = false;
    bool _eventPending = false;  // a demand event heard while a pass ran
    int _currentTab = 0;
    bool _mapMode = false;
    std::array<int, 3> _counts{0, 0, 0};
    std::vector<QPointer<DemandListModel>> _tabs;
    std::vector<std::pair<bool, DemandLoader::Outcome>> _ended;  // passes waiting for the lists' rows
};

}  // namespace darnovi
