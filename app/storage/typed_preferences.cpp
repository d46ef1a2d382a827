// The typed forms of the records UserPreferences keeps as JSON: the user, the cached work objects and the
// organisation settings.
#include "models/decode.h"
#include "models/object.h"
#include "models/organization_settings.h"
#include "models/user.h"
#include "platform/console.h"
#include "storage/user_preferences.h"

namespace darnovi {

// An absent user gives none silently, while a stored one that does not decode is also logged.
// Callers get none in both cases.
std::optional<User> UserPreferences::getUser() const {
    const std::optional<nlohmann::ordered_json> json = getUserJson();
    if (!json) return std::nullopt;
    Decoded<User> user = decodeValue<User>(*json);
    if (!user) {
        consoleLine(QStringLiteral("Stored user unreadable: ") + user.error);
        return std::nullopt;
    }
    return std::move(user.value);
}

// saveUserJson() picks out the four text members it stores, so anything else toJson() writes is
// dropped here.
bool UserPreferences::saveUser(const User& user) const {
    return saveUserJson(user.toJson());
}

// getObjectsJson() has already turned absent or unreadable text into an empty array. A failure
// here means the array's content did not decode, and then the whole list is given up.
std::vector<OObject> UserPreferences::getObjects() const {
    Decoded<std::vector<OObject>> objects = decodeListValue<OObject>(getObjectsJson());
    if (!objects) {
        consoleLine(QStringLiteral("Stored objects unreadable: ") + objects.error);
        return {};
    }
    return std::move(*objects.value);
}

bool UserPreferences::saveObjects(const std::vector<OObject>& objects) const {
    // Started as an array because a default JSON value is null, which saveObjectsJson() refuses.
    // An empty vector is thus stored as "[]".
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const OObject& o : objects) list.push_back(o.toJson());
    return saveObjectsJson(list);
}

std::optional<OrganizationSettings> UserPreferences::getOrganizationSettings() const {
    const std::optional<nlohmann::ordered_json> json = getOrganizationSettingsJson();
    if (!json) return std::nullopt;
    Decoded<OrganizationSettings> settings = decodeValue<OrganizationSettings>(*json);
    if (!settings) {
        consoleLine(QStringLiteral("Stored organization settings unreadable: ") + settings.error);
        return std::nullopt;
    }
    return std::move(settings.value);
}

// The result is also false when toJson() gives anything but an object, since
// saveOrganizationSettingsJson() checks the kind before writing.
bool UserPreferences::saveOrganizationSettings(const OrganizationSettings& settings) const {
    return saveOrganizationSettingsJson(settings.toJson());
}

}  // namespace darnovi
