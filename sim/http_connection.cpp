/*
 * Serves HTTP/1.1 requests over TLS on Qt's event loop, with one state machine per accepted
 * socket. Incoming data and the pacing timer drive _process(), which runs the step for _state
 * until a step has to wait for more bytes. A request's head is parsed while still unread and
 * passed to the head handler, which picks readBody() or upgradeToWebSocket(). Once the body is in,
 * the request handler gets the whole request, and answer() writes the reply, then returns the
 * connection to HEAD or closes it. Refused input goes through DISCARD first. Objects go away
 * through deleteLater(), so calls still running can finish.
 */
#include "http_connection.h"

#include <QSslSocket>
#include <QUrl>
#include <QWebSocketServer>

#include <algorithm>
#include <limits>

namespace darnovi::sim {

namespace {

// What the socket may hold unread; reading pauses (and TCP holds the client back) beyond it.
constexpr qint64 kReadBufferBytes = 256 * 1024;
// Chunk-size and trailer lines; below the smallest paced read buffer so that one always fits.
constexpr qint64 kMaxLineBytes = 1000;
// Must stay above kMaxLineBytes: with a smaller buffer an overlong line could neither be completed
// nor reach the size at which _readChunked() refuses it.
constexpr qint64 kMinPacedBuffer = 1024;
// Sets only how finely the pace is cut, as _onTick() measures the real time passed. Above 250 ms
// the quarter-second cap there would start to lower the rate.
constexpr int kTickMs = 50;

// The index just past the empty line that ends a request head, or -1.
qsizetype headEnd(const QByteArray& data) {
    // The earlier ending wins, so a body that contains the other one is not taken for part of the
    // head. For "GET / HTTP/1.1\n\n" lf is 14 and the result is 16.
    const qsizetype crlf = data.indexOf("\r\n\r\n");
    const qsizetype lf = data.indexOf("\n\n");
    if (crlf < 0 && lf < 0) return -1;
    if (lf < 0 || (crlf >= 0 && crlf < lf)) return crlf + 4;
    return lf + 2;
}

bool isToken(const QByteArray& text) {
    static const QByteArray extra = "!#$%&'*+-.^_`|~";
    // parseHead() relies on this to reject a header line without a colon, whose name it leaves
    // empty.
    if (text.isEmpty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extra.contains(c);
    });
}

bool hasToken(const QByteArray& list, const QByteArray& token) {
    for (const QByteArray& item : list.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// What parseHead() learns: the request for the handlers, and the framing facts that _readHead()
// copies into the connection. length stays 0 for a chunked body.
struct Head {
    SimRequest request;
    qint64 length = 0;
    bool chunked = false;
    bool expectContinue = false;
    bool closeAfter = false;
};

// Parses a request line and its headers (the bytes up to and including the empty line).
bool parseHead(const QByteArray& bytes, Head& head, QString* error) {
    auto fail = [error](const QString& why) {
        *error = why;
        return false;
    };
    // Splitting at LF and then dropping one CR accepts both line endings, in step with headEnd().
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) line.chop(1);
    }
    const QList<QByteArray> parts = lines.value(0).split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty())
        return fail(QStringLiteral("malformed request line"));
    const QByteArray& version = parts[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return fail(QStringLiteral("unsupported protocol version"));

    QByteArray target = parts[1];
    if (!target.startsWith('/')) {
        // The absolute form "https://host/path".
        const qsizetype scheme = target.indexOf("://");
        const qsizetype slash = scheme < 0 ? -1 : target.indexOf('/', scheme + 3);
        if (scheme <= 0) return fail(QStringLiteral("malformed request target"));
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    if (const qsizetype hash = target.indexOf('#'); hash >= 0) target.truncate(hash);
    const qsizetype question = target.indexOf('?');
    SimRequest& request = head.request;
    request.method = QString::fromLatin1(parts[0]).toUpper();
    // The split at '?' comes before the decoding, so an encoded %3F stays part of the path. The
    // query is left encoded, since a decoded '&' or '=' could no longer be told from a separator.
    request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
    request.query = question < 0 ? QString() : QString::fromUtf8(target.mid(question + 1));

    QByteArray connection;
    QByteArray lengthText;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty()) continue;
        if (line.startsWith(' ') || line.startsWith('\t'))
            return fail(QStringLiteral("folded header lines are not accepted"));
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = colon < 0 ? QByteArray() : line.left(colon);
        if (!isToken(name)) return fail(QStringLiteral("malformed header line"));
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // Repeating the same length is accepted; two different ones would leave it open where
            // the body ends.
            if (!lengthText.isEmpty() && lengthText != value)
                return fail(QStringLiteral("conflicting Content-Length headers"));
            lengthText = value;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            if (value.compare("chunked", Qt::CaseInsensitive) != 0)
                return fail(
                    QStringLiteral("unsupported Transfer-Encoding \"%1\"").arg(QString::fromLatin1(value)));
            head.chunked = true;
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            connection += value + ',';
        } else if (name.compare("Expect", Qt::CaseInsensitive) == 0) {
            head.expectContinue = value.compare("100-continue", Qt::CaseInsensitive) == 0;
        }
    }
    // Chunked framing takes precedence: a Content-Length beside it is not even parsed.
    if (!lengthText.isEmpty() && !head.chunked) {
        // Eighteen digits always fit a qint64, and the digit test keeps out signs that
        // toLongLong() would accept.
        bool ok = lengthText.size() <= 18 && std::all_of(lengthText.begin(), lengthText.end(),
                                                         [](char c) { return c >= '0' && c <= '9'; });
        head.length = ok ? lengthText.toLongLong(&ok) : 0;
        if (!ok) return fail(QStringLiteral("malformed Content-Length"));
    }
    // HTTP/1.1 keeps the connection unless told "close"; HTTP/1.0 closes it unless told
    // "keep-alive".
    head.closeAfter =
        hasToken(connection, "close") || (version == "HTTP/1.0" && !hasToken(connection, "keep-alive"));
    return true;
}

}  // namespace

