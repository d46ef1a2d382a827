/*
 * Turns a failed password change into a text for the user and runs the change itself as a
 * coroutine. The new password is first checked against the rules in force. Then one of two
 * repository calls goes out: a reset by code, which returns early, or a change that also updates
 * the user, the preferences and the secure store. A plain change of an expired password ends with
 * a soft logout and, if a phone number is kept, a new login.
 */
#include "signin/new_password_context.h"

#include "api/api_repo_provider.h"
#include "common/while_alive.h"
#include "platform/console.h"
#include "shell/shell_services.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"
#include "storage/secure_store.h"
#include "storage/session.h"
#include "storage/user_preferences.h"

#include <QPointer>

namespace darnovi {

// The two known codes are looked for in both fields of the error before anything else, so a
// message of "http_403" gives the text of passwordResent1 and not the raw code behind "error: ".
QString passwordChangeErrorText(const ServerError& error) {
    auto is = [&error](const char* what) {
        return error.message == QLatin1String(what) || error.error == QLatin1String(what);
    };
    if (is("http_403")) return trText("passwordResent1");
    if (is("password_matches_with_history")) return trText("passwordResent3");
    // Without an answer the message is a fixed English word: say what happened instead.
    if (error.unanswered()) return trText("serverUnreachable");
    if (!error.message.isEmpty()) return trText("error") + QStringLiteral(": ") + error.message;
    return trText("passwordChangeError");
}

NewPasswordContext::NewPasswordContext(ApiRepoProvider& repository, UserProvider& users, QObject* parent)
    : QObject(parent), _repo(repository), _users(users) {}

// An empty argument leaves the rules as they are, so a failed load does not wipe rules that
// arrived earlier.
void NewPasswordContext::setServerRules(const std::optional<PasswordComplexity>& complexity) {
    if (complexity) _serverRules = PasswordRules::fromComplexity(*complexity);
}

QCoro::Task<> NewPasswordContext::initPasswordComplexity() {
    return runWhileAlive(_loadRules());
}

// A load that brings no rules leaves _serverRules empty, so the next call asks the server again.
// The wait is tied to this object because a member is written after it.
QCoro::Task<> NewPasswordContext::_loadRules() {
    if (_serverRules) co_return;
    auto loading = whileAlive(this, _repo.passwordComplexity());
    const std::optional<PasswordComplexity> complexity = co_await loading;
    setServerRules(complexity);
}

namespace {
PasswordChangeOutcome outcome(PasswordChangeOutcome::Kind kind, QString text = {}) {
    return PasswordChangeOutcome{kind, std::move(text)};
}

// Expects a result without data. One that carries no error either still gets the general text, so
// the toast is not left empty.
PasswordChangeOutcome refused(const BaseModel<User>& result) {
    if (result.error) {
        consoleLine(result.error->message);
        return outcome(PasswordChangeOutcome::ERROR, passwordChangeErrorText(*result.error));
    }
    return outcome(PasswordChangeOutcome::ERROR, trText("passwordChangeError"));
}
}  // namespace

QCoro::Task<PasswordChangeOutcome> NewPasswordContext::changePassword(
    QString currentPassword, QString newPassword, QString repeat,
    std::optional<SendResetShortCodeRequest> reset) {
    // With the default minimum of 10, a matching pair of 9 characters ends here as RULE_FAILED,
    // before a request is made.
    if (const std::optional<QString> failed = effectiveRules().check(newPassword, repeat))
        co_return outcome(PasswordChangeOutcome::RULE_FAILED, *failed);

    // Nothing of `this` is used past the first wait: the screen may be gone by then.
    ApiRepoProvider& repo = _repo;
    // The user holder may be destroyed during a wait, and the guarded pointer then reads as null.
    // The repository is held by plain reference, so it must outlive the whole change.
    const QPointer<UserProvider> users = &_users;
    const UserPreferences prefs = repo.storage().preferences();

    // Both ways out of this branch return, so a reset leaves the current user, the preferences and
    // the secure store as they were.
    if (reset && !reset->isTemporary) {
        SendResetShortCodeRequest request = *reset;
        request.new_password = newPassword;
        auto resetting = repo.resetPasswordViaCode(request);
        const BaseModel<bool> result = co_await resetting;
        // An answer that holds false counts as a failure just like a missing one.
        if (result.data && *result.data) {
            repo.storage().session().passTemp = newPassword;
            co_return outcome(PasswordChangeOutcome::RESET);
        }
        co_return outcome(PasswordChangeOutcome::ERROR, trText("passwordChangeError"));
    }

    // On the temporary path the request's short code takes the place of currentPassword, which is
    // then ignored.
    const QString current = reset ? reset->short_code.value_or(QString()) : currentPassword;
    auto changing = repo.changePassword(newPassword, current);
    const BaseModel<User> result = co_await changing;
    if (!result.data) co_return refused(result);

    // Local state changes only from here on, once the server has accepted the new password.
    prefs.setIntermediateSetPasswordState(false);
    if (users) users->setUser(*result.data);
    prefs.needPasswordRenew(false);
    const QString secretKey = QStringLiteral("secret");
    auto storing = securitySet(repo.storage().secure(), secretKey, newPassword);
    const bool stored = co_await storing;
    // A failed write is only logged: the server already has the new password, so the outcome stays
    // CHANGED.
    if (!stored) consoleException(QStringLiteral("the new password could not be kept in the secure store"));

    Session& session = repo.storage().session();
    if (!reset && session.isPasswordExpired) {
        auto logout = session.softLogout();
        co_await logout;
        session.isPasswordExpired = false;
        if (const std::optional<QString> phone = prefs.getPhone(); phone && !phone->isEmpty()) {
            auto relogin = repo.login(*phone, newPassword, true);
            co_await relogin;
        }
    }
    co_return outcome(PasswordChangeOutcome::CHANGED);
}

}  // namespace darnovi
