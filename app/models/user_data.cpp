/*
 * Decodes the employee profile and the face search answer from JSON, writes them back, and derives
 * the texts shown from them. UserData gathers the work site, the speciality and the person's
 * names, and GlobalSearch wraps a list of GSEmployee. The way back is not complete: UserData
 * leaves out the person's names and GlobalSearch leaves out onObject, so a record that was written
 * and read again lacks them. The derived texts fall back to an empty string instead of failing.
 */
#include "models/user_data.h"

#include "models/dates.h"

namespace darnovi {

using json::put;
using json::read;

OrgObject OrgObject::fromJson(const Json& j) {
    OrgObject o;
    read(j, "uuid", o.uuid);
    read(j, "full_address", o.full_address);
    read(j, "address", o.address);
    read(j, "title", o.title);
    return o;
}

Json OrgObject::toJson() const {
    Json j = Json::object();
    put(j, "title", title);
    put(j, "address", address);
    put(j, "full_address", full_address);
    put(j, "uuid", uuid);
    return j;
}

QString OrgObject::toString() const {
    return text::Form("OrgObject")
        .add("title", title)
        .add("address", address)
        .add("full_address", full_address)
        .add("uuid", uuid)
        .str();
}

// An empty text counts as missing for both addresses: with full_address "" and address "Main St 5"
// the result is "Main St 5". The title is the last resort and is returned even when empty, so with
// nothing set the result is "".
QString OrgObject::getTitle() const {
    if (full_address && !full_address->isEmpty()) return *full_address;
    if (address && !address->isEmpty()) return *address;
    return title.value_or(QStringLiteral(""));
}

// Copies four fields into a fresh OObject; whatever else that type holds keeps its default value.
OObject OrgObject::toObject() const {
    OObject o;
    o.title = title;
    o.address = address;
    o.full_address = full_address;
    o.uuid = uuid;
    return o;
}

NaturalPerson NaturalPerson::fromJson(const Json& j) {
    NaturalPerson p;
    read(j, "first_name", p.first_name);
    read(j, "last_name", p.last_name);
    read(j, "second_name", p.second_name);
    return p;
}

Json NaturalPerson::toJson() const {
    Json j = Json::object();
    put(j, "first_name", first_name);
    put(j, "last_name", last_name);
    put(j, "second_name", second_name);
    return j;
}

QString NaturalPerson::toString() const {
    return text::Form("NaturalPerson")
        .add("first_name", first_name)
        .add("last_name", last_name)
        .add("second_name", second_name)
        .str();
}

UserData UserData::fromJson(const Json& j) {
    UserData u;
    read(j, "object", u.object);
    read(j, "speciality", u.speciality);
    read(j, "standard_photo_image_uri", u.standard_photo_image_uri);
    // The field is a plain bool and cannot be unset, so the value is read into an optional first
    // and value_or turns "not given" into false. After this, a server that said false and one that
    // said nothing look the same.
    std::optional<bool> face;
    read(j, "face_recognition_enabled", face);
    u.face_recognition_enabled = face.value_or(false);
    read(j, "birthday_date", u.birthday_date);
    read(j, "email", u.email);
    read(j, "natural_person", u.natural_person);
    return u;
}

// Since natural_person is not written, a UserData restored from this JSON returns "" from
// getName(), even if the original had a name.
Json UserData::toJson() const {
    Json j = Json::object();
    put(j, "object", object);
    put(j, "birthday_date", birthday_date);
    put(j, "email", email);
    put(j, "speciality", speciality);
    put(j, "standard_photo_image_uri", standard_photo_image_uri);
    put(j, "face_recognition_enabled", face_recognition_enabled);
    return j;
}

QString UserData::toString() const {
    return text::Form("UserData")
        .add("birthday_date", birthday_date)
        .add("email", email)
        .add("natural_person", natural_person)
        .add("object", object)
        .add("speciality", speciality)
        .add("standard_photo_image_uri", standard_photo_image_uri)
        .add("face_recognition_enabled", face_recognition_enabled)
        .str();
}

// Unset and empty parts are dropped before joining, so no double or trailing blanks arise: "Anna",
// "" and "Lee" give "Anna Lee".
QString UserData::getName() const {
    if (!natural_person) return QStringLiteral("");
    QStringList parts;
    // The loop runs over pointers to the optionals, which avoids copying them; *p is the optional
    // and **p its text. The order in this list is the order in the result.
    for (const auto* p :
         {&natural_person->first_name, &natural_person->last_name, &natural_person->second_name}) {
        if (*p && !(*p)->isEmpty()) parts.append(**p);
    }
    return parts.join(QLatin1Char(' '));
}

// The date stays text in the record and is parsed on each call: "1990-03-07" gives "07.03.1990".
// MM must stay in upper case, as Qt reads mm as minutes.
QString UserData::formatBirthday() const {
    const auto d = dates::parseIso(birthday_date);
    if (!d) return QStringLiteral("");
    return d->toString(QStringLiteral("dd.MM.yyyy"));
}

// Here speciality is a Unit, like organization, and not the Speciality type that UserData uses
// under the same key.
GSEmployee GSEmployee::fromJson(const Json& j) {
    GSEmployee e;
    read(j, "uuid", e.uuid);
    read(j, "visible_name", e.visible_name);
    read(j, "organization", e.organization);
    read(j, "speciality", e.speciality);
    read(j, "distance", e.distance);
    return e;
}

Json GSEmployee::toJson() const {
    Json j = Json::object();
    put(j, "uuid", uuid);
    put(j, "visible_name", visible_name);
    put(j, "organization", organization);
    put(j, "speciality", speciality);
    put(j, "distance", distance);
    return j;
}

QString GSEmployee::toString() const {
    return text::Form("GSEmployee")
        .add("uuid", uuid)
        .add("visible_name", visible_name)
        .add("organization", organization)
        .add("speciality", speciality)
        .add("distance", distance)
        .str();
}

// Leaves onObject unset, which is distinct from false: it means the capture step has not decided
// yet.
GlobalSearch GlobalSearch::fromJson(const Json& j) {
    GlobalSearch g;
    read(j, "employees", g.employees);
    return g;
}

Json GlobalSearch::toJson() const {
    Json j = Json::object();
    put(j, "employees", employees);
    return j;
}

// Shows the employees only, so a set onObject cannot be seen in this text.
QString GlobalSearch::toString() const {
    return text::Form("GlobalSearch").add("employees", employees).str();
}

}  // namespace darnovi
