/*
 * Serves a simulated HTTPS and WebSocket platform on one loopback port, with control requests that
 * steer it. The listener hands over each request head: a control path is answered as soon as its
 * body is read, while any other request first takes a matching queued answer, then becomes a
 * WebSocket or has its body read, journaled and answered from the queued answer or a route
 * handler. Handlers work on the shared state, which sends its frames back through the open
 * WebSockets. The journal holds requests, received frames and channel ends within a byte budget. A
 * data set must have loaded before start() can succeed.
 */
#include "platform_sim.h"

#include "routes_common.h"
#include "sim_clock.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUrlQuery>
#include <QWebSocket>

#ifndef PLATFORM_SIM_CERT_DIR
#define PLATFORM_SIM_CERT_DIR ""
#endif

namespace darnovi::sim {

namespace {

// Requests below this prefix skip the queued answers and the journal, and what follows it is the
// command name that _control() looks up.
const QString kControlPrefix = QStringLiteral("/__sim/");
const QStringList kWebSocketPaths = {QStringLiteral("/ws"), QStringLiteral("/web-sockets")};
// What is left of the body or frame of a journal entry that alone is larger than the journal's budget.
constexpr size_t kTruncatedBytes = 4096;

// Bytes that are not valid UTF-8 become replacement characters, so the text can go into a Json
// value, whose default dump() throws on broken UTF-8.
std::string utf8(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).toStdString();
}

bool isWebSocketUpgrade(const SimRequest& request) {
    return request.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

// "post" and "/a" give "POST /a". Storing and taking both build the key here, so the case of the
// method does not matter but that of the path does.
QString queueKey(const QString& method, const QString& path) {
    return method.toUpper() + u' ' + path;
}

// A line break in a name or value would end the header line early and start another one in the
// answer.
bool hasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

qint64 jsonBytes(const Json& value) {
    return qint64(value.dump(-1, ' ', false, Json::error_handler_t::replace).size());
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

// Checks one field after another and stops at the first fault, so on false `out` may be half
// filled and must not be used. `error` may be null.
bool QueuedAnswer::fromJson(const Json& json, QueuedAnswer& out, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!json.is_object()) return fail(QStringLiteral("a queued answer must be a JSON object"));
    static const std::vector<std::string> known = {
        "method",   "path", "status",           "body",          "headers",
        "delay_ms", "drop", "read_bytes_per_s", "trickle_bytes", "trickle_interval_ms",
        "count"};
    // A misspelt field such as "delay" is refused here; if it were ignored, the answer would be
    // queued without the delay that was asked for.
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
    // _onRequestHead() answers control paths before it looks at the queues, so such an entry would
    // never be taken.
    if (out.path.startsWith(kControlPrefix)) return fail(QStringLiteral("the control API cannot be queued"));

    // One of the three is enough for a fixed answer. With none of them `response` stays empty and
    // the normal handler answers, so {"method": "GET", "path": "/a", "delay_ms": 500} only slows a
    // request down.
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
            // A text goes out as it is, without quotes: "ok" gives the two bytes ok. Any other
            // JSON value is dumped, so {"a": 1} gives {"a":1} and null gives the four bytes null.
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
        // Compared in 64 bits before the narrowing to int, so 4294967297 is refused instead of
        // turning into 1.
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
        } else if (drop == "close_after_body") {
            out.drop = Drop::CLOSE_AFTER_BODY;
        } else {
            return fail(QStringLiteral("\"drop\" must be true, false, \"close\" or \"close_after_body\""));
        }
    }
    if (json.contains("read_bytes_per_s")) {
        const Json& rate = json["read_bytes_per_s"];
        if (!rate.is_number_integer() || rate.get<qint64>() < 1 || rate.get<qint64>() > 1'000'000'000)
            return fail(QStringLiteral("\"read_bytes_per_s\" must be an integer from 1 to 1000000000"));
        out.readBytesPerSecond = rate.get<qint64>();
    }
    if (json.contains("trickle_bytes") || json.contains("trickle_interval_ms")) {
        // One of the two fields is enough; the other gets 1 byte or 100 ms. {"trickle_bytes": 50}
        // alone gives 50 bytes and 100 ms.
        const Json bytes = json.value("trickle_bytes", Json(1));
        const Json interval = json.value("trickle_interval_ms", Json(100));
        if (!bytes.is_number_integer() || bytes.get<qint64>() < 1 || bytes.get<qint64>() > 1'000'000)
            return fail(QStringLiteral("\"trickle_bytes\" must be an integer from 1 to 1000000"));
        if (!interval.is_number_integer() || interval.get<qint64>() < 1 || interval.get<qint64>() > 60'000)
            return fail(QStringLiteral("\"trickle_interval_ms\" must be an integer from 1 to 60000"));
        // Needs "drop" to have been read already, so this block has to stay after that one.
        // "drop": false passes.
        if (out.drop != Drop::NO) return fail(QStringLiteral("a dropped answer cannot be trickled"));
        out.trickle = {bytes.get<int>(), interval.get<int>()};
    }
    if (json.contains("count")) {
        const Json& count = json["count"];
        if (!count.is_number_integer() || count.get<qint64>() < 1 || count.get<qint64>() > 1'000'000)
            return fail(QStringLiteral("\"count\" must be a positive integer"));
        out.count = count.get<int>();
    }
    return true;
}

// A data set that fails to load does not stop construction: its error is kept in _dataError and
// makes start() fail. The WebSocket server is in non-secure mode because the listener holds the
// TLS setup and its connections are passed on through upgradeToWebSocket().
PlatformSim::PlatformSim(SimOptions options, QObject* parent)
    : QObject(parent),
      _options(std::move(options)),
      _webSockets(QStringLiteral("platform-sim"), QWebSocketServer::NonSecureMode) {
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
    connect(&_webSockets, &QWebSocketServer::newConnection, this, &PlatformSim::_onNewWebSocket);
}

PlatformSim::~PlatformSim() {
    // WebSockets go before the listener, which owns the connections they were upgraded from.
    for (QWebSocket* socket : findChildren<QWebSocket*>(Qt::FindDirectChildrenOnly)) {
        // Without this, abort() could emit disconnected() into the handler set in
        // _onNewWebSocket(), which would journal an end and call deleteLater() on a socket that is
        // deleted two lines below.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    _sockets.clear();
    // Deleted here and not left to the QObject base, which would do it after the members used by
    // the listener's callback are gone. The pointer is null when start() never succeeded, and
    // deleting null does nothing.
    delete _listener;
}

// A second call while listening fails and sets the error, but the first port goes on serving. Any
// other failure leaves _listener and _port unchanged, so the call can be repeated.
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
    // QSslKey has to be told the algorithm, so the same bytes are tried as RSA first and as
    // elliptic curve next.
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

    auto* listener = new HttpListener(
        tls, _options.limits,
        [this](HttpConnection& connection, const SimRequest& head) { _onRequestHead(connection, head); },
        this);
    if (!listener->listen(QHostAddress::LocalHost, port)) {
        _error = QStringLiteral("cannot listen on 127.0.0.1:%1 (the port may be in use): %2")
                     .arg(port)
                     .arg(listener->errorString());
        delete listener;
        return 0;
    }
    _listener = listener;
    // Read back from the listener, because with port 0 the system picks the number.
    _port = listener->serverPort();
    return _port;
}

QUrl PlatformSim::baseUrl() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(_port));
}

