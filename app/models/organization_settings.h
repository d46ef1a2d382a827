#pragma once
// The organisation's rules for attendance marks.
#include <QString>
#include <QStringList>

#include <optional>

#include "models/json_io.h"

namespace darnovi {

struct RecConfig {
    std::optional<bool> required;
    std::optional<QStringList> agreements_uuids;
    std::optional<bool> send_photo;

    static RecConfig fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
    // Required, and not narrowed to agreements. A configuration without "required" or, when required,
    // without "agreements_uuids" counts as not required.
    bool requiredForAll() const;
};

struct RecConfig2 {
    std::optional<QString> recognition_type;  // "photo": by face; anything else: by QR code
    std::optional<bool> send_photo;

    static RecConfig2 fromJson(const Json& j);
    Json toJson() const;  // "send_photo", then "recognition_type"
    QString toString() const;
};

struct AppReportsConfig {
    std::optional<RecConfig> geoposition_config;
    std::optional<RecConfig> photo_recognition_config;
    std::optional<RecConfig2> another_employee_report_config;

    static AppReportsConfig fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;  // the third member is not shown
};

struct OrganizationSettings {
    std::optional<AppReportsConfig> app_reports_config;

    static OrganizationSettings fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;

    bool friendRecoTypeFace() const;
    bool faceRequired() const;
    bool geoRequired() const;
};

}  // namespace darnovi
