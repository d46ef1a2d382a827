#pragma once
// The employee profile and the server face search answer.
#include <QString>

#include <optional>

#include "models/json_io.h"
#include "models/object.h"
#include "models/reference.h"

namespace darnovi {

struct OrgObject {
    std::optional<QString> uuid;
    std::optional<QString> full_address;
    std::optional<QString> address;
    std::optional<QString> title;

    static OrgObject fromJson(const Json& j);
    Json toJson() const;  // title, address, full_address, uuid
    QString toString() const;
    QString getTitle() const;  // full_address, else address, else title (empty texts skipped)
    // The work object the dashboard caches for the profile's own site: title, addresses and uuid only.
    OObject toObject() const;
};

struct NaturalPerson {
    std::optional<QString> first_name;
    std::optional<QString> last_name;
    std::optional<QString> second_name;

    static NaturalPerson fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct UserData {
    std::optional<OrgObject> object;
    std::optional<Speciality> speciality;
    std::optional<QString> standard_photo_image_uri;
    bool face_recognition_enabled = false;  // absent or null gives false
    std::optional<QString> birthday_date;
    std::optional<QString> email;
    std::optional<NaturalPerson> natural_person;

    static UserData fromJson(const Json& j);
    Json toJson() const;  // without "natural_person"
    QString toString() const;

    QString getName() const;         // first, last, second name, the non-empty ones joined by blanks
    QString formatBirthday() const;  // "dd.MM.yyyy"; "" when the date does not parse
};

struct GSEmployee {
    std::optional<QString> uuid;
    std::optional<QString> visible_name;
    std::optional<Unit> organization;
    std::optional<Unit> speciality;
    std::optional<double> distance;

    static GSEmployee fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct GlobalSearch {
    std::optional<RecordList<GSEmployee>> employees;
    std::optional<bool> onObject;  // not in JSON; set by the capture step

    static GlobalSearch fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

}  // namespace darnovi
