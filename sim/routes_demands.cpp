// The demand market: the aggregated demand queries, market bids, contracts, the demand actions (respond,
// withdraw) with their change events on the demand channel, and the shift-task proxy.
//
// A demand of data["demands"] is kept in the simulator's own flat form:
//   {"uuid", "serial_number", "status", "owner_uuid", "unit_uuid", "object_uuid", "speciality_uuid", "date",
//    "begin", "end", "assigned_employee_uuid", "market_uuids", "labels", "shift_id", "shift_assignment_id",
//    "performer_type", "auto_assign"}
// "owner_uuid" and "unit_uuid" name entries of data["organizations"]; "auto_assign" true makes a response
// assign the demand to the responding employee at once. Bids live in data["market_bids"].
#include "route_table.h"
#include "routes_common.h"
#include "sim_state.h"

#include <QUrlQuery>

namespace darnovi::sim {

namespace {

const QString kWorkIntervalType = QStringLiteral("c0ffee00-0000-4000-8000-a00000000001");

Json nullable(const QString& value) {
    return value.isEmpty() ? Json() : Json(str(value));
}

QStringList textList(const Json& object, const char* key) {
    QStringList out;
    for (const Json& e : object.value(key, Json::array())) {
        if (e.is_string()) out.append(QString::fromStdString(e.get<std::string>()));
    }
    return out;
}

QStringList bidsOf(const SimState& state, const QString& demandUuid) {
    QStringList out;
    for (const Json& bid : listOf(state, "market_bids")) {
        if (text(bid, "demand_uuid") == demandUuid) out.append(text(bid, "uuid"));
    }
    return out;
}

Json textArray(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(str(s));
    return out;
}

// The shift as one interval in seconds since the epoch, with an hour's lunch in the middle of shifts of
// eight hours or more.
Json intervals(const Json& demand) {
    const QDateTime begin = parseDateTime(text(demand, "begin"));
    const QDateTime end = parseDateTime(text(demand, "end"));
    if (!begin.isValid() || !end.isValid()) return Json::array();
    const qint64 start = begin.toSecsSinceEpoch();
    const qint64 finish = end.toSecsSinceEpoch();
    const bool lunch = finish - start >= 8 * 3600;
    const qint64 lunchStart = start + (finish - start) / 2 - 1800;
    return Json::array({Json{{"end_time", finish},
                             {"type_uuid", str(kWorkIntervalType)},
                             {"lunch_time", lunch ? 60 : 0},
                             {"start_time", start},
                             {"expected_time", (finish - start) / 60 - (lunch ? 60 : 0)},
                             {"lunch_end_time", lunch ? Json(lunchStart + 3600) : Json()},
                             {"lunch_intervals", lunch ? 1 : 0},
                             {"lunch_start_time", lunch ? Json(lunchStart) : Json()}}});
}

// Plan and fact of a shift that has begun and is assigned: the assignee's reports on the shift's day at its
// object. Nothing for other demands.
struct PlanFact {
    qint64 planMinutes = 0;
    qint64 factMinutes = 0;
    qint64 percentage = 0;
    Json facts = Json::array();
};
std::optional<PlanFact> planFact(const SimState& state, const Json& demand) {
    const QDateTime begin = parseDateTime(text(demand, "begin"));
    const QDateTime end = parseDateTime(text(demand, "end"));
    const QString assignee = text(demand, "assigned_employee_uuid");
    if (text(demand, "status") != QLatin1String("assigned") || assignee.isEmpty() || !begin.isValid() ||
        !end.isValid() || begin > SimState::nowUtc())
        return std::nullopt;
    PlanFact out;
    out.planMinutes = begin.secsTo(end) / 60;
    const Json reports = reportsOn(state, assignee, begin.toTimeZone(SimState::platformZone()).date(),
                                   text(demand, "object_uuid"));
    for (const Json& report : reports) {
        const QDateTime in = parseDateTime(text(report, "begin_time"));
        const QDateTime out2 = parseDateTime(text(report, "end_time"));
        if (in.isValid() && out2.isValid()) out.factMinutes += in.secsTo(out2) / 60;
        out.facts.push_back(markReport(state, report));
    }
    out.percentage = out.planMinutes > 0 ? std::min<qint64>(100, out.factMinutes * 100 / out.planMinutes) : 0;
    return out;
}

// A demand as a row of the aggregated answer (camel-case keys).
Json aggregatedRow(const SimState& state, const Json& demand) {
    Json row = {{"uuid", demand.value("uuid", Json())},
                {"status", demand.value("status", Json())},
                {"assignedEmployeeUuid", nullable(text(demand, "assigned_employee_uuid"))},
                {"ownerUuid", nullable(text(demand, "owner_uuid"))},
                {"unitUuid", nullable(text(demand, "unit_uuid"))},
                {"date", demand.value("date", Json())},
                {"serialNumber", demand.value("serial_number", Json())},
                {"specialityUuid", nullable(text(demand, "speciality_uuid"))},
                {"datetimeBegin", demand.value("begin", Json())},
                {"datetimeEnd", demand.value("end", Json())},
                {"intervals", intervals(demand)},
                {"marketBidUuids", textArray(bidsOf(state, text(demand, "uuid")))},
                {"marketUuids", demand.value("market_uuids", Json::array())},
                {"labels", demand.value("labels", Json::array())},
                {"objectUuids", text(demand, "object_uuid").isEmpty() ? Json::array()
                                                                      : Json::array({demand["object_uuid"]})},
                {"shiftId", demand.value("shift_id", Json())},
                {"shiftAssignmentId", demand.value("shift_assignment_id", Json())},
                {"performerType", demand.value("performer_type", Json("own_staff"))}};
    if (const auto pf = planFact(state, demand)) {
        row["planFactTime"] = pf->planMinutes;
        row["factTime"] = pf->factMinutes;
        row["donePercentage"] = pf->percentage;
        row["fact"] = pf->facts;
    }
    return row;
}

// A demand as the `Demand` record (snake-case keys) of a demand-action answer.
Json demandRecord(const SimState& state, const Json& demand) {
    auto unit = [&state](const QString& uuid) {
        const Json* org = state.find("organizations", uuid);
        return org ? Json{{"name", (*org)["name"]}, {"uuid", (*org)["uuid"]}} : Json();
    };
    const Json* speciality = state.find("specialities", text(demand, "speciality_uuid"));
    Json record = {
        {"uuid", demand.value("uuid", Json())},
        {"status", demand.value("status", Json())},
        {"assigned_employee_uuid", nullable(text(demand, "assigned_employee_uuid"))},
        {"owner", unit(text(demand, "owner_uuid"))},
        {"unit", unit(text(demand, "unit_uuid"))},
        {"date", demand.value("date", Json())},
        {"serial_number", demand.value("serial_number", Json())},
        {"speciality", speciality ? *speciality : Json()},
        {"bounds", Json{{"begin", demand.value("begin", Json())}, {"end", demand.value("end", Json())}}},
        {"intervals", intervals(demand)},
        {"market_bids", textArray(bidsOf(state, text(demand, "uuid")))},
        {"markets", demand.value("market_uuids", Json::array())},
        {"labels", demand.value("labels", Json::array())},
        {"shiftId", demand.value("shift_id", Json())},
        {"shiftAssignmentId", demand.value("shift_assignment_id", Json())}};
    if (const auto pf = planFact(state, demand))
        record["plan_fact_status"] = Json{{"facts", pf->facts},
                                          {"plan_fact_time", pf->planMinutes},
                                          {"fact_time", pf->factMinutes},
                                          {"done_percentage", pf->percentage}};
    return record;
}

// One element of "filters" of a NewDemandRequest, checked for its types.
struct DemandFilter {
    QDate begin;
    QDate end;
    std::optional<QStringList> units, owners, specialities, statuses, assignees;
    std::optional<bool> hasAssignee;
    bool market = false;
    QString contractor;
    std::optional<QStringList> customers;

