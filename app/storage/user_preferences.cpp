/*
 * Turns typed values into the texts and booleans of a PreferencesStore and back, and sends the
 * token alone through the secure store. JSON records pass through _parseCached() and _saveJson(),
 * the two server bases through _serverOr(), and most flags through one macro. The methods keep no
 * copy of a value: they go to the stores given to the constructor, or, in the Sync variants, to
 * the session's preferences. removeUser() walks userKeys(), so a new key that belongs to the user
 * must be added there too, or it outlives the user.
 */
#include "storage/user_preferences.h"

#include "models/decode.h"
#include "platform/console.h"
#include "storage/backend_pathway.h"
#include "storage/preferences_store.h"
#include "storage/secure_store.h"
#include "storage/session.h"

namespace darnovi {

namespace {

// Names the secret in the secure store and also marks its entry in userKeys(), where removeUser()
// compares against it.
const QString kToken = QStringLiteral("token");
// Shared by getUserJson() and saveUserJson(), so that both handle the same members in the same
// order.
const char* const kUserKeys[] = {"uuid", "employee_uuid", "auth_login", "visible_name"};

QString _k(const char* key) {
    return QString::fromLatin1(key);
}

// `isKind` is a pointer to a JSON type test such as is_array, so one function serves records of
// different kinds. Absent or empty text gives none without a log line. Text that does not parse,
// or parses to the wrong kind, is logged and also gives none. The stored text is left as it is.
std::optional<nlohmann::ordered_json> _parseCached(const PreferencesStore& store, const char* key,
                                                   bool (nlohmann::ordered_json::*isKind)() const noexcept) {
    const std::optional<QString> text = store.getString(_k(key));
    if (!text || text->isEmpty()) return std::nullopt;
    // Read with the decoders' depth limit: a text nested deeper (a damaged or altered file) would take the
    // parser's recursive copies past the stack.
    Decoded<nlohmann::ordered_json> value = parseJson(text->toUtf8());
    // The parse result is tested first, because the kind test dereferences a value that a failed
    // parse does not have.
    if (!value || !((*value.value).*isKind)()) {
        consoleLine(QStringLiteral("The cached preference \"") + _k(key) +
                    QStringLiteral("\" is unreadable and counts as absent"));
        return std::nullopt;
    }
    return std::move(value.value);
}

// dump() without an indent gives compact text, and ordered_json keeps the members in the order
// they were inserted.
bool _saveJson(PreferencesStore& store, const char* key, const nlohmann::ordered_json& value) {
    return store.setString(_k(key), QString::fromStdString(value.dump()));
}

}  // namespace

const QStringList& UserPreferences::userKeys() {
    // Built on the first call and shared afterwards. The order matters to removeUser():
    // "employee_uuid" comes before "token", so the stored user is dealt with before the wait on
    // the secure store.
    static const QStringList keys = {"uuid",
                                     "employee_uuid",
                                     "auth_login",
                                     "visible_name",
                                     "phone",
                                     "phone_last",
                                     "token",
                                     "askPin",
                                     "objects",
                                     "can_make_marks",
                                     "can_show_qr",
                                     "have_market",
                                     "have_marks_profile",
                                     "have_calendar",
                                     "need_password_renewal",
                                     "have_friend_recognition",
                                     "face_recognition_enabled",
                                     "server_time",
                                     "last_time",
                                     "fail_login_time",
                                     "avatar_link",
                                     "organization_settings",
                                     "intermediate_set_password_state",
                                     "only_my_objects",
                                     "current_server"};
    return keys;
}

// ---- token

QCoro::Task<SecureRead> UserPreferences::readToken() const {
    auto reading = securityRead(*_secure, kToken);
    const SecureRead token = co_await reading;
    co_return token;
}

// Folds every status other than OK into none. A caller that must tell a missing token from a
// failed read has to use readToken().
QCoro::Task<std::optional<QString>> UserPreferences::getToken() const {
    auto reading = readToken();
    const SecureRead token = co_await reading;
    if (token.status != SecureStatus::OK) co_return std::nullopt;
    co_return token.value;
}

QCoro::Task<bool> UserPreferences::saveToken(QString token) const {
    // A null text is refused, but an empty non-null one passes and is written.
    if (token.isNull()) co_return false;
    auto writing = securitySet(*_secure, kToken, token);
    const bool written = co_await writing;
    co_return written;
}

// ---- the stored user

std::optional<nlohmann::ordered_json> UserPreferences::getUserJson() const {
    // Tested before the object is built, since this one key decides whether a user counts as
    // stored. The other three may be missing and then appear as null.
    const std::optional<QString> employee = _store->getString(QStringLiteral("employee_uuid"));
    if (!employee || employee->isEmpty()) return std::nullopt;
    nlohmann::ordered_json user = nlohmann::ordered_json::object();
    for (const char* key : kUserKeys) {
        const std::optional<QString> value = _store->getString(_k(key));
        user[key] = value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json(nullptr);
    }
    return user;
}

// The four texts in one write: the file never holds half of a user.
bool UserPreferences::saveUserJson(const nlohmann::ordered_json& user) const {
    QList<QPair<QString, QString>> values;
    for (const char* key : kUserKeys) {
        // The default for a missing, null or non-text member, and for all four when `user` is not
        // an object. Saving such a value therefore makes the next getUserJson() give none, because
        // "employee_uuid" is then empty.
        QString value = QStringLiteral("");
        if (user.is_object()) {
            const auto it = user.find(key);
            if (it != user.end() && it->is_string()) value = QString::fromStdString(it->get<std::string>());
        }
        values.append({_k(key), value});
    }
    return _store->setStrings(values);
}

// ---- texts

std::optional<QString> UserPreferences::getPhone() const {
    return _store->getString(QStringLiteral("phone"));
}

bool UserPreferences::savePhone(const QString& phone) const {
    if (phone.isNull()) return false;
    const bool ok = _store->setString(QStringLiteral("phone"), phone);
    // The write stands before `&& ok` so that it still runs when the first one failed. The result
    // is true when both succeeded.
    return _store->setString(QStringLiteral("phone_last"), phone) && ok;
}

// Answers true for a different number, whatever the name suggests. With "phone_last" = "111", the
// phone "222" gives true and "111" gives false. With nothing remembered, as after removeUser() has
// removed the key, it gives false for every phone.
bool UserPreferences::isSameUserAsLast(const QString& phone) const {
    const std::optional<QString> last = _store->getString(QStringLiteral("phone_last"));
    return last && !last->isEmpty() && *last != phone;
}

std::optional<QString> UserPreferences::getLastSentPushToken() const {
    return _store->getString(QStringLiteral("push_token"));
}

bool UserPreferences::saveLastSentPushToken(const QString& token) const {
    return _store->setString(QStringLiteral("push_token"), token);
}

std::optional<QString> UserPreferences::getLastTime() const {
    return _store->getString(QStringLiteral("last_time"));
}

bool UserPreferences::saveLastTime(qint64 msSinceEpoch) const {
    // Stored as decimal text, which getLastTime() hands back unparsed, so the caller converts it.
    return _store->setString(QStringLiteral("last_time"), QString::number(msSinceEpoch));
}

std::optional<QString> UserPreferences::getFailLoginTime() const {
    return _store->getString(QStringLiteral("fail_login_time"));
}

bool UserPreferences::saveFailLoginTime(qint64 msSinceEpoch) const {
    return _store->setString(QStringLiteral("fail_login_time"), QString::number(msSinceEpoch));
}

int UserPreferences::getPinFailures() const {
    bool ok = false;
    // An absent key becomes an empty text, which toInt() rejects through `ok`, as it does letters
    // and numbers too large for an int.
    const int count = _store->getString(QStringLiteral("pin_failures")).value_or(QString()).toInt(&ok);
    // Negative counts also read as 0, so pinLockedOut() compares a value that is 0 or more.
    return ok && count > 0 ? count : 0;
}

bool UserPreferences::savePinFailures(int count) const {
    const QString key = QStringLiteral("pin_failures");
    // A key that is already absent counts as success without a call to remove(). Zero is thus kept
    // as absence, which getPinFailures() reads back as 0.
    if (count <= 0) return !_store->contains(key) || _store->remove(key);
    return _store->setString(key, QString::number(count));
}

std::optional<QString> UserPreferences::getServerTime() const {
    return _store->getString(QStringLiteral("server_time"));
}

// The order of the three numbers is the format: getServerTimeRecord() assigns them by position.
// Values 1000, 50 and 1020 are stored as "1000##50##1020".
bool UserPreferences::saveServerTime(qint64 serverMs, qint64 monotonicMs, qint64 deviceMs) const {
    const QString text = QString::number(serverMs) + QStringLiteral("##") + QString::number(monotonicMs) +
                         QStringLiteral("##") + QString::number(deviceMs);
    return _store->setString(QStringLiteral("server_time"), text);
}

std::optional<ServerTimeRecord> UserPreferences::getServerTimeRecord() const {
    const std::optional<QString> text = getServerTime();
    if (!text) return std::nullopt;
    const QStringList parts = text->split(QStringLiteral("##"));
    // Exactly three parts are needed: "1000##50" has two and gives none.
    if (parts.size() != 3) return std::nullopt;
    qint64 values[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].toLongLong(&ok);
        // One bad part discards the whole record. "1000##50##" does split into three, but the last
        // is empty and fails here, so no caller sees a partly filled record.
        if (!ok) return std::nullopt;
    }
    return ServerTimeRecord{values[0], values[1], values[2]};
}

