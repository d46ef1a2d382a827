#include "demands/demand_detail_state.h"
#include "platform/clocks.h"

#include "api/api_repo_provider.h"
#include "common/shown_text.h"
#include "common/while_alive.h"
#include "models/dates.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"
#include "shell/widgets/toast_utils.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"

namespace darnovi {

DemandDetailState::DemandDetailState(QObject* parent) : QObject(parent) {}

DemandDetailState::DemandDetailState(AppServices& services, Demand demand, QObject* parent)
    : QObject(parent) {
    setServices(&services);
    start(std::move(demand));
}

void DemandDetailState::setServices(AppServices* services) {
    if (_started || _services == services) return;
    _services = services;
    emit servicesChanged();
}

void DemandDetailState::componentComplete() {
    start();
}

User DemandDetailState::_user() const {
    return _services ? _services->users().user() : User{};
}

void DemandDetailState::start(std::optional<Demand> demand) {
    if (_started || !_services) return;
    _started = true;
    if (demand) {
        _demand = std::move(*demand);
    } else {
        _demand = _services->navigator().currentArgument().value<Demand>();
    }
    _state = startBottomState(_demand, _user(), _services->clocks().device.now());
    auto seen = _demand.setSeen(_services->storage().seenDemands(), _services->clocks().device.nowMs());
    // Made as the top "/demand" screen: that place on the stack is the one it leaves.
    Navigator& nav = _services->navigator();
    if (nav.currentRoute() == QLatin1String("/demand")) _depth = nav.depth();
    connect(&_services->demands(), &DemandsProvider::changed, this, &DemandDetailState::_follow);
    connect(&nav, &Navigator::returned, this, &DemandDetailState::_leaveIfGone);
    emit changed();
}

void DemandDetailState::_follow() {
    if (!_services || _closed) return;
    const std::vector<Demand>& list = _services->demands().demands();
    const auto it =
        std::find_if(list.begin(), list.end(), [this](const Demand& d) { return d.uuid == _demand.uuid; });
    if (it == list.end()) {
        // Gone from the list (deleted, or outside a new filter): close, without a result, whatever screen
        // the detail opened is on top now.
        _closed = true;
        _gone = true;
        emit closing();
        _leaveIfGone();
        return;
    }
    Demand found = *it;
    if (!_demand.contentSame(found)) {
        _demand = std::move(found);
        emit changed();
    }
}

void DemandDetailState::_leaveIfGone() {
    if (!_gone || !_services || _depth == 0) return;
    Navigator& nav = _services->navigator();
    if (nav.depth() == _depth && nav.currentRoute() == QLatin1String("/demand")) {
        _depth = 0;  // once
        nav.pop();
    }
}

void DemandDetailState::respond() {
    if (!_services || _gone || _state != BottomStates::NEW || !_demand.uuid || !_demand.markets ||
        _demand.markets->isEmpty())
        return;
    _state = BottomStates::LOADING;
    emit changed();
    runWhileAlive(_respond(*_demand.uuid, _demand.markets->first()));
}

QCoro::Task<> DemandDetailState::_respond(QString uuid, QString market) {
    auto asking = whileAlive(this, _services->repository().demandActionAccept(uuid, market));
    const std::optional<DemandActionResponse> answer = co_await asking;
    const bool ok = answer && answer->success.value_or(false);
    if (ok) {
        _changed = true;
        const User user = _user();
        const bool mine = answer->demand && user.employee_uuid &&
                          answer->demand->assigned_employee_uuid == user.employee_uuid;
        _state = mine ? BottomStates::ACCEPTED_ACCEPTED : BottomStates::ACCEPTED_PENDING;
    } else {
        _services->toast().show(respondErrorText(answer));
        _state = BottomStates::NEW;
    }
    emit changed();
    emit actionFinished(ok);
}

void DemandDetailState::withdraw() {
    if (!_services || _gone || _state != BottomStates::ACCEPTED_PENDING || !_demand.uuid) return;
    const std::optional<DemandMarketBid> bid = _demand.getBidId(_user().employee_uuid.value_or(QString()));
    if (!bid || !bid->uuid) return;
    _state = BottomStates::LOADING;
    emit changed();
    runWhileAlive(_withdraw(*_demand.uuid, *bid->uuid));
}

QCoro::Task<> DemandDetailState::_withdraw(QString uuid, QString bid) {
    auto asking = whileAlive(this, _services->repository().demandActionRefuse(uuid, bid));
    const std::optional<DemandActionResponse> answer = co_await asking;
    const bool ok = answer && answer->success.value_or(false);
    if (ok) {
        _changed = true;
        _state = BottomStates::NEW;
    } else {
        _services->toast().show(withdrawErrorText(answer));
        _state = BottomStates::ACCEPTED_PENDING;
    }
    emit changed();
    emit actionFinished(ok);
}

void DemandDetailState::back() {
    if (!_services) return;
    _closed = true;
    _services->navigator().pop(_changed ? QVariant(QStringLiteral("REFRESH")) : QVariant());
}

void DemandDetailState::openMap() {
    if (_services && hasMap())
        _services->navigator().push(QStringLiteral("/demandfullmap"), demandArgument());
}

QVariantMap DemandDetailState::card() const {
    return cardFields(_demand, _services ? _services->demands().organizations() : std::vector<Organization>{},
                      AppServices::deviceClockOf(_services).now());
}

QString DemandDetailState::title() const {
    return trText("demandNumber") + shownText(_demand.serial_number);
}

std::vector<Mark> DemandDetailState::marks() const {
    return factMarksOf(_demand);
}

bool DemandDetailState::hasObject() const {
    return !card().value(QStringLiteral("address")).toString().isEmpty() || hasMap();
}

bool DemandDetailState::hasMap() const {
    return _demand.latitude.value_or(0.0) != 0.0;
}

}  // namespace darnovi