    static DemandFilter read(const Json& filter, bool market) {
        if (!filter.is_object()) rejectMember("filters", "списком объектов");
        DemandFilter f;
        auto date = [&filter](const char* key) {
            const std::optional<QString> value = optionalText(filter, key);
            if (!value) return QDate();
            const QDate d = QDate::fromString(*value, Qt::ISODate);
            if (!d.isValid()) rejectMember(key, "датой yyyy-MM-dd");
            return d;
        };
        f.begin = date("dateBegin");
        f.end = date("dateEnd");
        optionalText(filter, "organizationUuid");
        f.units = optionalTextList(filter, "unitUuids");
        f.owners = optionalTextList(filter, "ownerUuids");
        f.specialities = optionalTextList(filter, "specialityUuids");
        f.statuses = optionalTextList(filter, "statuses");
        f.assignees = optionalTextList(filter, "assignedEmployeeUuids");
        if (filter.contains("hasAssignedEmployee") && !filter["hasAssignedEmployee"].is_null()) {
            if (!filter["hasAssignedEmployee"].is_boolean())
                rejectMember("hasAssignedEmployee", "true или false");
            f.hasAssignee = filter["hasAssignedEmployee"].get<bool>();
        }
        f.market = market;
        if (filter.contains("market") && !filter["market"].is_null()) {
            const Json& m = filter["market"];
            if (!m.is_object()) rejectMember("market", "объектом");
            if (m.contains("contract") && !m["contract"].is_null()) {
                const Json& contract = m["contract"];
                if (!contract.is_object()) rejectMember("contract", "объектом");
                f.contractor = optionalText(contract, "contractorUuid").value_or(QString());
                f.customers = optionalTextList(contract, "customerUuids");
                optionalTextList(contract, "customerUnitUuids");
            }
        }
        return f;
    }

