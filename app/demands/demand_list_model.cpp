#include "demands/demand_list_model.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>

#include "api/api_repo_provider.h"
#include "common/off_thread.h"
#include "common/while_alive.h"
#include "demands/demand_diff.h"
#include "platform/clocks.h"
#include "platform/console.h"
#include "shell/navigator.h"
#include "shell/widgets/toast_utils.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"

namespace darnovi {

namespace {
// Beyond this many insertions and removals a change resets the list (diffDemands' bound).
constexpr int kMaxDiffEdits = 4000;

Demand spacer() {
    Demand d;
    d.uuid = kSpacerUuid;
    d.labels = QStringList();
    return d;
}
}  // namespace

DemandListModel::DemandListModel(QObject* parent) : QAbstractListModel(parent) {}

DemandListModel::DemandListModel(AppServices& services, int type, QObject* parent)
    : QAbstractListModel(parent), _type(type) {
    setServices(&services);
}

void DemandListModel::setServices(AppServices* services) {
    if (_services == services) return;
    _services = services;
    QObject::disconnect(_following);
    if (_services) _screenDepth = _services->navigator().depth();
    if (_services)
        _following = connect(&_services->demands(), &DemandsProvider::changed, this, [this] {
            if (!_fixed) recompute();
        });
    emit servicesChanged();
    recompute();
}

void DemandListModel::setType(int type) {
    if (_type == type) return;
    _type = type;
    emit typeChanged();
    recompute();
}

void DemandListModel::setFixed(std::vector<Demand> demands) {
    _fixed = !demands.empty();
    if (!_fixed) {
        recompute();
        return;
    }
    demands.push_back(spacer());
    _publish(_build(std::move(demands), _user(), AppServices::deviceClockOf(_services).now(), _shown()));
}

void DemandListModel::setFixedArgument(const QVariant& argument) {
    setFixed(argument.value<std::vector<Demand>>());
}

User DemandListModel::_user() const {
    return _services ? _services->users().user() : User{};
}

std::vector<Demand> DemandListModel::tabList(const std::vector<Demand>& all, DemandType type,
                                             const User& user, const QDateTime& periodStart,
                                             const QDateTime& now) {
    struct Keyed {
        qint64 date;
        bool finished;
        const Demand* demand;
    };
    std::vector<Keyed> keyed;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 startMs = periodStart.isValid() ? periodStart.toMSecsSinceEpoch() : nowMs;
    for (const Demand& d : all) {
        if (d.getDemandType(user) != type) continue;
        const std::optional<QDateTime> date = d.getDate();
        const qint64 ms = date ? date->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        if (type == DemandType::NEW && (!date || ms <= nowMs || ms <= startMs)) continue;
        const std::optional<QDateTime> end = d.getEndDate();
        keyed.push_back({ms, end && end->toMSecsSinceEpoch() < nowMs, &d});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [type](const Keyed& a, const Keyed& b) {
        if (type != DemandType::NEW && a.finished != b.finished) return !a.finished;
        return a.date < b.date;
    });
    std::vector<Demand> out;
    out.reserve(keyed.size());
    for (const Keyed& k : keyed) out.push_back(*k.demand);
    return out;
}

void DemandListModel::recompute() {
    if (_fixed) return;
    if (!_services) {
        _publish(_build({}, {}, QDateTime(), _shown()));
        return;
    }
    if (!demandTypeForTab(_type)) return;
    _again = true;
    if (_building) return;
    _setBuilding(true);
    runWhileAlive(_follow());
}

QCoro::Task<> DemandListModel::_follow() {
    while (_again && !_fixed && _services) {
        _again = false;
        const std::optional<DemandType> type = demandTypeForTab(_type);
        if (!type) break;
        const quint64 publications = _publications;
        auto building =
            whileAlive(this, offThread([all = _services->demands().demandsShared(), type = *type,
                                        user = _user(), periodStart = _services->demands().date1(),
                                        now = _services->clocks().device.now(), shown = _shown()] {
                           std::vector<Demand> list = tabList(*all, type, user, periodStart, now);
                           if (!list.empty()) list.push_back(spacer());
                           return _build(std::move(list), user, now, shown);
                       }));
        try {
            Build build = co_await building;
            // Rows published meanwhile (a fixed list) are not the ones this build was compared with.
            if (publications == _publications && !_fixed) _publish(std::move(build));
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception& e) {
            consoleException(QString::fromUtf8(e.what()));
        }
    }
    _setBuilding(false);
}

void DemandListModel::_setBuilding(bool on) {
    if (_building == on) return;
    _building = on;
    emit buildingChanged();
}

DemandListModel::Build DemandListModel::_build(std::vector<Demand> list, const User& user,
                                               const QDateTime& now, const Shown& shown) {
    Build out;
    DemandDiff diff;
    const bool tooLarge = std::abs(int(list.size()) - int(shown->size())) > kMaxDiffEdits;
    if (!shown->empty() && !list.empty() && !tooLarge) {
        std::vector<Demand> before;
        before.reserve(shown->size());
        for (const auto& d : *shown) before.push_back(*d);
        DifferDelegate delegate(std::move(before), list);
        diff = diffDemands(delegate, kMaxDiffEdits);
    }
    out.rows.reserve(list.size());
    for (Demand& d : list) {
        Row r;
        r.state = startBottomState(d, user, now);
        r.demand = std::make_shared<const Demand>(std::move(d));
        out.rows.push_back(std::move(r));
    }
    // All insertions or all removals are known without a diff.
    out.reset = diff.tooLarge || tooLarge;
    _plan(shown, diff, out);
    return out;
}

void DemandListModel::_plan(const Shown& shown, const DemandDiff& diff, Build& build) {
    using Demands = std::vector<std::shared_ptr<const Demand>>;
    const std::vector<Row>& list = build.rows;
    std::vector<Step>& steps = build.steps;
    auto newDemands = [&list] {
        Demands out;
        out.reserve(list.size());
        for (const Row& r : list) out.push_back(r.demand);
        return std::make_shared<const Demands>(std::move(out));
    };
    if (build.reset) {
        build.shown = newDemands();
        return;
    }
    if (shown->empty() || list.empty()) {
        if (shown->empty() && !list.empty()) steps.push_back({Step::INSERT, 0, int(list.size()) - 1});
        if (!shown->empty() && list.empty()) steps.push_back({Step::REMOVE, 0, int(shown->size()) - 1});
        build.shown = newDemands();
        return;
    }
    if (!diff.hasUpdates()) {
        build.shown = shown;
        return;
    }
    // The shown rows' demands, taken through the steps as the model will take them.
    Demands rows = *shown;
    auto uuidOf = [](const std::shared_ptr<const Demand>& d) { return d->uuid.value_or(QString()); };
    // Removals first, from the end, a run of neighbours at a time.
    for (auto it = diff.removed.rbegin(); it != diff.removed.rend();) {
        const int last = *it;
        int first = last;
        for (++it; it != diff.removed.rend() && *it == first - 1; ++it) first = *it;
        steps.push_back({Step::REMOVE, first, last});
        rows.erase(rows.begin() + first, rows.begin() + last + 1);
    }
    std::vector<std::optional<QString>> uuids;
    uuids.reserve(list.size());
    for (const Row& r : list) uuids.push_back(r.demand->uuid);
    std::vector<bool> came(list.size(), false);
    for (int j : diff.inserted) came[size_t(j)] = true;
    QSet<QString> moved;
    QHash<QString, int> target;
    for (const auto& [i, j] : diff.moved) moved.insert(uuids[size_t(j)].value_or(QString()));
    for (int j = 0; j < int(list.size()); ++j) target.insert(uuids[size_t(j)].value_or(QString()), j);
    auto rowOf = [&rows](const std::optional<QString>& uuid) {
        for (int r = 0; r < int(rows.size()); ++r)
            if (rows[size_t(r)]->uuid == uuid) return r;
        return -1;
    };
    auto move = [&steps, &rows](int from, int destination) {
        steps.push_back({Step::MOVE, from, destination});
        std::shared_ptr<const Demand> d = std::move(rows[size_t(from)]);
        rows.erase(rows.begin() + from);
        rows.insert(rows.begin() + (destination > from ? destination - 1 : destination), std::move(d));
    };
    QSet<QString> placed;
    for (int i = 0; i < int(list.size()); ++i) {
        const std::optional<QString>& wanted = uuids[size_t(i)];
        const QString uuid = wanted.value_or(QString());
        // A row that moves and stands in the way goes right behind the row it follows in the new list
        // (one move), or to the end when that row is not ahead of it (its own place comes later).
        for (int guard = 0; i < int(rows.size()) && guard < int(rows.size()); ++guard) {
            const QString here = uuidOf(rows[size_t(i)]);
            if (here == uuid || !moved.contains(here) || placed.contains(here)) break;
            int destination = int(rows.size());
            for (int q = target.value(here) - 1; q >= 0; --q) {
                const int at = rowOf(uuids[size_t(q)]);
                if (at < 0) continue;  // not there yet: it will be inserted
                if (at > i) destination = at + 1;
                break;
            }
            if (destination <= i + 1) break;
            move(i, destination);
        }
        if (i < int(rows.size()) && rows[size_t(i)]->uuid == wanted) {
            placed.insert(uuid);
            continue;
        }
        if (came[size_t(i)]) {
            // A run of demands that came goes in at once.
            int last = i;
            while (last + 1 < int(list.size()) && came[size_t(last + 1)]) ++last;
            steps.push_back({Step::INSERT, i, last});
            for (int k = i; k <= last; ++k) {
                rows.insert(rows.begin() + k, list[size_t(k)].demand);
                placed.insert(uuidOf(rows[size_t(k)]));
            }
            i = last;
            continue;
        }
        int from = -1;
        for (int j = i + 1; j < int(rows.size()); ++j)
            if (rows[size_t(j)]->uuid == wanted) {
                from = j;
                break;
            }
        if (from >= 0) {
            move(from, i);
        } else {
            steps.push_back({Step::INSERT, i, i});
            rows.insert(rows.begin() + i, list[size_t(i)].demand);
        }
        placed.insert(uuid);
    }
    if (rows.size() > list.size()) {
        steps.push_back({Step::REMOVE, int(list.size()), int(rows.size()) - 1});
        rows.resize(list.size());
    }
    // The rows that stayed with other contents show the newer copy of their demand; their respond state
    // stays.
    for (const auto& [i, j] : diff.changed) {
        if (!list[size_t(j)].demand || rows[size_t(j)]->uuid != uuids[size_t(j)]) continue;
        steps.push_back({Step::CHANGE, j, j});
        rows[size_t(j)] = list[size_t(j)].demand;
    }
    build.shown = std::make_shared<const Demands>(std::move(rows));
}

int DemandListModel::_rowOf(const QString& uuid) const {
    for (size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].demand->uuid == uuid) return int(i);
    return -1;
}