std::optional<QString> UserPreferences::getAvatarLink() const {
    return _store->getString(QStringLiteral("avatar_link"));
}

bool UserPreferences::saveAvatarLink(const QString& link) const {
    return _store->setString(QStringLiteral("avatar_link"), link);
}

// ---- cached records

nlohmann::ordered_json UserPreferences::getObjectsJson() const {
    // The empty array lets callers iterate without a check, at the price that "nothing cached" and
    // "cached as empty" look the same.
    return _parseCached(*_store, "objects", &nlohmann::ordered_json::is_array)
        .value_or(nlohmann::ordered_json::array());
}

bool UserPreferences::saveObjectsJson(const nlohmann::ordered_json& objects) const {
    // Refused before writing, because _parseCached() would reject another kind on reading; the
    // earlier cached list stays.
    if (!objects.is_array()) return false;
    return _saveJson(*_store, "objects", objects);
}

std::optional<nlohmann::ordered_json> UserPreferences::getOrganizationSettingsJson() const {
    return _parseCached(*_store, "organization_settings", &nlohmann::ordered_json::is_object);
}

bool UserPreferences::saveOrganizationSettingsJson(const nlohmann::ordered_json& settings) const {
    // The same guard as for the objects, with the kind that getOrganizationSettingsJson() expects.
    if (!settings.is_object()) return false;
    return _saveJson(*_store, "organization_settings", settings);
}

