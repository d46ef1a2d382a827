/*
 * Converts attachment, document type and document records between the service's JSON and C++
 * structs, and builds the bodies of the edit and search requests. Incoming data goes through
 * fromJson, which fills an empty record one key at a time with the json read functions; outgoing
 * data goes through toJson, and toString gives a one-record text form of the same members. An edit
 * request travels one way: make() assembles it from dates, ids and attachments, then toJson adds
 * the constant members the struct does not hold. Nothing is shared between calls, so the functions
 * can run in any order.
 */
#include "models/documents.h"

#include "models/mark.h"

namespace darnovi {

using json::put;
using json::putIfSet;
using json::read;

// Integers are read strictly: a "filesize" of 120 is accepted, while the text "120" throws
// DecodeError instead of being converted.
Attach Attach::fromJson(const Json& j) {
    Attach a;
    read(j, "filename", a.filename);
    read(j, "mimetype", a.mimetype);
    read(j, "description", a.description);
    read(j, "location_uri", a.location_uri);
    read(j, "filesize", a.filesize);
    read(j, "uuid", a.uuid);
    read(j, "created_at", a.created_at);
    read(j, "creator_user_uuid", a.creator_user_uuid);
    read(j, "id", a.id);
    read(j, "comment", a.comment);
    read(j, "field_name", a.field_name);
    return a;
}

Json Attach::toJson() const {
    Json j = Json::object();
    put(j, "filename", filename);
    put(j, "mimetype", mimetype);
    put(j, "description", description);
    put(j, "location_uri", location_uri);
    put(j, "filesize", filesize);
    put(j, "uuid", uuid);
    // Repeats the identity under a second key. fromJson looks only at "uuid", so both keys have to
    // come from this one member to stay equal.
    put(j, "file_uuid", uuid);
    put(j, "created_at", created_at);
    put(j, "creator_user_uuid", creator_user_uuid);
    putIfSet(j, "id", id);
    putIfSet(j, "comment", comment);
    putIfSet(j, "field_name", field_name);
    return j;
}

QString Attach::toString() const {
    return text::Form("Attach")
        .add("filename", filename)
        .add("mimetype", mimetype)
        .add("description", description)
        .add("location_uri", location_uri)
        .add("filesize", filesize)
        .add("uuid", uuid)
        .add("created_at", created_at)
        .add("creator_user_uuid", creator_user_uuid)
        .add("id", id)
        .add("comment", comment)
        .add("field_name", field_name)
        .str();
}

DocumentType DocumentType::fromJson(const Json& j) {
    DocumentType t;
    read(j, "id", t.id);
    read(j, "dv_organization_uuid", t.dv_organization_uuid);
    read(j, "document_type", t.document_type);
    read(j, "description", t.description);
    read(j, "attach_is_required", t.attach_is_required);
    // Kept as raw JSON because its keys are data rather than fixed member names. A list or a text
    // here fails the whole decoding, so code that finds the value set can rely on an object.
    json::readObject(j, "fields", t.fields);
    return t;
}

Json DocumentType::toJson() const {
    Json j = Json::object();
    put(j, "id", id);
    put(j, "dv_organization_uuid", dv_organization_uuid);
    put(j, "document_type", document_type);
    put(j, "description", description);
    put(j, "attach_is_required", attach_is_required);
    put(j, "fields", fields);
    return j;
}

QString DocumentType::toString() const {
    return text::Form("DocumentType")
        .add("id", id)
        .add("dv_organization_uuid", dv_organization_uuid)
        .add("document_type", document_type)
        .add("description", description)
        .add("attach_is_required", attach_is_required)
        .add("fields", fields)
        .str();
}

// The first member of a wrong type ends the decoding: the DecodeError passes through and the
// half-filled record is dropped, so a caller gets a complete record or none.
DocumentSearch DocumentSearch::fromJson(const Json& j) {
    DocumentSearch d;
    read(j, "uuid", d.uuid);
    read(j, "document_type_id", d.document_type_id);
    read(j, "date_start", d.date_start);
    read(j, "date_end", d.date_end);
    read(j, "dv_organization_uuid", d.dv_organization_uuid);
    read(j, "dv_object_uuid", d.dv_object_uuid);
    read(j, "dv_speciality_uuid", d.dv_speciality_uuid);
    read(j, "dv_employee_uuid", d.dv_employee_uuid);
    read(j, "state", d.state);
    read(j, "comment", d.comment);
    read(j, "status", d.status);
    read(j, "attaches", d.attaches);
    json::readObject(j, "fields", d.fields);
    read(j, "document_type", d.document_type);
    return d;
}

Json DocumentSearch::toJson() const {
    Json j = Json::object();
    put(j, "uuid", uuid);
    put(j, "document_type_id", document_type_id);
    put(j, "date_start", date_start);
    put(j, "date_end", date_end);
    put(j, "dv_organization_uuid", dv_organization_uuid);
    put(j, "dv_object_uuid", dv_object_uuid);
    put(j, "dv_speciality_uuid", dv_speciality_uuid);
    put(j, "dv_employee_uuid", dv_employee_uuid);
    put(j, "state", state);
    put(j, "comment", comment);
    put(j, "status", status);
    put(j, "attaches", attaches);
    put(j, "fields", fields);
    put(j, "document_type", document_type);
    return j;
}

QString DocumentSearch::toString() const {
    return text::Form("DocumentSearch")
        .add("uuid", uuid)
        .add("document_type_id", document_type_id)
        .add("date_start", date_start)
        .add("date_end", date_end)
        .add("dv_organization_uuid", dv_organization_uuid)
        .add("dv_object_uuid", dv_object_uuid)
        .add("dv_speciality_uuid", dv_speciality_uuid)
        .add("dv_employee_uuid", dv_employee_uuid)
        .add("state", state)
        .add("comment", comment)
        .add("status", status)
        .add("attaches", attaches)
        .add("fields", fields)
        .add("document_type", document_type)
        .str();
}

// Each optional is assigned whole, so a value unset in `other` clears the one held here; this is a
// replacement, not a merge. For example, a document with a comment loses it when `other` has none.
// document_type_id counts among the ids that stay, even though document_type is replaced.
void DocumentSearch::copyFieldsFrom(const DocumentSearch& other) {
    date_start = other.date_start;
    date_end = other.date_end;
    comment = other.comment;
    attaches = other.attaches;
    document_type = other.document_type;
    fields = other.fields;
    status = other.status;
    state = other.state;
}

// Takes the uuid, attachments and fields by value and moves them into the request, so a caller
// that passes temporaries or moved values pays for no deep copy.
DocumentEditRequest DocumentEditRequest::make(std::optional<QString> uuid, const QDate& start,
                                              const std::optional<QDate>& end, std::int64_t typeId,
                                              const QString& employeeUuid, std::vector<Attach> attaches,
                                              Json fields) {
    DocumentEditRequest r;
    r.uuid = std::move(uuid);
    r.document_type_id = typeId;
    r.date_start = isoDate(start);
    // Without an end date the member stays unset, which is how an open-ended document is told from
    // one that ends.
    if (end) r.date_end = isoDate(*end);
    r.dv_employee_uuid = employeeUuid;
    r.attaches = std::move(attaches);
    // Guarantees that "fields" goes out as an object: a null, list or plain value passed in
    // becomes {}. The type is tested before the move, so the check still sees the original value.
    r.fields = fields.is_object() ? std::move(fields) : Json::object();
    return r;
}

Json DocumentEditRequest::toJson() const {
    Json j = Json::object();
    put(j, "uuid", uuid);
    put(j, "document_type_id", document_type_id);
    put(j, "date_start", date_start);
    put(j, "date_end", date_end);
    // The struct has no members for these three keys, so they are written as explicit nulls to
    // keep them present in the body.
    j["dv_organization_uuid"] = nullptr;
    j["dv_object_uuid"] = nullptr;
    j["dv_speciality_uuid"] = nullptr;
    put(j, "dv_employee_uuid", dv_employee_uuid);
    // A constant, so every edit goes out as "new" whatever state the document had before.
    j["state"] = "new";
    put(j, "attaches", attaches);
    put(j, "fields", fields);
    return j;
}

QString DocumentEditRequest::toString() const {
    return text::Form("DocumentEditRequest")
        .add("uuid", uuid)
        .add("document_type_id", document_type_id)
        .add("date_start", date_start)
        .add("date_end", date_end)
        .add("dv_employee_uuid", dv_employee_uuid)
        .add("state", QStringLiteral("new"))
        .add("attaches", attaches)
        .add("fields", fields)
        .str();
}

Json DocumentSearchRequest::toJson() const {
    Json j = Json::object();
    put(j, "dv_employee_uuids", dv_employee_uuids);
    return j;
}

QString DocumentSearchRequest::toString() const {
    return text::Form("DocumentSearchRequest").add("dv_employee_uuids", dv_employee_uuids).str();
}

QString uploadMimeType(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The dot test matters because lastIndexOf gives -1 when there is no dot, and mid(0) would
    // then compare the whole name, making a file called just "png" pass as a PNG. For
    // "scan.v2.png" the last dot is at 7, so the text from 8 on, "png", is compared; "scan."
    // leaves an empty extension and gets the JPEG type.
    const bool png = dot >= 0 && QStringView(fileName).mid(dot + 1) == QLatin1String("png");
    return png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

}  // namespace darnovi
