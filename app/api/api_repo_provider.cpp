// The repository's construction, sign-in, permissions and the two countdowns.
#include "api/api_repo_provider.h"

#include <QDateTime>

#include <cmath>

#include "api/endpoints.h"
#include "api/http_traffic.h"
#include "common/while_alive.h"
#include "platform/console.h"
#include "platform/monotonic_clock.h"
#include "storage/backend_pathway.h"
#include "storage/local_storage.h"
#include "storage/secure_store.h"
#include "storage/session.h"
#include "storage/user_preferences.h"

namespace darnovi {

// ---------------------------------------------------------------------------------------------------------
// Construction

ApiRepoProvider::ApiRepoProvider(LocalStorage& storage, Clocks& clocks, QObject* parent)
    : QObject(parent),
      _storage(storage),
      _clocks(clocks),
      _api(std::make_unique<ApiClient>(storage, clocks.device)),
      _demandChannel(storage, clocks.monotonic) {
    connect(&_demandChannel, &DemandChannel::opened, this, &ApiRepoProvider::wsOpened);
}

ApiRepoProvider::~ApiRepoProvider() {
    // Calls on their way end as cancelled now, while their client is whole; the repository's own tasks that
    // waited for them stop when it is gone (whileAlive).
    _api->http().endCalls();
}

void ApiRepoProvider::setTimeoutsForTesting(int mainMs, int docsMs) {
    _api->setTimeouts(mainMs, docsMs);
}

void ApiRepoProvider::_setStatus(Status s) {
    _status = s;
    _notify();
}

void ApiRepoProvider::setCodeSeconds(int seconds) {
    _codeSeconds = seconds;
    _notify();
}

// ---------------------------------------------------------------------------------------------------------
// Sign-in

namespace {

void savePermissionFlags(const UserPreferences& prefs, const User& user) {
    const GrantedPermissions p = user.granted_permissions.value_or(GrantedPermissions{});
    prefs.saveCanMakeMarks(p.canMakeMarks());
    prefs.saveHaveMarket(p.haveMarket());
    prefs.setHaveCalendar(p.haveCalendar());
    prefs.setHaveFriendRecognition(p.haveFriendRecognition());
    prefs.saveHaveMarksInProfile(p.haveMarksInProfile());
    prefs.saveCanShowQr(p.canShowQr());
}

}  // namespace

QCoro::Task<BaseModel<AuthData>> ApiRepoProvider::login(QString phone, QString password,
                                                        bool justRefreshToken, bool temp) {
    _setStatus(Status::Requesting);
    auto versionReading = whileAlive(this, _storage.session().loadVersionNumber());
    const QString version = co_await versionReading;
    consoleLine(QStringLiteral("Ver: ") + version);

    LoginRequest credentials;
    credentials.login = phone;
    credentials.password = password;
    auto signInCall = whileAlive(this, _api->run(endpoints::signIn(credentials, version)));
    ApiResult<LoginResponse> signIn = co_await signInCall;
    if (!signIn.ok()) {
        _setStatus(Status::Unsuccessful);
        co_return std::move(signIn).map<AuthData>([](LoginResponse) { return AuthData{}; }).model();
    }
    const LoginResponse response = *signIn.value;
    // Every later call carries the token: an answer without one is no sign-in.
    if (!response.access_token || response.access_token->isEmpty()) {
        _setStatus(Status::Unsuccessful);
        const QString problem = QStringLiteral("the sign-in answer carries no access token");
        consoleException(problem);
        co_return BaseModel<AuthData>::withError(ServerError::fromDecodeFailure(signIn.status, problem));
    }
    const QString newToken = *response.access_token;

    auto accountCall = whileAlive(this, _api->run(endpoints::account(newToken)));
    ApiResult<AuthData> account = co_await accountCall;
    BaseModel<AuthData> result = std::move(account).model();
    if (!result.data || !result.data->user || result.data->user->isEmpty()) {
        _setStatus(Status::Unsuccessful);
        co_return result;
    }
    const User user = *result.data->user;
    const UserPreferences prefs = _storage.preferences();
    bool tokenSaved = false;
    if (justRefreshToken) {
        auto saving = whileAlive(this, prefs.saveToken(newToken));
        tokenSaved = co_await saving;
    } else {
        if (prefs.isSameUserAsLast(phone)) {
            consoleLine(QStringLiteral("NOT SAME USERS do hard logout"));
            auto clearing = whileAlive(this, _storage.session().hardLogout());
            co_await clearing;
            // Nothing of the previous user's run stays with the holders (StateFacade resets them).
            emit userReplaced();
        } else {
            consoleLine(QStringLiteral("SAME USERS"));
        }
        // The token first: when it cannot be stored, nothing of the new user is.
        auto saving = whileAlive(this, prefs.saveToken(newToken));
        tokenSaved = co_await saving;
        if (tokenSaved) {
            prefs.saveUser(user);
            savePermissionFlags(prefs, user);
            prefs.savePhone(phone);
            const QString secretKey = QStringLiteral("secret");
            const QString pinKey = QStringLiteral("pi");
            const QString empty = QStringLiteral("");
            auto secretWriting = whileAlive(this, securitySet(_storage.secure(), secretKey, password));
            const bool secretOk = co_await secretWriting;
            auto pinWriting = whileAlive(this, securitySet(_storage.secure(), pinKey, empty));
            const bool pinOk = co_await pinWriting;
            if (!secretOk || !pinOk) consoleException(QStringLiteral("the secure store refused a key"));
            // Each answer decides; an answer without the flag asks for no renewal.
            if (!temp) prefs.needPasswordRenew(response.need_password_renewal.value_or(false));
        }
    }
    if (!tokenSaved) {
        // Without a stored token every later call would be refused: the sign-in has not happened.
        _setStatus(Status::Unsuccessful);
        ServerError error;
        error.cause = TransportFailure::noAnswer(TransportKind::UNKNOWN,
                                                 QStringLiteral("the access token could not be stored"));
        error.error = QStringLiteral("token_not_saved");
        consoleException(QStringLiteral("the sign-in failed: the access token could not be stored"));
        co_return BaseModel<AuthData>::withError(std::move(error));
    }
    prefs.saveLastTime(_clocks.device.nowMs());
    // A demand channel that stopped for want of a token opens again with this one.
    _demandChannel.resumeAfterSignIn();
    _setStatus(Status::Successful);
    co_return result;
}

QCoro::Task<BaseModel<AuthData>> ApiRepoProvider::loadPermissions() {
    consoleLine(QStringLiteral("Loading permissions"));
    const UserPreferences prefs = _storage.preferences();
    auto tokenReading = whileAlive(this, prefs.getToken());
    const std::optional<QString> token = co_await tokenReading;
    if (!token || token->isEmpty()) {
        consoleLine(QStringLiteral("Token empty"));
        co_return BaseModel<AuthData>{};
    }
    consoleLine(QStringLiteral("Token not empty, load user"));
    auto accountCall = _api->run(endpoints::account(token));
    ApiResult<AuthData> account = co_await accountCall;
    BaseModel<AuthData> result = std::move(account).model();
    if (result.data && result.data->user) {
        const GrantedPermissions p = result.data->user->granted_permissions.value_or(GrantedPermissions{});
        consoleLine(QStringLiteral("Loaded permissions: ") + p.toString());
        savePermissionFlags(prefs, *result.data->user);
    }
    co_return result;
}

// ---------------------------------------------------------------------------------------------------------
// Countdowns

QCoro::Task<> ApiRepoProvider::checkLoginTimer() {
    const qint64 now = _clocks.device.nowMs();
    const std::optional<QString> stored = _storage.preferences().getFailLoginTime();
    if (!stored) co_return;
    bool ok = false;
    const qint64 banEnd = stored->trimmed().toLongLong(&ok);
    if (!ok || banEnd == 0) co_return;
    if (banEnd > now) {
        _loginSeconds = static_cast<int>(std::round(static_cast<double>(banEnd - now) / 1000.0));
        startLoginTimer();
    }
    co_return;
}

void ApiRepoProvider::startLoginTimer() {
    if (_loginTimer && _loginTimer->isActive()) return;
    if (_loginTimer) _loginTimer->deleteLater();
    auto* timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (_loginSeconds != 0) {
            --_loginSeconds;
            _notify();
        } else {
            timer->stop();
        }
    });
    _loginTimer = timer;
    timer->start();
}

QCoro::Task<> ApiRepoProvider::saveCodeTimerAndLaunch(qint64 banEndMs) {
    _storage.preferences().saveFailLoginTime(banEndMs);
    checkLoginTimer();  // runs to its end synchronously: it never waits
    co_return;
}

void ApiRepoProvider::startCodeTimer() {
    auto* timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (_codeSeconds != 0) {
            --_codeSeconds;
            _notify();
        } else {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

}  // namespace darnovi
