#include "platform_sim.h"

#include "routes_common.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerRouterRule>
#include <QMetaEnum>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#ifndef PLATFORM_SIM_CERT_DIR
#define PLATFORM_SIM_CERT_DIR ""
#endif

namespace darnovi::sim {

namespace {

const QString kControlPrefix = QStringLiteral("/__sim/");
const QStringList kWebSocketPaths = {QStringLiteral("/ws"), QStringLiteral("/web-sockets")};

// The route of a WebSocket path. It steps aside for an upgrade that a queued answer refuses, so that the
// request reaches the missing handler as plain HTTP and the server does not switch protocols after the
// refusal.
class WebSocketRule : public QHttpServerRouterRule {
public:
    using Accept = std::function<bool(const QHttpServerRequest&)>;
    WebSocketRule(const QString& path, Accept accept, RouterHandler handler)
        : QHttpServerRouterRule(path, std::move(handler)), _accept(std::move(accept)) {}

protected:
    bool matches(const QHttpServerRequest& request, QRegularExpressionMatch* match) const override {
        return QHttpServerRouterRule::matches(request, match) && _accept(request);
    }

private:
    Accept _accept;
};

SimRequest toSimRequest(const QHttpServerRequest& request) {
    SimRequest r;
    const char* method = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()));
    r.method = QString::fromLatin1(method ? method : "UNKNOWN").toUpper();
    r.path = request.url().path();
    r.query = request.url().query(QUrl::FullyEncoded);
    r.headers = request.headers();
    r.body = request.body();
    return r;
}

std::string utf8(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).toStdString();
}

bool isWebSocketUpgrade(const QHttpServerRequest& request) {
    return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

QString queueKey(const QString& method, const QString& path) {
    return method.toUpper() + u' ' + path;
}

bool hasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

namespace {

// $PELWICK_DEPS_DIR/certs when set, else the folder the build was configured with.
QString certDir() {
    const QByteArray deps = qgetenv("PELWICK_DEPS_DIR");
    return deps.isEmpty() ? QStringLiteral(PLATFORM_SIM_CERT_DIR)
                          : QFile::decodeName(deps) + QStringLiteral("/certs");
}

}  // namespace

QString SimOptions::defaultCertFile() {
    return certDir() + QStringLiteral("/server.pem");
}

QString SimOptions::defaultKeyFile() {
    return certDir() + QStringLiteral("/server.key");
}

bool QueuedAnswer::fromJson(const Json& json, QueuedAnswer& out, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!json.is_object()) return fail(QStringLiteral("a queued answer must be a JSON object"));
    static const std::vector<std::string> known = {"method",  "path",     "status", "body",
                                                   "headers", "delay_ms", "drop",   "count"};
    for (const auto& [key, value] : json.items()) {
        if (std::find(known.begin(), known.end(), key) == known.end())
            return fail(QStringLiteral("unknown field \"%1\"").arg(QString::fromStdString(key)));
    }
    out = {};
    const auto method = json.find("method");
    const auto path = json.find("path");
    if (method == json.end() || !method->is_string() || method->get<std::string>().empty())
        return fail(QStringLiteral("\"method\" must be a non-empty text"));
    if (path == json.end() || !path->is_string() || !path->get<std::string>().starts_with('/'))
        return fail(QStringLiteral("\"path\" must be a text beginning with '/'"));
    out.method = QString::fromStdString(method->get<std::string>()).toUpper();
    out.path = QString::fromStdString(path->get<std::string>());
    if (out.path.startsWith(kControlPrefix)) return fail(QStringLiteral("the control API cannot be queued"));

    const bool hasAnswer = json.contains("status") || json.contains("body") || json.contains("headers");
    if (hasAnswer) {
        SimResponse response;
        if (json.contains("status")) {
            const Json& status = json["status"];
            if (!status.is_number_integer() || status.get<int>() < 100 || status.get<int>() > 599)
                return fail(QStringLiteral("\"status\" must be an integer from 100 to 599"));
            response.status = status.get<int>();
        }
        if (json.contains("body")) {
            const Json& body = json["body"];
            if (body.is_string()) {
                response.body = QByteArray::fromStdString(body.get<std::string>());
                response.contentType = "text/plain; charset=utf-8";
            } else {
                response.body = QByteArray::fromStdString(body.dump());
            }
        } else {
            response.contentType.clear();
        }
        if (json.contains("headers")) {
            const Json& headers = json["headers"];
            if (!headers.is_object()) return fail(QStringLiteral("\"headers\" must be an object of texts"));
            for (const auto& [name, value] : headers.items()) {
                if (!value.is_string() || name.empty() || hasLineBreak(name) ||
                    hasLineBreak(value.get<std::string>()))
                    return fail(QStringLiteral("\"headers\" must be an object of single-line texts"));
                response.headers.append(
                    {QByteArray::fromStdString(name), QByteArray::fromStdString(value.get<std::string>())});
            }
        }
        out.response = response;
    }
    if (json.contains("delay_ms")) {
        const Json& delay = json["delay_ms"];
        if (!delay.is_number_integer() || delay.get<qint64>() < 0 || delay.get<qint64>() > 3'600'000)
            return fail(QStringLiteral("\"delay_ms\" must be an integer from 0 to 3600000"));
        out.delayMs = delay.get<int>();
    }
    if (json.contains("drop")) {
        const Json& drop = json["drop"];
        if (drop.is_boolean()) {
            out.drop = drop.get<bool>() ? Drop::HOLD : Drop::NO;
        } else if (drop == "close") {
            out.drop = Drop::CLOSE;
        } else {
            return fail(QStringLiteral("\"drop\" must be true, false or \"close\""));
        }
    }
    if (json.contains("count")) {
        const Json& count = json["count"];
        if (!count.is_number_integer() || count.get<qint64>() < 1 || count.get<qint64>() > 1'000'000)
            return fail(QStringLiteral("\"count\" must be a positive integer"));
        out.count = count.get<int>();
    }
    return true;
}

