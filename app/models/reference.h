#pragma once
// Reference data of the filters: organisations, specialities, units, and their paged searches.
#include <QString>

#include <optional>

#include "models/json_io.h"

namespace darnovi {

// A unit (department) of an organisation; also the organisation and speciality of a face-search match.
struct Unit {
    std::optional<QString> name;
    std::optional<QString> uuid;

    static Unit fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

// The organisation that placed a demand; the same shape as Unit.
struct Owner {
    std::optional<QString> name;
    std::optional<QString> uuid;

    static Owner fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct Organization {
    std::optional<QString> name;
    std::optional<QString> short_name;
    std::optional<QString> uuid;
    std::optional<QString> address_legal;
    std::optional<QString> id;  // a text; an integer id arrives as its decimal text
    std::optional<QString> logo_url;
    std::optional<bool> checked;  // selection flag of the filters

    static Organization fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;

    // "name", else "short_name", else the fallback, else the empty text (empty texts are skipped).
    QString getNameNew(const std::optional<QString>& fallback = std::nullopt) const;
    QString getAddressNew() const;  // "address_legal" when not empty, else the empty text
};

struct Speciality {
    std::optional<QString> name;
    std::optional<QString> uuid;
    std::optional<QString> id;
    std::optional<QString> serial_number;
    std::optional<bool> available_for_outsource;
    std::optional<QString> organization_uuid;
    std::optional<bool> checked;

    static Speciality fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;  // without "id"
};

struct OrganizationsData {
    std::optional<RecordList<Organization>> organizations;

    static OrganizationsData fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

struct SpecialitiesData {
    std::optional<RecordList<Speciality>> specialities;

    static SpecialitiesData fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

// One page of a reference search: {"limit", "offset"} as texts.
struct ObjectsLimitRequest {
    QString limit;
    QString offset;

    Json toJson() const;
    QString toString() const;
};

struct NoLimitRequest {
    QString limit;

    Json toJson() const;
    QString toString() const;
};

}  // namespace darnovi
