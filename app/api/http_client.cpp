#include "api/http_client.h"

#include "models/decode.h"
#include "platform/console.h"
#include "storage/peer_names.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QTimer>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <limits>

namespace darnovi {

namespace {

// The time-outs of one call. One idle timer: the connect time-out until the request starts going out, then
// "no bytes for receiveMs" (upload progress while the body is sent, answer bytes after that), and one
// deadline for the whole call. Which kind a time-out is depends on how far the call got.
class CallWatch : public QObject {
public:
    CallWatch(QNetworkReply* reply, const HttpRequest& request)
        : QObject(reply),
          _reply(reply),
          _receiveMs(request.receiveTimeoutMs),
          _bodyAllowanceMs(request.hasBody ? uploadAllowanceMs(request.bodySize()) : 0),
          _uploaded(!request.hasBody || request.bodySize() == 0) {
        _idle.setSingleShot(true);
        connect(&_idle, &QTimer::timeout, this, [this] { expire(false); });
        _deadline.setSingleShot(true);
        connect(&_deadline, &QTimer::timeout, this, [this] { expire(true); });
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            _sent = true;
            restart();
        });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 done, qint64 total) {
            if (done <= 0 || _answering) return;
            _sent = true;
            if (total > 0 && done >= total) _uploaded = true;
            restart();
        });
        const auto answered = [this] {
            _sent = true;
            _uploaded = true;
            _answering = true;
            restart();
        };
        connect(reply, &QNetworkReply::metaDataChanged, this, answered);
        connect(reply, &QNetworkReply::downloadProgress, this, answered);
        connect(reply, &QNetworkReply::sslErrors, this,
                [this](const QList<QSslError>&) { badCertificate = true; });
        if (request.connectTimeoutMs > 0) _idle.start(request.connectTimeoutMs);
        if (request.deadlineMs > 0) _deadline.start(request.deadlineMs);
    }
    std::optional<TransportKind> kind;
    QString description;
    bool badCertificate = false;

private:
    void restart() {
        if (_receiveMs <= 0) {
            _idle.stop();
            return;
        }
        // Waiting for the answer after a body: what the socket buffers took in may still be on its way.
        const bool waitingAfterBody = _uploaded && !_answering;
        _idle.start(waitingAfterBody ? _receiveMs + _bodyAllowanceMs : _receiveMs);
    }
    void expire(bool deadline) {
        if (kind) return;
        kind = !_sent       ? TransportKind::CONNECTION_TIMEOUT
               : !_uploaded ? TransportKind::SEND_TIMEOUT
                            : TransportKind::RECEIVE_TIMEOUT;
        description = deadline ? QStringLiteral("no complete answer by the deadline")
                               : QStringLiteral("no bytes within the time-out");
        _idle.stop();
        _deadline.stop();
        _reply->abort();
    }
    QNetworkReply* _reply;
    int _receiveMs;
    int _bodyAllowanceMs;
    bool _sent = false;
    bool _uploaded;
    bool _answering = false;
    QTimer _idle;
    QTimer _deadline;
};

TransportKind kindOf(QNetworkReply::NetworkError e, bool badCertificate) {
    if (badCertificate || e == QNetworkReply::SslHandshakeFailedError) return TransportKind::BAD_CERTIFICATE;
    switch (e) {
        case QNetworkReply::OperationCanceledError:
            return TransportKind::CANCELLED;
        case QNetworkReply::TimeoutError:
            return TransportKind::RECEIVE_TIMEOUT;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return TransportKind::CONNECTION_ERROR;
        default:
            return TransportKind::UNKNOWN;
    }
}

HttpResult resultOf(QNetworkReply* reply, const CallWatch* watch) {
    HttpResult result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (watch && watch->kind) {
        result.failure = TransportFailure::noAnswer(*watch->kind, watch->description);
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
        const bool badCertificate = (watch && watch->badCertificate) || peerNameRefused(reply);
        result.failure = TransportFailure::noAnswer(
            kindOf(reply->error(), badCertificate),
            peerNameRefused(reply) ? QStringLiteral("the server's certificate names another host")
                                   : reply->errorString());
    }
    return result;
}

}  // namespace

