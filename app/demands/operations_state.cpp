/*
 * Loads the tasks of a demand's shift, shows them as one line of text and hands the full answer to
 * a list. New services, a new demand and each repository notification all lead to load(), which
 * clears the previous result and starts the coroutine that fetches a new one. A generation counter
 * ties that coroutine to the load that started it. open() passes the answer on as the route
 * argument, and the list model takes its rows from such a value.
 */
#include "demands/operations_state.h"

#include "api/api_repo_provider.h"
#include "common/shown_text.h"
#include "common/while_alive.h"
#include "demands/demand_card.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"

namespace darnovi {

OperationsItemState::OperationsItemState(QObject* parent) : QObject(parent) {}

void OperationsItemState::setServices(AppServices* services) {
    if (_services == services) return;
    // Without this the previous repository would go on triggering loads here.
    if (_services) disconnect(&_services->repository(), nullptr, this, nullptr);
    _services = services;
    // The block follows the repository: every notification loads the tasks again.
    if (_services)
        connect(&_services->repository(), &ApiRepoProvider::changed, this, &OperationsItemState::load);
    emit servicesChanged();
    load();
}

void OperationsItemState::setDemand(const QVariant& demand) {
    _demandArgument = demand;
    // A value that holds no Demand clears the typed copy, so load() ends idle, while demand()
    // still returns the raw argument.
    _demand = demand.canConvert<Demand>() ? std::optional<Demand>(demand.value<Demand>()) : std::nullopt;
    emit demandChanged();
    load();
}

void OperationsItemState::load() {
    ++_generation;
    _answer.reset();
    _done = false;
    _count = 0;
    if (!_services || !_demand || !_demand->shiftAssignmentId) {
        // An earlier request may have left this true, and its coroutine will not reset it after
        // the generation check.
        _loading = false;
        emit changed();
        return;
    }
    _loading = true;
    emit changed();
    runWhileAlive(_load(_generation, *_demand->shiftAssignmentId));
}

QCoro::Task<> OperationsItemState::_load(int generation, std::int64_t id) {
    auto asking = whileAlive(this, _services->repository().proxyAp(id));
    std::optional<ProxyResponse> answer = co_await asking;
    // If load 1 is waiting when load 2 starts, 1 != 2 here, and all state is left to load 2.
    if (generation != _generation) co_return;
    _loading = false;
    _done = true;
    if (answer) {
        answer->demand = _demand;
        // Counted before the move below, which empties the local answer's contents.
        _count = int(answer->getOperations().size());
        _answer = std::move(answer);
    }
    emit changed();
    emit loaded();
}

QString OperationsItemState::text() const {
    if (!_done) return QString();
    if (!_answer) return trText("dataNotLoaded");
    if (_count == 0) return QStringLiteral("Нет задач в смене");
    return QString::number(_count) + QStringLiteral(" задач в смене");
}

bool OperationsItemState::open() {
    if (!_services || !_answer) return false;
    return _services->navigator().push(QStringLiteral("/operations"), QVariant::fromValue(*_answer));
}

OperationsListModel::OperationsListModel(QObject* parent) : QAbstractListModel(parent) {}

void OperationsListModel::setArgument(const QVariant& argument) {
    if (argument.canConvert<ProxyResponse>()) setAnswer(argument.value<ProxyResponse>());
}

void OperationsListModel::setAnswer(ProxyResponse answer) {
    beginResetModel();
    _operations = answer.getOperations();
    endResetModel();
}

int OperationsListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_operations.size());
}

QVariant OperationsListModel::data(const QModelIndex& index, int role) const {
    // A null entry still counts as a row but gives no data for any role.
    if (!index.isValid() || index.row() >= int(_operations.size()) || !_operations[size_t(index.row())])
        return {};
    const Operation& op = *_operations[size_t(index.row())];
    switch (role) {
        case NAME:
            return shownText(op.name);
        case LABEL:
            return op.timeRange;
        case RIGHT_NOW:
            return op.isRightNowAt(AppServices::deviceClockOf(_services).now());
        default:
            return {};
    }
}

QHash<int, QByteArray> OperationsListModel::roleNames() const {
    return {{NAME, "name"}, {LABEL, "label"}, {RIGHT_NOW, "rightNow"}};
}

}  // namespace darnovi
