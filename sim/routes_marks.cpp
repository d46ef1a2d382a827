// Attendance: sending a mark, the marks reports, absences, work objects and the nearby-object query.
//
// A report of data["reports"] is kept in the simulator's flat form:
//   {"id", "employee_uuid", "object_uuid", "speciality_uuid", "organization_uuid", "datetime", "type",
//    "begin_time", "end_time", "begin_photo_uri", "end_photo_uri", "working_time", "comment",
//    "employee_personnel_number"}
// An arrival opens a report ("type" "open"); the departure at the same object closes it ("closed").
#include "route_table.h"
#include "routes_common.h"
#include "sim_state.h"

#include <QtMath>

#include <algorithm>

namespace darnovi::sim {

namespace {

// Shared lead-in of the refusal texts that rejectMark builds, giving "Некорректная отметка: "
// followed by the reason.
const QString kInvalidMark = QStringLiteral("Некорректная отметка");

// Haversine great-circle distance on a sphere of radius 6371 km: arguments in degrees, result in
// metres. One degree of latitude along a meridian gives a = sin²(0.5°) and so about 111,195 m.
// Height and the flattening of the Earth are ignored.
double distanceMetres(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kEarthRadius = 6'371'000.0;
    const double dLat = qDegreesToRadians(lat2 - lat1);
    const double dLon = qDegreesToRadians(lon2 - lon1);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(qDegreesToRadians(lat1)) *
                                                                   std::cos(qDegreesToRadians(lat2)) *
                                                                   std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadius * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

// Leaves by way of rejectInput and never returns, so after a failed test sendMark can dereference
// the optional or pointer it has just tested without an else branch.
[[noreturn]] void rejectMark(const QString& why, const char* error) {
    rejectInput(422, kInvalidMark + QStringLiteral(": ") + why, QString::fromLatin1(error));
}

// Whole minutes between the two times, leftover seconds dropped, as hours and two-digit minutes:
// 29,100 s are 485 minutes and give "8:05". Hours are neither padded nor wrapped, so a full day is
// "24:00". A departure before the arrival is clamped to "0:00".
QString workingTime(const QDateTime& in, const QDateTime& out) {
    const qint64 minutes = std::max<qint64>(0, in.secsTo(out) / 60);
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Stores the photo of a mark and answers its address ("@base/..."), or null without a photo.
Json storePhoto(SimState& state, qint64 reportId, const char* half, const std::optional<QString>& photo) {
    if (!photo || photo->isEmpty()) return Json();
    // The abort option makes a character outside the base64 alphabet fail the decoding. By default
    // Qt skips such characters, which would store a damaged picture instead of refusing the mark.
    const auto decoded =
        QByteArray::fromBase64Encoding(photo->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        rejectMark(QStringLiteral("фото не в base64"), "invalid_photo");
    // The half ("in" or "out") keeps the two photos of one report apart: report 1005 can own
    // mark-1005-in.jpg and mark-1005-out.jpg. The file is stored under "photo/" plus the name,
    // while the address carries the bare name; photoFile puts the same prefix back before its
    // lookup, so the two must change together.
    const QString name = QStringLiteral("mark-%1-%2.jpg").arg(reportId).arg(QLatin1String(half));
    state.files().insert(QStringLiteral("photo/") + name, {"image/jpeg", decoded.decoded});
    return str(QStringLiteral("@base/quarnApi/files/") + name);
}

// POST /quarnApi/mobile-track MarkRequest → 200 {"success": true, "report_id"}. Members of the wrong JSON
// type: 400. A mark the platform cannot take (unknown employee or object, a type other than "in"/"out",
// a time more than a day ahead or over 31 days back, a photo that is not base64): 422. An expired password:
// 403 "...expiration...". Without the permission "quarnApi.mobile-track.POST", and for another employee
// without "mobileApp.market.report.anotherEmployee": 403.
SimResponse sendMark(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const Json body = objectBody(request);
    // The typed reads come before the permission and value checks, so a member of the wrong JSON
    // type is answered as such even to a caller who may not send marks. Missing members pass here
    // as empty optionals and are judged further down.
    const std::optional<QString> employeeUuid = optionalText(body, "employee_uuid");
    const std::optional<qint64> trackTime = optionalInteger(body, "track_time");
    const std::optional<QString> trackType = optionalText(body, "track_type");
    const std::optional<QString> objectUuid = optionalText(body, "object_uuid");
    const std::optional<QString> address = optionalText(body, "object_address");
    const std::optional<QString> photo = optionalText(body, "photo_content_encoded");
    // is_on_object and geo_data are only checked for their type. Neither affects whether the mark
    // is accepted or which report it changes; they survive in the copy appended to "tracks". An
    // explicit null counts as not given.
    if (body.contains("is_on_object") && !body["is_on_object"].is_null() &&
        !body["is_on_object"].is_boolean())
        rejectMember("is_on_object", "true или false");
    if (body.contains("geo_data") && !body["geo_data"].is_null()) {
        const Json& geo = body["geo_data"];
        // A missing coordinate reads as null, which is not a number, so one test covers both the
        // missing and the mistyped case.
        if (!geo.is_object() || !geo.value("latitude", Json()).is_number() ||
            !geo.value("longitude", Json()).is_number())
            rejectMember("geo_data", "объектом с числами latitude и longitude");
    }

    if (!caller.hasPermission("quarnApi.mobile-track.POST"))
        return forbidden(QStringLiteral("Нет права отмечаться"));
    if (!employeeUuid || employeeUuid->isEmpty())
        rejectMark(QStringLiteral("не указан сотрудник"), "invalid_mark");
    const Json* employee = state.find("employees", *employeeUuid);
    if (!employee) rejectMark(QStringLiteral("сотрудник не найден"), "employee_not_found");
    // Marking oneself needs only the general permission; the second one is asked for when the
    // uuids differ. The employee has been looked up by now, so an unknown uuid gets
    // "employee_not_found" rather than this refusal.
    if (*employeeUuid != caller.employeeUuid &&
        !caller.hasPermission("mobileApp.market.report.anotherEmployee"))
        return forbidden(QStringLiteral("Нет права отмечать другого сотрудника"));
    if (!objectUuid || objectUuid->isEmpty()) rejectMark(QStringLiteral("не указан объект"), "invalid_mark");
    const Json* object = state.find("objects", *objectUuid);
    if (!object) rejectMark(QStringLiteral("объект не найден"), "object_not_found");
    // An empty optional equals neither text, so a missing track_type is refused here too. From
    // here on, a mark that is not "in" is certainly "out".
    if (trackType != QLatin1String("in") && trackType != QLatin1String("out"))
        rejectMark(QStringLiteral("тип отметки должен быть in или out"), "invalid_track_type");
    // track_time is in seconds, hence the division. Both ends of the window are included: with now
    // = 1,000,000,000 the accepted range is 997,321,600 to 1,000,086,400.
    const qint64 now = SimState::nowMs() / 1000;
    if (!trackTime || *trackTime > now + 86400 || *trackTime < now - 31 * 86400)
        rejectMark(QStringLiteral("время отметки вне допустимого диапазона"), "invalid_track_time");

    // The instant is expressed in the platform's zone before it is written out; reports and
    // reportsOn use the same zone when they decide which day a report belongs to.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(*trackTime, SimState::platformZone());
    // Indexing creates a missing list as null, and push_back turns null into an array, so data
    // without "reports" or "tracks" still works.
    Json& reports = state.data()["reports"];
    Json& tracks = state.data()["tracks"];
    // The log of raw marks keeps a short note in place of the picture, so it does not grow by a
    // whole photo per mark. The number in the note is the length of the encoded text, not of the
    // decoded file.
    Json kept = body;
    if (photo && !photo->isEmpty())
        kept["photo_content_encoded"] = QStringLiteral("<%1 bytes>").arg(photo->size()).toStdString();
    tracks.push_back(kept);

    // A departure closes the latest open report of the employee at the object within the last day.
    if (trackType == QLatin1String("out")) {
        // Reports are appended as marks come in, so walking backwards meets the last added one
        // first. With marks sent late, that need not be the one with the latest begin_time.
        for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
            // A report made by a lone departure has a null begin_time and drops out through
            // isValid. The limit of a day is inclusive: an arrival at 09:00 can be closed up to
            // 09:00:00 the next day, but not a second later.
            const QDateTime in = parseDateTime(text(*it, "begin_time"));
            if (text(*it, "employee_uuid") != *employeeUuid || text(*it, "object_uuid") != *objectUuid ||
                text(*it, "type") != QLatin1String("open") || !in.isValid() || in > at ||
                in.secsTo(at) > 86400)
                continue;
            // Only the departure half is filled in; "datetime" stays that of the arrival. A shift
            // from 22:00 to 06:00 is therefore still listed under the day it began, and both of
            // its marks answer the same report_id.
            const qint64 id = (*it)["id"].get<qint64>();
            (*it)["type"] = "closed";
            (*it)["end_time"] = str(isoDateTime(at));
            (*it)["end_photo_uri"] = storePhoto(state, id, "out", photo);
            (*it)["working_time"] = str(workingTime(in, at));
            return SimResponse::json(200, Json{{"success", true}, {"report_id", id}});
        }
    }
    // Reached by an arrival, and by a departure that found nothing to close. The latter becomes a
    // report that is closed from the start, with null begin_time and working_time. A repeated
    // arrival opens another report and leaves the earlier one open.
    const qint64 id = state.nextId("report", 1000);
    const bool arrival = trackType == QLatin1String("in");
    // The speciality comes from the employee but the organisation from the object. Both uuids are
    // copied into the report, so a later change of either source does not alter past marks. Each
    // conditional calls storePhoto for one half only, so a single file is stored.
    reports.push_back(
        Json{{"id", id},
             {"employee_uuid", str(*employeeUuid)},
             {"object_uuid", str(*objectUuid)},
             {"speciality_uuid", employee->value("speciality", Json::object()).value("uuid", Json())},
             {"organization_uuid", object->value("organization_uuid", Json())},
             {"datetime", str(isoDateTime(at))},
             {"type", arrival ? "open" : "closed"},
             {"begin_time", arrival ? Json(str(isoDateTime(at))) : Json()},
             {"end_time", arrival ? Json() : Json(str(isoDateTime(at)))},
             {"begin_photo_uri", arrival ? storePhoto(state, id, "in", photo) : Json()},
             {"end_photo_uri", arrival ? Json() : storePhoto(state, id, "out", photo)},
             {"working_time", Json()},
             {"comment", address ? Json(str(*address)) : Json()},
             {"employee_personnel_number", employee->value("personnel_number", Json())}});
    return SimResponse::json(200, Json{{"success", true}, {"report_id", id}});
}

// A filter condition [op, value] of a search body; `op` must be as given.
Json condition(const Json& filters, const char* key, const char* op) {
    // A missing or null filter yields null and the caller decides what that means: reports refuses
    // it for employee_uuid, while period takes it as no restriction.
    if (!filters.contains(key) || filters[key].is_null()) return Json();
    const Json& c = filters[key];
    if (!c.is_array() || c.size() != 2 || c[0] != op)
        rejectMember(
            key, op == std::string("=") ? "условием [\"=\", значение]" : "условием [\"between\", [от, до]]");
    // The value is handed back unchecked; its type is the caller's to test.
    return c[1];
}

// Turns the value of a "between" condition into two dates, both ends included. Without a condition
// both dates are invalid, and callers test from.isValid() to skip the filter. A reversed pair is
// not refused; it simply matches nothing.
std::pair<QDate, QDate> period(const Json& range, const char* key) {
    if (range.is_null()) return {};
    // The bare value is wrapped in a one-member object so that optionalTextList can check it and
    // name the right key in its refusal.
    const std::optional<QStringList> dates = optionalTextList(Json{{key, range}}, key);
    if (!dates || dates->size() != 2) rejectMember(key, "условием [\"between\", [от, до]]");
    const QDate from = QDate::fromString(dates->at(0), Qt::ISODate);
    const QDate to = QDate::fromString(dates->at(1), Qt::ISODate);
    if (!from.isValid() || !to.isValid()) rejectMember(key, "парой дат yyyy-MM-dd");
    return {from, to};
}

// POST /quarnApi/search/reports {"limit", "model", "filters": {"employee_uuid": ["=", uuid],
// "datetime": ["between", [from, to]]}, "attributes"} → {"reports": [Mark]}, newest first.
SimResponse reports(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const Json body = objectBody(request);
    const qint64 limit = countMember(body, "limit", -1);
    const Json filters = body.value("filters", Json::object());
    if (!filters.is_object()) rejectMember("filters", "объектом");
    const Json employee = condition(filters, "employee_uuid", "=");
    // This filter is compulsory: a missing condition arrives as null and fails the same test as a
    // value of another type.
    if (!employee.is_string()) rejectMember("employee_uuid", "условием [\"=\", uuid]");
    const auto [from, to] = period(condition(filters, "datetime", "between"), "datetime");

    // The pointers refer to entries of the list that listOf gives, so that list must stay
    // unchanged until the answer is built.
    std::vector<const Json*> found;
    for (const Json& report : listOf(state, "reports")) {
        if (report.value("employee_uuid", Json()) != employee) continue;
        // The day is taken in the platform's zone, not from the stored text. In a zone three hours
        // ahead of UTC, 22:30 UTC on 1 May counts as 2 May.
        const QDate day = parseDateTime(text(report, "datetime")).toTimeZone(SimState::platformZone()).date();
        if (from.isValid() && (day < from || day > to)) continue;
        found.push_back(&report);
    }
    // Sorting comes before the limit, so a limit of 2 keeps the two newest of all matches. Parsed
    // times are compared rather than texts, and the stable sort leaves reports with equal times in
    // list order.
    std::stable_sort(found.begin(), found.end(), [](const Json* a, const Json* b) {
        return parseDateTime(text(*a, "datetime")) > parseDateTime(text(*b, "datetime"));
    });
    Json out = Json::array();
    for (const Json* report : found) {
        if (limit >= 0 && qint64(out.size()) >= limit) break;
        out.push_back(markReport(state, *report));
    }
    // The photo addresses still begin with the "@base" that storePhoto wrote, which is why the
    // answer goes through withBase.
    return SimResponse::json(200, withBase(Json{{"reports", out}}, request));
}

// POST /quarnApi/search/employee-state-items {"filters": {"date_start": ["between", [from, to]]}, "limit",
// "attributes"} → {"employee-state-items": [Absense]}: the absences that begin in the period (all employees
// of the organisation; the client keeps its own).
SimResponse absences(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const Json body = objectBody(request);
    // A body without a limit gets at most 50 items here, unlike reports, where it means all. A
    // negative limit lifts the cap.
    const qint64 limit = countMember(body, "limit", 50);
    const Json filters = body.value("filters", Json::object());
    if (!filters.is_object()) rejectMember("filters", "объектом");
    const auto [from, to] = period(condition(filters, "date_start", "between"), "date_start");
    Json out = Json::array();
    for (const Json& item : listOf(state, "absences")) {
        if (limit >= 0 && qint64(out.size()) >= limit) break;
        const QDate start = parseDate(text(item, "date_start"));
        // Only the first day counts: an absence from 28 January to 5 February is not in the answer
        // for February.
        if (from.isValid() && (start < from || start > to)) continue;
        out.push_back(item);
    }
    return SimResponse::json(200, Json{{"employee-state-items", out}});
}

// GET /quarnApi/objects?limit=&offset=&with=track_areas&search= → [OObject]. The search matches title and
// addresses without regard to case; geofence areas only with "with=track_areas".
SimResponse objects(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const qint64 limit = countParameter(request, "limit", -1);
    const qint64 offset = countParameter(request, "offset", 0);
    // "with" is read as a comma-separated list, so track_areas is also recognised among other
    // values.
    const bool withAreas =
        request.queryValue(QStringLiteral("with")).split(u',').contains(QLatin1String("track_areas"));
    const QString search = request.queryValue(QStringLiteral("search")).trimmed();
    Json out = Json::array();
    qint64 index = 0;
    for (const Json& object : listOf(state, "objects")) {
        if (!search.isEmpty() && !containsFolded(text(object, "title"), search) &&
            !containsFolded(text(object, "address"), search) &&
            !containsFolded(text(object, "full_address"), search))
            continue;
        // The offset counts matching objects, not all of them, because the search filter runs
        // first. With matches A to E, offset 2 and limit 2 give C and D.
        if (index++ < offset) continue;
        if (limit >= 0 && qint64(out.size()) >= limit) break;
        out.push_back(workObject(object, withAreas));
    }
    return SimResponse::json(200, out);
}

// POST /quarnApi/object-distance {"point": {"latitude", "longitude"}} → [{"object": OObject, "distance": m}]
// for the objects within data["object_distance_radius"] metres (5000 by default), nearest first.
SimResponse objectDistance(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const Json body = objectBody(request);
    const Json point = body.value("point", Json());
    if (!point.is_object() || !point.value("latitude", Json()).is_number() ||
        !point.value("longitude", Json()).is_number())
        rejectMember("point", "объектом с числами latitude и longitude");
    const double lat = point["latitude"].get<double>();
    const double lon = point["longitude"].get<double>();
    if (lat < -90 || lat > 90 || lon < -180 || lon > 180)
        return SimResponse::failure(422, QStringLiteral("Координаты вне допустимого диапазона"),
                                    "invalid_point");
    const double radius = state.data().value("object_distance_radius", Json(5000)).get<double>();
    std::vector<std::pair<double, const Json*>> near;
    for (const Json& object : listOf(state, "objects")) {
        bool okLat = false, okLon = false;
        const double oLat = text(object, "latitude").toDouble(&okLat);
        const double oLon = text(object, "longitude").toDouble(&okLon);
        if (!okLat || !okLon) continue;
        const double d = distanceMetres(lat, lon, oLat, oLon);
        if (d <= radius) near.emplace_back(d, &object);
    }
    // The radius test and the order use the exact distance; rounding to a tenth of a metre happens
    // only in the answer, where 123.456 becomes 123.5.
    std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json out = Json::array();
    for (const auto& [d, object] : near)
        out.push_back(Json{{"object", workObject(*object, true)}, {"distance", std::round(d * 10) / 10}});
    return SimResponse::json(200, out);
}

}  // namespace

// Works on a copy, so the stored object keeps its areas. Erasing a key that is not there does
// nothing.
Json workObject(const Json& object, bool withAreas) {
    Json out = object;
    if (!withAreas) out.erase("track_areas");
    return out;
}

// Expands the flat report into the client's form by replacing the uuids with the entries they
// refer to. A reference that finds nothing becomes null instead of failing the answer, and a
// member missing from the report is still present as null. The object comes without its geofence
// areas.
Json markReport(const SimState& state, const Json& report) {
    const Json* object = state.find("objects", text(report, "object_uuid"));
    const Json* speciality = state.find("specialities", text(report, "speciality_uuid"));
    const Json* organization = state.find("organizations", text(report, "organization_uuid"));
    return Json{{"id", report.value("id", Json())},
                {"datetime", report.value("datetime", Json())},
                {"object", object ? workObject(*object, false) : Json()},
                {"speciality", speciality ? *speciality : Json()},
                {"organization", organization ? *organization : Json()},
                {"type", report.value("type", Json())},
                {"begin_time", report.value("begin_time", Json())},
                {"end_time", report.value("end_time", Json())},
                {"begin_photo_uri", report.value("begin_photo_uri", Json())},
                {"end_photo_uri", report.value("end_photo_uri", Json())},
                {"comment", report.value("comment", Json())},
                {"working_time", report.value("working_time", Json())},
                {"deleted", false},
                {"standard_photo_uri_by_date", Json()},
                {"employee_personnel_number", report.value("employee_personnel_number", Json())}};
}

// Gives the reports in their flat stored form, in list order, not expanded by markReport. An empty
// objectUuid means any object. The day is judged in the platform's zone, as in the period filter
// of reports.
Json reportsOn(const SimState& state, const QString& employeeUuid, const QDate& day,
               const QString& objectUuid) {
    Json out = Json::array();
    for (const Json& report : listOf(state, "reports")) {
        if (text(report, "employee_uuid") != employeeUuid) continue;
        if (!objectUuid.isEmpty() && text(report, "object_uuid") != objectUuid) continue;
        if (parseDateTime(text(report, "datetime")).toTimeZone(SimState::platformZone()).date() == day)
            out.push_back(report);
    }
    return out;
}

// The handlers are local to this file, so a new one becomes reachable only once it is added here.
void addMarkRoutes(RouteTable& table) {
    table.add("POST", "/quarnApi/mobile-track", sendMark);
    table.add("POST", "/quarnApi/search/reports", reports);
    table.add("POST", "/quarnApi/search/employee-state-items", absences);
    table.add("GET", "/quarnApi/objects", objects);
    table.add("POST", "/quarnApi/object-distance", objectDistance);
}

}  // namespace darnovi::sim
