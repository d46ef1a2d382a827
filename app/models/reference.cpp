/*
 * Converts the reference records used by the filters, the lists that wrap them and the paged
 * search requests between members, JSON and text. The list types hand each element to its own
 * record type, so a change to Organization or Speciality also changes what OrganizationsData or
 * SpecialitiesData reads and writes. The search requests are only written. Organization also picks
 * the name and address to display, treating empty texts as missing.
 */
#include "models/reference.h"

namespace darnovi {

using json::put;
using json::read;

Unit Unit::fromJson(const Json& j) {
    Unit u;
    read(j, "name", u.name);
    read(j, "uuid", u.uuid);
    return u;
}

Json Unit::toJson() const {
    Json j = Json::object();
    put(j, "name", name);
    put(j, "uuid", uuid);
    return j;
}

QString Unit::toString() const {
    return text::Form("Unit").add("name", name).add("uuid", uuid).str();
}

// The keys are the same as those of Unit, so the same JSON object can be read as either type.
Owner Owner::fromJson(const Json& j) {
    Owner o;
    read(j, "name", o.name);
    read(j, "uuid", o.uuid);
    return o;
}

Json Owner::toJson() const {
    Json j = Json::object();
    put(j, "name", name);
    put(j, "uuid", uuid);
    return j;
}

QString Owner::toString() const {
    return text::Form("Owner").add("name", name).add("uuid", uuid).str();
}

Organization Organization::fromJson(const Json& j) {
    Organization o;
    read(j, "name", o.name);
    read(j, "short_name", o.short_name);
    read(j, "uuid", o.uuid);
    read(j, "address_legal", o.address_legal);
    // This id goes through readLooseId rather than read because it may arrive as a number. It is
    // held as text, so an id that came as 17 is written back by toJson as "17".
    json::readLooseId(j, "id", o.id);
    read(j, "logo_url", o.logo_url);
    read(j, "checked", o.checked);
    return o;
}

Json Organization::toJson() const {
    Json j = Json::object();
    put(j, "name", name);
    put(j, "short_name", short_name);
    put(j, "uuid", uuid);
    put(j, "address_legal", address_legal);
    put(j, "id", id);
    put(j, "logo_url", logo_url);
    // The selection flag is part of the JSON, so a filter saved through toJson keeps which entries
    // were ticked.
    put(j, "checked", checked);
    return j;
}

QString Organization::toString() const {
    return text::Form("Organization")
        .add("name", name)
        .add("short_name", short_name)
        .add("uuid", uuid)
        .add("address_legal", address_legal)
        .add("id", id)
        .add("logo_url", logo_url)
        .add("checked", checked)
        .str();
}

// Empty names are passed over, but the fallback is returned as given, even when empty. With name
// "" and short_name "North" the result is "North", and the fallback is not looked at.
QString Organization::getNameNew(const std::optional<QString>& fallback) const {
    if (name && !name->isEmpty()) return *name;
    if (short_name && !short_name->isEmpty()) return *short_name;
    if (fallback) return *fallback;
    return QStringLiteral("");
}

// An unset address and an empty one give the same result, so a caller that must tell them apart
// has to read address_legal itself.
QString Organization::getAddressNew() const {
    if (address_legal && !address_legal->isEmpty()) return *address_legal;
    return QStringLiteral("");
}

Speciality Speciality::fromJson(const Json& j) {
    Speciality s;
    read(j, "name", s.name);
    read(j, "uuid", s.uuid);
    // Read loosely like the organisation's id, so a numeric id is accepted here as well.
    json::readLooseId(j, "id", s.id);
    read(j, "serial_number", s.serial_number);
    read(j, "available_for_outsource", s.available_for_outsource);
    read(j, "organization_uuid", s.organization_uuid);
    read(j, "checked", s.checked);
    return s;
}

Json Speciality::toJson() const {
    Json j = Json::object();
    put(j, "name", name);
    put(j, "uuid", uuid);
    put(j, "id", id);
    put(j, "serial_number", serial_number);
    put(j, "available_for_outsource", available_for_outsource);
    put(j, "organization_uuid", organization_uuid);
    put(j, "checked", checked);
    return j;
}

// Two specialities that differ only in their id give the same text, so this form cannot serve as a
// key.
QString Speciality::toString() const {
    return text::Form("Speciality")
        .add("name", name)
        .add("uuid", uuid)
        .add("serial_number", serial_number)
        .add("available_for_outsource", available_for_outsource)
        .add("organization_uuid", organization_uuid)
        .add("checked", checked)
        .str();
}

OrganizationsData OrganizationsData::fromJson(const Json& j) {
    OrganizationsData d;
    // The list is optional, which lets an unset list be told apart from an empty one.
    read(j, "organizations", d.organizations);
    return d;
}

Json OrganizationsData::toJson() const {
    Json j = Json::object();
    put(j, "organizations", organizations);
    return j;
}

QString OrganizationsData::toString() const {
    return text::Form("OrganizationsData").add("organizations", organizations).str();
}

SpecialitiesData SpecialitiesData::fromJson(const Json& j) {
    SpecialitiesData d;
    read(j, "specialities", d.specialities);
    return d;
}

Json SpecialitiesData::toJson() const {
    Json j = Json::object();
    put(j, "specialities", specialities);
    return j;
}

QString SpecialitiesData::toString() const {
    return text::Form("SpecialitiesData").add("specialities", specialities).str();
}

// Both values are texts and go out as JSON strings: a page of 20 entries starting at 40 is
// {"limit": "20", "offset": "40"}.
Json ObjectsLimitRequest::toJson() const {
    Json j = Json::object();
    put(j, "limit", limit);
    put(j, "offset", offset);
    return j;
}

QString ObjectsLimitRequest::toString() const {
    return text::Form("ObjectsLimitRequest").add("limit", limit).add("offset", offset).str();
}

// No offset is written here. The limit has no default, so the caller has to fill it in.
Json NoLimitRequest::toJson() const {
    Json j = Json::object();
    put(j, "limit", limit);
    return j;
}

QString NoLimitRequest::toString() const {
    return text::Form("NoLimitRequest").add("limit", limit).str();
}

}  // namespace darnovi
