#include "demands/demand_list_model.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>

#include "api/api_repo_provider.h"
#include "common/while_alive.h"
#include "demands/demand_diff.h"
#include "platform/device_clock.h"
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
    if (!demands.empty()) demands.push_back(spacer());
    _apply(std::move(demands));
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
        _apply({});
        return;
    }
    const std::optional<DemandType> type = demandTypeForTab(_type);
    if (!type) return;
    std::vector<Demand> list = tabList(_services->demands().demands(), *type, _user(),
                                       _services->demands().date1(), DeviceClock::now());
    if (!list.empty()) list.push_back(spacer());
    _apply(std::move(list));
}

DemandListModel::Row DemandListModel::_rowFor(Demand demand) const {
    Row r;
    r.state = startBottomState(demand, _user());
    r.demand = std::move(demand);
    return r;
}

int DemandListModel::_rowOf(const QString& uuid) const {
    for (size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].demand.uuid == uuid) return int(i);
    return -1;
}

void DemandListModel::_apply(std::vector<Demand> list) {
    const int before = demandCount();
    DemandDiff diff;
    if (_rows.empty() || list.empty() || std::abs(int(list.size()) - int(_rows.size())) > kMaxDiffEdits) {
        // All insertions, all removals, or more edits than a diff traces: known without copying the lists.
        diff.tooLarge = std::abs(int(list.size()) - int(_rows.size())) > kMaxDiffEdits;
        if (!diff.tooLarge) {
            for (int i = 0; i < int(_rows.size()); ++i) diff.removed.push_back(i);
            for (int j = 0; j < int(list.size()); ++j) diff.inserted.push_back(j);
        }
    } else {
        std::vector<Demand> shown;
        shown.reserve(_rows.size());
        for (const Row& r : _rows) shown.push_back(r.demand);
        DifferDelegate delegate(std::move(shown), list);
        diff = diffDemands(delegate, kMaxDiffEdits);
    }
    if (diff.tooLarge) {
        beginResetModel();
        _rows.clear();
        for (Demand& d : list) _rows.push_back(_rowFor(std::move(d)));
        endResetModel();
    } else if (diff.hasUpdates()) {
        // Removals first, from the end.
        for (auto it = diff.removed.rbegin(); it != diff.removed.rend(); ++it) {
            beginRemoveRows({}, *it, *it);
            _rows.erase(_rows.begin() + *it);
            endRemoveRows();
        }
        QSet<QString> moved;
        QHash<QString, int> target;
        for (const auto& [i, j] : diff.moved) moved.insert(list[size_t(j)].uuid.value_or(QString()));
        for (int j = 0; j < int(list.size()); ++j) target.insert(list[size_t(j)].uuid.value_or(QString()), j);
        auto rowOf = [this](const QString& uuid, int from) {
            for (int r = from; r < int(_rows.size()); ++r)
                if (_rows[size_t(r)].demand.uuid == uuid) return r;
            return -1;
        };
        QSet<QString> placed;
        for (int i = 0; i < int(list.size()); ++i) {
            const QString uuid = list[size_t(i)].uuid.value_or(QString());
            // A row that moves and stands in the way goes right behind the row it follows in the new list
            // (one move), or to the end when that row is not ahead of it (its own place comes later).
            for (int guard = 0; i < int(_rows.size()) && guard < int(_rows.size()); ++guard) {
                const QString here = _rows[size_t(i)].demand.uuid.value_or(QString());
                if (here == uuid || !moved.contains(here) || placed.contains(here)) break;
                int destination = int(_rows.size());
                for (int q = target.value(here) - 1; q >= 0; --q) {
                    const int at = rowOf(list[size_t(q)].uuid.value_or(QString()), 0);
                    if (at < 0) continue;  // not there yet: it will be inserted
                    if (at > i) destination = at + 1;
                    break;
                }
                if (destination <= i + 1) break;
                beginMoveRows({}, i, i, {}, destination);
                Row r = std::move(_rows[size_t(i)]);
                _rows.erase(_rows.begin() + i);
                _rows.insert(_rows.begin() + (destination - 1), std::move(r));
                endMoveRows();
            }
            if (i < int(_rows.size()) && _rows[size_t(i)].demand.uuid == list[size_t(i)].uuid) {
                placed.insert(uuid);
                continue;
            }
            int from = -1;
            for (int j = i + 1; j < int(_rows.size()); ++j)
                if (_rows[size_t(j)].demand.uuid == list[size_t(i)].uuid) {
                    from = j;
                    break;
                }
            if (from >= 0) {
                beginMoveRows({}, from, from, {}, i);
                Row r = std::move(_rows[size_t(from)]);
                _rows.erase(_rows.begin() + from);
                _rows.insert(_rows.begin() + i, std::move(r));
                endMoveRows();
            } else {
                beginInsertRows({}, i, i);
                _rows.insert(_rows.begin() + i, _rowFor(list[size_t(i)]));
                endInsertRows();
            }
            placed.insert(uuid);
        }
        if (int(_rows.size()) > int(list.size())) {
            beginRemoveRows({}, int(list.size()), int(_rows.size()) - 1);
            _rows.resize(list.size());
            endRemoveRows();
        }
        // The rows that stayed show the newer copy of their demand; their respond state stays.
        for (int i = 0; i < int(list.size()); ++i) {
            Row& r = _rows[size_t(i)];
            if (r.demand.contentSame(list[size_t(i)])) continue;
            r.demand = list[size_t(i)];
            emit dataChanged(index(i), index(i));
        }
    }
    if (demandCount() != before) emit countChanged();
}

int DemandListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

int DemandListModel::demandCount() const {
    return int(
        std::count_if(_rows.begin(), _rows.end(), [](const Row& r) { return r.demand.uuid != kSpacerUuid; }));
}

QVariant DemandListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_rows.size())) return {};
    const Row& r = _rows[size_t(index.row())];
    switch (role) {
        case UUID:
            return r.demand.uuid.value_or(QString());
        case CARD:
            return cardFields(r.demand,
                              _services ? _services->demands().organizations() : std::vector<Organization>{});
        case BOTTOM_STATE:
            return int(r.state);
        case OPENABLE:
            return r.openable;
        case SPACER:
            return r.demand.uuid == kSpacerUuid;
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
    if (r.state != BottomStates::NEW || !r.demand.uuid || !r.demand.markets || r.demand.markets->isEmpty())
        return;
    r.openable = false;
    r.state = BottomStates::LOADING;
    emit dataChanged(index(row), index(row));
    runWhileAlive(_respond(*r.demand.uuid, r.demand.markets->first()));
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
    if (r.demand.uuid == kSpacerUuid || !r.openable) return false;
    return _services->navigator().push(QStringLiteral("/demand"), QVariant::fromValue(r.demand));
}

}  // namespace darnovi
