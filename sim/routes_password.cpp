// Password recovery (SMS code or temporary password), the password change and the password rules.
#include "route_table.h"
#include "routes_common.h"
#include "sim_state.h"

namespace darnovi::sim {

namespace {

const QString kUnknownPhone = QStringLiteral("Пользователь с таким номером телефона не найден");
const QString kWrongCode = QStringLiteral("Неверный или просроченный код подтверждения");
const QString kWrongCurrent = QStringLiteral("Неверный текущий пароль");
// Serves setPassword as both the message and the error code of the refusal.
const QString kInHistory = QStringLiteral("password_matches_with_history");

// Reads an integer of data["recovery"]; a missing member or one that is not an integer gives the
// fallback. The callers use it for lifetimes in seconds.
qint64 recoverySetting(const SimState& state, const char* key, qint64 fallback) {
    const Json recovery = state.data().value("recovery", Json::object());
    const auto it = recovery.find(key);
    return it != recovery.end() && it->is_number_integer() ? it->get<qint64>() : fallback;
}

// Checks a new password against data["password_complexity"]; the reason of a refusal, or empty.
QString complexityFault(const SimState& state, const QString& password) {
    const Json rules = state.data().value("password_complexity", Json::object());
    // A missing rule counts as 0, which no count can fall below, so leaving a rule out of the data
    // switches it off.
    auto rule = [&rules](const char* key) {
        const auto it = rules.find(key);
        return it != rules.end() && it->is_number_integer() ? it->get<qint64>() : 0;
    };
    const QString specials = text(rules, "spec_chars");
    const QString excluded = text(rules, "excluding_chars");
    qint64 capitals = 0, lower = 0, digits = 0, special = 0;
    // Only ASCII letters and digits are counted, so a Cyrillic capital helps the length but not
    // the capitals. One character may count twice if spec_chars also lists it. An excluded
    // character ends the check at once, before the length is looked at.
    for (QChar c : password) {
        if (c >= u'A' && c <= u'Z') ++capitals;
        if (c >= u'a' && c <= u'z') ++lower;
        if (c >= u'0' && c <= u'9') ++digits;
        if (specials.contains(c)) ++special;
        if (excluded.contains(c)) return QStringLiteral("Пароль содержит запрещённые символы");
    }
    // The first broken rule is the one reported: with a minimum length of 8, "Ab1" is called too
    // short even if it also lacks special characters.
    if (password.size() < rule("min_password_length")) return QStringLiteral("Пароль слишком короткий");
    if (capitals < rule("min_capital_letters_qty")) return QStringLiteral("Мало заглавных букв");
    if (lower < rule("min_lowercase_letters_qty")) return QStringLiteral("Мало строчных букв");
    if (digits < rule("min_digits_qty")) return QStringLiteral("Мало цифр");
    if (special < rule("min_spec_chars_qty")) return QStringLiteral("Мало специальных символов");
    return {};
}

// Sets a new password: checked against the rules and the history (the current password and the ones
// before it); the temporary password, the expiry mark and the renewal request end with it.
std::optional<SimResponse> setPassword(SimState& state, Json& credentials, const QString& password) {
    // Returns nothing on success and the finished refusal otherwise, which callers pass straight
    // on. Both checks come before the password is touched, so a refused one leaves the old
    // password and any temporary one in force.
    const QString fault = complexityFault(state, password);
    if (!fault.isEmpty()) return SimResponse::failure(422, fault, "password_complexity");
    Json& history = credentials["password_history"];
    if (!history.is_array()) history = Json::array();
    const Json candidate = str(password);
    // The history holds only earlier passwords, so the current one is compared separately. After
    // changes from A to B to C the history is [A, B] and the password C, and all three are
    // refused.
    if (credentials["password"] == candidate ||
        std::find(history.begin(), history.end(), candidate) != history.end())
        return SimResponse::failure(422, kInHistory, kInHistory);
    history.push_back(credentials["password"]);
    credentials["password"] = candidate;
    credentials.erase("temporary_password");
    credentials.erase("temporary_password_expires");
    credentials["password_expired"] = false;
    credentials["need_password_renewal"] = false;
    state.loginCounter(text(credentials, "login")) = {};
    return std::nullopt;
}

// Looks up by phone first, then by the user_uuid found, because the second lookup gives the entry
// that may be modified. Null means that no credentials match the number.
Json* credentialsForPhone(SimState& state, const Json& body) {
    const QString phone = requireText(body, "mobile_number");
    const Json* found = state.credentialsFor(phone);
    return found ? state.credentialsForUser(text(*found, "user_uuid")) : nullptr;
}

// POST /quarnApi/password-recovery/send-reset-short-code {"mobile_number"}: "sends" the SMS code, which is
// data["recovery"]["short_code"], valid for "short_code_life" seconds.
SimResponse sendShortCode(SimState& state, const SimRequest& request) {
    const Json body = objectBody(request);
    Json* credentials = credentialsForPhone(state, body);
    if (!credentials) return notFound(kUnknownPhone);
    const QString code = text(state.data().value("recovery", Json::object()), "short_code");
    // The code is filed under the key of the login, not under the number as typed, and
    // resetViaShortCode builds the same key. A new request replaces the earlier code. The expiry
    // is in milliseconds: a life of 300 s adds 300,000.
    state.shortCodes()[SimState::loginKey(text(*credentials, "login"))] = {
        code.isEmpty() ? QStringLiteral("1234") : code,
        SimState::nowMs() + recoverySetting(state, "short_code_life", 300) * 1000};
    return SimResponse::json(200, Json{{"success", true}});
}

// POST /quarnApi/password-recovery/reset-via-short-code {"mobile_number", "short_code", "new_password"}.
// A code works once.
SimResponse resetViaShortCode(SimState& state, const SimRequest& request) {
    const Json body = objectBody(request);
    const QString code = requireText(body, "short_code");
    const QString password = requireText(body, "new_password");
    Json* credentials = credentialsForPhone(state, body);
    if (!credentials) return notFound(kUnknownPhone);
    const QString key = SimState::loginKey(text(*credentials, "login"));
    const auto issued = state.shortCodes().constFind(key);
    // A code that was not issued, has expired or differs gets one and the same answer. It is
    // already expired at the exact millisecond of expiresMs.
    if (issued == state.shortCodes().cend() || issued->expiresMs <= SimState::nowMs() || issued->code != code)
        return SimResponse::failure(422, kWrongCode, "invalid_short_code");
    // The code is removed only after the change succeeds, so a new password refused by the rules
    // or the history can be corrected and sent again with the same code.
    if (auto refused = setPassword(state, *credentials, password)) return *refused;
    state.shortCodes().remove(key);
    return SimResponse::json(200, Json{{"success", true}});
}

// POST /quarnApi/password-recovery/send-temporary-password {"mobile_number"}: the temporary password is
// data["recovery"]["temporary_password"], valid for "temporary_password_life" seconds; signing in with it
// asks for a new password.
SimResponse sendTemporaryPassword(SimState& state, const SimRequest& request) {
    const Json body = objectBody(request);
    Json* credentials = credentialsForPhone(state, body);
    if (!credentials) return notFound(kUnknownPhone);
    // The temporary password is stored beside the normal one, which keeps working until
    // setPassword replaces it. Its expiry is kept in seconds, unlike that of the short code, and
    // changePassword multiplies it by 1000 before comparing.
    const QString temporary = text(state.data().value("recovery", Json::object()), "temporary_password");
    (*credentials)["temporary_password"] =
        str(temporary.isEmpty() ? QStringLiteral("Temp-2026!") : temporary);
    (*credentials)["temporary_password_expires"] =
        SimState::nowMs() / 1000 + recoverySetting(state, "temporary_password_life", 900);
    return SimResponse::json(200, Json{{"success", true}});
}

// PUT /quarnApi/users/{uuid} {"auth_phone", "password", "current_password"} → User. Open to a user whose
// password has expired (that is what the change is for). The current password may also be a valid
// temporary password.
SimResponse changePassword(SimState& state, const SimRequest& request) {
    Caller caller;
    if (auto refused = authorize(state, request, caller, ExpiredPassword::ALLOWED)) return *refused;
    const Json body = objectBody(request);
    const QString password = requireText(body, "password");
    const std::optional<QString> current = optionalText(body, "current_password");
    // Called only for its type check; the value is not used.
    optionalText(body, "auth_phone");
    const QString uuid = request.params.value(0);
    if (!state.find("users", uuid)) return notFound(QStringLiteral("Пользователь не найден"));
    if (uuid != caller.userUuid) return forbidden(QStringLiteral("Можно сменить только свой пароль"));
    Json* credentials = state.credentialsForUser(uuid);
    if (!credentials) return notFound(QStringLiteral("Пользователь не найден"));

    const Json given = str(current.value_or(QString()));
    // The first test keeps a missing or empty stored temporary password from matching a request
    // that gives no current_password. A missing expiry reads as 0 and therefore counts as expired.
    const bool temporaryValid =
        !text(*credentials, "temporary_password").isEmpty() &&
        (*credentials)["temporary_password"] == given &&
        credentials->value("temporary_password_expires", Json(0)).get<qint64>() * 1000 > SimState::nowMs();
    if ((*credentials)["password"] != given && !temporaryValid)
        return SimResponse::failure(422, kWrongCurrent, "invalid_current_password");
    if (auto refused = setPassword(state, *credentials, password)) return *refused;
    return SimResponse::json(200, *caller.user);
}

// GET /quarnApi/password-complexity → PasswordComplexity.
SimResponse passwordComplexity(SimState& state, const SimRequest& request) {
    // An expired password is accepted here as well, since such a user needs the rules to choose
    // the new password for changePassword.
    Caller caller;
    if (auto refused = authorize(state, request, caller, ExpiredPassword::ALLOWED)) return *refused;
    return SimResponse::json(200, state.data().value("password_complexity", Json::object()));
}

}  // namespace

// The three recovery handlers do not call authorize, as they serve users who cannot sign in; they
// identify the user by mobile_number. The other two require a caller.
void addPasswordRoutes(RouteTable& table) {
    table.add("POST", "/quarnApi/password-recovery/send-reset-short-code", sendShortCode);
    table.add("POST", "/quarnApi/password-recovery/reset-via-short-code", resetViaShortCode);
    table.add("POST", "/quarnApi/password-recovery/send-temporary-password", sendTemporaryPassword);
    table.add("PUT", "/quarnApi/users/{uuid}", changePassword);
    table.add("GET", "/quarnApi/password-complexity", passwordComplexity);
}

}  // namespace darnovi::sim