void DemandListModel::_publish(Build build) {
    ++_publications;
    const int before = demandCount();
    std::vector<Row>& list = build.rows;
    // The rows this publication lets go, freed off the UI thread with the new rows it did not take.
    std::vector<Row> dropped;
    if (build.reset) {
        beginResetModel();
        dropped = std::exchange(_rows, std::move(list));
        endResetModel();
    }
    for (const Step& step : build.steps) {
        switch (step.kind) {
            case Step::REMOVE:
                beginRemoveRows({}, step.first, step.last);
                dropped.insert(dropped.end(), std::make_move_iterator(_rows.begin() + step.first),
                               std::make_move_iterator(_rows.begin() + step.last + 1));
                _rows.erase(_rows.begin() + step.first, _rows.begin() + step.last + 1);
                endRemoveRows();
                break;
            case Step::INSERT:
                beginInsertRows({}, step.first, step.last);
                _rows.insert(_rows.begin() + step.first, std::make_move_iterator(list.begin() + step.first),
                             std::make_move_iterator(list.begin() + step.last + 1));
                endInsertRows();
                break;
            case Step::MOVE: {
                beginMoveRows({}, step.first, step.first, {}, step.last);
                Row r = std::move(_rows[size_t(step.first)]);
                _rows.erase(_rows.begin() + step.first);
                _rows.insert(_rows.begin() + (step.last > step.first ? step.last - 1 : step.last),
                             std::move(r));
                endMoveRows();
                break;
            }
            case Step::CHANGE:
                _rows[size_t(step.first)].demand = list[size_t(step.first)].demand;
                emit dataChanged(index(step.first), index(step.first));
                break;
        }
    }
    _shownDemands = std::move(build.shown);
    releaseOffThread(std::make_pair(std::move(dropped), std::move(list)));
    if (demandCount() != before) emit countChanged();
}

int DemandListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

int DemandListModel::demandCount() const {
    return int(std::count_if(_rows.begin(), _rows.end(),
                             [](const Row& r) { return r.demand->uuid != kSpacerUuid; }));
}

QVariant DemandListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_rows.size())) return {};
    const Row& r = _rows[size_t(index.row())];
    switch (role) {
        case UUID:
            return r.demand->uuid.value_or(QString());
        case CARD:
            if (_services)
                return cardFields(*r.demand, _services->demands().organizations(),
                                  _services->clocks().device.now());
            return cardFields(*r.demand, {}, AppServices::deviceClockOf(nullptr).now());
        case BOTTOM_STATE:
            return int(r.state);
        case OPENABLE:
            return r.openable;
        case SPACER:
            return r.demand->uuid == kSpacerUuid;
        default:
            return {};
    }
}

QHash<int, QByteArray> DemandListModel::roleNames() const {
    return {{UUID, "uuid"},
            {CARD, "card"},
            {BOTTOM_STATE, "bottomState"},
            {OPENABLE, "openable"},
            {SPACER, "spacer"}};
}

void DemandListModel::respond(int row) {
    if (!_services || row < 0 || row >= int(_rows.size())) return;
    Row& r = _rows[size_t(row)];
    const Demand& d = *r.demand;
    if (r.state != BottomStates::NEW || !d.uuid || !d.markets || d.markets->isEmpty()) return;
    r.openable = false;
    r.state = BottomStates::LOADING;
    emit dataChanged(index(row), index(row));
    runWhileAlive(_respond(*d.uuid, d.markets->first()));
}

QCoro::Task<> DemandListModel::_respond(QString uuid, QString market) {
    auto asking = whileAlive(this, _services->repository().demandActionAccept(uuid, market));
    const std::optional<DemandActionResponse> answer = co_await asking;
    const bool ok = answer && answer->success.value_or(false);
    const int row = _rowOf(uuid);
    if (row >= 0) {
        Row& r = _rows[size_t(row)];
        r.state = ok ? BottomStates::NEW_JUST_ACCEPTED : BottomStates::NEW;
        if (!ok) r.openable = true;
        emit dataChanged(index(row), index(row));
    }
    if (!ok && _services) _services->toast().show(respondErrorText(answer));
    emit responded(uuid, ok);
}

bool DemandListModel::open(int row) {
    if (!_services || row < 0 || row >= int(_rows.size())) return false;
    const Row& r = _rows[size_t(row)];
    if (r.demand->uuid == kSpacerUuid || !r.openable) return false;
    if (_services->navigator().depth() != _screenDepth) return false;
    return _services->navigator().push(QStringLiteral("/demand"), QVariant::fromValue(*r.demand));
}

}  // namespace darnovi
