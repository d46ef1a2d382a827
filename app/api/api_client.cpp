#include "api/api_client.h"

#include <QPointer>
#include <QUrl>

#include <limits>

#include "api/http_traffic.h"
#include "common/off_thread.h"
#include "storage/backend_pathway.h"
#include "storage/local_storage.h"
#include "storage/session.h"
#include "storage/user_preferences.h"

namespace darnovi {

namespace {

int envTimeout(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// A null value would drop the header altogether: without a token it goes out with the empty value.
QByteArray tokenValue(const QString& token) {
    QByteArray value = token.toUtf8();
    if (value.isNull()) value = QByteArray("");
    return value;
}

}  // namespace

QByteArray jsonBytes(const Json& value) {
    const std::string text = value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

ApiRequest& ApiRequest::segment(const QString& id, const QString& whenEmpty) {
    if (id.isEmpty() && missing.isEmpty()) missing = whenEmpty;
    path += QString::fromLatin1(QUrl::toPercentEncoding(id));
    return *this;
}

ApiRequest ApiRequest::at(QUrl url) {
    ApiRequest r = get(QString());
    r.withToken = false;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        r.missing = QStringLiteral("not an http(s) address");
    r.address = std::move(url);
    return r;
}

Decoded<QByteArray> decodePicture(const HttpAnswer& answer) {
    QByteArray type;
    for (const auto& h : answer.headers)
        if (h.first.toLower() == "content-type") type = h.second.trimmed().toLower();
    if (answer.body.isEmpty()) return Decoded<QByteArray>::failure(QStringLiteral("empty answer"));
    const bool page = !type.startsWith("image/") && (type.startsWith("text/") || type.contains("json") ||
                                                     type.contains("html") || type.contains("xml"));
    if (page)
        return Decoded<QByteArray>::failure(
            QStringLiteral("the answer is not an image (%1)").arg(QString::fromLatin1(type)));
    Decoded<QByteArray> d;
    d.value = answer.body;
    return d;
}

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
    r.deadlineMs = ApiClient::deadlineFor(_timeoutMs, 0);
    return r;
}

// ---------------------------------------------------------------------------------------------------------
// ApiClient

ApiClient::ApiClient(LocalStorage& storage, const DeviceClock& clock)
    : _storage(storage),
      _clock(clock),
      _http(std::make_unique<HttpClient>()),
      _mainTimeoutMs(envTimeout("PELWICK_MAIN_TIMEOUT_MS", kMainTimeoutMs)),
      _docsTimeoutMs(envTimeout("PELWICK_DOCS_TIMEOUT_MS", kDocsTimeoutMs)) {
    rebuildBases();
}

ApiClient::~ApiClient() = default;

void ApiClient::setTimeouts(int mainMs, int docsMs) {
    _mainTimeoutMs = mainMs > 0 ? mainMs : kMainTimeoutMs;
    _docsTimeoutMs = docsMs > 0 ? docsMs : kDocsTimeoutMs;
}

void ApiClient::rebuildBases() {
    _main = std::make_unique<RestClient>(_http.get(), _mainTimeoutMs,
                                         UserPreferences::getCurrentServerSync(_storage.session()));
    if (!_interceptorsInstalled) {
        _http->addInterceptor(std::make_shared<LoggingInterceptor>());
        _http->addInterceptor(_storage.session().inspector().interceptor(_clock));
        _interceptorsInstalled = true;
    }
    _documents = std::make_unique<RestClient>(_http.get(), _docsTimeoutMs,
                                              UserPreferences::getCurrentDocsServerSync(_storage.session()));
}

int ApiClient::deadlineFor(int timeoutMs, qsizetype bodyBytes) {
    if (timeoutMs <= 0) return 0;
    const qint64 total = qint64(timeoutMs) + uploadAllowanceMs(bodyBytes);
    return static_cast<int>(std::min<qint64>(total, std::numeric_limits<int>::max()));
}

HttpRequest ApiClient::build(const ApiRequest& request, const std::optional<QString>& token) const {
    const RestClient current(_http.get(), _mainTimeoutMs,
                             UserPreferences::getCurrentServerSync(_storage.session()));
    const RestClient& base = request.base == ApiBase::MAIN        ? *_main
                             : request.base == ApiBase::DOCUMENTS ? *_documents
                                                                  : current;
    HttpRequest r;
    if (request.address.isEmpty()) {
        r = base.request(request.method, request.path, request.query);
    } else {
        r.method = request.method;
        r.url = request.address;
    }
    const int timeoutMs = request.timeoutMs > 0 ? request.timeoutMs : base.timeoutMs();
    r.connectTimeoutMs = timeoutMs;
    r.receiveTimeoutMs = timeoutMs;
    r.maxAnswerBytes = request.maxAnswerBytes;
    r.wholeOnly = request.maxAnswerBytes > 0;
    r.sameOriginOnly = request.sameOriginOnly;
    if (token) r.headers.append({QByteArrayLiteral("X-Access-Token"), tokenValue(*token)});
    r.headers.append(request.headers);
    if (request.hasBody) {
        r.body = request.body;
        r.bodyDevice = request.bodyDevice;
        r.hasBody = true;
    }
    r.deadlineMs = deadlineFor(timeoutMs, r.hasBody ? r.bodySize() : 0);
    return r;
}

QCoro::Task<SecureRead> ApiClient::storedToken() {
    const UserPreferences prefs = _storage.preferences();
    auto reading = prefs.readToken();
    const SecureRead token = co_await reading;
    co_return token;
}

QCoro::Task<> ApiClient::_onPool(std::function<void()> work) {
    auto running = offThread([work = std::move(work)] {
        work();
        return true;
    });
    co_await running;
}

QCoro::Task<ApiFailure> ApiClient::_failed(TransportFailure failure) {
    ApiFailure f;
    f.kind = ApiFailure::TRANSPORT;
    if (failure.answer) f.status = failure.answer->status;
    f.transport = std::move(failure);
    consoleException(f.toString());
    const std::optional<HttpAnswer>& refusal = f.transport->answer;
    if (!refusal || refusal->body.size() < masking::kMaskOnPoolBytes) co_return f;
    auto error = std::make_shared<ServerError>();
    auto reading = _onPool([error, cause = *f.transport] { *error = ApiFailure::refusalError(cause); });
    co_await reading;
    f.readAhead = std::move(*error);
    co_return f;
}

QCoro::Task<ApiClient::Exchange> ApiClient::_exchange(ApiRequest request) {
    Exchange done;
    if (!request.missing.isEmpty()) {
        done.failure = _notSent(request.missing);
        co_return done;
    }
    // Everything of the repository is read before the token, which may take a while: the repository (and its
    // HTTP client) may be gone when it comes.
    const bool readToken = request.withToken && !request.token;
    std::optional<QString> token;
    if (request.withToken) token = request.token.value_or(QString());
    HttpRequest call = build(request, token);
    QPointer<HttpClient> http(_http.get());
    if (readToken) {
        auto reading = storedToken();
        const SecureRead stored = co_await reading;
        if (stored.status == SecureStatus::FAILED) {
            done.failure =
                _notSent(QStringLiteral("the access token could not be read from the secure store (") +
                         stored.error + QLatin1Char(')'));
            co_return done;
        }
        call.headers.first().second = tokenValue(stored.value);  // "X-Access-Token" comes first
    }
    if (!http) {
        auto failing = _failed(TransportFailure::noAnswer(TransportKind::CANCELLED,
                                                          QStringLiteral("the call ended with its client")));
        done.failure = co_await failing;
        co_return done;
    }
    auto sending = http->send(std::move(call));
    done.http = co_await sending;
    if (!done.http.ok()) {
        auto failing = _failed(std::move(*done.http.failure));
        done.failure = co_await failing;
    }
    co_return done;
}

}  // namespace darnovi