// A good data set also lifts the error of a data file that failed in the constructor, so start()
// can work afterwards. A bad one leaves _dataError as it was.
bool PlatformSim::loadData(Json data, QString* error) {
    if (!_state.setSeed(std::move(data), error)) return false;
    _dataError.clear();
    return true;
}

void PlatformSim::_onRequestHead(HttpConnection& connection, const SimRequest& head) {
    if (head.path.startsWith(kControlPrefix)) {
        connection.readBody(
            0, [this](HttpConnection& c, const SimRequest& request) { c.answer(_control(request)); });
        return;
    }
    // Taken when the head arrives, so the entry is used up even if the client never finishes its
    // body.
    std::optional<QueuedAnswer> queued = _takeQueued(head.method, head.path);
    // An upgrade is accepted unless a queued answer refuses it (one that only delays is used up).
    const bool refused = queued && (queued->response || queued->drop != QueuedAnswer::Drop::NO);
    if (head.method == QLatin1String("GET") && kWebSocketPaths.contains(head.path) &&
        isWebSocketUpgrade(head) && !refused) {
        _journalRequest(head);
        connection.upgradeToWebSocket(_webSockets);
        return;
    }
    // A WebSocket client waits for the connection to end after an upgrade is refused.
    if (isWebSocketUpgrade(head)) connection.closeAfterAnswer();
    const qint64 pace = queued ? queued->readBytesPerSecond : 0;
    // `queued` is copied into the callback, which can run after this method has returned. The
    // request is journaled before it is answered, so a client that has its answer finds the
    // request in the journal, and held or dropped requests are there too.
    connection.readBody(pace, [this, queued](HttpConnection& c, const SimRequest& request) {
        _journalRequest(request);
        _answerPlatform(c, request, queued);
    });
}

