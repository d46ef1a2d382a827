/*
 * Builds the JSON of the demand, bid and action requests, reads their answers and sorts the frames
 * of the demand channel. The aggregated answer takes the longest path: its rows are first read
 * into flat records, then each is joined by uuid with the answer's resource maps to make a Demand.
 * Reading from bytes and reading from a tree share these steps and differ in when a row is read. A
 * failed row is held back until the demands before it have been built.
 */
#include "models/demand_messages.h"

#include "models/decode.h"

#include <exception>
#include <string_view>
#include <unordered_map>

namespace darnovi {

using json::put;
using json::putIfSet;
using json::read;

// ---- queries

Json Contract::toJson() const {
    Json j = Json::object();
    put(j, "dateBegin", dateBegin);
    put(j, "dateEnd", dateEnd);
    putIfSet(j, "contractorUuid", contractorUuid);
    putIfSet(j, "customerUnitUuids", customerUnitUuids);
    putIfSet(j, "customerUuids", customerUuids);
    return j;
}

QString Contract::toString() const {
    return text::Form("Contract")
        .add("dateBegin", dateBegin)
        .add("dateEnd", dateEnd)
        .add("contractorUuid", contractorUuid)
        .add("customerUnitUuids", customerUnitUuids)
        .add("customerUuids", customerUuids)
        .str();
}

Json Market::toJson() const {
    Json j = Json::object();
    // The rule is fixed and does not depend on the contract. The nested braces give nlohmann a
    // single pair of key and value, which it makes an object: {"types": ["own_staff"]}.
    j["privateRules"] = Json{{"types", Json::array({"own_staff"})}};
    putIfSet(j, "contract", contract);
    return j;
}

QString Market::toString() const {
    return text::Form("Market").add("contract", contract).str();
}

Json DemandRequest::toJson() const {
    Json j = Json::object();
    put(j, "unitUuids", unitUuids);
    put(j, "dateBegin", dateBegin);
    put(j, "dateEnd", dateEnd);
    putIfSet(j, "organizationUuid", organizationUuid);
    putIfSet(j, "ownerUuids", ownerUuids);
    // An empty speciality list is left out of the request just like an absent one, so it does not
    // travel as a filter that lists nothing.
    if (specialityUuids && !specialityUuids->isEmpty()) put(j, "specialityUuids", *specialityUuids);
    putIfSet(j, "statuses", statuses);
    putIfSet(j, "assignedEmployeeUuids", assignedEmployeeUuids);
    putIfSet(j, "hasAssignedEmployee", hasAssignedEmployee);
    putIfSet(j, "market", market);
    return j;
}

QString DemandRequest::toString() const {
    return text::Form("DemandRequest")
        .add("dateBegin", dateBegin)
        .add("dateEnd", dateEnd)
        .add("organizationUuid", organizationUuid)
        .add("unitUuids", unitUuids)
        .add("specialityUuids", specialityUuids)
        .add("ownerUuids", ownerUuids)
        .add("statuses", statuses)
        .add("hasAssignedEmployee", hasAssignedEmployee)
        .add("assignedEmployeeUuids", assignedEmployeeUuids)
        .add("market", market)
        .str();
}

Json NewDemandRequest::toJson() const {
    Json j = Json::object();
    put(j, "filters", filters);
    put(j, "attributes", attributes);
    return j;
}

QString NewDemandRequest::toString() const {
    return text::Form("NewDemandRequest").add("filters", filters).add("attributes", attributes).str();
}

// ---- aggregated answer

DemandFromDemandFilter DemandFromDemandFilter::fromJsonNew(const Json& j) {
    DemandFromDemandFilter r;
    read(j, "uuid", r.uuid);
    read(j, "status", r.status);
    read(j, "assignedEmployeeUuid", r.assignedEmployeeUuid);
    read(j, "ownerUuid", r.ownerUuid);
    read(j, "unitUuid", r.unitUuid);
    read(j, "date", r.date);
    read(j, "serialNumber", r.serialNumber);
    read(j, "specialityUuid", r.specialityUuid);
    std::optional<QString> begin;
    read(j, "datetimeBegin", begin);
    // Bounds exist only with a begin: a row with datetimeEnd alone gets none, and a row with
    // datetimeBegin alone gets bounds whose end is empty.
    if (begin) {
        Bounds b;
        b.begin = std::move(begin);
        read(j, "datetimeEnd", b.end);
        r.bounds = std::move(b);
    }
    read(j, "intervals", r.intervals);
    read(j, "marketBidUuids", r.marketBidUuids);
    read(j, "marketUuids", r.marketUuids);
    read(j, "labels", r.labels);
    read(j, "objectUuids", r.objectUuids);
    // This member decides whether there is a status at all. Its own value is only checked, as is
    // factTime, and the status is put together from donePercentage and fact, which stand in the
    // row itself. Without planFactTime both are ignored.
    if (json::member(j, "planFactTime")) {
        json::checkInteger(j, "planFactTime");
        json::checkInteger(j, "factTime");
        PlanFactStatus p;
        read(j, "donePercentage", p.done_percentage);
        read(j, "fact", p.facts);
        r.planFactStatus = std::move(p);
    }
    read(j, "shiftId", r.shiftId);
    read(j, "shiftAssignmentId", r.shiftAssignmentId);
    read(j, "performerType", r.performerType);
    return r;
}

namespace {

// One resource map ("organizations", "units", ...) indexed by uuid; empty when missing or not an object.
class _ResourceIndex {
public:
    _ResourceIndex(const Json& resources, std::string_view name) {
        const Json* map = resources.is_object() ? json::member(resources, name) : nullptr;
        if (!map || !map->is_object()) return;
        _entries.reserve(map->size());
        for (auto it = map->begin(); it != map->end(); ++it) _entries.emplace(it.key(), &it.value());
    }
    const Json* find(const std::optional<QString>& uuid) const {
        if (!uuid || _entries.empty()) return nullptr;
        const QByteArray key = uuid->toUtf8();
        auto it = _entries.find(std::string_view(key.constData(), static_cast<std::size_t>(key.size())));
        // An entry that is null in the answer counts as not there, so _resource leaves the member
        // empty instead of failing on it.
        if (it == _entries.end() || it->second->is_null()) return nullptr;
        return it->second;
    }

private:
    // Neither keys nor values are copied: the views and pointers lead into the answer's tree,
    // which must stay alive and unchanged as long as the index is used.
    std::unordered_map<std::string_view, const Json*> _entries;
};

// Joins one uuid of a row with its resource. No uuid, or one the map lacks, leaves the member
// empty; an entry that is not an object fails the whole answer, not just the row.
template <class T>
std::optional<T> _resource(const _ResourceIndex& index, const std::optional<QString>& uuid,
                           const char* what) {
    const Json* entry = index.find(uuid);
    if (!entry) return std::nullopt;
    return T::fromJson(json::requireObject(*entry, what));
}

// Latitude, then longitude, of the object entry; the first failure stops without failing the row.
void _coordinates(const Json* object, Demand& d) {
    if (!object || !object->is_object()) return;
    // Each value is stored as soon as it parses. With latitude "10.5" and an unreadable longitude
    // the demand keeps a latitude without a longitude, so code that uses the position must check
    // both.
    for (auto [key, out] : {std::pair{"latitude", &d.latitude}, std::pair{"longitude", &d.longitude}}) {
        const Json* v = json::member(*object, key);
        if (!v || !v->is_string()) return;
        auto parsed = json::parseDecimal(json::toQString(*v));
        if (!parsed) return;
        *out = *parsed;
    }
}

// A row of "demands" as read from the answer: null fails the whole answer.
DemandFromDemandFilter _row(const Json& rowJson) {
    if (rowJson.is_null()) throw DecodeError("member \"demands\": null row");
    return DemandFromDemandFilter::fromJsonNew(json::requireObject(rowJson, "demands"));
}

// The rows of "demands" read so far, and the failure of the first one that could not be read (no row is read
// after it).
struct _Rows {
    std::vector<DemandFromDemandFilter> list;
    std::exception_ptr failure;

