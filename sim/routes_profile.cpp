// Personal-data change requests, push types and subscriptions, and the device's push token.
#include "route_table.h"
#include "routes_common.h"
#include "sim_state.h"

namespace darnovi::sim {

namespace {

Json& list(SimState& state, const char* key) {
    return state.data()[key];  // every list exists after reset()
}

// GET /quarnApi/pdn-requests?limit=&offset= → [Pdn] of the caller's employee, newest first.
SimResponse pdnRequests(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const qint64 limit = countParameter(request, "limit", 100);
    const qint64 offset = countParameter(request, "offset", 0);
    std::vector<const Json*> own;
    for (const Json& pdn : listOf(state, "pdn_requests")) {
        if (text(pdn, "employee_uuid") == caller.employeeUuid) own.push_back(&pdn);
    }
    std::stable_sort(own.begin(), own.end(), [](const Json* a, const Json* b) {
        return a->value("created_at", Json(0)).get<qint64>() > b->value("created_at", Json(0)).get<qint64>();
    });
    Json out = Json::array();
    for (qint64 i = offset; i < qint64(own.size()) && qint64(out.size()) < limit; ++i)
        out.push_back(*own[std::size_t(i)]);
    return SimResponse::json(200, out);
}

// POST /quarnApi/pdn-request-action {"action": "create", "data": {"message"}} → the new Pdn (state "new").
SimResponse pdnRequestAction(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const Json body = objectBody(request);
    const QString action = requireText(body, "action");
    const Json data = body.value("data", Json());
    if (!data.is_object()) rejectMember("data", "объектом");
    const QString message = optionalText(data, "message").value_or(QString());
    if (action != QLatin1String("create"))
        return SimResponse::failure(422, QStringLiteral("Неизвестное действие"), "unknown_action");
    if (message.trimmed().isEmpty())
        return SimResponse::failure(422, QStringLiteral("Запрос не содержит изменений"), "empty_message");
    const Json pdn = {
        {"uuid", str(SimState::newUuid())},
        {"created_at", SimState::nowMs() / 1000},
        {"creator_user_uuid", str(caller.userUuid)},
        {"state", "new"},
        {"requesting_person_uuid", str(caller.employeeUuid)},
        {"organization_uuid", caller.employee ? caller.employee->value("organization_uuid", Json()) : Json()},
        {"brief", "Изменение персональных данных"},
        {"message", str(message)},
        {"employee_uuid", str(caller.employeeUuid)}};
    list(state, "pdn_requests").push_back(pdn);
    return SimResponse::json(200, pdn);
}

// GET /quarnApi/push-msg-type → [PushType].
SimResponse pushTypes(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    return SimResponse::json(200, listOf(state, "push_types"));
}

// GET /quarnApi/push-user-subscribe → [PushSub] of the caller's employee.
SimResponse pushSubscriptions(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    Json out = Json::array();
    for (const Json& sub : listOf(state, "push_subscriptions")) {
        if (text(sub, "user") == caller.employeeUuid) out.push_back(sub);
    }
    return SimResponse::json(200, out);
}

// POST /quarnApi/push-user-subscribe {"push_msg_type_uuid", "user_uuid" (the employee uuid)} → PushSub.
// Subscribing twice answers the live subscription; a deleted one stays as it is and the new live one comes
// after it, as the platform keeps them.
SimResponse subscribe(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const Json body = objectBody(request);
    const QString type = requireText(body, "push_msg_type_uuid");
    const QString user = requireText(body, "user_uuid");
    if (user != caller.employeeUuid) return forbidden(QStringLiteral("Можно подписать только себя"));
    if (!state.find("push_types", type))
        return SimResponse::failure(422, QStringLiteral("Неизвестный тип уведомлений"), "unknown_push_type");
    Json& subs = list(state, "push_subscriptions");
    for (const Json& sub : subs) {
        if (text(sub, "user") == user && text(sub, "messageType") == type &&
            sub.value("deleted", Json(1)) == 0)
            return SimResponse::json(200, sub);
    }
    const Json sub = {
        {"uuid", str(SimState::newUuid())}, {"messageType", str(type)}, {"user", str(user)}, {"deleted", 0}};
    subs.push_back(sub);
    return SimResponse::json(200, sub);
}

// DELETE /quarnApi/push-user-subscribe/{uuid}: marks one of the caller's subscriptions deleted (the platform
// keeps it in the list with "deleted": 1).
SimResponse unsubscribe(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    Json& subs = list(state, "push_subscriptions");
    const QString uuid = request.params.value(0);
    const auto it =
        std::find_if(subs.begin(), subs.end(), [&](const Json& s) { return text(s, "uuid") == uuid; });
    if (it == subs.end()) return notFound(QStringLiteral("Подписка не найдена"));
    if (text(*it, "user") != caller.employeeUuid) return forbidden(QStringLiteral("Чужая подписка"));
    if (it->value("deleted", Json(1)) != 0) return notFound(QStringLiteral("Подписка не найдена"));
    (*it)["deleted"] = 1;
    return SimResponse::json(200, Json{{"success", true}});
}

// POST /quarnApi/push-user-device-token {"token", "tokenData"?} registers the device of the caller.
SimResponse registerToken(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller, ExpiredPassword::ALLOWED)) return *refused;
    const Json body = objectBody(request);
    const QString token = requireText(body, "token");
    const Json device = body.value("tokenData", Json());
    if (!device.is_null() && !device.is_object()) rejectMember("tokenData", "объектом");
    Json& tokens = list(state, "push_tokens");
    tokens.erase(std::remove_if(tokens.begin(), tokens.end(),
                                [&](const Json& t) { return text(t, "token") == token; }),
                 tokens.end());
    tokens.push_back(Json{{"token", str(token)}, {"user_uuid", str(caller.userUuid)}, {"tokenData", device}});
    return SimResponse::json(200, Json{{"success", true}});
}

// DELETE /quarnApi/push-user-device-token/delete?token= → {"deleted": n}; an unknown token deletes nothing.
SimResponse deleteToken(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller, ExpiredPassword::ALLOWED)) return *refused;
    const QString token = request.queryValue(QStringLiteral("token"));
    if (token.isEmpty())
        rejectInput(400, QStringLiteral("Нужен параметр token"), QStringLiteral("bad_request"));
    Json& tokens = list(state, "push_tokens");
    const auto before = tokens.size();
    tokens.erase(std::remove_if(tokens.begin(), tokens.end(),
                                [&](const Json& t) { return text(t, "token") == token; }),
                 tokens.end());
    return SimResponse::json(200, Json{{"deleted", before - tokens.size()}});
}

}  // namespace

void addProfileRoutes(RouteTable& table) {
    table.add("GET", "/quarnApi/pdn-requests", pdnRequests);
    table.add("POST", "/quarnApi/pdn-request-action", pdnRequestAction);
    table.add("GET", "/quarnApi/push-msg-type", pushTypes);
    table.add("GET", "/quarnApi/push-user-subscribe", pushSubscriptions);
    table.add("POST", "/quarnApi/push-user-subscribe", subscribe);
    table.add("DELETE", "/quarnApi/push-user-subscribe/{uuid}", unsubscribe);
    table.add("POST", "/quarnApi/push-user-device-token", registerToken);
    table.add("DELETE", "/quarnApi/push-user-device-token/delete", deleteToken);
}

}  // namespace darnovi::sim
