/*
 * Answers questions about a shift demand: how it stands to a user, when it runs, whether it
 * clashes with another and how its date and hours are shown. Questions of time go from Demand to
 * Bounds, which keeps its ends as text and parses them on each call, while the clash test of
 * Demand uses the numeric ends of the intervals. For these questions an absent or unparsable time
 * gives false, nothing or an empty string.
 */
#include "models/demand.h"

#include <algorithm>

#include "models/dates.h"

namespace darnovi {

using json::put;
using json::read;

QString toString(DemandType type) {
    switch (type) {
        case DemandType::NEW:
            return QStringLiteral("DemandType.NEW");
        case DemandType::ASSIGNED:
            return QStringLiteral("DemandType.ASSIGNED");
        case DemandType::ACCEPTED:
            return QStringLiteral("DemandType.ACCEPTED");
        case DemandType::FINISHED:
            break;
    }
    return QStringLiteral("DemandType.FINISHED");
}

std::optional<DemandType> demandTypeForTab(int index) {
    switch (index) {
        case 0:
            return DemandType::NEW;
        case 1:
            return DemandType::ASSIGNED;
        case 2:
            return DemandType::ACCEPTED;
        default:
            return std::nullopt;
    }
}

// ---- Bounds

Bounds Bounds::fromJson(const Json& j) {
    Bounds b;
    read(j, "begin", b.begin);
    read(j, "end", b.end);
    return b;
}

Json Bounds::toJson() const {
    Json j = Json::object();
    put(j, "begin", begin);
    put(j, "end", end);
    return j;
}

QString Bounds::toString() const {
    return text::Form("Bounds").add("begin", begin).add("end", end).str();
}

static bool _intersectTime(const QDateTime& s1, const QDateTime& e1, const QDateTime& s2,
                           const QDateTime& e2) {
    // Equality has to be tested first: two equal ranges of zero length overlap, yet the length
    // check below would turn them down. Otherwise touching ends do not count: for 08:00-12:00 and
    // 12:00-16:00, 08:00 < 16:00 holds but 12:00 < 12:00 does not, so the result is false. With a
    // second start of 11:00 both hold.
    if (s1 == s2 && e1 == e2) return true;
    if (!(s1 < e1) || !(s2 < e2)) return false;
    return s1 < e2 && s2 < e1;
}

bool Bounds::intersect(const Bounds& other) const {
    const auto b1 = dates::parseIso(begin), e1 = dates::parseIso(end);
    const auto b2 = dates::parseIso(other.begin), e2 = dates::parseIso(other.end);
    if (!b1 || !e1 || !b2 || !e2) return false;
    return _intersectTime(*b1, *e1, *b2, *e2);
}

bool Bounds::isNight() const {
    const auto b = dates::parseIso(begin), e = dates::parseIso(end);
    if (!b || !e) return false;
    const QDate day = b->date();
    const QDateTime evening(day, QTime(21, 0), Qt::LocalTime);
    const QDateTime morning(day.addDays(1), QTime(6, 0), Qt::LocalTime);
    return *b > evening && *e < morning;
}

QString Bounds::formattedTime() const {
    // parseLocal rather than parseIso, because the hours are read off as wall-clock text: 05:00Z
    // has to print as 08:00 on a device three hours ahead of UTC.
    const auto b = dates::parseLocal(begin), e = dates::parseLocal(end);
    if (!b || !e) return QStringLiteral("");
    return b->toString(QStringLiteral("HH:mm")) + QStringLiteral(" - ") +
           e->toString(QStringLiteral("HH:mm"));
}

// ---- Interval

Interval Interval::fromJson(const Json& j) {
    Interval i;
    read(j, "end_time", i.end_time);
    read(j, "type_uuid", i.type_uuid);
    read(j, "lunch_time", i.lunch_time);
    read(j, "start_time", i.start_time);
    read(j, "expected_time", i.expected_time);
    read(j, "lunch_end_time", i.lunch_end_time);
    read(j, "lunch_intervals", i.lunch_intervals);
    read(j, "lunch_start_time", i.lunch_start_time);
    return i;
}

Json Interval::toJson() const {
    Json j = Json::object();
    put(j, "end_time", end_time);
    put(j, "type_uuid", type_uuid);
    put(j, "lunch_time", lunch_time);
    put(j, "start_time", start_time);
    put(j, "expected_time", expected_time);
    put(j, "lunch_end_time", lunch_end_time);
    put(j, "lunch_intervals", lunch_intervals);
    put(j, "lunch_start_time", lunch_start_time);
    return j;
}

QString Interval::toString() const {
    return text::Form("Interval")
        .add("end_time", end_time)
        .add("type_uuid", type_uuid)
        .add("lunch_time", lunch_time)
        .add("start_time", start_time)
        .add("expected_time", expected_time)
        .add("lunch_end_time", lunch_end_time)
        .add("lunch_intervals", lunch_intervals)
        .add("lunch_start_time", lunch_start_time)
        .str();
}

// ---- PlanFactStatus

PlanFactStatus PlanFactStatus::fromJson(const Json& j) {
    PlanFactStatus p;
    read(j, "facts", p.facts);
    // These two members have no field to go to: they are checked and then dropped, so toJson
    // cannot give them back.
    json::checkInteger(j, "plan_fact_time");
    json::checkInteger(j, "fact_time");
    read(j, "done_percentage", p.done_percentage);
    return p;
}

Json PlanFactStatus::toJson() const {
    Json j = Json::object();
    put(j, "facts", facts);
    put(j, "done_percentage", done_percentage);
    return j;
}

QString PlanFactStatus::toString() const {
    return text::Form("PlanFactStatus").add("facts", facts).add("done_percentage", done_percentage).str();
}

// ---- DemandMarketBid

DemandMarketBid DemandMarketBid::fromJson(const Json& j) {
    DemandMarketBid b;
    read(j, "uuid", b.uuid);
    read(j, "contractor_employee_uuid", b.contractor_employee_uuid);
    read(j, "demand_uuid", b.demand_uuid);
    return b;
}

Json DemandMarketBid::toJson() const {
    Json j = Json::object();
    put(j, "uuid", uuid);
    put(j, "contractor_employee_uuid", contractor_employee_uuid);
    put(j, "demand_uuid", demand_uuid);
    return j;
}

QString DemandMarketBid::toString() const {
    return text::Form("DemandMarketBid")
        .add("uuid", uuid)
        .add("contractor_employee_uuid", contractor_employee_uuid)
        .add("demand_uuid", demand_uuid)
        .str();
}

// ---- Demand

Demand Demand::fromJson(const Json& j) {
    Demand d;
    read(j, "uuid", d.uuid);
    read(j, "status", d.status);
    read(j, "assigned_employee_uuid", d.assigned_employee_uuid);
    read(j, "owner", d.owner);
    read(j, "unit", d.unit);
    read(j, "date", d.date);
    read(j, "serial_number", d.serial_number);
    read(j, "speciality", d.speciality);
    read(j, "bounds", d.bounds);
    read(j, "intervals", d.intervals);
    read(j, "labels", d.labels);
    // A list is passed over before read sees it, which leaves the field empty and lets the rest of
    // the demand load.
    if (const Json* pfs = json::member(j, "plan_fact_status"); pfs && !pfs->is_array())
        read(j, "plan_fact_status", d.plan_fact_status);
    json::checkInteger(j, "shiftId");
    read(j, "shiftAssignmentId", d.shiftAssignmentId);
    return d;
}

// Not the mirror of fromJson: market_bids and markets are written here but not read there, while
// labels and shiftAssignmentId are read there but not written here. A demand taken through both
// loses all four, along with bids and the coordinates.
Json Demand::toJson() const {
    Json j = Json::object();
    put(j, "uuid", uuid);
    put(j, "status", status);
    put(j, "assigned_employee_uuid", assigned_employee_uuid);
    put(j, "owner", owner);
    put(j, "unit", unit);
    put(j, "date", date);
    put(j, "serial_number", serial_number);
    put(j, "speciality", speciality);
    put(j, "bounds", bounds);
    put(j, "intervals", intervals);
    put(j, "market_bids", market_bids);
    put(j, "markets", markets);
    put(j, "plan_fact_status", plan_fact_status);
    return j;
}

QString Demand::toString() const {
    return text::Form("Demand")
        .add("uuid", uuid)
        .add("status", status)
        .add("assigned_employee_uuid", assigned_employee_uuid)
        .add("owner", owner)
        .add("unit", unit)
        .add("date", date)
        .add("serial_number", serial_number)
        .add("speciality", speciality)
        .add("bounds", bounds)
        .add("intervals", intervals)
        .add("market_bids", market_bids)
        .add("markets", markets)
        .add("labels", labels)
        .add("plan_fact_status", plan_fact_status)
        .add("latitude", latitude)
        .add("longitude", longitude)
        .add("shiftAssignmentId", shiftAssignmentId)
        .str();
}

bool Demand::inBids(const User& user) const {
    // The check for an absent employee uuid matters: two empty optionals compare equal, so without
    // it a bid that names no employee would count as the bid of a user who has none.
    if (!bids || bids->empty() || !user.employee_uuid) return false;
    return std::any_of(bids->begin(), bids->end(), [&](const DemandMarketBid& b) {
        return b.contractor_employee_uuid == user.employee_uuid;
    });
}

// Hands back a copy of the whole bid, the first in list order whose employee matches; a bid
// without an employee is passed over.
std::optional<DemandMarketBid> Demand::getBidId(const QString& employeeUuid) const {
    if (!bids) return std::nullopt;
    for (const DemandMarketBid& b : *bids) {
        if (b.contractor_employee_uuid && *b.contractor_employee_uuid == employeeUuid) return b;
    }
    return std::nullopt;
}

// The order of the tests decides. A demand assigned to the user is ACCEPTED even while the user's
// bid is still listed. Otherwise a bid gives ASSIGNED whatever the status, even when the demand
// went to another employee. NEW needs both the market status and no bid of the user. FINISHED is
// not returned here, and a demand that fits no test gives nothing.
std::optional<DemandType> Demand::getDemandType(const User& user) const {
    const bool mine = user.employee_uuid && assigned_employee_uuid == user.employee_uuid;
    if (status == QStringLiteral("assigned") && mine) return DemandType::ACCEPTED;
    const bool bid = inBids(user);
    if (status == QStringLiteral("wait_on_market") && !bid) return DemandType::NEW;
    if (bid) return DemandType::ASSIGNED;
    return std::nullopt;
}

// Start of the first interval and end of the last, in list order.
static std::optional<std::pair<std::int64_t, std::int64_t>> _span(
    const std::optional<RecordList<Interval>>& list) {
    if (!list || list->empty()) return std::nullopt;
    const auto& first = list->front();
    const auto& last = list->back();
    // The list may hold null elements, and either end may be absent. Without both ends there is no
    // span, and intersect then answers false.
    if (!first || !first->start_time || !last || !last->end_time) return std::nullopt;
    return std::make_pair(*first->start_time, *last->end_time);
}

bool Demand::intersect(const Demand& other) const {
    const auto a = _span(intervals), b = _span(other.intervals);
    if (!a || !b) return false;
    // Unlike in Bounds::intersect, touching spans clash: 100..200 and 200..300 meet at 200, since
    // 100 <= 300 and 200 <= 200.
    return a->first <= b->second && b->first <= a->second;
}

std::optional<QDateTime> Demand::getDate() const {
    // The choice hangs on begin being present, not on its parsing: an unreadable begin gives
    // nothing here, whereas formatDate goes on to the date member.
    if (bounds && bounds->begin) return dates::parseIso(bounds->begin);
    return dates::parseIso(date);
}

std::optional<QDateTime> Demand::getStartDate() const {
    return bounds ? dates::parseIso(bounds->begin) : std::nullopt;
}

std::optional<QDateTime> Demand::getEndDate() const {
    return bounds ? dates::parseIso(bounds->end) : std::nullopt;
}

bool Demand::isFinished(const QDateTime& now) const {
    const auto e = getEndDate();
    return e && *e < now;
}

bool Demand::isNotStarted(const QDateTime& now) const {
    const auto b = getStartDate();
    return b && *b > now;
}

bool Demand::isNight() const {
    return bounds && bounds->isNight();
}

bool Demand::isPartTime() const {
    return labels && labels->contains(QStringLiteral("part_time"));
}

bool Demand::hasOpenMarks() const {
    if (!plan_fact_status || !plan_fact_status->facts) return false;
    for (const auto& fact : *plan_fact_status->facts) {
        // A null element counts as open, the same as a mark that is not closed.
        if (!fact || !fact->isClosed()) return true;
    }
    return false;
}

QString Demand::formatDate() const {
    // The hours beside it are the bounds in the device's zone, so the date is their begin's there too: a
    // night shift of the platform's zone begins on the next day further east. Without bounds, "date".
    std::optional<QDateTime> d = bounds ? dates::parseLocal(bounds->begin) : std::nullopt;
    // Reached both without bounds and when their begin does not parse. As an example of the local
    // date, a begin of 20:00Z is 01:00 on a device five hours east of UTC, so the next day is
    // shown.
    if (!d) d = dates::parseLocal(date);
    if (!d) return QStringLiteral("");
    return dates::formatRu(*d, QStringLiteral("dd MMMM yyyy (ddd)"));
}

QString Demand::formatTime() const {
    return bounds ? bounds->formattedTime() : QStringLiteral("");
}

bool Demand::contentSame(Demand& other) {
    // Sorting makes the order of the bids irrelevant: [b, a] and [a, b] compare equal. It also
    // leaves the lists of both demands reordered, so neither may be const. An absent list still
    // differs from an empty one. The uuid is not compared, so the caller has to pair up the same
    // demand itself.
    if (market_bids) std::sort(market_bids->begin(), market_bids->end());
    if (other.market_bids) std::sort(other.market_bids->begin(), other.market_bids->end());
    return status == other.status && assigned_employee_uuid == other.assigned_employee_uuid &&
           market_bids == other.market_bids;
}

}  // namespace darnovi
