// Employee profiles, the employee QR image, the server face search, the organisation's settings, photo
// files, and the reference data of the filters (owner unit, organisations, specialities).
#include "route_table.h"
#include "routes_common.h"
#include "sim_images.h"
#include "sim_state.h"

namespace darnovi::sim {

namespace {

// GET /quarnApi/employees/{uuid} → UserData. The answer's "Date" header is the client's trusted time.
SimResponse employee(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const Json* found = state.find("employees", request.params.value(0));
    if (!found) return notFound(QStringLiteral("Сотрудник не найден"));
    return SimResponse::json(200, withBase(*found, request));
}

// GET /quarnApi/employee-qr/{uuid} → PNG. The QR code's text is the employee uuid itself, which is what
// the mark flow looks up (GET /employees/{uuid}) after scanning a colleague's code. A user sees only
// their own code and needs the permission "quarnApi.employee-qr.GET".
SimResponse employeeQr(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const QString uuid = request.params.value(0);
    if (!state.find("employees", uuid)) return notFound(QStringLiteral("Сотрудник не найден"));
    if (!caller.hasPermission("quarnApi.employee-qr.GET"))
        return forbidden(QStringLiteral("Нет доступа к QR-коду сотрудника"));
    if (uuid != caller.employeeUuid) return forbidden(QStringLiteral("Можно получить только свой QR-код"));
    SimResponse response;
    response.body = qrCodePng(uuid);
    response.contentType = "image/png";
    return response;
}

// The parts of a multipart/form-data body: (name, content) pairs. Throws InputError 400 when the body is
// not multipart.
QList<QPair<QByteArray, QByteArray>> multipartParts(const SimRequest& request) {
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.toLower().startsWith("multipart/form-data") || at < 0)
        rejectInput(400, QStringLiteral("Ожидается multipart/form-data"), QStringLiteral("bad_request"));
    QByteArray boundary = type.mid(at + 9).trimmed();
    if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    QList<QPair<QByteArray, QByteArray>> parts;
    qsizetype pos = request.body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (request.body.mid(pos, 2) == "--") break;
        const qsizetype next = request.body.indexOf("\r\n" + delimiter, pos);
        if (next < 0) break;
        const QByteArray part = request.body.mid(pos, next - pos);
        const qsizetype split = part.indexOf("\r\n\r\n");
        if (split >= 0) {
            const QByteArray head = part.left(split);
            QByteArray name;
            const qsizetype n = head.indexOf("name=\"");
            if (n >= 0) name = head.mid(n + 6, head.indexOf('"', n + 6) - n - 6);
            parts.append({name, part.mid(split + 4)});
        }
        pos = next + 2;
    }
    return parts;
}

// POST /quarnApi/recognize/search-by-image, multipart with parts "faces[]" → GlobalSearch. The simulator
// matches no faces: every photo finds the caller's colleagues (employees of the same organisation but the
// caller), with fixed distances.
SimResponse searchByImage(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    int faces = 0;
    for (const auto& [name, content] : multipartParts(request)) {
        if (name == "faces[]" && !content.isEmpty()) ++faces;
    }
    if (faces == 0)
        return SimResponse::failure(422, QStringLiteral("Не передано ни одной фотографии лица"), "no_faces");
    const QString organization = caller.employee ? text(*caller.employee, "organization_uuid") : QString();
    const Json* org = state.find("organizations", organization);
    Json employees = Json::array();
    double distance = 0.38;
    for (const Json& e : listOf(state, "employees")) {
        if (text(e, "uuid") == caller.employeeUuid || text(e, "organization_uuid") != organization) continue;
        const Json person = e.value("natural_person", Json::object());
        const QString name =
            QStringList{text(person, "last_name"), text(person, "first_name"), text(person, "second_name")}
                .join(u' ')
                .simplified();
        const Json speciality = e.value("speciality", Json::object());
        employees.push_back(Json{
            {"uuid", e["uuid"]},
            {"visible_name", str(name)},
            {"organization", Json{{"uuid", str(organization)}, {"name", org ? (*org)["name"] : Json()}}},
            {"speciality",
             Json{{"uuid", speciality.value("uuid", Json())}, {"name", speciality.value("name", Json())}}},
            {"distance", distance}});
        distance += 0.17;
    }
    return SimResponse::json(200, Json{{"employees", employees}});
}

// GET /quarnApi/organization-settings → OrganizationSettings.
SimResponse organizationSettings(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    return SimResponse::json(200, state.data().value("organization_settings", Json::object()));
}

// GET /quarnApi/files/{name}: photos (marks, the profile's reference photo). Open without a token, as the
// client's image loaders send none. A stored photo (a sent mark's) is served as sent; any other name
// ending in ".jpg" gets a placeholder drawn from the name.
SimResponse photoFile(SimState& state, const SimRequest& request) {
    const QString name = request.params.value(0);
    const auto stored = state.files().constFind(QStringLiteral("photo/") + name);
    SimResponse response;
    if (stored != state.files().cend()) {
        response.body = stored->bytes;
        response.contentType = stored->mimeType;
        return response;
    }
    if (!name.endsWith(QLatin1String(".jpg"))) return notFound(QStringLiteral("Файл не найден"));
    response.body = placeholderJpeg(name);
    response.contentType = "image/jpeg";
    return response;
}

// GET /quarnApi/get-owner-unit → Unit of the caller's organisation.
SimResponse ownerUnit(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    return SimResponse::json(200, state.data().value("owner_unit", Json::object()));
}

// One page of data[collection] for a body {"limit", "offset"} (texts or integers; "-1" or no limit: all).
Json page(const SimState& state, const char* collection, const Json& body) {
    const qint64 limit = countMember(body, "limit", -1);
    const qint64 offset = countMember(body, "offset", 0);
    if (offset < 0) rejectMember("offset", "неотрицательным числом");
    const Json all = state.data().value(collection, Json::array());
    Json out = Json::array();
    for (qint64 i = offset; i < qint64(all.size()) && (limit < 0 || i < offset + limit); ++i)
        out.push_back(all[std::size_t(i)]);
    return out;
}

// POST /quarnApi/search/organizations {"limit", "offset"} → {"organizations": [...]}.
SimResponse organizations(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    return SimResponse::json(200, Json{{"organizations", page(state, "organizations", objectBody(request))}});
}

// POST /quarnApi/search/specialities {"limit"[, "offset"]} → {"specialities": [...]}.
SimResponse specialities(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    return SimResponse::json(200, Json{{"specialities", page(state, "specialities", objectBody(request))}});
}

}  // namespace

void addEmployeeRoutes(RouteTable& table) {
    table.add("GET", "/quarnApi/employees/{uuid}", employee);
    table.add("GET", "/quarnApi/employee-qr/{uuid}", employeeQr);
    table.add("POST", "/quarnApi/recognize/search-by-image", searchByImage);
    table.add("GET", "/quarnApi/organization-settings", organizationSettings);
    table.add("GET", "/quarnApi/files/{name}", photoFile);
    table.add("GET", "/quarnApi/get-owner-unit", ownerUnit);
    table.add("POST", "/quarnApi/search/organizations", organizations);
    table.add("POST", "/quarnApi/search/specialities", specialities);
}

}  // namespace darnovi::sim
