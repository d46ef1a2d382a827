#pragma once
// A shift request on the demand market and its member records.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "models/json_io.h"
#include "models/mark.h"
#include "models/reference.h"
#include "models/user.h"

namespace darnovi {

class SeenDemandsDataBaseService;

// How a demand relates to the signed-in user. The market's tabs 0, 1, 2 are NEW, ASSIGNED, ACCEPTED.
enum class DemandType { NEW, ASSIGNED, ACCEPTED, FINISHED };
QString toString(DemandType type);  // "DemandType.NEW"
std::optional<DemandType> demandTypeForTab(int index);

struct Bounds {
    std::optional<QString> begin;  // ISO 8601 date-time
    std::optional<QString> end;

    static Bounds fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;

    // Overlap of the two begin..end ranges: equal ranges overlap; otherwise both must have a positive
    // length and each start strictly before the other ends. False when a range does not parse.
    bool intersect(const Bounds& other) const;
    bool isNight() const;           // begins after 21:00 and ends before 06:00 of the next day (strict)
    QString formattedTime() const;  // "08:00 - 17:30" in local time; "" when begin or end does not parse
};

struct Interval {
    std::optional<std::int64_t> end_time;
    std::optional<QString> type_uuid;
    std::optional<std::int64_t> lunch_time;
    std::optional<std::int64_t> start_time;
    std::optional<std::int64_t> expected_time;
    std::optional<std::int64_t> lunch_end_time;
    std::optional<std::int64_t> lunch_intervals;
    std::optional<std::int64_t> lunch_start_time;

    static Interval fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct PlanFactStatus {
    std::optional<RecordList<Mark>> facts;
    std::optional<std::int64_t> done_percentage;

    static PlanFactStatus fromJson(const Json& j);  // checks "plan_fact_time" and "fact_time"
    Json toJson() const;                            // {"facts", "done_percentage"}
    QString toString() const;
};

struct DemandMarketBid {
    std::optional<QString> uuid;
    std::optional<QString> contractor_employee_uuid;
    std::optional<QString> demand_uuid;

    static DemandMarketBid fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct Demand {
    std::optional<QString> uuid;
    std::optional<QString> status;  // "wait_on_market", "assigned", ...
    std::optional<QString> assigned_employee_uuid;
    std::optional<Owner> owner;
    std::optional<Unit> unit;
    std::optional<QString> date;
    std::optional<QString> serial_number;
    std::optional<Speciality> speciality;
    std::optional<Bounds> bounds;
    std::optional<RecordList<Interval>> intervals;
    std::optional<QStringList> market_bids;            // filled from aggregated rows only
    std::optional<std::vector<DemandMarketBid>> bids;  // attached by the demand loader
    std::optional<QStringList> markets;                // filled from aggregated rows only
    std::optional<QStringList> labels;
    std::optional<PlanFactStatus> plan_fact_status;
    std::optional<double> latitude;  // of the work object; aggregated rows only
    std::optional<double> longitude;
    std::optional<std::int64_t> shiftAssignmentId;

    // Reads what a demand object carries; "market_bids" and "markets" are not read, a "plan_fact_status"
    // given as a list counts as none.
    static Demand fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;

    // Equal when the uuids are equal (two absent uuids too); no other member counts.
    bool operator==(const Demand& other) const { return uuid == other.uuid; }

    std::optional<DemandType> getDemandType(const User& user) const;
    bool inBids(const User& user) const;
    std::optional<DemandMarketBid> getBidId(const QString& employeeUuid) const;

    bool intersect(const Demand& other) const;  // by the spans of the intervals, ends inclusive

    std::optional<QDateTime> getDate() const;  // bounds' begin, else "date"
    std::optional<QDateTime> getStartDate() const;
    std::optional<QDateTime> getEndDate() const;
    bool isFinished(const QDateTime& now) const;  // end before now; false without an end
    int isFinishedAsInt(const QDateTime& now) const { return isFinished(now) ? 1 : 0; }
    bool isNotStarted(const QDateTime& now) const;  // begin after now; false without a begin
    bool isNight() const;
    bool isPartTime() const;
    bool hasOpenMarks() const;

    // "dd MMMM yyyy (EEE)" in Russian: the local date of the bounds' begin, else of "date"; "" when neither
    // parses.
    QString formatDate() const;
    QString formatTime() const;  // bounds' formattedTime, "" without bounds

    // Sorts both "market_bids" lists in place, then compares status, assignee and the bid lists.
    bool contentSame(Demand& other);

    // Whether the user has opened this demand, from the seen-demands store in memory (its file is read at the
    // dashboard's start-up). False without a uuid. Defined with the store (storage/demand_seen.cpp).
    bool isSeen(const SeenDemandsDataBaseService& seen) const;
    // Records the demand as opened at `nowMs` (the device clock's) in the seen-demands store (loaded first
    // when nobody has loaded it yet) and completes when its file is written: true then; false without a uuid
    // or when the file could not be written. Callers need not wait: the uuid is taken at once.
    QCoro::Task<bool> setSeen(SeenDemandsDataBaseService& seen, qint64 nowMs) const;
};

}  // namespace darnovi

// A demand travels as the argument of "/demand", "/demandfullmap" and "/demandmini"; a list as
// "/demandslist"'s. Declared beside the record, so that every use in a QVariant sees the declaration.
Q_DECLARE_METATYPE(darnovi::Demand)
Q_DECLARE_METATYPE(std::vector<darnovi::Demand>)