PlatformSim::PlatformSim(SimOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options)) {
    if (_options.certFile.isEmpty()) _options.certFile = SimOptions::defaultCertFile();
    if (_options.keyFile.isEmpty()) _options.keyFile = SimOptions::defaultKeyFile();

    Json data;
    if (_options.dataFile.isEmpty()) {
        _state.setSeed(SimState::builtInData(), &_dataError);
    } else if (SimState::readDataFile(_options.dataFile, data, &_dataError)) {
        _state.setSeed(std::move(data), &_dataError);
    }
    _state.setFrameSink([this](const QString& path, const QString& frame) { return pushFrame(path, frame); });

    addPlatformRoutes(_routes);
    _server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        _onHttpRequest(request, std::move(responder));
    });
    // An upgrade is accepted only on a matching route whose handler writes nothing.
    auto accept = [this](const QHttpServerRequest& request) {
        if (!isWebSocketUpgrade(request)) return true;
        const auto it = _queues.find(queueKey(QStringLiteral("GET"), request.url().path()));
        if (it == _queues.end()) return true;
        const QueuedAnswer& next = it->second.front();
        return !next.response && next.drop == QueuedAnswer::Drop::NO;
    };
    for (const QString& path : kWebSocketPaths) {
        _server.route<WebSocketRule>(
            path, accept, [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                _onWebSocketRoute(request, std::move(responder));
            });
    }
    connect(&_server, &QHttpServer::newWebSocketConnection, this, &PlatformSim::_onNewWebSocket);
}

PlatformSim::~PlatformSim() {
    for (const OpenSocket& open : _sockets) {
        open.socket->disconnect(this);
        open.socket->abort();
    }
}

quint16 PlatformSim::start(quint16 port) {
    _error = _dataError;
    if (!_error.isEmpty()) return 0;
    if (_port != 0) {
        _error = QStringLiteral("already listening on port %1").arg(_port);
        return 0;
    }
    QFile certFile(_options.certFile);
    QFile keyFile(_options.keyFile);
    if (!certFile.open(QIODevice::ReadOnly)) {
        _error = QStringLiteral("cannot read the certificate %1: %2")
                     .arg(_options.certFile, certFile.errorString());
        return 0;
    }
    if (!keyFile.open(QIODevice::ReadOnly)) {
        _error = QStringLiteral("cannot read the key %1: %2").arg(_options.keyFile, keyFile.errorString());
        return 0;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QByteArray keyBytes = keyFile.readAll();
    QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        _error = QStringLiteral("%1 or %2 holds no usable PEM certificate and key")
                     .arg(_options.certFile, _options.keyFile);
        return 0;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    _server.sslSetup(tls);

    _port = _server.listen(QHostAddress::LocalHost, port);
    if (_port == 0) {
        _error = QStringLiteral("cannot listen on 127.0.0.1:%1 (the port may be in use)").arg(port);
        return 0;
    }
    return _port;
}

QUrl PlatformSim::baseUrl() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(_port));
}

bool PlatformSim::loadData(Json data, QString* error) {
    if (!_state.setSeed(std::move(data), error)) return false;
    _dataError.clear();
    return true;
}

void PlatformSim::_write(QTcpSocket* socket, const SimResponse& response) {
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->write(serializeAnswer(response));
}

