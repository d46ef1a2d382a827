// Sign-in and the account of the signed-in user.
#include "route_table.h"
#include "routes_common.h"
#include "sim_state.h"

#include <cmath>

namespace darnovi::sim {

namespace {

const QString kBadRequest = QStringLiteral("Некорректный запрос");
const QString kWrongCredentials = QStringLiteral("Неверный логин или пароль");
const QString kTooManyAttempts = QStringLiteral("Слишком много неудачных попыток входа, попробуйте позже");
const QString kInvalidToken = QStringLiteral("Требуется авторизация");

const QString kUpdateApp = QStringLiteral("Версия приложения устарела. Обновите приложение");
const QString kTempPasswordExpired = QStringLiteral("Срок действия временного пароля истёк");

// Dotted version texts compare part by part as numbers ("1.10.0" > "1.9.2"); a missing part counts as 0 and
// the digits at the start of a part are its value ("3+45" is 3).
int compareVersions(const QString& a, const QString& b) {
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        auto part = [](const QStringList& parts, qsizetype i) {
            if (i >= parts.size()) return 0LL;
            qsizetype digits = 0;
            while (digits < parts[i].size() && parts[i][digits].isDigit()) ++digits;
            return parts[i].left(digits).toLongLong();
        };
        const qint64 l = part(left, i);
        const qint64 r = part(right, i);
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

SimResponse banAnswer(qint64 seconds) {
    return SimResponse::json(429, Json{{"message", kTooManyAttempts.toStdString()},
                                       {"error", "too_many_unsuccessful_login_attempts"},
                                       {"login_attempts_left", 0},
                                       {"login_ban_time", seconds}});
}

// POST /quarnApi/auth {"login", "password", "auth_type": "phone"} → LoginResponse.
// Wrong credentials: 401 with "login_attempts_left"; the attempt that uses up the allowance, and every
// attempt while the ban lasts, get 429 "too_many_unsuccessful_login_attempts" with "login_ban_time" in
// seconds.
// A "X-Mobile-App-Version" below data["auth"]["min_app_version"] gets 400 "need_to_update_app" before
// anything else is looked at. A valid temporary password (password recovery) signs in with
// "need_password_renewal" true; an expired one gets 401 "temp_password_expired" and counts no attempt.
SimResponse signIn(SimState& state, const SimRequest& request) {
    const QString version = QString::fromUtf8(request.header("X-Mobile-App-Version")).trimmed();
    const QString minimum = text(state.data().value("auth", Json::object()), "min_app_version");
    if (!version.isEmpty() && !minimum.isEmpty() && compareVersions(version, minimum) < 0)
        return SimResponse::failure(400, kUpdateApp, "need_to_update_app");

    Json body;
    if (!request.jsonBody(body) || !body.is_object())
        return SimResponse::failure(400, kBadRequest, "bad_request");
    const auto login = body.find("login");
    const auto password = body.find("password");
    if (login == body.end() || !login->is_string() || password == body.end() || !password->is_string())
        return SimResponse::failure(400, kBadRequest, "bad_request");
    if (body.value("auth_type", Json()) != "phone")
        return SimResponse::failure(400, kBadRequest, "unsupported_auth_type");

    const QString loginText = QString::fromStdString(login->get<std::string>());
    SimState::LoginCounter& counter = state.loginCounter(loginText);
    const qint64 now = SimState::nowMs();
    if (counter.bannedUntilMs > now)
        return banAnswer(std::llround(std::ceil((counter.bannedUntilMs - now) / 1000.0)));
    if (counter.bannedUntilMs != 0) counter = {};

    const Json* credentials = state.credentialsFor(loginText);
    const Json* user = nullptr;
    bool temporary = false;
    if (credentials && credentials->at("password") == *password) {
        user = state.find("users", text(*credentials, "user_uuid"));
    } else if (credentials && !text(*credentials, "temporary_password").isEmpty() &&
               credentials->at("temporary_password") == *password) {
        const qint64 expires = credentials->value("temporary_password_expires", Json(0)).get<qint64>();
        if (expires * 1000 <= now)
            return SimResponse::failure(401, kTempPasswordExpired, "temp_password_expired");
        user = state.find("users", text(*credentials, "user_uuid"));
        temporary = true;
    }
    if (!user) {
        const qint64 left = state.authSetting("max_login_attempts", 5) - ++counter.failures;
        if (left > 0) {
            return SimResponse::json(401, Json{{"message", kWrongCredentials.toStdString()},
                                               {"error", "invalid_credentials"},
                                               {"login_attempts_left", left}});
        }
        const qint64 banSeconds = state.authSetting("login_ban_time", 600);
        counter = {0, now + banSeconds * 1000};
        return banAnswer(banSeconds);
    }

    counter = {};
    const auto renewal = credentials->find("need_password_renewal");
    const bool needRenewal =
        (renewal != credentials->end() && renewal->is_boolean() && renewal->get<bool>()) ||
        credentials->value("password_expired", false) == true || temporary;
    const QString token = state.issueToken(QString::fromStdString(user->at("uuid").get<std::string>()));
    return SimResponse::json(200, Json{{"access_token", token.toStdString()},
                                       {"expires_in", state.authSetting("expires_in", 86400)},
                                       {"need_password_renewal", needRenewal},
                                       {"session_limit", state.authSetting("session_limit", 0)}});
}

// GET /quarnApi/auth with "X-Access-Token" → AuthData {"user": User}; 401 without a valid token.
SimResponse account(SimState& state, const SimRequest& request) {
    const Json* user = state.userForRequest(request);
    if (!user) return SimResponse::failure(401, kInvalidToken, "invalid_token");
    return SimResponse::json(200, Json{{"user", *user}});
}

}  // namespace

void addAuthRoutes(RouteTable& table) {
    table.add("POST", "/quarnApi/auth", signIn);
    table.add("GET", "/quarnApi/auth", account);
}

}  // namespace darnovi::sim
