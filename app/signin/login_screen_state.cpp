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

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace darnovi {

QString normalizePhone(const QString& text) {
    // The plus and ASCII digits only: the server takes no other digits.
    QString out = text;
    out.removeIf([](QChar c) { return c != u'+' && (c.unicode() < u'0' || c.unicode() > u'9'); });
    return out;
}

namespace {

// The length of the country code at the start of an international number's digits (E.164): 1 and 7 stand
// alone, these two-digit codes are whole, every other code has three digits.
int countryCodeLength(const QString& digits) {
    if (digits.isEmpty()) return 0;
    if (digits.front() == u'1' || digits.front() == u'7') return 1;
    static constexpr int kTwoDigitCodes[] = {20, 27, 30, 31, 32, 33, 34, 36, 39, 40, 41, 43, 44, 45, 46,
                                             47, 48, 49, 51, 52, 53, 54, 55, 56, 57, 58, 60, 61, 62, 63,
                                             64, 65, 66, 81, 82, 84, 86, 90, 91, 92, 93, 94, 95, 98};
    if (digits.size() >= 2 &&
        std::ranges::find(kTwoDigitCodes, digits.left(2).toInt()) != std::end(kTwoDigitCodes))
        return 2;
    return std::min<int>(3, int(digits.size()));
}

// Digits in groups of three, a lone last digit kept with the group before it: "291 234 567".
QString inThrees(const QString& digits) {
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % 3 == 0 && digits.size() - i > 1) out += QLatin1Char(' ');
        out += digits.at(i);
    }
    return out;
}

// Up to ten digits of a national number in the Russian and North American way: the area code in brackets,
// three digits, then the last groups of the given sizes behind dashes: "(999) 000-00-01", "(202) 555-0123".
QString bracketedNational(const QString& rest, std::initializer_list<int> lastGroups) {
    QString out;
    if (!rest.isEmpty()) out += QStringLiteral("(") + rest.left(3);
    if (rest.size() >= 3) out += QLatin1Char(')');
    if (rest.size() > 3) out += QLatin1Char(' ') + rest.mid(3, 3);
    int at = 6;
    for (const int size : lastGroups) {
        if (rest.size() > at) out += QLatin1Char('-') + rest.mid(at, size);
        at += size;
    }
    return out;
}

QString russianNational(const QString& rest) {
    return bracketedNational(rest, {2, 2});
}

}  // namespace

QString formatPhone(const QString& text) {
    const QString phone = normalizePhone(text);
    QString digits = phone;
    digits.remove(QLatin1Char('+'));
    if (digits.isEmpty()) return phone;
    if (!phone.startsWith(QLatin1Char('+')) || phone.lastIndexOf(QLatin1Char('+')) > 0) {
        // Without a country code: a Russian number with its leading 8 (or 7) as a Russian number, anything
        // else in threes. A plus inside the digits belongs to no number: left as it is.
        if (phone.size() == 11 && (phone.front() == u'8' || phone.front() == u'7'))
            return phone.left(1) + QLatin1Char(' ') + russianNational(phone.mid(1));
        return phone.contains(QLatin1Char('+')) ? phone : inThrees(phone);
    }
    const int code = countryCodeLength(digits);
    const QString rest = digits.mid(code);
    QString out = QLatin1Char('+') + digits.left(code);
    if (rest.isEmpty()) return out;
    if (code == 1 && digits.front() == u'7' && rest.size() <= 10)
        return out + QLatin1Char(' ') + russianNational(rest);
    if (code == 1 && digits.front() == u'1' && rest.size() <= 10)
        return out + QLatin1Char(' ') + bracketedNational(rest, {4});
    return out + QLatin1Char(' ') + inThrees(rest);
}

PhoneFieldEdit phoneFieldEdit(const QString& before, const QString& typed, const QString& code,
                              bool overCode) {
    // What a phone's keyboard types: ASCII digits, spaces, brackets, dashes and plus signs (the plus kept
    // only at the start, below). Anything else typed or pasted ("tel:", letters, a line break) is left out.
    QString text = typed;
    text.removeIf([](QChar c) {
        return !((c >= u'0' && c <= u'9') || c == u' ' || c == u'(' || c == u')' || c == u'-' || c == u'+');
    });
    // Emptied: the country code is given again, to start with.
    if (text.trimmed().isEmpty()) return {code, true};
    // A whole number typed or pasted over the given code: the field held just the code, and every edit since
    // only added at its end. A number the user edits otherwise stands as typed.
    const bool fromCode = (before == code || (overCode && typed.startsWith(before))) && text.startsWith(code);
    bool taken = false;
    if (fromCode) {
        const QString rest = text.mid(code.size()).trimmed();
        if (rest.startsWith(QLatin1Char('+'))) {
            // A number with its own code ("+7" then "+375 29...", "+7" then "+7 999..."); a plus alone
            // begins one.
            text = rest;
            taken = true;
        } else if (code == QLatin1String("+7")) {
            // After "+7", a Russian number written with its own 7 or 8 and ten digits ("+7" then
            // "7 999 000-00-01"): that number. No number under +7 has more than ten digits after it.
            const QString digits = normalizePhone(rest);
            if (digits.size() == 11 && (digits.front() == u'7' || digits.front() == u'8')) {
                text = code + digits.mid(1);
                taken = true;
            }
        }
    }
    // A plus stands only as the first character.
    for (qsizetype at = text.indexOf(QLatin1Char('+'), 1); at > 0; at = text.indexOf(QLatin1Char('+'), at))
        text.remove(at, 1);
    // The run goes on while each edit adds one character (a key); a paste is a whole number.
    return {text, text == code || (fromCode && !taken && typed.size() == before.size() + 1)};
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