HttpConnection::HttpConnection(qintptr descriptor, const QSslConfiguration& tls,
                               const ConnectionLimits& limits, HeadHandler onHead, QObject* parent)
    : QObject(parent), _limits(limits), _onHead(std::move(onHead)) {
    _tick.setInterval(kTickMs);
    connect(&_tick, &QTimer::timeout, this, &HttpConnection::_onTick);
    _trickleTimer.setSingleShot(true);
    connect(&_trickleTimer, &QTimer::timeout, this, &HttpConnection::_onTrickle);
    _headerTimer.setSingleShot(true);
    connect(&_headerTimer, &QTimer::timeout, this, &HttpConnection::_onHeaderTimeout);
    _discardTimer.setSingleShot(true);
    connect(&_discardTimer, &QTimer::timeout, this, &HttpConnection::close);

    _socket = new QSslSocket(this);
    // _process() and the public methods do nothing in CLOSED, so the object stays inert until the
    // event loop deletes it.
    if (!_socket->setSocketDescriptor(descriptor)) {
        _state = State::CLOSED;
        deleteLater();
        return;
    }
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    _socket->setReadBufferSize(kReadBufferBytes);
    _socket->setSslConfiguration(tls);
    connect(_socket, &QSslSocket::readyRead, this, &HttpConnection::_process);
    // The usual end of a connection: close() and _onHeaderTimeout() only shut the socket, and this
    // signal then brings the deletion.
    connect(_socket, &QSslSocket::disconnected, this, [this] {
        _state = State::CLOSED;
        deleteLater();
    });
    connect(_socket, &QSslSocket::errorOccurred, this, [this] {
        if (_socket->state() == QAbstractSocket::UnconnectedState) {
            _state = State::CLOSED;
            deleteLater();
        }
    });
    // The time allowed for the request's head covers the TLS handshake as well.
    _headerTimer.start(_limits.headerTimeoutMs);
    _socket->startServerEncryption();
}

HttpConnection::~HttpConnection() = default;

// Runs _process() from the event loop. It is needed when bytes may already be buffered, because
// readyRead is not emitted again for them, and queuing avoids nesting inside a handler called from
// _process(). The flag folds several requests for a run into one.
void HttpConnection::_schedule() {
    if (_scheduled) return;
    _scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _scheduled = false;
            _process();
        },
        Qt::QueuedConnection);
}

// A step returns true when the state has moved on and the loop should look again, false when it
// must wait. _socket is tested each time because a head handler may have given it away in
// upgradeToWebSocket().
void HttpConnection::_process() {
    while (_socket) {
        switch (_state) {
            case State::HEAD:
                if (!_readHead()) return;
                break;
            case State::BODY:
                if (!_readBody()) return;
                break;
            case State::DISCARD:
                _discard();
                return;
            // Further bytes stay in the socket during these states, so a pipelined request waits
            // for its turn.
            case State::WAITING:
            case State::WRITING:
            case State::CLOSED:
                return;
        }
    }
}

