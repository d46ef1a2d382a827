// The documents service ("/documents-ms/": search, types, create, edit, attachment files) and the upload
// of attachment files on the main API.
//
// A document of data["documents"] is kept as the service answers it, without "status" (worked out from
// "date_end" on every answer) and "document_type" (filled in from data["document_types"]).
#include "route_table.h"
#include "routes_common.h"
#include "sim_images.h"
#include "sim_state.h"

#include <QUrlQuery>

namespace darnovi::sim {

namespace {

// The limit is inclusive: an end date exactly 30 days ahead already counts as close, while 31 days
// does not.
constexpr int kAlmostGoneDays = 30;

// "gone" after "date_end", "almost_gone" within 30 days of it, "actual" otherwise.
QString validity(const Json& document) {
    const QDate end = parseDate(text(document, "date_end"));
    const QDate today = SimState::today();
    // This has to come before the comparisons: a document without a readable end date has no
    // expiry to measure, so it counts as valid indefinitely.
    if (!end.isValid()) return QStringLiteral("actual");
    if (end < today) return QStringLiteral("gone");
    if (today.daysTo(end) <= kAlmostGoneDays) return QStringLiteral("almost_gone");
    return QStringLiteral("actual");
}

// Builds the answer from a fixed list of keys, so any other key in the stored document stays out
// of it. Absent keys are still sent: as null, or as an empty list for "attaches" and an empty
// object for "fields".
Json documentAnswer(const SimState& state, const Json& document) {
    Json out = {{"uuid", document.value("uuid", Json())},
                {"document_type_id", document.value("document_type_id", Json())},
                {"date_start", document.value("date_start", Json())},
                {"date_end", document.value("date_end", Json())},
                {"dv_organization_uuid", document.value("dv_organization_uuid", Json())},
                {"dv_object_uuid", document.value("dv_object_uuid", Json())},
                {"dv_speciality_uuid", document.value("dv_speciality_uuid", Json())},
                {"dv_employee_uuid", document.value("dv_employee_uuid", Json())},
                {"state", document.value("state", Json())},
                {"comment", document.value("comment", Json())},
                {"status", str(validity(document))},
                {"attaches", document.value("attaches", Json::array())},
                {"fields", document.value("fields", Json::object())},
                {"document_type", Json()}};
    const Json id = document.value("document_type_id", Json());
    // The type is looked up on every answer, so a change in "document_types" shows at once in
    // existing documents. With no match "document_type" stays null, and if an id occurred twice
    // the later entry would win.
    for (const Json& type : listOf(state, "document_types")) {
        if (type.value("id", Json()) == id) out["document_type"] = type;
    }
    return out;
}

// The token of a file request: "X-Access-Token", or the cookie "access_token" the document screens send.
SimRequest withCookieToken(const SimRequest& request) {
    SimRequest copy = request;
    // A token header that is present wins, and the cookie is then not looked at.
    if (!request.header("X-Access-Token").isEmpty()) return copy;
    for (const QByteArray& cookie : request.header("Cookie").split(';')) {
        const QByteArray item = cookie.trimmed();
        // The prefix "access_token=" is 13 characters long, so mid(13) leaves just the value:
        // "access_token=abc" gives "abc". The two must change together.
        if (item.startsWith("access_token=")) copy.headers.append({"X-Access-Token", item.mid(13)});
    }
    return copy;
}

// POST /documents-ms/search {"dv_employee_uuids": [...]} → [DocumentSearch] of the caller's own employee.
SimResponse search(SimState& state, const SimRequest& request) {
    Caller caller;
    // authorize either returns the refusal to send back or leaves the caller filled in, so the
    // caller may be read only after this line.
    if (auto refused = authorize(state, request, caller)) return *refused;
    const std::optional<QStringList> employees = optionalTextList(objectBody(request), "dv_employee_uuids");
    // The loop below dereferences the list, so it relies on rejectMember not returning.
    if (!employees) rejectMember("dv_employee_uuids", "списком строк");
    Json out = Json::array();
    for (const Json& document : listOf(state, "documents")) {
        const QString owner = text(document, "dv_employee_uuid");
        // Both conditions must hold. Asking for another employee's uuid is not an error, its
        // documents are just left out, and an empty list gives an empty result.
        if (owner == caller.employeeUuid && employees->contains(owner))
            out.push_back(documentAnswer(state, document));
    }
    return SimResponse::json(200, withBase(out, request));
}

// GET /documents-ms/document-types → [DocumentType].
SimResponse documentTypes(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    return SimResponse::json(200, listOf(state, "document_types"));
}

// Checks a DocumentEditRequest and makes the document it describes (without "uuid").
Json readDocument(const SimState& state, const Caller& caller, const Json& body) {
    const std::optional<qint64> typeId = optionalInteger(body, "document_type_id");
    const std::optional<QString> start = optionalText(body, "date_start");
    const std::optional<QString> end = optionalText(body, "date_end");
    const std::optional<QString> employee = optionalText(body, "dv_employee_uuid");
    // The results are dropped on purpose to the extent that none of these values reaches the
    // returned document: the organization comes from the caller, the state is set to "new", and
    // the object and speciality are null.
    for (const char* key : {"uuid", "dv_organization_uuid", "dv_object_uuid", "dv_speciality_uuid", "state"})
        optionalText(body, key);
    const Json attaches = body.value("attaches", Json::array());
    if (!attaches.is_array() ||
        std::any_of(attaches.begin(), attaches.end(), [](const Json& a) { return !a.is_object(); }))
        rejectMember("attaches", "списком объектов");
    const Json fields = body.value("fields", Json::object());
    if (!fields.is_object()) rejectMember("fields", "объектом");

    // The member may be omitted. The returned document takes its owner from the caller either way.
    if (employee && *employee != caller.employeeUuid)
        rejectInput(403, QStringLiteral("Можно сохранять только свои документы"),
                    QStringLiteral("forbidden"));
    // The pointer refers to an element of the list that listOf gives, so that list must outlive
    // the loop. A missing id leaves it null just as an unknown one does, and both end in the 422
    // below, which is why typeId can be dereferenced at the end.
    const Json* type = nullptr;
    for (const Json& t : listOf(state, "document_types")) {
        if (typeId && t.value("id", Json()) == *typeId) type = &t;
    }
    if (!type)
        rejectInput(422, QStringLiteral("Неизвестный тип документа"),
                    QStringLiteral("unknown_document_type"));
    // A missing start becomes an empty string, which does not parse as a date, so absence and bad
    // format share one rejection. Past this point start is known to hold a value.
    const QDate from = QDate::fromString(start.value_or(QString()), Qt::ISODate);
    if (!from.isValid())
        rejectInput(422, QStringLiteral("Укажите дату начала действия (yyyy-MM-dd)"),
                    QStringLiteral("invalid_date"));
    if (end) {
        const QDate to = QDate::fromString(*end, Qt::ISODate);
        // Equal dates pass, so a document may be valid for a single day. An end that does not
        // parse gets the same message as one that is too early.
        if (!to.isValid() || to < from)
            rejectInput(422, QStringLiteral("Дата окончания раньше даты начала"),
                        QStringLiteral("invalid_date"));
    }
    if (type->value("attach_is_required", false) == true && attaches.empty())
        rejectInput(422, QStringLiteral("Приложите хотя бы одно фото документа"),
                    QStringLiteral("attach_required"));
    // items() only refers to the object it is called on, so the fields need a named variable that
    // lives through the loop instead of a temporary.
    const Json typeFields = type->value("fields", Json::object());
    for (const auto& [key, field] : typeFields.items()) {
        const Json value = fields.value(key, Json());
        // A required field must be a non-empty string: a missing value, null, "" and the number 5
        // are all refused. Optional fields are not checked, and keys the type does not know are
        // kept as sent.
        if (field.value("is_required", false) == true &&
            (!value.is_string() || value.get<std::string>().empty()))
            rejectInput(422,
                        QStringLiteral("Заполните поле «%1»")
                            .arg(QString::fromStdString(field.value("field_description", key))),
                        QStringLiteral("field_required"));
    }
    Json kept = Json::array();
    // Each attachment is taken by value so that "file_uuid" can be erased without touching the
    // const list. Erasing a key that is absent does nothing.
    for (Json attach : attaches) {
        attach.erase("file_uuid");
        kept.push_back(attach);
    }
    return Json{{"document_type_id", *typeId},
                {"date_start", str(*start)},
                {"date_end", end ? Json(str(*end)) : Json()},
                {"dv_organization_uuid",
                 caller.employee ? caller.employee->value("organization_uuid", Json()) : Json()},
                {"dv_object_uuid", Json()},
                {"dv_speciality_uuid", Json()},
                {"dv_employee_uuid", str(caller.employeeUuid)},
                {"state", "new"},
                {"comment", Json()},
                {"attaches", kept},
                {"fields", fields}};
}

// POST /documents-ms/documents DocumentEditRequest → DocumentSearch, state "new" (to be verified).
SimResponse createDocument(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    Json document = {{"uuid", str(SimState::newUuid())}};
    // readDocument returns no "uuid", so the merge keeps the new one. It also runs before the
    // push_back, so a rejected body adds no document.
    document.update(readDocument(state, caller, objectBody(request)));
    state.data()["documents"].push_back(document);
    return SimResponse::json(200, withBase(documentAnswer(state, document), request));
}

// PUT /documents-ms/documents/{uuid} DocumentEditRequest → DocumentSearch; the document goes back to
// verification ("new").
SimResponse editDocument(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    // The body is read before the lookup, so a malformed one is reported even when the document
    // does not exist.
    const Json body = objectBody(request);
    Json* document = state.findMutable("documents", request.params.value(0));
    if (!document) return notFound(QStringLiteral("Документ не найден"));
    if (text(*document, "dv_employee_uuid") != caller.employeeUuid)
        return forbidden(QStringLiteral("Можно изменять только свои документы"));
    // The document is rebuilt instead of patched: only the uuid carries over, so members left out
    // of the request are not preserved and an earlier "comment" becomes null. The stored copy is
    // replaced only after readDocument has accepted the body.
    Json edited = {{"uuid", (*document)["uuid"]}};
    edited.update(readDocument(state, caller, body));
    *document = edited;
    return SimResponse::json(200, withBase(documentAnswer(state, *document), request));
}

// GET /documents-ms/files/{id}: an attachment file; the token comes as the cookie "access_token" (or
// "X-Access-Token"). An uploaded file is served as uploaded, a seeded attachment as a drawn placeholder.
SimResponse attachmentFile(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, withCookieToken(request), caller)) return *refused;
    const QString id = request.params.value(0);
    SimResponse response;
    // Uploads are checked first, under the same "attach/" key that upload writes, so an uploaded
    // file wins over a seeded attachment with the same id.
    const auto stored = state.files().constFind(QStringLiteral("attach/") + id);
    if (stored != state.files().cend()) {
        response.body = stored->bytes;
        response.contentType = stored->mimeType;
        return response;
    }
    bool ok = false;
    const qint64 number = id.toLongLong(&ok);
    for (const Json& document : listOf(state, "documents")) {
        for (const Json& attach : document.value("attaches", Json::array())) {
            // The id must be a number and must occur in some document's "attaches". An id such as
            // "abc" leaves ok false and ends in the 404.
            if (ok && attach.value("id", Json()) == number) {
                response.body = placeholderJpeg(id, true);
                response.contentType = "image/jpeg";
                return response;
            }
        }
    }
    return notFound(QStringLiteral("Файл не найден"));
}

