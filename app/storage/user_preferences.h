#pragma once
// Typed access to the preferences: one reader and one writer per key, and no other code touches the keys.
//
// Stored formats (texts unless said):
//   "token"                   access token. A secret: kept in the secure store (storage/secure_store.h) under
//                             "token"; a plain preference left by an earlier build is moved there on first
//                             read
//   "uuid", "employee_uuid", "auth_login", "visible_name"   the stored user (getUserJson / saveUserJson)
//   "phone", "phone_last"     phone number of the signed-in user / of the last user on this device
//   "push_token"              push token last registered at the server
//   "last_time", "fail_login_time"   decimal integer, ms since the epoch
//   "server_time"             "<server ms>##<monotonic ms>##<device ms>"
//   "pin_failures"            decimal integer: wrong PINs in a row at the PIN check (absent: 0). Not a user
//                             key: it outlives the logouts, and only a right PIN or a new PIN resets it
//   "avatar_link"             address of the cached employee photo
//   "objects"                 JSON array of work objects; "organization_settings" JSON object
//   "current_server", "current_docs_server"   overrides of the two REST bases
//   booleans: "only_my_objects" (default true), "askPin" (default true), "need_password_renewal" (no
//   default), "intermediate_set_password_state", "can_show_qr", "have_marks_profile",
//   "have_friend_recognition", "have_calendar", "have_market", "can_make_marks", "face_recognition_enabled"
//   (default false)
//
// Plain keys are read and written synchronously (the store keeps them in memory and syncs every write to
// disk); the token goes through the asynchronous secure store. Writers answer false when nothing was written.
#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

#include "storage/secure_store.h"

namespace darnovi {

class PreferencesStore;
class Session;
struct User;
struct OObject;
struct OrganizationSettings;

// The three integers of the trusted-time record.
struct ServerTimeRecord {
    qint64 serverMs = 0;
    qint64 monotonicMs = 0;
    qint64 deviceMs = 0;
};

class UserPreferences {
public:
    // The 25 keys removeUser removes, in its order; "push_token" and "current_docs_server" stay.
    static const QStringList& userKeys();

    // Over the storage root's preferences and secrets (LocalStorage::preferences(), storage/local_storage.h),
    // or over stores of a caller's own (the fuzz target of the cached records reads its own file).
    UserPreferences(PreferencesStore& store, SecureKeys& secure) : _store(&store), _secure(&secure) {}

    // "token" (secure store; its memo keeps it once read or written). readToken waits at most
    // kSecureReadWaitMs and says FAILED when the store refused or did not answer in time; getToken gives its
    // value, none when the token is absent or could not be read.
    QCoro::Task<SecureRead> readToken() const;
    QCoro::Task<std::optional<QString>> getToken() const;
    QCoro::Task<bool> saveToken(QString token) const;

    // The stored user as {"uuid", "employee_uuid", "auth_login", "visible_name"} (an absent key gives null);
    // none when "employee_uuid" is absent or empty.
    std::optional<nlohmann::ordered_json> getUserJson() const;
    // Writes the four keys in that order from the object's members; a missing, null or non-text member is
    // written as the empty text.
    bool saveUserJson(const nlohmann::ordered_json& user) const;

    std::optional<QString> getPhone() const;
    bool savePhone(const QString& phone) const;  // "phone", then "phone_last"
    // True when "phone_last" holds a non-empty text that differs from the phone: another user signed in last.
    bool isSameUserAsLast(const QString& phone) const;

    std::optional<QString> getLastSentPushToken() const;
    bool saveLastSentPushToken(const QString& token) const;

    std::optional<QString> getLastTime() const;
    bool saveLastTime(qint64 msSinceEpoch) const;
    std::optional<QString> getFailLoginTime() const;
    bool saveFailLoginTime(qint64 msSinceEpoch) const;

    // Wrong PINs in a row; at kPinAttempts the PIN no longer opens the session and the password is needed.
    static constexpr int kPinAttempts = 5;
    int getPinFailures() const;             // 0 when absent or unreadable
    bool savePinFailures(int count) const;  // 0 removes the key
    bool pinLockedOut() const { return getPinFailures() >= kPinAttempts; }

    std::optional<QString> getServerTime() const;
    bool saveServerTime(qint64 serverMs, qint64 monotonicMs, qint64 deviceMs) const;
    // "server_time" split at "##"; none when absent or not three integers.
    std::optional<ServerTimeRecord> getServerTimeRecord() const;

    std::optional<QString> getAvatarLink() const;
    bool saveAvatarLink(const QString& link) const;

    // Cached work objects: the stored JSON array, or an empty array when absent, empty or unreadable.
    nlohmann::ordered_json getObjectsJson() const;
    bool saveObjectsJson(const nlohmann::ordered_json& objects) const;  // must be an array
    // Cached organisation settings: the stored JSON object, or none when absent, empty or unreadable.
    std::optional<nlohmann::ordered_json> getOrganizationSettingsJson() const;
    bool saveOrganizationSettingsJson(const nlohmann::ordered_json& settings) const;  // must be an object

    // "current_server" when it holds a non-empty text, else the build's REST base; never empty. The Sync
    // variants read the preferences of the session's storage root.
    QString getCurrentServer() const;
    static QString getCurrentServerSync(const Session& session);
    bool saveCurrentServer(const QString& base) const;
    QString getCurrentDocsServer() const;
    static QString getCurrentDocsServerSync(const Session& session);
    bool saveCurrentDocsServer(const QString& base) const;

    bool getOnlyMyObjects() const;
    bool saveOnlyMyObjects(bool value) const;
    bool getAskPin() const;
    bool saveAskPin() const;  // writes false
    std::optional<bool> getPasswordRenew() const;
    bool needPasswordRenew(bool value) const;
    bool getIntermediateSetPasswordState() const;
    bool setIntermediateSetPasswordState(bool value) const;
    bool getCanShowQr() const;
    bool saveCanShowQr(bool value) const;
    bool getHaveMarksInProfile() const;
    bool saveHaveMarksInProfile(bool value) const;
    bool getHaveFriendRecognition() const;
    bool setHaveFriendRecognition(bool value) const;
    bool getHaveCalendar() const;
    bool setHaveCalendar(bool value) const;
    bool getHaveMarket() const;
    bool saveHaveMarket(bool value) const;
    bool getCanMakeMarks() const;
    bool saveCanMakeMarks(bool value) const;
    bool getFaceRecognitionEnabled() const;
    bool setFaceRecognitionEnabled(bool value) const;

    // Typed forms of the records kept in the preferences (storage/user_preferences_typed.cpp).
    // The stored user: none when "employee_uuid" is absent or empty; a user read back has no permissions.
    std::optional<User> getUser() const;
    bool saveUser(const User& user) const;
    // Cached work objects in order; an empty list when absent, empty or unreadable.
    std::vector<OObject> getObjects() const;
    bool saveObjects(const std::vector<OObject>& objects) const;
    // Cached organisation settings; none when absent, empty or unreadable.
    std::optional<OrganizationSettings> getOrganizationSettings() const;
    bool saveOrganizationSettings(const OrganizationSettings& settings) const;

    // Removes the 25 user keys (the token from the secure store too). True when every removal succeeded.
    QCoro::Task<bool> removeUser() const;
    // Removes the token only.
    QCoro::Task<bool> softLogout() const;

private:
    static QString _serverOr(const PreferencesStore& store, const char* key, const QString& fallback);
    PreferencesStore* _store;
    SecureKeys* _secure;
};

}  // namespace darnovi