// ---- server bases

QString UserPreferences::_serverOr(const PreferencesStore& store, const char* key, const QString& fallback) {
    // An empty text counts as no override, so saving one through saveCurrentServer() or
    // saveCurrentDocsServer() brings the fallback back.
    const std::optional<QString> value = store.getString(_k(key));
    return value && !value->isEmpty() ? *value : fallback;
}

QString UserPreferences::getCurrentServer() const {
    return _serverOr(*_store, "current_server", BackendPathwayExtension::baseUrl(backendPathway()));
}

// Static, so code that holds a session can ask without a UserPreferences object. Key and fallback
// must stay the same as in getCurrentServer(), or the two could name different servers.
QString UserPreferences::getCurrentServerSync(const Session& session) {
    return _serverOr(session.preferences(), "current_server",
                     BackendPathwayExtension::baseUrl(backendPathway()));
}

bool UserPreferences::saveCurrentServer(const QString& base) const {
    return _store->setString(QStringLiteral("current_server"), base);
}

QString UserPreferences::getCurrentDocsServer() const {
    return _serverOr(*_store, "current_docs_server", BackendPathwayExtension::docUrl(backendPathway()));
}

QString UserPreferences::getCurrentDocsServerSync(const Session& session) {
    return _serverOr(session.preferences(), "current_docs_server",
                     BackendPathwayExtension::docUrl(backendPathway()));
}

