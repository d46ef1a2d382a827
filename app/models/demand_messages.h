#pragma once
// Messages of the demand market: the aggregated queries and their answer, the market-bid search, the
// demand actions, and the filter sent on the demand WebSocket.
#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "models/decode.h"
#include "models/demand.h"
#include "models/json_io.h"

namespace darnovi {

struct Contract {
    std::optional<QString> dateBegin;  // "yyyy-MM-dd"
    std::optional<QString> dateEnd;
    std::optional<QString> contractorUuid;
    std::optional<QStringList> customerUnitUuids;
    std::optional<QStringList> customerUuids;

    Json toJson() const;
    QString toString() const;
};

struct Market {
    std::optional<Contract> contract;

    Json toJson() const;  // "privateRules" {"types": ["own_staff"]} first, then "contract" when set
    QString toString() const;
};

struct DemandRequest {
    std::optional<QString> dateBegin;
    std::optional<QString> dateEnd;
    std::optional<QString> organizationUuid;
    std::optional<QStringList> unitUuids;
    std::optional<QStringList> specialityUuids;
    std::optional<QStringList> ownerUuids;
    std::optional<QStringList> statuses;
    std::optional<bool> hasAssignedEmployee;
    std::optional<QStringList> assignedEmployeeUuids;
    std::optional<Market> market;

    Json toJson() const;
    QString toString() const;
};

struct NewDemandRequest {
    std::vector<DemandRequest> filters;
    QStringList attributes = {QStringLiteral("demand.*")};

    Json toJson() const;
    QString toString() const;
};

// One row of the aggregated answer (camel-case keys).
struct DemandFromDemandFilter {
    std::optional<QString> uuid;
    std::optional<QString> status;
    std::optional<QString> assignedEmployeeUuid;
    std::optional<QString> ownerUuid;
    std::optional<QString> unitUuid;
    std::optional<QString> date;
    std::optional<QString> serialNumber;
    std::optional<QString> specialityUuid;
    std::optional<Bounds> bounds;  // only when "datetimeBegin" is present
    std::optional<RecordList<Interval>> intervals;
    std::optional<QStringList> marketBidUuids;
    std::optional<QStringList> marketUuids;
    std::optional<QStringList> labels;
    std::optional<QStringList> objectUuids;
    std::optional<PlanFactStatus> planFactStatus;  // only when "planFactTime" is present
    std::optional<std::int64_t> shiftId;
    std::optional<std::int64_t> shiftAssignmentId;
    std::optional<QString> performerType;

    static DemandFromDemandFilter fromJsonNew(const Json& j);
    static DemandFromDemandFilter fromJson(const Json& j) { return fromJsonNew(j); }
};

// The answer of both aggregated queries: rows turned into demands with the answer's resources.
struct DemandsData {
    std::vector<Demand> demands;

    // "demands" is required: a missing or null list, or a null row, fails the decoding.
    static DemandsData fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

// The market's answers are large: their rows are read as the text is parsed, without the whole JSON tree
// (what decode<T> makes for other records); the result and its failures are the same.
template <>
Decoded<DemandsData> decode<DemandsData>(std::string_view bytes);

struct DemandUuidFilters {
    QStringList demandUuids;

    Json toJson() const;  // {"demand_uuid": ["in", [uuid, ...]]}
    QString toString() const;
};

struct DemandMarketBidRequest {
    QString limit = QStringLiteral("-1");
    QString model = QStringLiteral("demand-market-bids");
    DemandUuidFilters filters;

    Json toJson() const;
    QString toString() const;
};

struct DemandMarketBidsResponse {
    std::optional<RecordList<DemandMarketBid>> demandMarketBids;  // "demand-market-bids"

    static DemandMarketBidsResponse fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct DemandActionData {
    std::optional<QString> market_uuid;
    std::optional<QString> contractor_employee_uuid;
    std::optional<QString> market_bid_uuid;

    Json toJson() const;
    QString toString() const;
};

struct DemandAction {
    std::optional<QString> action;  // "send-bid-on-market", "revoke-bid-on-market"
    std::optional<DemandActionData> data;

    Json toJson() const;
    QString toString() const;
};

struct DemandActionRequest {
    std::optional<QString> demand_uuid;
    std::optional<std::vector<DemandAction>> actions;

    static DemandActionRequest sendBid(const QString& demandUuid, const QString& marketUuid,
                                       const QString& employeeUuid);
    static DemandActionRequest revokeBid(const QString& demandUuid, const QString& marketBidUuid);
    Json toJson() const;
    QString toString() const;
};

struct Error {
    std::optional<QString> description;
    std::optional<QString> alias;
    std::optional<QString> attribute;

    static Error fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct DemandActionResponse {
    std::optional<bool> success;
    std::optional<RecordList<Error>> errors;
    std::optional<Demand> demand;

    static DemandActionResponse fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
    std::optional<QString> getError() const;  // description of the first error
};

// The filter sent on the demand WebSocket.
struct DemandFilter {
    std::optional<QString> organizationUuid;
    std::optional<QString> startDate;  // "yyyy-MM-dd"
    std::optional<QString> endDate;
    std::optional<QStringList> unitUuids;
    std::optional<QStringList> specialityUuids;

    Json toJson() const;
    QString toString() const;

    static QByteArray dropFrame();  // {"action":"dropDemandFilter"}
    QByteArray setFrame() const;    // {"action":"setDemandFilter","filter":{...}}
};

// What a text frame from the demand WebSocket is: not JSON (dropped), a demand event (a frame naming
// "demand.create_event", "demand.update_event" or "demand.delete_event": the demands are read again), or
// anything else (ignored).
enum class DemandChannelFrame { NOT_JSON, DEMAND_EVENT, OTHER };
DemandChannelFrame readDemandChannelFrame(const QString& text);

}  // namespace darnovi
