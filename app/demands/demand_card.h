#pragma once
// What a demand card and the demand detail share: the respond area's states, how each starts, the texts of a
// refused action, and the card's fields as QML reads them.
#include <QMetaType>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

#include "models/demand.h"
#include "models/demand_messages.h"
#include "models/user.h"

namespace darnovi {

class DemandsProvider;

// The state of a respond area (BottomStates.NEW and so on in QML).
namespace BottomStates {
Q_NAMESPACE
QML_ELEMENT
enum Value { FINISHED, LOADING, NEW_JUST_ACCEPTED, ACCEPTED_PENDING, ACCEPTED_ACCEPTED, NEW };
Q_ENUM_NS(Value)
}  // namespace BottomStates
using BottomState = BottomStates::Value;

// FINISHED for a demand that is over with no open mark; otherwise by the demand's type for the user.
BottomState startBottomState(const Demand& demand, const User& user, const QDateTime& now);

// The toast of a refused respond: "error" without an answer or a description; "noMoreApplicable" when the
// description says the action no longer applies to the demand's state (reset, deleted or assigned); else the
// description as the server sent it.
QString respondErrorText(const std::optional<DemandActionResponse>& answer);
// The toast of a refused withdraw: "error" without an answer or a description, else the description.
QString withdrawErrorText(const std::optional<DemandActionResponse>& answer);

// The department of a demand: the catalogue's organisation of its unit (name, else short name, else the
// unit's name) and its legal address; without one, the unit's name and no address.
std::pair<QString, QString> departmentOf(const Demand& demand, const std::vector<Organization>& catalogue);

// The card's fields: uuid, serial, speciality, dateText, timeText, department, address, partTime, finished,
// latitude (0 when missing), longitude, shiftAssignmentId (-1 when none), spacer; the server's texts cut as
// shownText() cuts them.
QVariantMap cardFields(const Demand& demand, const std::vector<Organization>& catalogue,
                       const QDateTime& now);

// The marks made on the shift (its plan/fact facts), in their order; empty without any.
std::vector<Mark> factMarksOf(const Demand& demand);

// The uuid of the list's spacer row.
inline const QString kSpacerUuid = QStringLiteral("fake");

}  // namespace darnovi