bool HttpConnection::_readHead() {
    // Empty lines before a request line are ignored.
    char first = 0;
    while (_socket->peek(&first, 1) == 1 && (first == '\r' || first == '\n')) _socket->skip(1);
    const qint64 available = _socket->bytesAvailable();
    if (available <= 0) return false;
    // For the first request the timer has run since the constructor. On a kept connection it
    // starts with the first byte of the next request, so idle time between requests does not
    // count.
    if (!_headerTimer.isActive()) _headerTimer.start(_limits.headerTimeoutMs);

    // Peeking leaves the head in the socket: QWebSocketServer has to read the upgrade request
    // itself, and readBody() skips the head otherwise. Until the end is found, each call scans
    // from the start again.
    const QByteArray data = _socket->peek(std::min<qint64>(available, _limits.maxHeaderBytes));
    const qsizetype end = headEnd(data);
    if (end < 0) {
        if (data.size() >= _limits.maxHeaderBytes) {
            _refuse(431, QStringLiteral("Request headers over %1 bytes").arg(_limits.maxHeaderBytes),
                    QStringLiteral("headers_too_large"));
        }
        return false;
    }
    _headerTimer.stop();

    Head head;
    QString error;
    if (!parseHead(data.left(end), head, &error)) {
        _refuse(400, QStringLiteral("Malformed request: %1").arg(error), QStringLiteral("bad_request"));
        return false;
    }
    if (!head.chunked && head.length > _limits.maxBodyBytes) {
        // The head is still unread, so it counts as well: a 200 byte head announcing 100,000,000
        // bytes leaves 100,000,200 to drop.
        _discardLeft = end + head.length;
        _refuse(413, QStringLiteral("Request body over %1 bytes").arg(_limits.maxBodyBytes),
                QStringLiteral("payload_too_large"));
        return false;
    }
    _request = std::move(head.request);
    _headBytes = end;
    _framing = head.chunked ? Framing::CHUNKED : head.length > 0 ? Framing::LENGTH : Framing::NONE;
    _remaining = head.length;
    _chunkStep = ChunkStep::SIZE;
    _expectContinue = head.expectContinue;
    // Set before the handler runs, so that a closeAfterAnswer() called from it is not overwritten.
    _closeAfter = head.closeAfter;
    // Must precede the call, as readBody() and upgradeToWebSocket() return at once in another
    // state.
    _state = State::WAITING;
    _onHead(*this, _request);
    if (_state == State::WAITING && !_then) close();  // the handler took neither way
    return true;
}

void HttpConnection::readBody(qint64 bytesPerSecond, RequestHandler then) {
    if (!_socket || _state != State::WAITING || _then) return;
    _socket->skip(_headBytes);
    _then = std::move(then);
    if (_expectContinue && _framing != Framing::NONE) _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    // The reservation is capped, so a large announced length does not claim memory before the data
    // arrives.
    if (_framing == Framing::LENGTH) _request.body.reserve(std::min<qint64>(_remaining, kReadBufferBytes));
    _bytesPerSecond = bytesPerSecond;
    // At 20,000 bytes a second the socket holds up to 2,000 bytes unread and a receive buffer of
    // 5,000 is requested; at 5,000 a second the lower bounds 1,024 and 4,096 apply.
    if (_bytesPerSecond > 0) {
        // Little is taken in ahead of the pace, so the client's own sending is held back.
        _socket->setReadBufferSize(
            std::clamp<qint64>(_bytesPerSecond / 10, kMinPacedBuffer, kReadBufferBytes));
        _socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                 int(std::clamp<qint64>(_bytesPerSecond / 4, 4096, 65536)));
        _allowance = 0;
        _sinceTick.start();
        _tick.start();
    }
    _state = State::BODY;
    _schedule();
}

// Appends what the wanted count, the pace and the socket all permit. The budget is lowered here;
// the caller subtracts the result from _remaining.
qint64 HttpConnection::_take(qint64 wanted, qint64& budget) {
    const qint64 n = std::min({wanted, budget, _socket->bytesAvailable()});
    if (n <= 0) return 0;
    _request.body += _socket->read(n);
    budget -= n;
    return n;
}

