/*
 * Turns attendance marks, the reports query and its answer into JSON and one-line text, and reads
 * marks and answers back from JSON. Reading goes through the strict json::read, so one member of a
 * wrong type throws and gives up the whole answer. MarksRequest builds the query from its filters
 * and attribute names, and MarksResponse turns the "reports" list into Mark records. The
 * formatting methods then derive display texts from the stored raw times and nested records.
 */
#include "models/mark.h"

#include "models/dates.h"

namespace darnovi {

using json::put;
using json::putIfSet;
using json::read;

// An invalid QDate gives an empty string, so a caller that needs a real date has to check it
// first.
QString isoDate(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Strict, unlike TrackPoint: the integer 55 is accepted as 55.0, but the text "55.7" throws
// DecodeError.
GpsData GpsData::fromJson(const Json& j) {
    GpsData g;
    read(j, "latitude", g.latitude);
    read(j, "longitude", g.longitude);
    return g;
}

Json GpsData::toJson() const {
    Json j = Json::object();
    put(j, "latitude", latitude);
    put(j, "longitude", longitude);
    return j;
}

QString GpsData::toString() const {
    return text::Form("GpsData").add("latitude", latitude).add("longitude", longitude).str();
}

MarkRequest MarkRequest::fromJson(const Json& j) {
    MarkRequest m;
    read(j, "employee_uuid", m.employee_uuid);
    read(j, "track_time", m.track_time);
    read(j, "track_type", m.track_type);
    read(j, "object_uuid", m.object_uuid);
    read(j, "geo_data", m.geo_data);
    read(j, "object_address", m.object_address);
    read(j, "is_on_object", m.is_on_object);
    read(j, "photo_content_encoded", m.photo_content_encoded);
    return m;
}

// The first four keys are written even when empty, as JSON null, while the last four are left out
// when unset. fromJson reads null and absent alike, so a mark survives being written and read
// again.
Json MarkRequest::toJson() const {
    Json j = Json::object();
    put(j, "employee_uuid", employee_uuid);
    put(j, "track_time", track_time);
    put(j, "track_type", track_type);
    put(j, "object_uuid", object_uuid);
    putIfSet(j, "geo_data", geo_data);
    putIfSet(j, "object_address", object_address);
    putIfSet(j, "is_on_object", is_on_object);
    putIfSet(j, "photo_content_encoded", photo_content_encoded);
    return j;
}

// The address and the on-object flag do not appear in this text.
QString MarkRequest::toString() const {
    std::optional<QString> photo;
    if (photo_content_encoded) photo = photo_content_encoded->left(50);
    return text::Form("MarkRequest")
        .add("employee_uuid", employee_uuid)
        .add("object_uuid", object_uuid)
        .add("track_time", track_time)
        .add("track_type", track_type)
        .add("photo_content_encoded", photo)
        .add("geo_data", geo_data)
        .str();
}

// An empty photo text counts as no photo here, although toJson still writes its key because the
// member is set.
bool MarkRequest::havePhoto() const {
    return photo_content_encoded && !photo_content_encoded->isEmpty();
}

// An unset time gives an empty text, and seconds are dropped. For example, 1700000000 is 22:13:20
// UTC on 14 November 2023, so a device at UTC+3 shows the 15th and "(01:13)".
QString MarkRequest::getDateTime2() const {
    if (!track_time) return QStringLiteral("");
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(*track_time).toLocalTime();
    return dates::formatRu(dt, QStringLiteral("dd MMMM yyyy")) + QStringLiteral(" (") +
           dt.toString(QStringLiteral("HH:mm")) + QLatin1Char(')');
}

Mark Mark::fromJson(const Json& j) {
    Mark m;
    // An integer id such as 42 is held as "42", so toJson writes it back as text.
    json::readLooseId(j, "id", m.id);
    read(j, "datetime", m.datetime);
    read(j, "object", m.object);
    read(j, "speciality", m.speciality);
    read(j, "type", m.type);
    read(j, "begin_time", m.begin_time);
    // The short key is tried only when "begin_time" is absent or null. An empty text counts as set
    // and blocks this fallback, and the short key is then not type-checked either. toJson writes
    // the value under "begin_time" whichever key supplied it; the end time works the same way.
    if (!m.begin_time) read(j, "begin", m.begin_time);
    read(j, "end_time", m.end_time);
    if (!m.end_time) read(j, "end", m.end_time);
    read(j, "begin_photo_uri", m.begin_photo_uri);
    read(j, "end_photo_uri", m.end_photo_uri);
    // Parsed into a local and dropped: the read serves to reject an organization of the wrong
    // type, as for the members that are kept.
    std::optional<Organization> organization;
    read(j, "organization", organization);
    for (const char* key :
         {"working_time", "standard_photo_uri_by_date", "employee_personnel_number", "comment"})
        json::check(j, key, Json::value_t::string);
    return m;
}

Json Mark::toJson() const {
    Json j = Json::object();
    put(j, "id", id);
    put(j, "datetime", datetime);
    put(j, "object", object);
    put(j, "speciality", speciality);
    put(j, "type", type);
    put(j, "begin_time", begin_time);
    put(j, "end_time", end_time);
    put(j, "begin_photo_uri", begin_photo_uri);
    put(j, "end_photo_uri", end_photo_uri);
    return j;
}

QString Mark::toString() const {
    return text::Form("Mark")
        .add("id", id)
        .add("datetime", datetime)
        .add("object", object)
        .add("speciality", speciality)
        .add("type", type)
        .add("begin_time", begin_time)
        .add("end_time", end_time)
        .add("begin_photo_uri", begin_photo_uri)
        .add("end_photo_uri", end_photo_uri)
        .str();
}

// The argument picks the field; the isBegin member is not consulted. The result is empty when
// dates::parseLocal gets no date from that field.
std::optional<QString> Mark::formatTime(bool begin) const {
    const auto& t = begin ? begin_time : end_time;
    const auto dt = dates::parseLocal(t);
    if (!dt) return std::nullopt;
    return dates::formatRu(*dt, QStringLiteral("dd MMMM yyyy (HH:mm)"));
}

// Uses full_address, with no fallback to the shorter address member.
std::optional<QString> Mark::getObjectAddress() const {
    if (!object) return std::nullopt;
    return object->full_address;
}

std::optional<QString> Mark::getSpecialityName() const {
    if (!speciality) return std::nullopt;
    return speciality->name;
}

// Each condition is a pair of operator and value. The date condition needs both ends: 1 to 31
// March 2024 gives ["between", ["2024-03-01", "2024-03-31"]], while a single end adds no date
// condition at all.
Json MarksRequestFilters::toJson() const {
    Json j = Json::object();
    j["employee_uuid"] = Json::array({"=", employee_uuid.toStdString()});
    if (start && end) {
        j["datetime"] = Json::array(
            {"between", Json::array({isoDate(*start).toStdString(), isoDate(*end).toStdString()})});
    }
    return j;
}

QString MarksRequestFilters::toString() const {
    return text::Form("MarksRequestFilters").add("filters", toJson()).str();
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Apart from "deleted", Mark::fromJson reads or type-checks each of these names, so
// keep the two in step.
const QStringList& MarksRequest::attributes() {
    static const QStringList names = {
        QStringLiteral("begin_time"),
        QStringLiteral("end_time"),
        QStringLiteral("speciality"),
        QStringLiteral("object"),
        QStringLiteral("organization"),
        QStringLiteral("id"),
        QStringLiteral("type"),
        QStringLiteral("standard_photo_uri_by_date"),
        QStringLiteral("begin_photo_uri"),
        QStringLiteral("end_photo_uri"),
        QStringLiteral("comment"),
        QStringLiteral("working_time"),
        QStringLiteral("deleted"),
        QStringLiteral("employee_personnel_number"),
        QStringLiteral("datetime"),
    };
    return names;
}

Json MarksRequest::toJson() const {
    Json j = Json::object();
    // Sent as text, not as a number; toString repeats the literal, so change both together.
    j["limit"] = "-1";
    j["model"] = "reports";
    j["filters"] = filters.toJson();
    j["attributes"] = json::value(attributes());
    return j;
}

QString MarksRequest::toString() const {
    return text::Form("MarksRequest").add("limit", QStringLiteral("-1")).add("filters", filters).str();
}

// An absent list stays unset, which differs from an empty one. Null elements remain as empty
// entries, so test each entry before using it.
MarksResponse MarksResponse::fromJson(const Json& j) {
    MarksResponse r;
    read(j, "reports", r.reports);
    return r;
}

Json MarksResponse::toJson() const {
    Json j = Json::object();
    put(j, "reports", reports);
    return j;
}

QString MarksResponse::toString() const {
    return text::Form("MarksResponse").add("reports", reports).str();
}

}  // namespace darnovi