    // Empty lists restrict nothing.
    static bool allows(const std::optional<QStringList>& list, const QString& value) {
        return !list || list->isEmpty() || list->contains(value);
    }

    bool matches(const SimState& state, const Json& demand) const {
        const QDate day = parseDate(text(demand, "date"));
        if (begin.isValid() && (!day.isValid() || day < begin)) return false;
        if (end.isValid() && (!day.isValid() || day > end)) return false;
        const QString assignee = text(demand, "assigned_employee_uuid");
        if (!allows(units, text(demand, "unit_uuid")) || !allows(owners, text(demand, "owner_uuid")) ||
            !allows(specialities, text(demand, "speciality_uuid")) ||
            !allows(statuses, text(demand, "status")) || !allows(assignees, assignee))
            return false;
        if (assignees && !assignees->isEmpty() && assignee.isEmpty()) return false;
        if (hasAssignee && *hasAssignee == assignee.isEmpty()) return false;
        if (!market) return true;
        // The market shows demands offered on a market by customers that hold a contract with the
        // contractor (the caller's own unit).
        if (textList(demand, "market_uuids").isEmpty() || !allows(customers, text(demand, "owner_uuid")))
            return false;
        if (contractor.isEmpty()) return true;
        for (const Json& c : listOf(state, "contracts")) {
            if (text(c, "contractor_organization_uuid") == contractor &&
                text(c, "customer_organization_uuid") == text(demand, "owner_uuid"))
                return true;
        }
        return false;
    }
};

// POST /quarnApi/demand-aggregate-filter and /demand-aggregate-market-filter {"filters": [...],
// "attributes": [...]} → {"demands": rows, "resources": {...}}. A demand matching any filter is listed once.
SimResponse aggregated(SimState& state, const SimRequest& request, bool market) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const Json body = objectBody(request);
    if (!body.contains("filters") || !body["filters"].is_array()) rejectMember("filters", "списком объектов");
    optionalTextList(body, "attributes");
    std::vector<DemandFilter> filters;
    for (const Json& f : body["filters"]) filters.push_back(DemandFilter::read(f, market));

