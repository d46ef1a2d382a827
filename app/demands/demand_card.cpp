#include "demands/demand_card.h"

#include "common/shown_text.h"
#include "shell/shell_services.h"

namespace darnovi {

BottomState startBottomState(const Demand& demand, const User& user, const QDateTime& now) {
    if (demand.isFinished(now) && !demand.hasOpenMarks()) return BottomStates::FINISHED;
    switch (demand.getDemandType(user).value_or(DemandType::NEW)) {
        case DemandType::ASSIGNED:
            return BottomStates::ACCEPTED_PENDING;
        case DemandType::ACCEPTED:
            return BottomStates::ACCEPTED_ACCEPTED;
        default:
            return BottomStates::NEW;
    }
}

QString respondErrorText(const std::optional<DemandActionResponse>& answer) {
    const std::optional<QString> description = answer ? answer->getError() : std::nullopt;
    if (!description) return trText("error");
    if (description->contains(QLatin1String("Inapplicable action")) &&
        description->contains(QLatin1String("for state")) &&
        (description->contains(QLatin1String("reset")) || description->contains(QLatin1String("deleted")) ||
         description->contains(QLatin1String("assigned"))))
        return trText("noMoreApplicable");
    return *description;
}

QString withdrawErrorText(const std::optional<DemandActionResponse>& answer) {
    const std::optional<QString> description = answer ? answer->getError() : std::nullopt;
    return description ? *description : trText("error");
}

std::pair<QString, QString> departmentOf(const Demand& demand, const std::vector<Organization>& catalogue) {
    const std::optional<QString> unitName = demand.unit ? demand.unit->name : std::nullopt;
    const std::optional<QString> unitUuid = demand.unit ? demand.unit->uuid : std::nullopt;
    if (unitUuid) {
        for (const Organization& o : catalogue)
            if (o.uuid == unitUuid) return {o.getNameNew(unitName), o.getAddressNew()};
    }
    return {unitName.value_or(QString()), QString()};
}

QVariantMap cardFields(const Demand& demand, const std::vector<Organization>& catalogue,
                       const QDateTime& now) {
    const auto [department, address] = departmentOf(demand, catalogue);
    QVariantMap m;
    m[QStringLiteral("uuid")] = demand.uuid.value_or(QString());
    m[QStringLiteral("spacer")] = demand.uuid == kSpacerUuid;
    m[QStringLiteral("serial")] = shownText(demand.serial_number);
    m[QStringLiteral("speciality")] = demand.speciality ? shownText(demand.speciality->name) : QString();
    m[QStringLiteral("dateText")] = demand.formatDate();
    m[QStringLiteral("timeText")] = demand.formatTime();
    m[QStringLiteral("department")] = shownText(department);
    m[QStringLiteral("address")] = shownText(address);
    m[QStringLiteral("partTime")] = demand.isPartTime();
    m[QStringLiteral("finished")] = demand.isFinished(now);
    m[QStringLiteral("latitude")] = demand.latitude.value_or(0.0);
    m[QStringLiteral("longitude")] = demand.longitude.value_or(0.0);
    m[QStringLiteral("shiftAssignmentId")] = qlonglong(demand.shiftAssignmentId.value_or(-1));
    return m;
}

std::vector<Mark> factMarksOf(const Demand& demand) {
    std::vector<Mark> out;
    if (!demand.plan_fact_status || !demand.plan_fact_status->facts) return out;
    for (const std::optional<Mark>& fact : *demand.plan_fact_status->facts)
        if (fact) out.push_back(*fact);
    return out;
}

}  // namespace darnovi