void PlatformSim::_answerPlatform(HttpConnection& connection, const SimRequest& request,
                                  const std::optional<QueuedAnswer>& queued) {
    if (!queued) {
        connection.answer(_handle(request));
        return;
    }
    if (queued->drop == QueuedAnswer::Drop::HOLD) return;  // the client sees no answer and times out
    // The connection may have been deleted by the time the delay ends, and the pointer is null
    // then. In that case nothing is done at all: the handler does not run either, even for
    // CLOSE_AFTER_BODY.
    QPointer<HttpConnection> target(&connection);
    auto answer = [this, target, request, queued = *queued] {
        if (!target) return;
        if (queued.drop == QueuedAnswer::Drop::CLOSE) {
            target->close();
        } else if (queued.drop == QueuedAnswer::Drop::CLOSE_AFTER_BODY) {
            _handle(request);
            target->close();
        } else {
            // The normal handler runs here, after the delay, and so sees the state of that moment
            // and not that of the request's arrival.
            target->answer(queued.response ? *queued.response : _handle(request), queued.trickle);
        }
    };
    if (queued->delayMs > 0) {
        SimClock::current().callAfter(queued->delayMs, this, answer);
    } else {
        answer();
    }
}

SimResponse PlatformSim::_handle(const SimRequest& request) {
    if (kWebSocketPaths.contains(request.path))
        return SimResponse::failure(400, QStringLiteral("WebSocket only"), "websocket_only");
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
        // A repeated header is joined in order of arrival: "a" and "b" become "a, b".
        headers[key] =
            headers.contains(key) ? headers[key].get<std::string>() + ", " + utf8(value) : utf8(value);
    }
    // The body text can lose bytes: 0xFF is stored as U+FFFD. Encoding that again gives three
    // other bytes, so the comparison below notices the loss and adds the base64 form.
    Json entry{{"kind", "http"},
               {"method", request.method.toStdString()},
               {"path", request.path.toStdString()},
               {"query", request.query.toStdString()},
               {"headers", std::move(headers)},
               {"body", utf8(request.body)}};
    // A body that is not UTF-8 text (an upload) is kept exactly as well.
    if (QString::fromUtf8(request.body).toUtf8() != request.body)
        entry["body_base64"] = request.body.toBase64().toStdString();
    _journal(std::move(entry), request.body.size());
}

// `sentBytes` is the size of the body or frame as it was received, before any base64 or cut; it is
// written only into truncated entries.
void PlatformSim::_journal(Json entry, qint64 sentBytes) {
    qint64 bytes = jsonBytes(entry);
    if (bytes > _options.journalBudgetBytes) {
        // Alone over the budget: the newest entry is kept with the beginning of what was sent only.
        entry.erase("body_base64");
        for (const char* key : {"body", "frame", "binary"}) {
            if (!entry.contains(key)) continue;
            std::string& text = entry[key].get_ref<std::string&>();
            size_t cut = std::min(text.size(), kTruncatedBytes);
            // text[cut] is the first byte to go, and while it is a continuation byte the cut moves
            // back. With a three-byte character at 4095 to 4097, cut goes from 4096 to 4095 and
            // the character is left out whole. A text that is short enough stays as it is, since
            // cut equals its size.
            while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                --cut;  // not inside a UTF-8 sequence
            text.resize(cut);
        }
        entry["truncated"] = true;
        entry["sent_bytes"] = sentBytes;
        bytes = jsonBytes(entry);
    }
    _entries.push_back({std::move(entry), bytes});
    _journalBytes += bytes;
    // An entry carries the size it was added with, so the total stays exact. With a budget of 100,
    // entries of 60 and 30 and a new one of 40, the total of 130 loses the 60 and stops at 70. The
    // newest entry stays even when its headers alone exceed the budget.
    while (_journalBytes > _options.journalBudgetBytes && _entries.size() > 1) {
        _journalBytes -= _entries.front().bytes;
        _entries.pop_front();
    }
    emit journaled(int(_entries.size()));
}

