#include "api/http_client.h"

#include "platform/console.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QTimer>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace darnovi {

namespace {

// The time-outs of one call: connecting until the request is on its way, then receiving, restarted by each
// piece of the answer.
class CallWatch : public QObject {
public:
    CallWatch(QNetworkReply* reply, int connectMs, int receiveMs) : QObject(reply), _reply(reply), _receiveMs(receiveMs) {
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] {
            kind = _sent ? TransportKind::RECEIVE_TIMEOUT : TransportKind::CONNECTION_TIMEOUT;
            _reply->abort();
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            _sent = true;
            restart();
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this] { restart(); });
        connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>&) { badCertificate = true; });
        if (connectMs > 0) _timer.start(connectMs);
    }
    std::optional<TransportKind> kind;
    bool badCertificate = false;

private:
    void restart() {
        if (_receiveMs > 0)
            _timer.start(_receiveMs);
        else
            _timer.stop();
    }
    QNetworkReply* _reply;
    int _receiveMs;
    bool _sent = false;
    QTimer _timer;
};

TransportKind kindOf(QNetworkReply::NetworkError e, bool badCertificate) {
    if (badCertificate || e == QNetworkReply::SslHandshakeFailedError) return TransportKind::BAD_CERTIFICATE;
    switch (e) {
        case QNetworkReply::OperationCanceledError: return TransportKind::CANCELLED;
        case QNetworkReply::TimeoutError: return TransportKind::RECEIVE_TIMEOUT;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError: return TransportKind::CONNECTION_ERROR;
        default: return TransportKind::UNKNOWN;
    }
}

HttpResult resultOf(QNetworkReply* reply, const CallWatch* watch) {
    HttpResult result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (watch && watch->kind) {
        result.failure = TransportFailure::noAnswer(*watch->kind, toString(*watch->kind));
    } else if (status.isValid()) {
        HttpAnswer answer;
        answer.status = status.toInt();
        answer.body = reply->readAll();
        for (const auto& pair : reply->rawHeaderPairs()) answer.headers.append(pair);
        if (answer.status < 200 || answer.status > 299)
            result.failure = TransportFailure::badResponse(answer.status, answer.body, answer.headers);
        else
            result.answer = std::move(answer);
    } else {
        result.failure =
            TransportFailure::noAnswer(kindOf(reply->error(), watch && watch->badCertificate), reply->errorString());
    }
    return result;
}

}  // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent) {
    _nam.setAutoDeleteReplies(false);
    _nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
    if (interceptor) _interceptors.push_back(std::move(interceptor));
}

QCoro::Task<HttpResult> HttpClient::send(HttpRequest request) {
    const quint64 id = _nextId++;
    const auto interceptors = _interceptors;  // calls keep the set they started with
    for (const auto& i : interceptors) i->onRequest(id, request);

    QNetworkRequest nr(request.url);
    for (const auto& h : request.headers) nr.setRawHeader(h.first, h.second);
    nr.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* reply = request.hasBody
                               ? _nam.sendCustomRequest(nr, request.method, request.body)
                               : _nam.sendCustomRequest(nr, request.method);
    auto* watch = new CallWatch(reply, request.connectTimeoutMs, request.receiveTimeoutMs);
    QPointer<QNetworkReply> guard(reply);
    if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);

    HttpResult result;
    if (guard) {
        result = resultOf(reply, watch);
        reply->deleteLater();
    } else {
        result.failure = TransportFailure::noAnswer(TransportKind::CANCELLED, QStringLiteral("the call ended with its client"));
    }
    for (const auto& i : interceptors) i->onResult(id, request, result);
    co_return result;
}

namespace masking {

namespace {
bool isSecretHeader(const QByteArray& name) {
    static const QList<QByteArray> secret = {"x-access-token", "authorization", "cookie", "set-cookie"};
    return secret.contains(name.toLower());
}
bool isSecretKey(const std::string& key) {
    return key == "password" || key == "current_password" || key == "new_password" || key == "short_code" ||
           key == "access_token" || key == "token";
}
void maskJson(nlohmann::ordered_json& j, int depth) {
    if (depth > 64) return;
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (isSecretKey(it.key()) && !it.value().is_null())
                it.value() = kMask;
            else
                maskJson(it.value(), depth + 1);
        }
    } else if (j.is_array()) {
        for (auto& e : j) maskJson(e, depth + 1);
    }
}
}  // namespace

HttpHeaders headers(const HttpHeaders& in) {
    HttpHeaders out = in;
    for (auto& h : out)
        if (isSecretHeader(h.first)) h.second = kMask;
    return out;
}

QUrl url(const QUrl& in) {
    QUrl out = in;
    QUrlQuery query(in);
    bool changed = false;
    auto items = query.queryItems(QUrl::FullyEncoded);
    for (auto& item : items) {
        const QString key = item.first.toLower();
        if (key == QLatin1String("token") || key == QLatin1String("access_token")) {
            item.second = QString::fromLatin1(kMask);
            changed = true;
        }
    }
    if (changed) {
        QUrlQuery masked;
        masked.setQueryItems(items);
        out.setQuery(masked);
    }
    return out;
}

QString urlText(const QUrl& in) { return url(in).toString(QUrl::RemoveUserInfo); }

QByteArray jsonBody(const QByteArray& body) {
    if (body.isEmpty()) return body;
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(body.begin(), body.end(), nullptr, false);
    if (j.is_discarded()) return body;
    maskJson(j, 0);
    return QByteArray::fromStdString(j.dump());
}

}  // namespace masking

void LoggingInterceptor::onRequest(quint64, const HttpRequest& request) {
    QString h;
    for (const auto& p : masking::headers(request.headers)) h += QString::fromLatin1(p.first + ": " + p.second + "; ");
    consoleLine(QStringLiteral("*** Request *** %1 %2").arg(QString::fromLatin1(request.method), masking::urlText(request.url)));
    consoleLine(QStringLiteral("headers: %1").arg(h));
    if (request.hasBody) consoleLine(QStringLiteral("data: %1").arg(QString::fromUtf8(masking::jsonBody(request.body))));
}

void LoggingInterceptor::onResult(quint64, const HttpRequest& request, const HttpResult& result) {
    if (const HttpAnswer* answer = result.anyAnswer()) {
        QString h;
        for (const auto& p : masking::headers(answer->headers)) h += QString::fromLatin1(p.first + ": " + p.second + "; ");
        consoleLine(QStringLiteral("*** Response *** %1 %2").arg(answer->status).arg(masking::urlText(request.url)));
        consoleLine(QStringLiteral("headers: %1").arg(h));
        consoleLine(QStringLiteral("body: %1").arg(QString::fromUtf8(masking::jsonBody(answer->body))));
    }
    if (result.failure)
        consoleLine(QStringLiteral("*** Error *** %1: %2").arg(masking::urlText(request.url), result.failure->toString()));
}

}  // namespace darnovi
