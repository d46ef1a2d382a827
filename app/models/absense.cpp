#include "models/absense.h"

#include "models/mark.h"

namespace darnovi {

using json::put;
using json::read;

TimeQualifier TimeQualifier::fromJson(const Json& j) {
    TimeQualifier t;
    json::check(j, "uuid", Json::value_t::string);
    json::check(j, "is_working", Json::value_t::boolean);
    read(j, "code", t.code);
    json::check(j, "description", Json::value_t::string);
    return t;
}

Json TimeQualifier::toJson() const {
    Json j = Json::object();
    put(j, "code", code);
    return j;
}

QString TimeQualifier::toString() const {
    return text::Form("TimeQualifier").add("code", code).str();
}

bool TimeQualifier::isVacation() const {
    return code && *code == QStringLiteral("ОТ");
}

Absense Absense::fromJson(const Json& j) {
    Absense a;
    read(j, "uuid", a.uuid);
    read(j, "deleted", a.deleted);
    read(j, "date_start", a.date_start);
    read(j, "date_end", a.date_end);
    read(j, "document_uuid", a.document_uuid);
    read(j, "employee_uuid", a.employee_uuid);
    read(j, "time_qualifier", a.time_qualifier);
    return a;
}

Json Absense::toJson() const {
    Json j = Json::object();
    put(j, "uuid", uuid);
    put(j, "deleted", deleted);
    put(j, "date_start", date_start);
    put(j, "date_end", date_end);
    put(j, "document_uuid", document_uuid);
    put(j, "employee_uuid", employee_uuid);
    put(j, "time_qualifier", time_qualifier);
    return j;
}

QString Absense::toString() const {
    return text::Form("Absense")
        .add("uuid", uuid)
        .add("deleted", deleted)
        .add("date_start", date_start)
        .add("date_end", date_end)
        .add("document_uuid", document_uuid)
        .str();
}

Json AbsenseFilters::toJson() const {
    Json j = Json::object();
    j["date_start"] =
        Json::array({"between", Json::array({isoDate(start).toStdString(), isoDate(end).toStdString()})});
    return j;
}

QString AbsenseFilters::toString() const {
    return text::Form("AbsenseFilters").add("date_start", toJson()["date_start"]).str();
}

Json AbsenseRequest::toJson() const {
    Json j = Json::object();
    j["filters"] = filters.toJson();
    j["limit"] = "50";
    j["attributes"] =
        Json::array({"uuid", "date_start", "date_end", "employee_uuid", "document_uuid", "time_qualifier"});
    return j;
}

QString AbsenseRequest::toString() const {
    return text::Form("AbsenseRequest").add("filters", filters).add("limit", QStringLiteral("50")).str();
}

AbsenseResponse AbsenseResponse::fromJson(const Json& j) {
    AbsenseResponse r;
    read(j, "employee-state-items", r.employee_states);
    return r;
}

Json AbsenseResponse::toJson() const {
    Json j = Json::object();
    put(j, "employee-state-items", employee_states);
    return j;
}

QString AbsenseResponse::toString() const {
    return text::Form("AbsenseResponse").add("employee_states", employee_states).str();
}

}  // namespace darnovi