Json PlatformSim::journal() const {
    Json list = Json::array();
    for (const JournalEntry& e : _entries) list.push_back(e.entry);
    return list;
}

void PlatformSim::clearJournal() {
    _entries.clear();
    _journalBytes = 0;
}

std::optional<QueuedAnswer> PlatformSim::_takeQueued(const QString& method, const QString& path) {
    const auto it = _queues.find(queueKey(method, path));
    if (it == _queues.end() || it->second.empty()) return std::nullopt;
    // Copied before the count goes down. An entry with count 2 serves two requests: 2 becomes 1,
    // then 1 becomes 0 and it is removed, and the next one in the queue takes over. An entry
    // queued directly with count 0 still serves one request.
    QueuedAnswer answer = it->second.front();
    if (--it->second.front().count <= 0) it->second.pop_front();
    if (it->second.empty()) _queues.erase(it);
    return answer;
}

void PlatformSim::queueAnswer(const QueuedAnswer& answer) {
    _queues[queueKey(answer.method, answer.path)].push_back(answer);
}

int PlatformSim::clearQueuedAnswers() {
    int dropped = 0;
    // The remaining counts are added up: an entry of 3 that was taken once and another of 1 give
    // 3.
    for (const auto& [key, answers] : _queues)
        for (const QueuedAnswer& answer : answers) dropped += answer.count;
    _queues.clear();
    return dropped;
}

void PlatformSim::reset() {
    _state.reset();
    _queues.clear();
    clearJournal();
}

void PlatformSim::_onNewWebSocket() {
    while (_webSockets.hasPendingConnections()) {
        QWebSocket* socket = _webSockets.nextPendingConnection();
        // Makes the socket a direct child of this object, which is how the destructor finds it,
        // including a refused one that is still closing.
        socket->setParent(this);
        const QUrl url = socket->requestUrl();
        const QString path = url.path();
        const QByteArray token =
            QUrlQuery(url).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded).toUtf8();
        if (!kWebSocketPaths.contains(path) || !_state.userForToken(token)) {
            // The handshake is already done, so the client sees an opened channel that ends with
            // code 1008. The socket is not added to _sockets, so it gets no pushed frames and
            // leaves no end in the journal.
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          QStringLiteral("invalid access token"));
            continue;
        }
        _sockets.push_back({path, socket});
        connect(socket, &QWebSocket::textMessageReceived, this, [this, path](const QString& frame) {
            const std::string text = frame.toStdString();
            const qint64 sent = qint64(text.size());
            _journal(Json{{"kind", "ws"}, {"path", path.toStdString()}, {"frame", text}}, sent);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, path](const QByteArray& frame) {
            _journal(
                Json{
                    {"kind", "ws"}, {"path", path.toStdString()}, {"binary", frame.toBase64().toStdString()}},
                frame.size());
        });
        // A client that ends the channel with a close frame leaves its code; one that drops the connection
        // without it is reported by the socket as an error first.
        const auto dropped = std::make_shared<bool>(false);
        // The flag is shared because both handlers outlive this pass of the loop; an error before
        // the end turns the journaled code into null.
        connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                [dropped](QAbstractSocket::SocketError) { *dropped = true; });
        connect(socket, &QWebSocket::disconnected, this, [this, socket, path, dropped] {
            std::erase_if(_sockets, [socket](const OpenSocket& open) { return open.socket == socket; });
            const Json code = *dropped ? Json() : Json(int(socket->closeCode()));
            _journal(Json{{"kind", "ws_end"}, {"path", path.toStdString()}, {"code", code}}, 0);
            // Deleted later, since this runs inside a signal of the same socket.
            socket->deleteLater();
        });
    }
}

