/*
 * Reads an organization's rules for attendance reports and reduces them to three yes-or-no
 * questions: face check, position, and photo recognition when reporting another employee.
 * OrganizationSettings holds AppReportsConfig, which holds one config for each question, and any
 * of these levels may be unset. A missing level answers false, so settings that were not received
 * require nothing. A member of the wrong type throws while reading instead of counting as unset.
 */
#include "models/organization_settings.h"

namespace darnovi {

using json::put;
using json::read;

RecConfig RecConfig::fromJson(const Json& j) {
    RecConfig c;
    read(j, "required", c.required);
    read(j, "agreements_uuids", c.agreements_uuids);
    read(j, "send_photo", c.send_photo);
    return c;
}

Json RecConfig::toJson() const {
    Json j = Json::object();
    put(j, "required", required);
    put(j, "agreements_uuids", agreements_uuids);
    put(j, "send_photo", send_photo);
    return j;
}

QString RecConfig::toString() const {
    return text::Form("RecConfig").add("required", required).add("agreements_uuids", agreements_uuids).str();
}

// True only when the rule is on and the agreements list is present but empty. With required true,
// [] gives true, while ["a"] and an absent list both give false; absent and empty must therefore
// stay distinct when the record is read and written.
bool RecConfig::requiredForAll() const {
    return required.value_or(false) && agreements_uuids && agreements_uuids->isEmpty();
}

RecConfig2 RecConfig2::fromJson(const Json& j) {
    RecConfig2 c;
    read(j, "recognition_type", c.recognition_type);
    read(j, "send_photo", c.send_photo);
    return c;
}

Json RecConfig2::toJson() const {
    Json j = Json::object();
    put(j, "send_photo", send_photo);
    put(j, "recognition_type", recognition_type);
    return j;
}

QString RecConfig2::toString() const {
    return text::Form("RecConfig2")
        .add("recognition_type", recognition_type)
        .add("send_photo", send_photo)
        .str();
}

AppReportsConfig AppReportsConfig::fromJson(const Json& j) {
    AppReportsConfig c;
    read(j, "geoposition_config", c.geoposition_config);
    read(j, "photo_recognition_config", c.photo_recognition_config);
    read(j, "another_employee_report_config", c.another_employee_report_config);
    return c;
}

Json AppReportsConfig::toJson() const {
    Json j = Json::object();
    put(j, "geoposition_config", geoposition_config);
    put(j, "photo_recognition_config", photo_recognition_config);
    put(j, "another_employee_report_config", another_employee_report_config);
    return j;
}

// The config for reporting another employee does not appear in this text.
QString AppReportsConfig::toString() const {
    return text::Form("AppReportsConfig")
        .add("geoposition_config", geoposition_config)
        .add("photo_recognition_config", photo_recognition_config)
        .str();
}

OrganizationSettings OrganizationSettings::fromJson(const Json& j) {
    OrganizationSettings s;
    read(j, "app_reports_config", s.app_reports_config);
    return s;
}

Json OrganizationSettings::toJson() const {
    Json j = Json::object();
    put(j, "app_reports_config", app_reports_config);
    return j;
}

QString OrganizationSettings::toString() const {
    return text::Form("OrganizationSettings").add("app_reports_config", app_reports_config).str();
}

// The levels are tested from the outside in, because reading through an empty optional is
// undefined. An unset recognition_type compares unequal, and the match is exact and
// case-sensitive.
bool OrganizationSettings::friendRecoTypeFace() const {
    if (!app_reports_config || !app_reports_config->another_employee_report_config) return false;
    return app_reports_config->another_employee_report_config->recognition_type == QStringLiteral("photo");
}

// False also when the rule is limited to certain agreements, since requiredForAll rejects a filled
// list; a caller that cares about one agreement has to read the config itself.
bool OrganizationSettings::faceRequired() const {
    return app_reports_config && app_reports_config->photo_recognition_config &&
           app_reports_config->photo_recognition_config->requiredForAll();
}

bool OrganizationSettings::geoRequired() const {
    return app_reports_config && app_reports_config->geoposition_config &&
           app_reports_config->geoposition_config->requiredForAll();
}

}  // namespace darnovi
