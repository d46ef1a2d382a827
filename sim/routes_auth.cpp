// Sign-in and the account of the signed-in user.
#include "route_table.h"
#include "sim_state.h"

#include <cmath>

namespace darnovi::sim {

namespace {

const QString kBadRequest = QStringLiteral("Некорректный запрос");
const QString kWrongCredentials = QStringLiteral("Неверный логин или пароль");
const QString kTooManyAttempts = QStringLiteral("Слишком много неудачных попыток входа, попробуйте позже");
const QString kInvalidToken = QStringLiteral("Требуется авторизация");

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
SimResponse signIn(SimState& state, const SimRequest& request) {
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
    if (credentials && credentials->at("password") == *password) {
        user = state.find("users", QString::fromStdString(credentials->at("user_uuid").get<std::string>()));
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
    const bool needRenewal = renewal != credentials->end() && renewal->is_boolean() && renewal->get<bool>();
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