    Json rows = Json::array();
    Json resources = {{"organizations", Json::object()},
                      {"units", Json::object()},
                      {"specialities", Json::object()},
                      {"objects", Json::object()}};
    auto addResource = [&state, &resources](const char* map, const char* collection, const QString& uuid,
                                            bool brief) {
        const Json* record = state.find(collection, uuid);
        if (!record) return;
        resources[map][str(uuid)] =
            brief ? Json{{"uuid", (*record)["uuid"]}, {"name", (*record)["name"]}} : *record;
    };
    for (const Json& demand : listOf(state, "demands")) {
        if (std::none_of(filters.begin(), filters.end(),
                         [&](const DemandFilter& f) { return f.matches(state, demand); }))
            continue;
        rows.push_back(aggregatedRow(state, demand));
        addResource("organizations", "organizations", text(demand, "owner_uuid"), false);
        addResource("units", "organizations", text(demand, "unit_uuid"), true);
        addResource("specialities", "specialities", text(demand, "speciality_uuid"), false);
        if (const Json* object = state.find("objects", text(demand, "object_uuid")))
            resources["objects"][(*object)["uuid"].get<std::string>()] = workObject(*object, false);
    }
    return SimResponse::json(200, withBase(Json{{"demands", rows}, {"resources", resources}}, request));
}

SimResponse ownDemands(SimState& state, const SimRequest& request) {
    return aggregated(state, request, false);
}

SimResponse marketDemands(SimState& state, const SimRequest& request) {
    return aggregated(state, request, true);
}

// POST /quarnApi/search/demand-market-bids {"limit", "model", "filters": {"demand_uuid": ["in", [...]]}}
// → {"demand-market-bids": [...]}.
SimResponse marketBids(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const Json body = objectBody(request);
    const qint64 limit = countMember(body, "limit", -1);
    const Json filters = body.value("filters", Json::object());
    if (!filters.is_object()) rejectMember("filters", "объектом");
    std::optional<QStringList> demands;
    if (filters.contains("demand_uuid")) {
        const Json& condition = filters["demand_uuid"];
        if (!condition.is_array() || condition.size() != 2 || condition[0] != "in")
            rejectMember("demand_uuid", "условием [\"in\", [...]]");
        demands = optionalTextList(Json{{"demand_uuid", condition[1]}}, "demand_uuid");
    }
    Json out = Json::array();
    for (const Json& bid : listOf(state, "market_bids")) {
        if (limit >= 0 && qint64(out.size()) >= limit) break;
        if (!demands || demands->contains(text(bid, "demand_uuid"))) out.push_back(bid);
    }
    return SimResponse::json(200, Json{{"demand-market-bids", out}});
}

// POST /quarnApi/search/demand-contracts?recursiveAttributes=1 {"model", "filters":
// {"contractorOrganizationUuids", "periodBegin", "periodEnd", "limit", "offset"}, "search", "limit",
// "attributes"} → {"demand-contracts": [{..., "customer_organization": Organization}]}: the contracts of the
// contractors named that overlap the period.
SimResponse contracts(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const Json body = objectBody(request);
    const Json filters = body.value("filters", Json::object());
    if (!filters.is_object()) rejectMember("filters", "объектом");
    const std::optional<QStringList> contractors = optionalTextList(filters, "contractorOrganizationUuids");
    const QDateTime periodBegin = parseDateTime(optionalText(filters, "periodBegin").value_or(QString()));
    const QDateTime periodEnd = parseDateTime(optionalText(filters, "periodEnd").value_or(QString()));
    const qint64 limit = countMember(body, "limit", countMember(filters, "limit", -1));
    const qint64 offset = countMember(filters, "offset", 0);
    Json out = Json::array();
    qint64 skipped = 0;
    for (const Json& c : listOf(state, "contracts")) {
        if (contractors && !contractors->contains(text(c, "contractor_organization_uuid"))) continue;
        const QDate begin = parseDate(text(c, "date_begin"));
        const QDate end = parseDate(text(c, "date_end"));
        if (periodEnd.isValid() && begin.isValid() && begin > periodEnd.date()) continue;
        if (periodBegin.isValid() && end.isValid() && end < periodBegin.date()) continue;
        if (skipped++ < offset) continue;
        if (limit >= 0 && qint64(out.size()) >= limit) break;
        Json contract = c;
        const Json* customer = state.find("organizations", text(c, "customer_organization_uuid"));
        contract["customer_organization"] = customer ? *customer : Json();
        out.push_back(contract);
    }
    return SimResponse::json(200, Json{{"demand-contracts", out}});
}

Json actionError(const QString& description, const char* alias, const char* attribute = nullptr) {
    return Json{{"description", str(description)},
                {"alias", alias},
                {"attribute", attribute ? Json(attribute) : Json()}};
}

// Carries out one action on a demand; the error entry, or null when it was done.
Json runAction(SimState& state, const Caller& caller, Json& demand, const Json& action) {
    if (!action.is_object()) rejectMember("actions", "списком объектов");
    const QString name = optionalText(action, "action").value_or(QString());
    const Json data = action.value("data", Json::object());
    if (!data.is_object()) rejectMember("data", "объектом");
    const QString marketUuid = optionalText(data, "market_uuid").value_or(QString());
    const QString employeeUuid = optionalText(data, "contractor_employee_uuid").value_or(QString());
    const QString bidUuid = optionalText(data, "market_bid_uuid").value_or(QString());
    const QString demandUuid = text(demand, "uuid");
    Json& bids = state.data()["market_bids"];

    if (name == QLatin1String("send-bid-on-market")) {
        // The platform's own wording for a demand that left the market (deleted, reset or assigned).
        if (text(demand, "status") != QLatin1String("wait_on_market"))
            return actionError(QStringLiteral("Inapplicable action send-bid-on-market for state %1")
                                   .arg(text(demand, "status")),
                               "demand_not_on_market");
        if (!textList(demand, "market_uuids").contains(marketUuid))
            return actionError(QStringLiteral("Смена не предлагается на этой бирже"), "market_not_found",
                               "market_uuid");
        if (employeeUuid != caller.employeeUuid)
            return actionError(QStringLiteral("Откликнуться можно только от своего имени"),
                               "forbidden_employee", "contractor_employee_uuid");
        for (const Json& bid : bids) {
            if (text(bid, "demand_uuid") == demandUuid &&
                text(bid, "contractor_employee_uuid") == employeeUuid)
                return actionError(QStringLiteral("Вы уже откликнулись на эту смену"), "bid_exists");
        }
        bids.push_back(Json{{"uuid", str(SimState::newUuid())},
                            {"contractor_employee_uuid", str(employeeUuid)},
                            {"demand_uuid", str(demandUuid)}});
        if (demand.value("auto_assign", false) == true) {
            demand["status"] = "assigned";
            demand["assigned_employee_uuid"] = str(employeeUuid);
        }
        return Json();
    }
    if (name == QLatin1String("revoke-bid-on-market")) {
        const auto bid = std::find_if(bids.begin(), bids.end(), [&](const Json& b) {
            return text(b, "uuid") == bidUuid && text(b, "demand_uuid") == demandUuid;
        });
        if (bid == bids.end())
            return actionError(QStringLiteral("Отклик не найден"), "bid_not_found", "market_bid_uuid");
        if (text(*bid, "contractor_employee_uuid") != caller.employeeUuid)
            return actionError(QStringLiteral("Можно отозвать только свой отклик"), "forbidden_employee",
                               "market_bid_uuid");
        if (text(demand, "assigned_employee_uuid") == caller.employeeUuid)
            return actionError(QStringLiteral("Смена уже назначена, отозвать отклик нельзя"),
                               "already_assigned");
        bids.erase(bid);
        return Json();
    }
    return actionError(QStringLiteral("Неизвестное действие"), "unknown_action", "action");
}

// POST /quarnApi/demand-action [{"demand_uuid", "actions": [{"action", "data"}]}] → [DemandActionResponse].
// A demand whose actions all succeeded is announced on the demand channel with "demand.update_event".
SimResponse demandAction(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const Json body = jsonBody(request);
    if (!body.is_array())
        rejectInput(400, QStringLiteral("Ожидается список действий"), QStringLiteral("bad_request"));
    for (const Json& element : body) {
        if (!element.is_object()) rejectMember("demand_uuid", "объектом с действиями");
        requireText(element, "demand_uuid");
        if (!element.contains("actions") || !element["actions"].is_array())
            rejectMember("actions", "списком");
    }
    Json answers = Json::array();
    for (const Json& element : body) {
        Json* demand = state.findMutable("demands", requireText(element, "demand_uuid"));
        if (!demand) {
            answers.push_back(Json{{"success", false},
                                   {"errors", Json::array({actionError(QStringLiteral("Смена не найдена"),
                                                                       "demand_not_found", "demand_uuid")})},
                                   {"demand", Json()}});
            continue;
        }
        Json errors = Json::array();
        bool changed = false;
        for (const Json& action : element["actions"]) {
            Json error = runAction(state, caller, *demand, action);
            if (error.is_null()) {
                changed = true;
            } else {
                errors.push_back(std::move(error));
            }
        }
        const Json record = demandRecord(state, *demand);
        if (changed) announceDemand(state, "demand.update_event", record);
        answers.push_back(Json{{"success", errors.empty()}, {"errors", errors}, {"demand", record}});
    }
    return SimResponse::json(200, withBase(answers, request));
}

// POST /quarnApi/ap-proxy {"method": "GET", "url": "/model-api/cutting/shift-assignment?id=N"} →
// ProxyResponse. Tasks of data["shift_tasks"] are placed by their "offset" (minutes from the shift's
// begin); granule numbers count from the 1st of the shift's month, 00:00 platform time.
SimResponse apProxy(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const Json body = objectBody(request);
    const QString method = requireText(body, "method");
    const QString url = requireText(body, "url");
    static const QString kPrefix = QStringLiteral("/model-api/cutting/shift-assignment?id=");
    if (method != QLatin1String("GET") || !url.startsWith(kPrefix))
        rejectInput(400, QStringLiteral("Прокси поддерживает только GET %1<id>").arg(kPrefix),
                    QStringLiteral("bad_request"));
    bool ok = false;
    const qint64 id = url.mid(kPrefix.size()).toLongLong(&ok);
    if (!ok) rejectInput(400, QStringLiteral("Некорректный id назначения"), QStringLiteral("bad_request"));
    const Json* demand = nullptr;
    for (const Json& d : listOf(state, "demands")) {
        if (d.value("shift_assignment_id", Json()) == id) demand = &d;
    }
    if (!demand) return notFound(QStringLiteral("Назначение на смену не найдено"));
    const Json* tasks = nullptr;
    for (const Json& t : listOf(state, "shift_tasks")) {
        if (t.value("shift_assignment_id", Json()) == id) tasks = &t;
    }
    const qint64 granule = tasks ? tasks->value("granule_minutes", Json(60)).get<qint64>() : 60;
    const QDateTime begin = parseDateTime(text(*demand, "begin")).toTimeZone(SimState::platformZone());
    const QDate date = parseDate(text(*demand, "date"));
    const QDateTime monthStart(QDate(date.year(), date.month(), 1), QTime(0, 0), SimState::platformZone());
    Json atoms = Json::array();
    qint64 atomId = id * 1000;
    if (tasks) {
        for (const Json& atom : tasks->value("atoms", Json::array())) {
            const qint64 start = monthStart.secsTo(begin) / 60 + atom.value("offset", Json(0)).get<qint64>();
            Json loads = Json::array();
            for (const Json& load : atom.value("loads", Json::array()))
                loads.push_back(Json{{"id", load["id"]},
                                     {"value", load["minutes"]},
                                     {"operation", Json{{"id", load["id"]}, {"name", load["name"]}}}});
            atoms.push_back(Json{{"id", ++atomId}, {"atomLoads", loads}, {"granuleNumber", start / granule}});
        }
    }
    return SimResponse::json(
        200, Json{{"atoms", atoms},
                  {"employee", Json{{"subdivision", Json{{"activeGranule", Json{{"value", granule}}}}}}}});
}

}  // namespace