bool HttpConnection::_readBody() {
    // Only whole bytes are spent: an allowance of 51.2 gives a budget of 51, and the 0.2 stays for
    // the next tick.
    const qint64 start = _bytesPerSecond > 0 ? qint64(_allowance) : std::numeric_limits<qint64>::max();
    qint64 budget = start;
    bool done = true;
    if (_framing == Framing::LENGTH) {
        _remaining -= _take(_remaining, budget);
        done = _remaining == 0;
    } else if (_framing == Framing::CHUNKED) {
        done = _readChunked(budget);
    }
    if (_bytesPerSecond > 0) _allowance -= double(start - budget);
    // _readChunked() may have refused the request and moved to DISCARD, in which case the handler
    // must not be called.
    if (_state != State::BODY || !done) return false;
    _bodyComplete();
    return true;
}

// Resumes at _chunkStep, so a body may arrive cut at any byte. "5\r\nhello\r\n0\r\n\r\n" goes
// through SIZE, DATA, DATA_END, SIZE and TRAILER. Only chunk data is charged to the budget, not
// the lines around it.
bool HttpConnection::_readChunked(qint64& budget) {
    auto readLine = [this](QByteArray& line) {
        if (!_socket->canReadLine()) {
            if (_socket->bytesAvailable() > kMaxLineBytes) {
                _refuse(400, QStringLiteral("Malformed chunked body: line too long"),
                        QStringLiteral("bad_request"));
            }
            return false;
        }
        line = _socket->readLine(kMaxLineBytes + 1).trimmed();
        return true;
    };
    QByteArray line;
    for (;;) {
        switch (_chunkStep) {
            case ChunkStep::SIZE: {
                if (!readLine(line)) return false;
                const qsizetype extension = line.indexOf(';');  // chunk extensions are ignored
                const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
                // Fifteen hex digits stay below 2^60, so neither the conversion nor the sum with
                // the body size below can overflow. "1A;x=1" gives 26.
                bool ok = !digits.isEmpty() && digits.size() <= 15;
                const qint64 size = ok ? digits.toLongLong(&ok, 16) : 0;
                if (!ok || size < 0) {
                    _refuse(400, QStringLiteral("Malformed chunked body: chunk size"),
                            QStringLiteral("bad_request"));
                    return false;
                }
                // Checked against the sum of all chunks before this one's data is read, so the
                // kept body does not pass the limit.
                if (_request.body.size() + size > _limits.maxBodyBytes) {
                    _refuse(413, QStringLiteral("Request body over %1 bytes").arg(_limits.maxBodyBytes),
                            QStringLiteral("payload_too_large"));
                    return false;
                }
                _remaining = size;
                _chunkStep = size == 0 ? ChunkStep::TRAILER : ChunkStep::DATA;
                break;
            }
            case ChunkStep::DATA:
                _remaining -= _take(_remaining, budget);
                // Either the budget or the socket is used up; the next tick or readyRead continues
                // here.
                if (_remaining > 0) return false;
                _chunkStep = ChunkStep::DATA_END;
                break;
            case ChunkStep::DATA_END:
                if (!readLine(line)) return false;
                // Only the line end may follow the data: with size 3 and "hello", the leftover
                // "lo" ends up here.
                if (!line.isEmpty()) {
                    _refuse(400, QStringLiteral("Malformed chunked body: data longer than its size"),
                            QStringLiteral("bad_request"));
                    return false;
                }
                _chunkStep = ChunkStep::SIZE;
                break;
            case ChunkStep::TRAILER:
                if (!readLine(line)) return false;
                if (line.isEmpty()) return true;  // trailer fields are read and dropped
                break;
        }
    }
}

void HttpConnection::_bodyComplete() {
    if (_bytesPerSecond > 0) {
        _tick.stop();
        _bytesPerSecond = 0;
        _socket->setReadBufferSize(kReadBufferBytes);
    }
    _state = State::WAITING;
    // Moved out before the call, because the handler may answer at once and the next request's
    // readBody() requires _then to be empty.
    RequestHandler then = std::move(_then);
    _then = nullptr;
    then(*this, std::move(_request));
}

void HttpConnection::_onTick() {
    const double seconds = double(_sinceTick.restart()) / 1000.0;
    // A pause of the client's does not save up a burst.
    const double most = std::max(double(_bytesPerSecond) / 4, 1.0);
    // At 10,000 bytes a second a 50 ms tick adds 500, up to 2,500. The floor of 1 matters for tiny
    // rates: at 2 a second the cap would be 0.5, and a whole byte would never become due.
    _allowance = std::min(_allowance + double(_bytesPerSecond) * seconds, most);
    _process();
}