void PlatformSim::_onHttpRequest(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    const SimRequest simRequest = toSimRequest(request);
    QPointer<QTcpSocket> socket = responder.socket();
    if (simRequest.path.startsWith(kControlPrefix)) {
        _write(socket, _control(simRequest));
        return;
    }
    _journalRequest(simRequest);
    _answerPlatform(socket, simRequest);
}

void PlatformSim::_onWebSocketRoute(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    _journalRequest(toSimRequest(request));
    if (isWebSocketUpgrade(request)) {
        // Only a pass-through entry can be queued here (refusals took the missing handler's way); use it up.
        _takeQueued(QStringLiteral("GET"), request.url().path());
        // Leave the socket alone: the server hands it to the WebSocket side once this returns.
        return;
    }
    _write(responder.socket(), SimResponse::failure(400, QStringLiteral("WebSocket only"), "websocket_only"));
}

void PlatformSim::_answerPlatform(QPointer<QTcpSocket> socket, const SimRequest& request) {
    std::optional<QueuedAnswer> queued = _takeQueued(request.method, request.path);
    if (!queued) {
        _write(socket, _handle(request));
        return;
    }
    if (queued->drop == QueuedAnswer::Drop::HOLD) return;  // the client sees no answer and times out
    auto answer = [this, socket, request, queued = *queued] {
        if (!socket) return;
        if (queued.drop == QueuedAnswer::Drop::CLOSE) {
            socket->disconnectFromHost();
        } else {
            _write(socket, queued.response ? *queued.response : _handle(request));
        }
    };
    if (queued->delayMs > 0) {
        QTimer::singleShot(queued->delayMs, this, answer);
    } else {
        answer();
    }
}

SimResponse PlatformSim::_handle(const SimRequest& request) {
    const Handler* handler = nullptr;
    SimRequest matched = request;
    switch (_routes.find(request.method, request.path, &handler, &matched.params)) {
        case RouteTable::Match::NONE:
            return SimResponse::failure(404, QStringLiteral("Not found: %1").arg(request.path), "not_found");
        case RouteTable::Match::WRONG_METHOD:
            return SimResponse::failure(405, QStringLiteral("Method not allowed"), "method_not_allowed");
        case RouteTable::Match::FOUND:
            break;
    }
    try {
        return (*handler)(_state, matched);
    } catch (const InputError& e) {
        return SimResponse::failure(e.status, e.message, e.error);
    } catch (const std::exception& e) {
        // Data that does not fit a handler (a record of the wrong shape) must not take the simulator down.
        return SimResponse::failure(
            500, QStringLiteral("simulator fault: %1").arg(QString::fromUtf8(e.what())), "internal_error");
    }
}

void PlatformSim::_journalRequest(const SimRequest& request) {
    Json headers = Json::object();
    for (const auto& [name, value] : request.headers) {
        const std::string key = utf8(name);
        headers[key] =
            headers.contains(key) ? headers[key].get<std::string>() + ", " + utf8(value) : utf8(value);
    }
    _journal(Json{{"kind", "http"},
                  {"method", request.method.toStdString()},
                  {"path", request.path.toStdString()},
                  {"query", request.query.toStdString()},
                  {"headers", std::move(headers)},
                  {"body", utf8(request.body)}});
    // A body that is not UTF-8 text (an upload) is kept exactly as well.
    if (QString::fromUtf8(request.body).toUtf8() != request.body)
        _entries.back()["body_base64"] = request.body.toBase64().toStdString();
}

void PlatformSim::_journal(Json entry) {
    _entries.push_back(std::move(entry));
    emit journaled(int(_entries.size()));
}

Json PlatformSim::journal() const {
    return Json(_entries);
}

void PlatformSim::clearJournal() {
    _entries.clear();
}

std::optional<QueuedAnswer> PlatformSim::_takeQueued(const QString& method, const QString& path) {
    const auto it = _queues.find(queueKey(method, path));
    if (it == _queues.end() || it->second.empty()) return std::nullopt;
    QueuedAnswer answer = it->second.front();
    if (--it->second.front().count <= 0) it->second.pop_front();
    if (it->second.empty()) _queues.erase(it);
    return answer;
}

void PlatformSim::queueAnswer(const QueuedAnswer& answer) {
    _queues[queueKey(answer.method, answer.path)].push_back(answer);
}

void PlatformSim::reset() {
    _state.reset();
    _queues.clear();
    _entries.clear();
}

