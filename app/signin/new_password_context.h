#pragma once
// The password-change logic of the sign-in area: the effective rules (the server's once loaded, else the
// defaults) and the change on one of three paths: plain (the signed-in user gives the current password),
// temporary (the temporary password serves as the current one) and reset by SMS code. It works on the
// repository and the user holder it is given.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

#include "models/password.h"
#include "signin/password_rules.h"

namespace darnovi {

class ApiRepoProvider;
class UserProvider;
struct ServerError;

struct PasswordChangeOutcome {
    enum Kind {
        ERROR,        // a refused or failed change: `text` for the toast
        RULE_FAILED,  // the new password broke a rule: `text` is the rule's text; nothing was sent
        CHANGED,      // a plain or temporary change succeeded
        RESET,        // the reset by SMS code succeeded
    };
    Kind kind = ERROR;
    QString text;
};

// The toast text of a refused change: "passwordResent1" for "http_403", "passwordResent3" for
// "password_matches_with_history", "error: <message>" for any other message, else "passwordChangeError".
QString passwordChangeErrorText(const ServerError& error);

class NewPasswordContext : public QObject {
    Q_OBJECT
public:
    NewPasswordContext(ApiRepoProvider& repository, UserProvider& users, QObject* parent = nullptr);

    PasswordRules effectiveRules() const { return _serverRules.value_or(_defaultRules); }
    bool hasServerRules() const { return _serverRules.has_value(); }
    void setServerRules(const std::optional<PasswordComplexity>& complexity);
    // Loads the server's rules once (none on any failure: the defaults stay). Ends quietly when the context
    // goes first.
    QCoro::Task<> initPasswordComplexity();

    // The whole change; exactly one outcome. `resetRequest` selects the temporary or the reset path.
    QCoro::Task<PasswordChangeOutcome> changePassword(QString currentPassword, QString newPassword,
                                                      QString repeat,
                                                      std::optional<SendResetShortCodeRequest> resetRequest);

private:
    QCoro::Task<> _loadRules();

    ApiRepoProvider& _repo;
    UserProvider& _users;
    PasswordRules _defaultRules = PasswordRules::defaults();
    std::optional<PasswordRules> _serverRules;
};

}  // namespace darnovi