void HttpConnection::upgradeToWebSocket(const QWebSocketServer& server) {
    if (!_socket || _state != State::WAITING || _then) return;
    QSslSocket* socket = _socket;
    // Clearing the pointer ends the loop in _process() and turns later calls on this object into
    // no-ops.
    _socket = nullptr;
    _state = State::CLOSED;
    _headerTimer.stop();
    // Without this, the socket's later signals would still reach this object, which is about to be
    // deleted.
    socket->disconnect(this);
    socket->setReadBufferSize(0);
    // As a child of this object the socket would be destroyed along with it.
    socket->setParent(parent());
    server.handleConnection(socket);
    deleteLater();
}

void HttpConnection::answer(const SimResponse& response, Trickle trickle) {
    // A handler may answer late, after the client has gone; such an answer is dropped, as is a
    // second one.
    if (!_socket || _state != State::WAITING) return;
    const QByteArray head = serializeAnswerHead(response);
    const QByteArray body = answerBody(response);
    if (trickle.bytes <= 0 || body.isEmpty()) {
        _socket->write(head + body);
        _finishExchange();
        return;
    }
    _socket->write(head);
    _pending = body;
    _trickle = trickle;
    _state = State::WRITING;
    // The first piece goes out at once; a 10 byte body in pieces of 4 is sent as 4, 4 and 2 with
    // two intervals between.
    _onTrickle();
}

void HttpConnection::_onTrickle() {
    // A disconnect sets CLOSED without stopping the timer, so it can still fire afterwards.
    if (!_socket || _state != State::WRITING) return;
    _socket->write(_pending.left(_trickle.bytes));
    _pending.remove(0, _trickle.bytes);
    if (_pending.isEmpty()) {
        _finishExchange();
    } else {
        _trickleTimer.start(_trickle.intervalMs);
    }
}

void HttpConnection::_finishExchange() {
    _request = {};
    _pending.clear();
    if (_closeAfter) {
        close();
        return;
    }
    _state = State::HEAD;
    // The next request may already be buffered in full, with no readyRead to follow.
    _schedule();
}

// disconnectFromHost() still sends what has been written, so an answer queued just before is not
// cut off. The object itself lives on until the socket reports the disconnect.
void HttpConnection::close() {
    if (!_socket || _state == State::CLOSED) return;
    _state = State::CLOSED;
    _headerTimer.stop();
    _tick.stop();
    _trickleTimer.stop();
    _discardTimer.stop();
    _socket->disconnectFromHost();
}

void HttpConnection::_refuse(int status, const QString& message, const QString& error) {
    SimResponse response = SimResponse::failure(status, message, error);
    response.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    // Left running, this timer would abort the socket while the refusal is still being delivered.
    _headerTimer.stop();
    _tick.stop();
    // Undoes the small buffer of a paced body, so the rest can be dropped quickly.
    _socket->setReadBufferSize(kReadBufferBytes);
    _socket->write(serializeAnswer(response));
    // Closing while the client is still sending would reset the connection and could lose the answer: what
    // it sends is dropped until it has all come or the client goes quiet.
    _state = State::DISCARD;
    _discardTimer.start(_limits.refusalQuietMs);
    _schedule();
}

void HttpConnection::_discard() {
    qint64 dropped = 0;
    for (;;) {
        qint64 n = _socket->bytesAvailable();
        if (_discardLeft >= 0) n = std::min(n, _discardLeft);
        if (n <= 0) break;
        const qint64 skipped = _socket->skip(n);
        if (skipped <= 0) break;
        dropped += skipped;
        if (_discardLeft >= 0) _discardLeft -= skipped;
    }
    // With a known length the connection closes as soon as the last announced byte is dropped.
    // Otherwise the quiet timer decides, and only newly dropped bytes restart it.
    if (_discardLeft == 0) {
        close();
    } else if (dropped > 0) {
        _discardTimer.start(_limits.refusalQuietMs);
    }
}

void HttpConnection::_onHeaderTimeout() {
    if (!_socket) return;
    // Set first, as abort() can emit signals whose handlers look at the state. Unlike close(), it
    // discards unsent data.
    _state = State::CLOSED;
    _socket->abort();
}

HttpListener::HttpListener(QSslConfiguration tls, ConnectionLimits limits, HttpConnection::HeadHandler onHead,
                           QObject* parent)
    : QTcpServer(parent), _tls(std::move(tls)), _limits(limits), _onHead(std::move(onHead)) {}

// The listener is the parent, so connections still open are destroyed with it; others delete
// themselves. Nothing is queued for nextPendingConnection().
void HttpListener::incomingConnection(qintptr descriptor) {
    new HttpConnection(descriptor, _tls, _limits, _onHead, this);
}

}  // namespace darnovi::sim
