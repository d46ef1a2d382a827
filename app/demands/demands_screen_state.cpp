#include "demands/demands_screen_state.h"

#include <algorithm>
#include <utility>

#include "api/api_repo_provider.h"
#include "demands/demand_list_model.h"
#include "platform/clocks.h"
#include "shell/navigator.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"

namespace darnovi {

namespace {
// The screen whose callback a repository's demand channel holds now, kept with the repository (a child of
// it). A screen that goes drops the callback only while it is still its own: a newer screen may have
// replaced it.
class DemandEventsOwner : public QObject {
public:
    explicit DemandEventsOwner(QObject* repository) : QObject(repository) {}
    QPointer<QObject> screen;
};

DemandEventsOwner* findEventsOwner(const ApiRepoProvider& repo) {
    for (QObject* child : repo.children())
        if (auto* owner = dynamic_cast<DemandEventsOwner*>(child)) return owner;
    return nullptr;
}
}  // namespace

DemandsScreenState::DemandsScreenState(QObject* parent) : QObject(parent) {
    _timer.setInterval(kSilentEveryMs);
    connect(&_timer, &QTimer::timeout, this, &DemandsScreenState::silentRefresh);
}

DemandsScreenState::DemandsScreenState(AppServices& services, QObject* parent) : DemandsScreenState(parent) {
    setServices(&services);
}

DemandsScreenState::~DemandsScreenState() {
    _timer.stop();
    if (_services) {
        ApiRepoProvider& repo = _services->repository();
        DemandEventsOwner* owner = findEventsOwner(repo);
        if (owner && (owner->screen.isNull() || owner->screen.data() == this)) {
            _services->demandChannel().dropCallback();
            delete owner;
        }
    }
}

void DemandsScreenState::setServices(AppServices* services) {
    if (_started || _services == services) return;
    _services = services;
    emit servicesChanged();
}

void DemandsScreenState::start() {
    if (_started || !_services) return;
    _started = true;
    _loader = std::make_unique<DemandLoader>(*_services, DemandLoader::marketOptions());
    connect(_loader.get(), &DemandLoader::passFinished, this, &DemandsScreenState::_onPass);
    connect(&_services->navigator(), &Navigator::popped, this,
            [this](const QString& route, const QVariant& result) {
                if (result.toString() != QLatin1String("REFRESH") || !_services ||
                    _services->navigator().currentRoute() != QLatin1String("/demands"))
                    return;
                if (route == QLatin1String("/filter")) refresh();
                // A respond or withdraw in the detail: the cards follow at once, not at the next tick.
                if (route == QLatin1String("/demand")) silentRefresh();
            });
    _timer.start();
    _loader->start(true);
    emit changed();
}

void DemandsScreenState::refresh() {
    if (!_loader) return;
    // A pass that waits for its rows ends first (this is the full load it may have asked for): the
    // placeholder of this load stays until this load's own rows are built.
    _fullPending = false;
    _showEnded();
    _loaded = false;
    _loading = true;
    emit changed();
    if (!_loader->start(true)) _fullPending = true;
}

void DemandsScreenState::silentRefresh() {
    if (_loader && !_paused) _loader->start(false);
}

void DemandsScreenState::setWindowShown(bool shown) {
    if (!_started || !_services) return;
    if (!shown) {
        if (_paused) return;
        _paused = true;
        _timer.stop();
        _services->demandChannel().dropCallback();
        return;
    }
    if (!_paused) return;
    _paused = false;
    refresh();
    if (!_timer.isActive()) _timer.start();
}

void DemandsScreenState::openFilter() {
    if (_services) _services->navigator().push(QStringLiteral("/filter"));
}

void DemandsScreenState::back() {
    if (_services) _services->navigator().pop();
}

void DemandsScreenState::watchTab(DemandListModel* tab) {
    if (!tab) return;
    _tabs.emplace_back(tab);
    connect(tab, &DemandListModel::buildingChanged, this, &DemandsScreenState::_tabBuilt);
}

bool DemandsScreenState::_tabsBuilding() const {
    return std::any_of(_tabs.begin(), _tabs.end(),
                       [](const QPointer<DemandListModel>& t) { return t && t->building(); });
}

void DemandsScreenState::_tabBuilt() {
    if (!_tabsBuilding()) _showEnded();
}

void DemandsScreenState::_showEnded() {
    // The passes that ended while the lists were built, in order.
    const std::vector<std::pair<bool, DemandLoader::Outcome>> ended = std::exchange(_ended, {});
    for (const auto& [full, outcome] : ended) _showPass(full, outcome);
}

void DemandsScreenState::setCurrentTab(int tab) {
    if (tab < 0 || tab > 2 || tab == _currentTab) return;
    _currentTab = tab;
    emit changed();
}

bool DemandsScreenState::mapToggle() const {
    // The desktop shows lists only.
    return AppServices::isPhoneOf(_services);
}

void DemandsScreenState::setMapMode(bool on) {
    if (on == _mapMode || (on && !mapToggle())) return;
    _mapMode = on;
    emit changed();
}

bool DemandsScreenState::filterDot() const {
    if (!_services) return false;
    const DemandsProvider& p = _services->demands();
    for (const Organization& o : p.organizations())
        if (o.checked.value_or(false)) return true;
    for (const Speciality& s : p.specialities())
        if (s.checked.value_or(false)) return true;
    if (p.onlyMyObjects() && !*p.onlyMyObjects()) return true;
    return p.date1().date() != _services->clocks().device.today();
}

std::array<int, 3> DemandsScreenState::countNow() const {
    std::array<int, 3> out{0, 0, 0};
    if (!_services) return out;
    const User& user = _services->users().user();
    const qint64 now = _services->clocks().device.nowMs();
    const QDateTime start = _services->demands().date1();
    const qint64 startMs = start.isValid() ? start.toMSecsSinceEpoch() : now;
    for (const Demand& d : _services->demands().demands()) {
        const std::optional<DemandType> type = d.getDemandType(user);
        if (type == DemandType::NEW) {
            const std::optional<QDateTime> date = d.getDate();
            if (date && date->toMSecsSinceEpoch() > now && date->toMSecsSinceEpoch() > startMs) ++out[0];
        } else if (type == DemandType::ASSIGNED) {
            ++out[1];
        } else if (type == DemandType::ACCEPTED) {
            ++out[2];
        }
    }
    return out;
}

std::array<int, 3> DemandsScreenState::countsShown() const {
    std::array<int, 3> out{0, 0, 0};
    std::array<bool, 3> listed{false, false, false};
    for (const QPointer<DemandListModel>& tab : _tabs) {
        if (!tab || tab->fixed() || tab->building() || tab->type() < 0 || tab->type() > 2) continue;
        listed[size_t(tab->type())] = true;
        out[size_t(tab->type())] = tab->demandCount();
    }
    if (listed[0] && listed[1] && listed[2]) return out;
    return countNow();
}

void DemandsScreenState::_setCounts(const std::array<int, 3>& counts) {
    if (counts == _counts) return;
    _counts = counts;
    emit badgesChanged();
}

void DemandsScreenState::_onPass(bool full, DemandLoader::Outcome outcome, bool) {
    if (outcome == DemandLoader::Outcome::LEFT) return;
    // A pass shows when the lists hold its rows: the placeholder, the badges and the lists change together.
    _ended.emplace_back(full, outcome);
    _tabBuilt();
}

void DemandsScreenState::_showPass(bool full, DemandLoader::Outcome outcome) {
    if (outcome == DemandLoader::Outcome::PUBLISHED) _connectWs();
    _loaded = true;
    _loading = false;
    // After a full load the tab bar comes back with fresh badges; after a silent pass they are refreshed.
    _setCounts(countsShown());
    emit changed();
    emit passFinished(full);
    if (_fullPending) {
        _fullPending = _eventPending = false;
        refresh();
    } else if (_eventPending) {
        _eventPending = false;
        silentRefresh();
    }
}

void DemandsScreenState::_connectWs() {
    if (!_services || _paused) return;
    const DemandsProvider& p = _services->demands();
    DemandFilter filter;
    filter.startDate = p.date1().date().toString(QStringLiteral("yyyy-MM-dd"));
    filter.endDate = p.date2().date().toString(QStringLiteral("yyyy-MM-dd"));
    filter.organizationUuid = p.ownerUnitUuid();
    QStringList units, specialities;
    for (const Organization& o : p.organizations())
        if (o.checked.value_or(false) && o.uuid) units << *o.uuid;
    for (const Speciality& s : p.specialities())
        if (s.checked.value_or(false) && s.uuid) specialities << *s.uuid;
    filter.unitUuids = units;
    filter.specialityUuids = specialities;
    ApiRepoProvider& repo = _services->repository();
    DemandChannel& channel = _services->demandChannel();
    channel.dropCallback();
    channel.close();
    DemandEventsOwner* owner = findEventsOwner(repo);
    if (!owner) owner = new DemandEventsOwner(&repo);
    owner->screen = this;
    // The callback holds the screen weakly: an event after the screen went does nothing.
    const QPointer<DemandsScreenState> self(this);
    channel.open(std::move(filter), [self] {
        if (!self || !self->_loaded || !self->_loader || self->_paused) return;
        // A pass under way may have read the demands before this change: one more follows it.
        if (!self->_loader->start(false)) self->_eventPending = true;
    });
}

}  // namespace darnovi