void PlatformSim::_onNewWebSocket() {
    while (_server.hasPendingWebSocketConnections()) {
        QWebSocket* socket = _server.nextPendingWebSocketConnection().release();
        socket->setParent(this);
        const QUrl url = socket->requestUrl();
        const QString path = url.path();
        const QByteArray token =
            QUrlQuery(url).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded).toUtf8();
        if (!kWebSocketPaths.contains(path) || !_state.userForToken(token)) {
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          QStringLiteral("invalid access token"));
            continue;
        }
        _sockets.push_back({path, socket});
        connect(socket, &QWebSocket::textMessageReceived, this, [this, path](const QString& frame) {
            _journal(Json{{"kind", "ws"}, {"path", path.toStdString()}, {"frame", frame.toStdString()}});
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, path](const QByteArray& frame) {
            _journal(Json{
                {"kind", "ws"}, {"path", path.toStdString()}, {"binary", frame.toBase64().toStdString()}});
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            std::erase_if(_sockets, [socket](const OpenSocket& open) { return open.socket == socket; });
            socket->deleteLater();
        });
    }
}

int PlatformSim::pushFrame(const QString& path, const QString& frame) {
    int delivered = 0;
    for (const OpenSocket& open : _sockets) {
        if (!path.isEmpty() && open.path != path) continue;
        if (open.socket->sendTextMessage(frame) >= 0) ++delivered;
    }
    return delivered;
}

int PlatformSim::openWebSockets(const QString& path) const {
    return int(std::count_if(_sockets.begin(), _sockets.end(), [&path](const OpenSocket& open) {
        return path.isEmpty() || open.path == path;
    }));
}

SimResponse PlatformSim::_control(const SimRequest& request) {
    const QString command = request.path.mid(kControlPrefix.size());
    struct Command {
        const char* method;
        const char* name;
        bool takesBody;
        SimResponse (PlatformSim::*run)(const Json& body);
    };
    static const Command commands[] = {
        {"POST", "next-answers", true, &PlatformSim::_controlNextAnswers},
        {"POST", "ws-push", true, &PlatformSim::_controlWsPush},
        {"GET", "journal", false, &PlatformSim::_controlJournal},
        {"POST", "journal/clear", false, &PlatformSim::_controlClearJournal},
        {"POST", "reset", false, &PlatformSim::_controlReset},
    };
    for (const Command& c : commands) {
        if (command != QLatin1String(c.name)) continue;
        if (request.method != QLatin1String(c.method)) {
            return SimResponse::controlError(
                405,
                QStringLiteral("%1 takes %2, not %3").arg(command, QLatin1String(c.method), request.method));
        }
        Json body;
        QString error;
        if (c.takesBody && !request.jsonBody(body, &error)) return SimResponse::controlError(400, error);
        try {
            return (this->*c.run)(body);
        } catch (const std::exception& e) {
            return SimResponse::controlError(400, QString::fromUtf8(e.what()));
        }
    }
    return SimResponse::controlError(404, QStringLiteral("unknown control command \"%1\"").arg(command));
}

// POST /__sim/next-answers: one queued answer or a list of them; all or nothing.
SimResponse PlatformSim::_controlNextAnswers(const Json& body) {
    const Json list = body.is_array() ? body : Json::array({body});
    std::vector<QueuedAnswer> answers;
    for (const Json& item : list) {
        QueuedAnswer answer;
        QString error;
        if (!QueuedAnswer::fromJson(item, answer, &error)) return SimResponse::controlError(400, error);
        answers.push_back(std::move(answer));
    }
    for (const QueuedAnswer& answer : answers) queueAnswer(answer);
    return SimResponse::json(200, Json{{"queued", answers.size()}});
}

// POST /__sim/ws-push {"path": "/ws" (absent or empty: every open WebSocket), "frame": text}.
SimResponse PlatformSim::_controlWsPush(const Json& body) {
    if (!body.is_object() || !body.contains("frame") || !body["frame"].is_string())
        return SimResponse::controlError(400, QStringLiteral("\"frame\" must be a text"));
    QString path;
    if (body.contains("path")) {
        if (!body["path"].is_string())
            return SimResponse::controlError(400, QStringLiteral("\"path\" must be a text"));
        path = QString::fromStdString(body["path"].get<std::string>());
    }
    const int delivered = pushFrame(path, QString::fromStdString(body["frame"].get<std::string>()));
    return SimResponse::json(200, Json{{"delivered", delivered}});
}

SimResponse PlatformSim::_controlJournal(const Json&) {
    return SimResponse::json(200, journal());
}

SimResponse PlatformSim::_controlClearJournal(const Json&) {
    const auto cleared = _entries.size();
    clearJournal();
    return SimResponse::json(200, Json{{"cleared", cleared}});
}

SimResponse PlatformSim::_controlReset(const Json&) {
    reset();
    return SimResponse::json(200, Json{{"reset", true}});
}

}  // namespace darnovi::sim
