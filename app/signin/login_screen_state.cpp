#include "signin/login_screen_state.h"

#include "api/api_repo_provider.h"
#include "common/ext.h"
#include "platform/clocks.h"
#include "platform/console.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"
#include "shell/widgets/toast_utils.h"
#include "signin/forgot_password_screen_state.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

namespace darnovi {

QString normalizePhone(const QString& text) {
    // The plus and ASCII digits only: the server takes no other digits.
    QString out = text;
    out.removeIf([](QChar c) { return c != u'+' && (c.unicode() < u'0' || c.unicode() > u'9'); });
    return out;
}

QString formatPhone(const QString& text) {
    const QString phone = normalizePhone(text);
    QString digits = phone;
    digits.remove(QLatin1Char('+'));
    if (digits.isEmpty()) return phone;
    if (phone.startsWith(QLatin1String("+7")) && digits.size() <= 11) {
        // +7 (999) 000-00-01
        QString out = QStringLiteral("+7");
        const QString rest = digits.mid(1);
        if (!rest.isEmpty()) out += QStringLiteral(" (") + rest.left(3);
        if (rest.size() >= 3) out += QLatin1Char(')');
        if (rest.size() > 3) out += QLatin1Char(' ') + rest.mid(3, 3);
        if (rest.size() > 6) out += QLatin1Char('-') + rest.mid(6, 2);
        if (rest.size() > 8) out += QLatin1Char('-') + rest.mid(8, 2);
        return out;
    }
    QString out = phone.startsWith(QLatin1Char('+')) ? QStringLiteral("+") : QString();
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % 3 == 0 && digits.size() - i > 1) out += QLatin1Char(' ');
        out += digits.at(i);
    }
    return out;
}

QString keepPhonePrefix(const QString& text, const QString& prefix) {
    if (text.startsWith(prefix)) return text;
    // What is left of the code itself ("", "+"): the code whole again.
    if (prefix.startsWith(text)) return prefix;
    // Only the plus went ("7 (999) ..."): it comes back.
    if (prefix.startsWith(QLatin1Char('+')) && (QLatin1Char('+') + text).startsWith(prefix))
        return QLatin1Char('+') + text;
    // Anything else stands after the code, without a plus of its own.
    QString rest = text;
    while (rest.startsWith(QLatin1Char('+'))) rest.remove(0, 1);
    return prefix + rest;
}

LoginRefusal classifyLoginRefusal(const ServerError& error) {
    LoginRefusal r;
    r.message = error.message;
    QString code;
    if (const std::optional<Json> body = error.causeBody(); body && body->is_object()) {
        if (auto it = body->find("error"); it != body->end() && it->is_string())
            code = QString::fromStdString(it->get<std::string>());
        if (auto it = body->find("login_attempts_left"); it != body->end() && it->is_number_integer())
            r.attemptsLeft = int(std::clamp<std::int64_t>(it->get<std::int64_t>(), -1, 1'000'000));
        if (auto it = body->find("login_ban_time"); it != body->end() && it->is_number_integer())
            r.banSeconds = int(std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 10'000'000));
    }
    if (code.isEmpty()) code = error.error;
    if (code == QLatin1String("need_to_update_app")) {
        r.kind = LoginRefusal::UPDATE_NEEDED;
    } else if (r.banSeconds > 0 || LoginResponseErrors::isTooManyUnsuccessfulLoginAttemptsError(code)) {
        r.kind = LoginRefusal::BAN;
    } else if (LoginResponseErrors::isTempPasswordExpiredError(code)) {
        r.kind = LoginRefusal::TEMP_PASSWORD_EXPIRED;
    } else if (r.attemptsLeft < 1) {
        r.kind = LoginRefusal::TOAST;
    } else {
        r.kind = LoginRefusal::ATTEMPTS_LEFT;
    }
    return r;
}

QString loginErrorText(const QString& message) {
    if (message.trimmed().isEmpty()) return trText("someError");
    return trText("loginError", {message});
}

QString signInErrorText(const ServerError& error) {
    if (error.unanswered()) return trText("serverUnreachable");
    return loginErrorText(error.message);
}

LoginScreenState::LoginScreenState(QObject* parent) : QObject(parent) {}

LoginScreenState::LoginScreenState(AppServices& services, QObject* parent) : LoginScreenState(parent) {
    setServices(&services);
}

LoginScreenState::~LoginScreenState() {
    _password.fill(QLatin1Char(' '));
}

void LoginScreenState::setServices(AppServices* services) {
    if (_services == services) return;
    disconnect(_repoWatch);
    _services = services;
    if (_services)
        _repoWatch = connect(&_services->repository(), &ApiRepoProvider::changed, this,
                             &LoginScreenState::repositoryChanged);
    emit servicesChanged();
    emit repositoryChanged();
}

bool LoginScreenState::requesting() const {
    return _services && _services->repository().isRequesting();
}
int LoginScreenState::loginSeconds() const {
    return _services ? _services->repository().loginSeconds() : 0;
}
QString LoginScreenState::loginAfterText() const {
    return trText("loginAfter", {formatSeconds(std::max(0, loginSeconds()))});
}