// POST /quarnApi/upload?mime_type=&filename= with the file's bytes as the body → Attach.
SimResponse upload(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller)) return *refused;
    const QString mimeType = request.queryValue(QStringLiteral("mime_type"));
    const QString filename = request.queryValue(QStringLiteral("filename"));
    if (mimeType.isEmpty() || filename.isEmpty())
        rejectInput(400, QStringLiteral("Нужны параметры mime_type и filename"),
                    QStringLiteral("bad_request"));
    if (request.body.isEmpty()) return SimResponse::failure(422, QStringLiteral("Пустой файл"), "empty_file");
    const qint64 id = state.nextId("attach", 9100);
    const QString uuid = SimState::newUuid();
    // The same id goes into the storage key, "location_uri" and the answer: id 9200 would be
    // stored as "attach/9200" and then be found by GET /documents-ms/files/9200. No document is
    // touched here; the file becomes part of one when a create or edit request lists it in
    // "attaches".
    state.files().insert(QStringLiteral("attach/%1").arg(id), {mimeType.toUtf8(), request.body});
    return SimResponse::json(200, Json{{"filename", str(filename)},
                                       {"mimetype", str(mimeType)},
                                       {"description", Json()},
                                       {"location_uri", str(QStringLiteral("files/%1").arg(id))},
                                       {"filesize", request.body.size()},
                                       {"uuid", str(uuid)},
                                       {"created_at", SimState::nowMs() / 1000},
                                       {"creator_user_uuid", str(caller.userUuid)},
                                       {"id", id}});
}

}  // namespace

// The handlers have internal linkage, so a new one is reachable only once it is added here. Those
// for paths with a placeholder read it by position, as params.value(0), so another placeholder
// placed before it would shift the index.
void addDocumentRoutes(RouteTable& table) {
    table.add("POST", "/documents-ms/search", search);
    table.add("GET", "/documents-ms/document-types", documentTypes);
    table.add("POST", "/documents-ms/documents", createDocument);
    table.add("PUT", "/documents-ms/documents/{uuid}", editDocument);
    table.add("GET", "/documents-ms/files/{id}", attachmentFile);
    table.add("POST", "/quarnApi/upload", upload);
}

}  // namespace darnovi::sim
