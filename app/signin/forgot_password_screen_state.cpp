/*
 * Runs the recovery screen, from the route's argument to the hand-over of the typed code to
 * "/new_password". Completion of the QML object calls open, which takes the argument and may
 * request a code; after that the view calls sendAgain, next and back. In recovery by SMS next
 * navigates at once, while with a temporary password it signs in first and _onTemporarySignIn
 * decides whether to go on. The busy state and the countdown stay in the repository and are read
 * from it on each call, so its changed signal is passed on as repositoryChanged.
 */
#include "signin/forgot_password_screen_state.h"

#include "api/api_repo_provider.h"
#include "platform/console.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"
#include "shell/widgets/toast_utils.h"
#include "signin/login_screen_state.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>

namespace darnovi {

QVariant ForgotPasswordData::toVariant() const {
    return QVariantMap{{QStringLiteral("phone"), phone}, {QStringLiteral("isTemporary"), isTemporary}};
}

// A value that is no map gives an empty phone and isTemporary false; open then sends no request.
ForgotPasswordData ForgotPasswordData::fromVariant(const QVariant& value) {
    const QVariantMap map = value.toMap();
    return {map.value(QStringLiteral("phone")).toString(), map.value(QStringLiteral("isTemporary")).toBool()};
}

QString ForgotPasswordData::toString() const {
    return QStringLiteral("ForgotPasswordData{phone: %1, isTemporary: %2}")
        .arg(phone, isTemporary ? "true" : "false");
}

QVariant resetRequestToVariant(const SendResetShortCodeRequest& request) {
    QVariantMap map;
    map.insert(QStringLiteral("mobile_number"), request.mobile_number.value_or(QString()));
    // An unset code leaves its key out, so that resetRequestFromVariant gives back an unset code
    // and not an empty one. An unset number, by contrast, is written as an empty string.
    if (request.short_code) map.insert(QStringLiteral("short_code"), *request.short_code);
    map.insert(QStringLiteral("isTemporary"), request.isTemporary);
    return map;
}

std::optional<SendResetShortCodeRequest> resetRequestFromVariant(const QVariant& value) {
    // toMap would turn a foreign type into an empty map; checking the type and the number's key
    // lets the caller tell a wrong argument from a request.
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = value.toMap();
    if (!map.contains(QStringLiteral("mobile_number"))) return std::nullopt;
    SendResetShortCodeRequest request;
    request.mobile_number = map.value(QStringLiteral("mobile_number")).toString();
    if (map.contains(QStringLiteral("short_code")))
        request.short_code = map.value(QStringLiteral("short_code")).toString();
    request.isTemporary = map.value(QStringLiteral("isTemporary")).toBool();
    return request;
}

ForgotPasswordScreenState::ForgotPasswordScreenState(QObject* parent) : QObject(parent) {}

ForgotPasswordScreenState::ForgotPasswordScreenState(AppServices& services, QObject* parent)
    : ForgotPasswordScreenState(parent) {
    setServices(&services);
}

ForgotPasswordScreenState::~ForgotPasswordScreenState() {
    _code.fill(QLatin1Char(' '));
}

void ForgotPasswordScreenState::setServices(AppServices* services) {
    if (_services == services) return;
    // The old repository must stop driving this screen before another takes its place.
    disconnect(_repoWatch);
    _services = services;
    if (_services)
        _repoWatch = connect(&_services->repository(), &ApiRepoProvider::changed, this,
                             &ForgotPasswordScreenState::repositoryChanged);
    emit servicesChanged();
    // The busy state and the countdown now come from another repository, so their bindings have to
    // be read again.
    emit repositoryChanged();
}

bool ForgotPasswordScreenState::requesting() const {
    return _services && _services->repository().isRequesting();
}
int ForgotPasswordScreenState::codeSeconds() const {
    return _services ? _services->repository().codeSeconds() : 0;
}
QString ForgotPasswordScreenState::hint() const {
    return trText("recoveryPasswordHint", {formatPhone(_data.phone)});
}
QString ForgotPasswordScreenState::secondsText() const {
    return trText("recoveryPasswordSeconds", {QString::number(codeSeconds())});
}

void ForgotPasswordScreenState::setCode(const QString& value) {
    if (_code == value) return;
    _code = value;
    emit codeChanged();
}

void ForgotPasswordScreenState::componentComplete() {
    if (_services) open(_services->navigator().currentArgument());
}

void ForgotPasswordScreenState::open(const QVariant& argument) {
    // The argument is taken once. Without services the flag stays unset, so a later call can still
    // open the screen.
    if (_opened || !_services) return;
    _opened = true;
    _data = ForgotPasswordData::fromVariant(argument);
    emit dataChanged();
    consoleLine(_data.toString());
    // The phone alone starts nothing on the login screen: its build signs in only when passTemp is
    // filled too.
    _services->storage().session().phoneTemp = _data.phone;
    // With isTemporary the login screen has already had the password sent, so asking here would
    // send a second one.
    if (!_data.isTemporary && !_data.phone.isEmpty()) sendAgain();
}

void ForgotPasswordScreenState::sendAgain() {
    if (!_services || _data.phone.isEmpty()) return;
    ApiRepoProvider& repo = _services->repository();
    if (repo.isRequesting()) return;
    // The result is not looked at: the repository's status and countdown tell the screen what happened.
    if (_data.isTemporary)
        QCoro::connect(repo.sendTemporaryPassword(_data.phone), this, [this](bool sent) {
            // The services may be gone by the time the answer comes, hence the second check.
            if (sent && _services) ensureCodeCountdown(_services->repository());
        });
    else
        repo.resetPasswordSendCode(_data.phone);
}

bool ForgotPasswordScreenState::next() {
    // Spaces and dashes typed into the code are dropped: "12 34-56" becomes "123456". Input
    // without a digit or plus ends up empty and is refused.
    const QString code = normalizePhone(_code);
    if (!_services || code.isEmpty() || _services->repository().isRequesting()) return false;
    SendResetShortCodeRequest request;
    request.mobile_number = _data.phone;
    request.short_code = code;
    request.isTemporary = _data.isTemporary;
    if (!_data.isTemporary) {
        // No request is made on this path: the code travels with the phone to the next route.
        _services->navigator().pushAndClear(QStringLiteral("/new_password"), resetRequestToVariant(request));
        return true;
    }
    // The code is captured by value because the field can be edited while the request runs; the
    // next route must get the code that signed in.
    QCoro::connect(_services->repository().login(_data.phone, code, false, true), this,
                   [this, code](BaseModel<AuthData> result) { _onTemporarySignIn(result, code); });
    // Here true means only that the sign-in has started; nextFinished tells how it ended.
    return true;
}

void ForgotPasswordScreenState::_onTemporarySignIn(const BaseModel<AuthData>& result, const QString& code) {
    if (!_services) return;
    if (result.data && result.data->user) {
        _services->storage().preferences().setIntermediateSetPasswordState(true);
        _services->users().setUser(*result.data->user);
        SendResetShortCodeRequest request;
        request.mobile_number = _data.phone;
        request.short_code = code;
        request.isTemporary = true;
        emit nextFinished(QStringLiteral("/new_password"));
        _services->navigator().pushAndClear(QStringLiteral("/new_password"), resetRequestToVariant(request));
        return;
    }
    // An answer with neither a user nor an error is shown as a wrong password.
    if (!result.error) {
        _services->toast().show(trText("loginPasswordError"));
        emit nextFinished(QString());
        return;
    }
    const LoginRefusal r = classifyLoginRefusal(*result.error);
    QString code2;
    // The code in the answer's body comes first; without a body, or when "error" is missing or no
    // string, the error's own field is used.
    if (const std::optional<Json> body = result.error->causeBody(); body && body->is_object())
        if (auto it = body->find("error"); it != body->end() && it->is_string())
            code2 = QString::fromStdString(it->get<std::string>());
    if (code2.isEmpty()) code2 = result.error->error;
    QString toast;
    // The order matters: the two known codes win over the attempts count. A negative count means
    // the server gave none, so its message or "unreachable" is shown; a count of 0 or more means a
    // wrong password. Minutes are whole: 600 seconds give 10, 90 give 1.
    if (LoginResponseErrors::isTempPasswordExpiredError(code2))
        toast = trText("passwordResent1");
    else if (LoginResponseErrors::isTooManyUnsuccessfulLoginAttemptsError(code2))
        toast = trText("tooManyTries") + QLatin1Char('\n') +
                trText("tryAgainIn10mins", {QString::number(r.banSeconds / 60)});
    else if (r.attemptsLeft < 0)
        toast = signInErrorText(*result.error);
    else
        toast = trText("loginPasswordError");
    _services->toast().show(toast);
    consoleLine(r.message);
    emit nextFinished(QString());
}

void ForgotPasswordScreenState::back() {
    if (_services) _services->navigator().pushAndClear(QStringLiteral("/auth"));
}

}  // namespace darnovi