int announceDemand(SimState& state, const char* event, const Json& demand) {
    const Json frame = {
        {"event", event},
        {"data", Json{{"uuid", demand.value("uuid", Json())},
                      {"status", demand.value("status", Json())},
                      {"assigned_employee_uuid", demand.value("assigned_employee_uuid", Json())}}}};
    return state.pushFrame({}, QString::fromStdString(frame.dump()));
}

Json changeDemand(SimState& state, const Json& body) {
    if (!body.is_object()) throw std::invalid_argument("the body must be an object");
    Json& demands = state.data()["demands"];
    const char* event = "demand.update_event";
    Json record;
    if (body.contains("create")) {
        const Json& created = body["create"];
        if (!created.is_object() || !created.contains("uuid") || !created["uuid"].is_string())
            throw std::invalid_argument("\"create\" must be a demand with a text \"uuid\"");
        if (state.find("demands", text(created, "uuid")))
            throw std::invalid_argument("a demand with that uuid exists");
        demands.push_back(created);
        event = "demand.create_event";
        record = demandRecord(state, demands.back());
    } else {
        if (!body.contains("uuid") || !body["uuid"].is_string())
            throw std::invalid_argument("\"uuid\" must be a text");
        const QString uuid = text(body, "uuid");
        Json* demand = state.findMutable("demands", uuid);
        if (!demand) throw std::invalid_argument("no demand with that uuid");
        if (body.value("remove", false) == true) {
            record = demandRecord(state, *demand);
            record["status"] = "deleted";
            for (auto it = demands.begin(); it != demands.end(); ++it) {
                if (text(*it, "uuid") == uuid) {
                    demands.erase(it);
                    break;
                }
            }
            event = "demand.delete_event";
        } else {
            const Json& set = body.value("set", Json::object());
            if (!set.is_object() || set.contains("uuid"))
                throw std::invalid_argument("\"set\" must be an object of fields other than \"uuid\"");
            for (auto it = set.begin(); it != set.end(); ++it) (*demand)[it.key()] = it.value();
            record = demandRecord(state, *demand);
        }
    }
    const int delivered = announceDemand(state, event, record);
    return Json{{"uuid", record["uuid"]}, {"event", event}, {"delivered", delivered}};
}

void addDemandRoutes(RouteTable& table) {
    table.add("POST", "/quarnApi/demand-aggregate-filter", ownDemands);
    table.add("POST", "/quarnApi/demand-aggregate-market-filter", marketDemands);
    table.add("POST", "/quarnApi/search/demand-market-bids", marketBids);
    table.add("POST", "/quarnApi/search/demand-contracts", contracts);
    table.add("POST", "/quarnApi/demand-action", demandAction);
    table.add("POST", "/quarnApi/ap-proxy", apProxy);
}

}  // namespace darnovi::sim