    void read(const Json& row) {
        if (failure) return;
        try {
            list.push_back(_row(row));
        } catch (...) {
            // The exception is kept instead of thrown on, because read also runs as the parser's
            // callback, where a throw would end the parsing before a later syntax error could be
            // found. _withResources throws it again.
            failure = std::current_exception();
        }
    }
};

// The demands of the rows with the answer's resources (its other members, `j`), in the rows' order; then
// the failure of the row after them, if one failed. (A row's resources are read after the rows: a resource
// that fails in a row before the one that failed is still the answer's failure.)
DemandsData _withResources(_Rows&& rows, const Json& j) {
    // Static, so that the reference below has an object to bind to when the answer has no usable
    // resources. The indexes are then empty, and the demands carry just what their rows hold.
    static const Json kNoResources = Json::object();
    const Json* res = json::member(j, "resources");
    const Json& resources = res && res->is_object() ? *res : kNoResources;
    const _ResourceIndex organizations(resources, "organizations");
    const _ResourceIndex units(resources, "units");
    const _ResourceIndex specialities(resources, "specialities");
    const _ResourceIndex objects(resources, "objects");

    DemandsData data;
    data.demands.reserve(rows.list.size());
    for (DemandFromDemandFilter& row : rows.list) {
        Demand d;
        // Row members are moved out, which is why the rows come in as an rvalue: they are spent
        // afterwards. The resource entries are only read, since several rows may name the same
        // unit or owner.
        d.uuid = std::move(row.uuid);
        d.status = std::move(row.status);
        d.assigned_employee_uuid = std::move(row.assignedEmployeeUuid);
        d.date = std::move(row.date);
        d.serial_number = std::move(row.serialNumber);
        d.owner = _resource<Owner>(organizations, row.ownerUuid, "organizations");
        d.unit = _resource<Unit>(units, row.unitUuid, "units");
        d.speciality = _resource<Speciality>(specialities, row.specialityUuid, "specialities");
        d.bounds = std::move(row.bounds);
        d.intervals = std::move(row.intervals);
        d.labels = std::move(row.labels);
        d.plan_fact_status = std::move(row.planFactStatus);
        d.shiftAssignmentId = row.shiftAssignmentId;
        d.market_bids = std::move(row.marketBidUuids);
        d.markets = std::move(row.marketUuids);
        // Of several objects the last one gives the coordinates: for [a, b] the entry of b is
        // used, and if b has none the demand gets no coordinates, with no return to a.
        if (row.objectUuids && !row.objectUuids->isEmpty())
            _coordinates(objects.find(row.objectUuids->last()), d);
        data.demands.push_back(std::move(d));
    }
    if (rows.failure) std::rethrow_exception(rows.failure);
    return data;
}

void _requireRows(const Json& j) {
    const Json* rows = json::member(j, "demands");
    if (!rows) throw DecodeError("member \"demands\": required");
    if (!rows->is_array()) json::fail("demands", "list", *rows);
}

}  // namespace

DemandsData DemandsData::fromJson(const Json& j) {
    _requireRows(j);
    _Rows rows;
    // The dereference relies on _requireRows having thrown when the member is absent, so that call
    // has to stay ahead of this line.
    const Json& list = *json::member(j, "demands");
    rows.list.reserve(list.size());
    for (const Json& row : list) rows.read(row);
    return _withResources(std::move(rows), j);
}

template <>
Decoded<DemandsData> decode<DemandsData>(std::string_view bytes) {
    // Each row is read as soon as the parser has it, and the tree does not keep it: a large market never
    // stands whole as a JSON tree (about ten times its text). The first row that fails ends the reading of
    // rows; its failure comes after a syntax error anywhere, as if the tree were read whole.
    _Rows rows;
    // A second "demands" in the object starts over with a fresh _Rows, which also forgets a
    // failure met in the first list, because the last list is the one that counts.
    const Decoded<Json> j = parseJsonWithList(
        bytes, "demands", [&rows](const Json& row) { rows.read(row); }, [&rows] { rows = _Rows(); });
    if (!j) return Decoded<DemandsData>::failure(j.error);
    return guardDecode<DemandsData>([&] {
        const Json& answer = json::requireObject(*j.value, "answer");
        // The rows are gone from the tree by now, but the member is still there as an empty list,
        // so the check for its presence and kind works as it does on a full tree.
        _requireRows(answer);
        return _withResources(std::move(rows), answer);
    });
}

Json DemandsData::toJson() const {
    Json j = Json::object();
    put(j, "demands", demands);
    return j;
}

QString DemandsData::toString() const {
    return text::Form("DemandsData")
        .add("demands", QString::number(demands.size()) + QStringLiteral(" demands"))
        .str();
}

// ---- market bids

Json DemandUuidFilters::toJson() const {
    Json j = Json::object();
    // The filter is an operator followed by its operand: for the uuids a and b this writes
    // "demand_uuid": ["in", ["a", "b"]].
    j["demand_uuid"] = Json::array({"in", json::value(demandUuids)});
    return j;
}

QString DemandUuidFilters::toString() const {
    return text::Form("DemandUuidFilters").add("demand_uuid", demandUuids).str();
}

Json DemandMarketBidRequest::toJson() const {
    Json j = Json::object();
    put(j, "limit", limit);
    put(j, "model", model);
    put(j, "filters", filters);
    return j;
}

QString DemandMarketBidRequest::toString() const {
    return text::Form("DemandMarketBidRequest")
        .add("limit", limit)
        .add("model", model)
        .add("filters", filters)
        .str();
}

DemandMarketBidsResponse DemandMarketBidsResponse::fromJson(const Json& j) {
    DemandMarketBidsResponse r;
    read(j, "demand-market-bids", r.demandMarketBids);
    return r;
}

Json DemandMarketBidsResponse::toJson() const {
    Json j = Json::object();
    put(j, "demand-market-bids", demandMarketBids);
    return j;
}

QString DemandMarketBidsResponse::toString() const {
    return text::Form("DemandMarketBidsResponse").add("demandMarketBids", demandMarketBids).str();
}

// ---- actions

Json DemandActionData::toJson() const {
    Json j = Json::object();
    put(j, "market_uuid", market_uuid);
    put(j, "contractor_employee_uuid", contractor_employee_uuid);
    putIfSet(j, "market_bid_uuid", market_bid_uuid);
    return j;
}

QString DemandActionData::toString() const {
    return text::Form("DemandActionData")
        .add("market_uuid", market_uuid)
        .add("contractor_employee_uuid", contractor_employee_uuid)
        .add("market_bid_uuid", market_bid_uuid)
        .str();
}

Json DemandAction::toJson() const {
    Json j = Json::object();
    put(j, "action", action);
    put(j, "data", data);
    return j;
}

QString DemandAction::toString() const {
    return text::Form("DemandAction").add("action", action).add("data", data).str();
}

DemandActionRequest DemandActionRequest::sendBid(const QString& demandUuid, const QString& marketUuid,
                                                 const QString& employeeUuid) {
    DemandActionRequest r;
    r.demand_uuid = demandUuid;
    // The values are placed by position: market, employee, then bid. A changed member order in
    // DemandActionData could still compile and send them under the wrong keys. A new bid has no
    // uuid to send, hence the empty third place; revokeBid fills that place alone.
    r.actions = std::vector<DemandAction>{DemandAction{
        QStringLiteral("send-bid-on-market"), DemandActionData{marketUuid, employeeUuid, std::nullopt}}};
    return r;
}

DemandActionRequest DemandActionRequest::revokeBid(const QString& demandUuid, const QString& marketBidUuid) {
    DemandActionRequest r;
    r.demand_uuid = demandUuid;
    r.actions = std::vector<DemandAction>{DemandAction{
        QStringLiteral("revoke-bid-on-market"), DemandActionData{std::nullopt, std::nullopt, marketBidUuid}}};
    return r;
}

Json DemandActionRequest::toJson() const {
    Json j = Json::object();
    put(j, "demand_uuid", demand_uuid);
    put(j, "actions", actions);
    return j;
}

QString DemandActionRequest::toString() const {
    return text::Form("DemandActionRequest").add("demand_uuid", demand_uuid).add("actions", actions).str();
}

Error Error::fromJson(const Json& j) {
    Error e;
    read(j, "description", e.description);
    read(j, "alias", e.alias);
    read(j, "attribute", e.attribute);
    return e;
}

Json Error::toJson() const {
    Json j = Json::object();
    put(j, "description", description);
    put(j, "alias", alias);
    put(j, "attribute", attribute);
    return j;
}

QString Error::toString() const {
    return text::Form("Error")
        .add("description", description)
        .add("alias", alias)
        .add("attribute", attribute)
        .str();
}

DemandActionResponse DemandActionResponse::fromJson(const Json& j) {
    DemandActionResponse r;
    read(j, "success", r.success);
    read(j, "errors", r.errors);
    read(j, "demand", r.demand);
    return r;
}

Json DemandActionResponse::toJson() const {
    Json j = Json::object();
    put(j, "success", success);
    put(j, "errors", errors);
    put(j, "demand", demand);
    return j;
}

QString DemandActionResponse::toString() const {
    return text::Form("DemandActionResponse")
        .add("success", success)
        .add("errors", errors)
        .add("demand", demand)
        .str();
}

std::optional<QString> DemandActionResponse::getError() const {
    // Only the first error is looked at, and only its description. An empty list, a null first
    // entry and an error without a description all give nothing, so an empty result does not mean
    // that the action succeeded; success is a member of its own.
    if (!errors || errors->empty() || !errors->front()) return std::nullopt;
    return errors->front()->description;
}

// ---- WebSocket filter

Json DemandFilter::toJson() const {
    Json j = Json::object();
    put(j, "organizationUuid", organizationUuid);
    // No field stands behind this key: it is written every time, and always as null.
    j["customerUuid"] = nullptr;
    put(j, "startDate", startDate);
    put(j, "endDate", endDate);
    put(j, "unitUuids", unitUuids);
    put(j, "specialityUuids", specialityUuids);
    // The same units are sent twice, at the top level and inside the own staff filter, so the two
    // always agree.
    j["ownStaffFilter"] = Json{{"unitUuids", json::value(unitUuids)}};
    Json requests = Json::object();
    // Explicit empty arrays go out as []; a default Json value would be written as null.
    requests["customerOrganizationsUuids"] = Json::array();
    requests["customerUnitsUuids"] = Json::array();
    j["requestsFilter"] = std::move(requests);
    return j;
}

QString DemandFilter::toString() const {
    return text::Form("DemandFilter")
        .add("organizationUuid", organizationUuid)
        .add("customerUuid", std::optional<QString>())
        .add("startDate", startDate)
        .add("endDate", endDate)
        .add("unitUuids", unitUuids)
        .add("specialityUuids", specialityUuids)
        .str();
}

QByteArray DemandFilter::dropFrame() {
    return QByteArrayLiteral("{\"action\":\"dropDemandFilter\"}");
}

QByteArray DemandFilter::setFrame() const {
    return QByteArrayLiteral("{\"action\":\"setDemandFilter\",\"filter\":") +
           QByteArray::fromStdString(toJson().dump()) + '}';
}

DemandChannelFrame readDemandChannelFrame(const QString& text) {
    // The parse serves only to tell whether the text is JSON, and its tree is dropped. An empty
    // text or one nested deeper than kMaxJsonDepth is therefore NOT_JSON as well.
    if (!parseJson(text.toUtf8())) return DemandChannelFrame::NOT_JSON;
    // The event name is searched for in the raw text, wherever it stands, so the result does not
    // depend on the frame's structure. Which of the three names was found is not passed on.
    const bool event = text.contains(QLatin1String("demand.create_event")) ||
                       text.contains(QLatin1String("demand.update_event")) ||
                       text.contains(QLatin1String("demand.delete_event"));
    return event ? DemandChannelFrame::DEMAND_EVENT : DemandChannelFrame::OTHER;
}

}  // namespace darnovi
