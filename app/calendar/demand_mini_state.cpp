#include "calendar/demand_mini_state.h"

#include "calendar/calendar_cells.h"
#include "common/shown_text.h"
#include "platform/clocks.h"
#include "shell/shell_services.h"

namespace darnovi {

DemandMiniState::DemandMiniState(QObject* parent) : QObject(parent) {}

void DemandMiniState::setServices(AppServices* services) {
    if (_services == services) return;
    _services = services;
    _clock = services ? &services->clocks().device : &_systemClock;
    emit changed();
}

void DemandMiniState::setClock(const DeviceClock& clock) {
    _clock = &clock;
    emit changed();
}

void DemandMiniState::setDemandArgument(const QVariant& argument) {
    setDemand(argument.canConvert<Demand>() ? argument.value<Demand>() : Demand{});
}

void DemandMiniState::setDemand(Demand demand) {
    _demand = std::move(demand);
    emit changed();
}

QString DemandMiniState::title() const {
    return trText("shiftNumber") + shownText(_demand.serial_number);
}

QString DemandMiniState::speciality() const {
    return _demand.speciality ? shownText(_demand.speciality->name) : QString();
}

QString DemandMiniState::unit() const {
    return _demand.unit ? shownText(_demand.unit->name) : QString();
}

QString DemandMiniState::typeText() const {
    return trText(_demand.isPartTime() ? "partTime" : "mainTime");
}

QString DemandMiniState::timeText() const {
    return _demand.formatTime();
}

int DemandMiniState::donePercentage() const {
    if (!_demand.plan_fact_status) return 0;
    return int(_demand.plan_fact_status->done_percentage.value_or(0));
}

QString DemandMiniState::progressText() const {
    const int done = donePercentage();
    QString out = trText("workingProgress") + QLatin1Char(' ');
    if (done > 0) out += QStringLiteral("(%1%)").arg(done);
    return out;
}

QString DemandMiniState::stateText() const {
    const QDateTime now = _clock->now();
    if (_demand.isNotStarted(now)) return trText("shiftNotStarted");
    if (_demand.isFinished(now)) return trText("shiftFinished");
    return trText("shiftStarted");
}

QVariant DemandMiniState::shiftAssignmentId() const {
    return _demand.shiftAssignmentId ? QVariant::fromValue(*_demand.shiftAssignmentId) : QVariant();
}

}  // namespace darnovi