void LoginScreenState::setPhone(const QString& value) {
    if (_phone == value) return;
    _phone = value;
    emit phoneChanged();
    _clearWarning();
}

void LoginScreenState::setPassword(const QString& value) {
    if (_password == value) return;
    _password = value;
    emit passwordChanged();
    _clearWarning();
}

void LoginScreenState::_clearWarning() {
    if (_attemptsLeft < 0) return;
    _attemptsLeft = -1;
    emit attemptsLeftChanged();
}

void LoginScreenState::build() {
    if (!_services) return;
    _services->repository().checkLoginTimer();
    Session& session = _services->storage().session();
    if (session.passTemp.isEmpty() || session.phoneTemp.isEmpty()) return;
    // The hand-over is consumed once: a later build never signs in from it again.
    _phone = session.phoneTemp;
    _password = session.passTemp;
    session.passTemp.fill(QLatin1Char(' '));
    session.passTemp.clear();
    session.phoneTemp.clear();
    _fromHandOver = true;
    emit phoneChanged();
    emit passwordChanged();
    signIn();
}

bool LoginScreenState::signIn() {
    const QString phone = normalizePhone(_phone);
    const QString password = _password;
    if (!_services || phone.size() < kMinPhone || password.size() < kMinPassword) return false;
    // While a request runs or a ban counts down there is no button; Enter in the password field must not
    // get round that.
    ApiRepoProvider& repo = _services->repository();
    if (repo.isRequesting() || repo.loginSeconds() > 0) return false;
    QCoro::connect(repo.login(phone, password), this,
                   [this, phone](BaseModel<AuthData> result) { _onResult(result, phone); });
    return true;
}

void LoginScreenState::_onResult(const BaseModel<AuthData>& result, const QString& phone) {
    if (!_services) return;
    if (result.data && result.data->user) {
        if (_attemptsLeft != -1) {
            _attemptsLeft = -1;
            emit attemptsLeftChanged();
        }
        _services->users().setUser(*result.data->user);
        const bool renew = _services->storage().preferences().getPasswordRenew().value_or(false);
        if (renew) {
            emit signInFinished(QStringLiteral("/password"));
            _services->navigator().pushAndClear(QStringLiteral("/password"), _password);
        } else {
            emit signInFinished(QStringLiteral("/dashboard"));
            _services->navigator().pushAndClear(QStringLiteral("/dashboard"));
        }
        return;
    }
    if (result.error) {
        _onRefused(*result.error, phone);
        return;
    }
    // An account answer without a user: nothing was stored.
    _services->toast().show(trText("loginPasswordError"));
    emit signInFinished(QString());
}

void LoginScreenState::_onRefused(const ServerError& error, const QString& phone) {
    const LoginRefusal r = classifyLoginRefusal(error);
    ApiRepoProvider& repo = _services->repository();
    switch (r.kind) {
        case LoginRefusal::UPDATE_NEEDED:
            _services->toast().show(signInErrorText(error));
            break;
        case LoginRefusal::BAN:
            emit banDialogRequested(trText("tooManyTries"),
                                    trText("tryAgainIn10mins", {QString::number(r.banSeconds / 60)}));
            // The repository counts the ban down by the device clock; its end is taken from the same clock.
            repo.saveCodeTimerAndLaunch(_services->clocks().device.nowMs() + qint64(r.banSeconds) * 1000);
            break;
        case LoginRefusal::TEMP_PASSWORD_EXPIRED: {
            const QString message = r.message;
            QCoro::connect(repo.sendTemporaryPassword(phone), this, [this, phone, message](bool sent) {
                consoleLine(message);
                if (!_services) return;
                if (!sent) {
                    _services->toast().show(loginErrorText(message));
                    emit signInFinished(QString());
                    return;
                }
                ensureCodeCountdown(_services->repository());
                _services->toast().show(trText("passwordResent2"));
                emit signInFinished(QStringLiteral("/forgot_password"));
                _services->navigator().pushAndClear(QStringLiteral("/forgot_password"),
                                                    ForgotPasswordData{phone, true}.toVariant());
            });
            return;
        }
        case LoginRefusal::TOAST:
            _services->toast().show(signInErrorText(error));
            break;
        case LoginRefusal::ATTEMPTS_LEFT:
            _attemptsLeft = r.attemptsLeft;
            emit attemptsLeftChanged();
            break;
    }
    consoleLine(r.message);
    emit signInFinished(QString());
}

void LoginScreenState::forgotPassword() {
    if (!_services) return;
    const QString phone = normalizePhone(_phone);
    if (phone.size() < kMinPhone) {
        _services->toast().show(trText("enterPhoneNum"));
        return;
    }
    _services->navigator().pushAndClear(QStringLiteral("/forgot_password"),
                                        ForgotPasswordData{phone, false}.toVariant());
}

}  // namespace darnovi
