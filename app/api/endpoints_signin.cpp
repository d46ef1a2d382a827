// Sign-in, the account, password recovery (no token) and the password change and rules.
#include "api/endpoints.h"

namespace darnovi::endpoints {

// Builds the requests for signing in, reading the account, recovering a password and changing it.
// Sign-in and the three recovery calls are marked noToken, as they serve a user who has no session
// yet. The account call takes its token from the caller, while the password change and the
// complexity rules leave the request's token handling at its default.
ApiEndpoint<LoginResponse> signIn(const LoginRequest& body, const QString& appVersion) {
    return record<LoginResponse>(ApiRequest::post(QStringLiteral("/auth"))
                                     .noToken()
                                     .header(QByteArrayLiteral("X-Mobile-App-Version"), appVersion.toUtf8())
                                     .json(body.toJson()));
}

// Shares its path with signIn and differs by verb: GET reads the account, POST signs in.
ApiEndpoint<AuthData> account(const std::optional<QString>& token) {
    return record<AuthData>(ApiRequest::get(QStringLiteral("/auth")).withGivenToken(token));
}

ApiEndpoint<bool> sendResetShortCode(const SendResetShortCodeRequest& body) {
    return accepted(ApiRequest::post(QStringLiteral("/password-recovery/send-reset-short-code"))
                        .noToken()
                        .json(body.toJson()));
}

ApiEndpoint<bool> sendTemporaryPassword(const TempPasswordRequired& body) {
    return accepted(ApiRequest::post(QStringLiteral("/password-recovery/send-temporary-password"))
                        .noToken()
                        .json(body.toJson()));
}

// Takes the same body type as sendResetShortCode, which comes first, since it requests the code
// used here.
ApiEndpoint<bool> resetViaShortCode(const SendResetShortCodeRequest& body) {
    return accepted(ApiRequest::post(QStringLiteral("/password-recovery/reset-via-short-code"))
                        .noToken()
                        .json(body.toJson()));
}

ApiEndpoint<User> changePassword(const PasswordRequest& body, const QString& userUuid) {
    return record<User>(ApiRequest::put(QStringLiteral("/users/"))
                            .segment(userUuid, QStringLiteral("no stored user"))
                            .json(body.toJson()));
}

ApiEndpoint<PasswordComplexity> passwordComplexity() {
    return record<PasswordComplexity>(ApiRequest::get(QStringLiteral("/password-complexity")));
}

}  // namespace darnovi::endpoints
