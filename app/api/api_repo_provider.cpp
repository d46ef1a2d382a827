// The repository's construction, REST clients, sign-in, permissions and the two countdowns.
#include "api/api_repo_provider.h"

#include <QDateTime>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

#include "api/http_traffic.h"
#include "api/repo_support.h"
#include "platform/console.h"
#include "storage/session.h"
#include "storage/backend_pathway.h"
#include "storage/secure_store.h"
#include "storage/user_preferences.h"
#include "platform/device_clock.h"
#include "platform/monotonic_clock.h"

namespace darnovi {

namespace repo {

QByteArray jsonBytes(const Json& value) {
    const std::string text = value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void addToken(HttpRequest& request, const std::optional<QString>& token) {
    request.headers.append({QByteArrayLiteral("X-Access-Token"), token.value_or(QString()).toUtf8()});
}

void setJsonBody(HttpRequest& request, const Json& body) {
    request.body = jsonBytes(body);
    request.hasBody = true;
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
}

QString pathSegment(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

bool toBool(const HttpResult& result) {
    if (!result.ok()) {
        consoleException(result.failure->toString());
        return false;
    }
    return true;
}

}  // namespace repo

namespace {

qint64 nowMs() {
    return deviceNowMs();
}

int envTimeout(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// RestClient

RestClient::RestClient(HttpClient* client, int timeoutMs, QString baseUrl)
    : _client(client), _timeoutMs(timeoutMs), _baseUrl(std::move(baseUrl)) {
    if (_baseUrl.isNull()) _baseUrl = BackendPathwayExtension::baseUrl(BackendPathway::PROD);
}

HttpRequest RestClient::request(const QByteArray& method, const QString& path,
                                const QList<QPair<QString, QString>>& query) const {
    QString base = _baseUrl;
    QString tail = path;
    if (base.endsWith(QLatin1Char('/')) && tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    else if (!base.endsWith(QLatin1Char('/')) && !tail.startsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString text = base + tail;
    if (!query.isEmpty()) {
        QString q;
        for (const auto& item : query) {
            if (!q.isEmpty()) q += QLatin1Char('&');
            q += QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + QLatin1Char('=') +
                 QString::fromLatin1(QUrl::toPercentEncoding(item.second));
        }
        text += (text.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + q;
    }
    HttpRequest r;
    r.method = method;
    r.url = QUrl(text, QUrl::StrictMode);
    r.connectTimeoutMs = _timeoutMs;
    r.receiveTimeoutMs = _timeoutMs;
    return r;
}

QCoro::Task<HttpResult> RestClient::send(HttpRequest request) const {
    return _client->send(std::move(request));
}

// ---------------------------------------------------------------------------------------------------------
// Construction

ApiRepoProvider::ApiRepoProvider(QObject* parent)
    : QObject(parent), _httpClient(std::make_unique<HttpClient>()) {
    _mainTimeoutMs = envTimeout("PELWICK_MAIN_TIMEOUT_MS", kMainTimeoutMs);
    _docsTimeoutMs = envTimeout("PELWICK_DOCS_TIMEOUT_MS", kDocsTimeoutMs);
    connect(&_demandChannel, &DemandChannel::opened, this, &ApiRepoProvider::wsOpened);
    createRestClient();
}

ApiRepoProvider::~ApiRepoProvider() {
    *_alive = false;
}

void ApiRepoProvider::setTimeoutsForTesting(int mainMs, int docsMs) {
    _mainTimeoutMs = mainMs > 0 ? mainMs : kMainTimeoutMs;
    _docsTimeoutMs = docsMs > 0 ? docsMs : kDocsTimeoutMs;
}

void ApiRepoProvider::createRestClient() {
    _restClient = std::make_unique<RestClient>(_httpClient.get(), _mainTimeoutMs,
                                               UserPreferences::getCurrentServerSync());
    if (!_interceptorsInstalled) {
        _httpClient->addInterceptor(std::make_shared<LoggingInterceptor>());
        _httpClient->addInterceptor(Session::instance().inspector().interceptor());
        _interceptorsInstalled = true;
    }
    _docsRestClient = std::make_unique<RestClient>(_httpClient.get(), _docsTimeoutMs,
                                                   UserPreferences::getCurrentDocsServerSync());
}

void ApiRepoProvider::_setStatus(Status s) {
    _status = s;
    _notify();
}

void ApiRepoProvider::setCodeSeconds(int seconds) {
    _codeSeconds = seconds;
    _notify();
}

void ApiRepoProvider::setUploadingDocument(bool flag) {
    _isUploadingDocument = flag;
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

HttpRequest signInRequest(const RestClient& client, const QString& phone, const QString& password,
                          const QString& version) {
    HttpRequest r = client.request("POST", QStringLiteral("/auth"));
    LoginRequest body;
    body.login = phone;
    body.password = password;
    r.headers.append({QByteArrayLiteral("X-Mobile-App-Version"), version.toUtf8()});
    repo::setJsonBody(r, body.toJson());
    return r;
}

HttpRequest accountRequest(const RestClient& client, const std::optional<QString>& token) {
    HttpRequest r = client.request("GET", QStringLiteral("/auth"));
    repo::addToken(r, token);
    return r;
}

}  // namespace

QCoro::Task<BaseModel<AuthData>> ApiRepoProvider::login(QString phone, QString password,
                                                        bool justRefreshToken, bool temp) {
    _setStatus(Status::Requesting);
    const std::shared_ptr<bool> alive = _alive;
    const QString version = co_await Session::instance().loadVersionNumber();
    consoleLine(QStringLiteral("Ver: ") + version);

    HttpRequest signInCall = signInRequest(*_restClient, phone, password, version);
    const HttpResult signIn = co_await _restClient->send(std::move(signInCall));
    if (!*alive) co_return BaseModel<AuthData>{};
    if (!signIn.ok()) {
        _setStatus(Status::Unsuccessful);
        co_return repo::failedModel<AuthData>(*signIn.failure);
    }
    Decoded<LoginResponse> response = decode<LoginResponse>(signIn.answer.body);
    if (!response) {
        repo::printDecodeFailure(response.error);
        _setStatus(Status::Unsuccessful);
        co_return BaseModel<AuthData>::fromDecoded(Decoded<AuthData>::failure(response.error),
                                                   signIn.answer.status);
    }
    const std::optional<QString> accessToken = response.value->access_token;

    HttpRequest accountCall = accountRequest(*_restClient, accessToken);
    const HttpResult account = co_await _restClient->send(std::move(accountCall));
    if (!*alive) co_return BaseModel<AuthData>{};
    BaseModel<AuthData> result = repo::toModel<AuthData>(account, repo::recordDecoder<AuthData>());
    if (!result.data || !result.data->user || result.data->user->isEmpty()) {
        _setStatus(Status::Unsuccessful);
        co_return result;
    }
    const User user = *result.data->user;
    UserPreferences prefs;
    const QString newToken = accessToken.value_or(QString());
    if (justRefreshToken) {
        auto saving = prefs.saveToken(newToken);
        co_await saving;
    } else {
        if (prefs.isSameUserAsLast(phone)) {
            consoleLine(QStringLiteral("NOT SAME USERS do hard logout"));
            co_await Session::instance().hardLogout();
        } else {
            consoleLine(QStringLiteral("SAME USERS"));
        }
        prefs.saveUser(user);
        savePermissionFlags(prefs, user);
        auto saving = prefs.saveToken(newToken);
        co_await saving;
        prefs.savePhone(phone);
        const QString secretKey = QStringLiteral("secret");
        const QString pinKey = QStringLiteral("pi");
        const QString empty = QStringLiteral("");
        const bool secretOk = co_await securitySet(secretKey, password);
        const bool pinOk = co_await securitySet(pinKey, empty);
        if (!secretOk || !pinOk) consoleException(QStringLiteral("the secure store refused a key"));
        if (!temp && response.value->need_password_renewal)
            prefs.needPasswordRenew(*response.value->need_password_renewal);
    }
    if (!*alive) co_return result;
    prefs.saveLastTime(nowMs());
    _setStatus(Status::Successful);
    co_return result;
}

QCoro::Task<BaseModel<AuthData>> ApiRepoProvider::loadPermissions() {
    consoleLine(QStringLiteral("Loading permissions"));
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    if (!token || token->isEmpty()) {
        consoleLine(QStringLiteral("Token empty"));
        co_return BaseModel<AuthData>{};
    }
    consoleLine(QStringLiteral("Token not empty, load user"));
    HttpRequest accountCall = accountRequest(*_restClient, token);
    const HttpResult account = co_await _restClient->send(std::move(accountCall));
    BaseModel<AuthData> result = repo::toModel<AuthData>(account, repo::recordDecoder<AuthData>());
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
    const qint64 now = nowMs();
    const std::optional<QString> stored = UserPreferences().getFailLoginTime();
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
    UserPreferences().saveFailLoginTime(banEndMs);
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