int PlatformSim::pushFrame(const QString& path, const QString& frame, qint64 frameBytes) {
    int delivered = 0;
    for (const OpenSocket& open : _sockets) {
        if (!path.isEmpty() && open.path != path) continue;
        const quint64 usual = open.socket->outgoingFrameSize();
        // Holds for this message only; the usual size is put back below. With frameBytes 1000 a
        // message of 2500 UTF-8 bytes goes out as frames of 1000, 1000 and 500.
        if (frameBytes > 0) open.socket->setOutgoingFrameSize(quint64(frameBytes));
        if (open.socket->sendTextMessage(frame) >= 0) ++delivered;
        open.socket->setOutgoingFrameSize(usual);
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
        {"POST", "next-answers/clear", false, &PlatformSim::_controlClearNextAnswers},
        {"POST", "ws-push", true, &PlatformSim::_controlWsPush},
        {"POST", "demand", true, &PlatformSim::_controlDemand},
        {"GET", "journal", false, &PlatformSim::_controlJournal},
        {"POST", "journal/clear", false, &PlatformSim::_controlClearJournal},
        {"POST", "reset", false, &PlatformSim::_controlReset},
        {"POST", "sessions/forget", false, &PlatformSim::_controlForgetSessions},
    };
    for (const Command& c : commands) {
        // The whole name must match, so "journal" does not catch "journal/clear". No name occurs
        // twice in the table, so a wrong method can be refused without looking at further rows.
        if (command != QLatin1String(c.name)) continue;
        if (request.method != QLatin1String(c.method)) {
            return SimResponse::controlError(
                405,
                QStringLiteral("%1 takes %2, not %3").arg(command, QLatin1String(c.method), request.method));
        }
        // Stays null for commands that take no body; whatever such a request sent is ignored.
        Json body;
        QString error;
        if (c.takesBody && !request.jsonBody(body, &error)) return SimResponse::controlError(400, error);
        try {
            // A std::exception thrown by a command is answered with 400, not with the 500 that
            // _handle() gives for route handlers.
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
    // Done only after the whole list has been read, so a bad third item leaves the first two
    // unqueued as well. "queued" counts entries, while next-answers/clear counts requests: two
    // entries with count 5 give 2 here and 10 there.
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
    qint64 frameBytes = 0;
    if (body.contains("frame_bytes")) {
        const Json& size = body["frame_bytes"];
        if (!size.is_number_integer() || size.get<qint64>() < 1 ||
            size.get<qint64>() > qint64(QWebSocket::maxOutgoingFrameSize()))
            return SimResponse::controlError(400,
                                             QStringLiteral("\"frame_bytes\" must be a positive integer"));
        frameBytes = size.get<qint64>();
    }
    const int delivered =
        pushFrame(path, QString::fromStdString(body["frame"].get<std::string>()), frameBytes);
    return SimResponse::json(200, Json{{"delivered", delivered}});
}

// POST /__sim/demand: a change of the demand market made behind the client's back (routes_demands.cpp).
SimResponse PlatformSim::_controlDemand(const Json& body) {
    return SimResponse::json(200, changeDemand(_state, body));
}

SimResponse PlatformSim::_controlJournal(const Json&) {
    // Control requests are not journaled, so reading the journal does not change it.
    return SimResponse::json(200, journal());
}

SimResponse PlatformSim::_controlClearJournal(const Json&) {
    const auto cleared = _entries.size();
    clearJournal();
    return SimResponse::json(200, Json{{"cleared", cleared}});
}

SimResponse PlatformSim::_controlClearNextAnswers(const Json&) {
    return SimResponse::json(200, Json{{"cleared", clearQueuedAnswers()}});
}

SimResponse PlatformSim::_controlReset(const Json&) {
    reset();
    return SimResponse::json(200, Json{{"reset", true}});
}

// POST /__sim/sessions/forget: a platform restarted with its data; every token issued before is unknown.
SimResponse PlatformSim::_controlForgetSessions(const Json&) {
    // Nothing here closes the open WebSockets, and they go on working: their token is looked up
    // only when they connect, in _onNewWebSocket().
    return SimResponse::json(200, Json{{"forgotten", _state.forgetSessions()}});
}

}  // namespace darnovi::sim