bool UserPreferences::saveCurrentDocsServer(const QString& base) const {
    return _store->setString(QStringLiteral("current_docs_server"), base);
}

// ---- booleans

#define DARNOVI_BOOL_PREF(getter, setter, key, absent)                \
    bool UserPreferences::getter() const {                            \
        return _store->getBool(QStringLiteral(key)).value_or(absent); \
    }                                                                 \
    bool UserPreferences::setter(bool value) const {                  \
        return _store->setBool(QStringLiteral(key), value);           \
    }

// Each line defines a getter and a setter. The last argument is what the getter returns when the
// store has no value; it is not written back. This flag is the one in the list that counts as true
// when absent.
DARNOVI_BOOL_PREF(getOnlyMyObjects, saveOnlyMyObjects, "only_my_objects", true)
DARNOVI_BOOL_PREF(getIntermediateSetPasswordState, setIntermediateSetPasswordState,
                  "intermediate_set_password_state", false)
DARNOVI_BOOL_PREF(getCanShowQr, saveCanShowQr, "can_show_qr", false)
DARNOVI_BOOL_PREF(getHaveMarksInProfile, saveHaveMarksInProfile, "have_marks_profile", false)
DARNOVI_BOOL_PREF(getHaveFriendRecognition, setHaveFriendRecognition, "have_friend_recognition", false)
DARNOVI_BOOL_PREF(getHaveCalendar, setHaveCalendar, "have_calendar", false)
DARNOVI_BOOL_PREF(getHaveMarket, saveHaveMarket, "have_market", false)
DARNOVI_BOOL_PREF(getCanMakeMarks, saveCanMakeMarks, "can_make_marks", false)
DARNOVI_BOOL_PREF(getFaceRecognitionEnabled, setFaceRecognitionEnabled, "face_recognition_enabled", false)

#undef DARNOVI_BOOL_PREF

bool UserPreferences::getAskPin() const {
    // True until saveAskPin() stores false. removeUser() deletes the key, which makes the answer
    // true again.
    return _store->getBool(QStringLiteral("askPin")).value_or(true);
}

bool UserPreferences::saveAskPin() const {
    return _store->setBool(QStringLiteral("askPin"), false);
}

// Has no default, so the caller can tell "not stored" from a stored false.
std::optional<bool> UserPreferences::getPasswordRenew() const {
    return _store->getBool(QStringLiteral("need_password_renewal"));
}

// Despite its name this is the writer; getPasswordRenew() is the reader.
bool UserPreferences::needPasswordRenew(bool value) const {
    return _store->setBool(QStringLiteral("need_password_renewal"), value);
}

// ---- removal

QCoro::Task<bool> UserPreferences::removeUser() const {
    bool ok = true;
    // A failed removal does not stop the loop: each call stands before `&& ok`, so the remaining
    // keys are still tried and the failure shows in the result.
    for (const QString& key : userKeys()) {
        if (key == kToken) {
            auto removing = securityRemove(*_secure, kToken);
            // The coroutine can be suspended here, with the keys listed before "token" already
            // handled and those after it still in place. Other code that runs meanwhile can see
            // that half-way state.
            const bool removed = co_await removing;
            ok = removed && ok;
        } else {
            ok = _store->remove(key) && ok;
        }
    }
    co_return ok;
}

// Leaves the plain preferences alone, so getUserJson() still finds the user afterwards.
QCoro::Task<bool> UserPreferences::softLogout() const {
    auto removing = securityRemove(*_secure, kToken);
    const bool removed = co_await removing;
    co_return removed;
}

}  // namespace darnovi
