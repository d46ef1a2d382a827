#pragma once
// Records of the documents service.
#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

#include "models/json_io.h"

namespace darnovi {

// One attached file, as the upload answers it and as documents carry it.
struct Attach {
    std::optional<QString> filename;
    std::optional<QString> mimetype;
    std::optional<QString> description;
    std::optional<QString> location_uri;
    std::optional<std::int64_t> filesize;
    std::optional<QString> uuid;
    std::optional<std::int64_t> created_at;
    std::optional<QString> creator_user_uuid;
    std::optional<std::int64_t> id;
    std::optional<QString> comment;
    std::optional<QString> field_name;

    static Attach fromJson(const Json& j);
    Json toJson() const;  // "file_uuid" = "uuid"; id, comment, field_name only when set
    QString toString() const;
};

struct DocumentType {
    std::optional<std::int64_t> id;  // -1: the placeholder put first by the holder
    std::optional<QString> dv_organization_uuid;
    std::optional<QString> document_type;
    std::optional<QString> description;
    std::optional<bool> attach_is_required;
    std::optional<Json> fields;  // field key -> {"id", "field_description", "is_required"}

    static DocumentType fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct DocumentSearch {
    std::optional<QString> uuid;
    std::optional<std::int64_t> document_type_id;
    std::optional<QString> date_start;
    std::optional<QString> date_end;
    std::optional<QString> dv_organization_uuid;
    std::optional<QString> dv_object_uuid;
    std::optional<QString> dv_speciality_uuid;
    std::optional<QString> dv_employee_uuid;
    std::optional<QString> state;  // "new", "approved", "declined"
    std::optional<QString> comment;
    std::optional<QString> status;  // "gone", "almost_gone", ...
    std::optional<RecordList<Attach>> attaches;
    std::optional<Json> fields;  // field key -> text
    std::optional<DocumentType> document_type;

    static DocumentSearch fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
    // Takes dates, comment, attachments, type, fields, status and state of `other`; keeps its own ids.
    void copyFieldsFrom(const DocumentSearch& other);
};

struct DocumentEditRequest {
    std::optional<QString> uuid;  // null when creating
    std::optional<std::int64_t> document_type_id;
    std::optional<QString> date_start;
    std::optional<QString> date_end;
    std::optional<QString> dv_employee_uuid;
    std::vector<Attach> attaches;
    Json fields = Json::object();

    static DocumentEditRequest make(std::optional<QString> uuid, const QDate& start,
                                    const std::optional<QDate>& end, std::int64_t typeId,
                                    const QString& employeeUuid, std::vector<Attach> attaches, Json fields);
    Json toJson() const;  // all eleven keys; organisation, object and speciality null; state "new"
    QString toString() const;
};

struct DocumentSearchRequest {
    QStringList dv_employee_uuids;

    Json toJson() const;
    QString toString() const;
};

// The MIME type an upload goes under, by the extension of the file name (the part after its last dot),
// compared exactly: "png" gives image/png; any other extension ("PNG" in capitals among them), and a name
// without one, image/jpeg.
QString uploadMimeType(const QString& fileName);

}  // namespace darnovi