int uploadAllowanceMs(qsizetype bodyBytes) {
    if (bodyBytes <= 0) return 0;
    const qint64 ms = qint64(bodyBytes) * 1000 / kUploadFloorBytesPerSecond;
    return static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max() / 2));
}

HttpClient::HttpClient(QObject* parent) : QObject(parent) {
    _nam.setAutoDeleteReplies(false);
    _nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    checkPeerNames(_nam);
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
    QNetworkReply* reply = request.bodyDevice ? _nam.sendCustomRequest(nr, request.method, request.bodyDevice.get())
                           : request.hasBody  ? _nam.sendCustomRequest(nr, request.method, request.body)
                                              : _nam.sendCustomRequest(nr, request.method);
    auto* watch = new CallWatch(reply, request);
    QPointer<QNetworkReply> guard(reply);
    if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);

    HttpResult result;
    if (guard) {
        result = resultOf(reply, watch);
        reply->deleteLater();
    } else {
        result.failure = TransportFailure::noAnswer(TransportKind::CANCELLED,
                                                    QStringLiteral("the call ended with its client"));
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
// The body was checked to nest no deeper than kMaxJsonDepth, so every level is reached.
void maskJson(nlohmann::ordered_json& j, int depth) {
    if (depth > kMaxJsonDepth) return;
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

QString urlText(const QUrl& in) {
    return url(in).toString(QUrl::RemoveUserInfo);
}

QByteArray jsonBody(const QByteArray& body) {
    if (body.isEmpty()) return body;
    // Only a body that opens with a bracket can nest; the depth is counted before anything is parsed, since
    // parsing and writing back recurse once per level.
    qsizetype first = 0;
    while (first < body.size() && std::isspace(static_cast<unsigned char>(body[first]))) ++first;
    if (first < body.size() && (body[first] == '{' || body[first] == '[')) {
        const std::string_view text(body.constData(), static_cast<std::size_t>(body.size()));
        if (json::nestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth)
            return QStringLiteral("<refused: nested deeper than %1 levels, %2 bytes>")
                .arg(kMaxJsonDepth)
                .arg(body.size())
                .toUtf8();
    }
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(body.begin(), body.end(), nullptr, false);
    if (j.is_discarded()) return body;
    maskJson(j, 0);
    return QByteArray::fromStdString(j.dump());
}

}  // namespace masking

void LoggingInterceptor::onRequest(quint64, const HttpRequest& request) {
    QString h;
    for (const auto& p : masking::headers(request.headers))
        h += QString::fromLatin1(p.first + ": " + p.second + "; ");
    consoleLine(QStringLiteral("*** Request *** %1 %2")
                    .arg(QString::fromLatin1(request.method), masking::urlText(request.url)));
    consoleLine(QStringLiteral("headers: %1").arg(h));
    if (request.bodyDevice)
        consoleLine(QStringLiteral("data: <%1 bytes streamed>").arg(request.bodySize()));
    else if (request.hasBody)
        consoleLine(QStringLiteral("data: %1").arg(QString::fromUtf8(masking::jsonBody(request.body))));
}

void LoggingInterceptor::onResult(quint64, const HttpRequest& request, const HttpResult& result) {
    if (const HttpAnswer* answer = result.anyAnswer()) {
        QString h;
        for (const auto& p : masking::headers(answer->headers))
            h += QString::fromLatin1(p.first + ": " + p.second + "; ");
        consoleLine(
            QStringLiteral("*** Response *** %1 %2").arg(answer->status).arg(masking::urlText(request.url)));
        consoleLine(QStringLiteral("headers: %1").arg(h));
        consoleLine(QStringLiteral("body: %1").arg(QString::fromUtf8(masking::jsonBody(answer->body))));
    }
    if (result.failure)
        consoleLine(QStringLiteral("*** Error *** %1: %2")
                        .arg(masking::urlText(request.url), result.failure->toString()));
}

}  // namespace darnovi
