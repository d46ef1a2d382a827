#pragma once
// The simulator's own HTTP/1.1 connection layer over TLS. It owns every socket from the TCP accept on, so
// that it can bound what a client may make it hold (header time and size, body size), read a body at a
// chosen pace, write an answer a few bytes at a time, and hand a WebSocket upgrade to QWebSocketServer.
//
// One request at a time per connection: the next request is read only once the answer to the current one
// is written, so answers never overtake each other on a keep-alive connection.
#include "http_exchange.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>

#include <functional>

class QSslSocket;
class QWebSocketServer;

namespace darnovi::sim {

struct ConnectionLimits {
    qint64 maxBodyBytes = 64LL * 1024 * 1024;  // a larger body is answered 413 and never kept
    int maxHeaderBytes = 64 * 1024;            // request line and headers; over it: 431
    int headerTimeoutMs = 10'000;              // TLS handshake plus a request's headers; over it: closed
    // After a refusal, what the client still sends is dropped until it has been quiet this long.
    int refusalQuietMs = 500;
};

// An answer body written in pieces of `bytes` with `intervalMs` between them (bytes 0: all at once).
struct Trickle {
    int bytes = 0;
    int intervalMs = 0;
};

class HttpConnection : public QObject {
    Q_OBJECT
public:
    // Called once the request line and headers of a request are in (`head` has no body yet). The handler
    // must call readBody() or upgradeToWebSocket() before it returns.
    using HeadHandler = std::function<void(HttpConnection&, const SimRequest& head)>;
    // Called with the whole request. It answers with answer() or close(), now or later, or never (the
    // connection then stays open until the client gives up).
    using RequestHandler = std::function<void(HttpConnection&, SimRequest request)>;

    HttpConnection(qintptr descriptor, const QSslConfiguration& tls, const ConnectionLimits& limits,
                   HeadHandler onHead, QObject* parent);
    ~HttpConnection() override;

    // Reads the body of the current request, at most `bytesPerSecond` (0: as fast as it comes), then calls
    // `then` with the whole request.
    void readBody(qint64 bytesPerSecond, RequestHandler then);
    // Hands the socket, the upgrade request still unread, to `server`; this object then goes away (the
    // socket stays a child of the listener).
    void upgradeToWebSocket(const QWebSocketServer& server);

    void answer(const SimResponse& response, Trickle trickle = {});
    void close();  // without an answer
    // Closes the connection once the current request is answered.
    void closeAfterAnswer() { _closeAfter = true; }

private:
    enum class State {
        HEAD,     // waiting for a request's line and headers
        BODY,     // reading its body
        WAITING,  // the request is handed on; no answer yet
        WRITING,  // the answer is being trickled out
        DISCARD,  // refused (413): what the client still sends is read and dropped, then the connection
                  // closes
        CLOSED,
    };
    enum class Framing { NONE, LENGTH, CHUNKED };
    enum class ChunkStep { SIZE, DATA, DATA_END, TRAILER };

    void _schedule();
    void _process();
    bool _readHead();
    bool _readBody();
    bool _readChunked(qint64& budget);
    qint64 _take(qint64 wanted, qint64& budget);
    void _bodyComplete();
    void _finishExchange();
    void _refuse(int status, const QString& message, const QString& error);
    void _onTick();
    void _onTrickle();
    void _onHeaderTimeout();
    void _discard();

    QSslSocket* _socket = nullptr;
    ConnectionLimits _limits;
    HeadHandler _onHead;
    RequestHandler _then;
    State _state = State::HEAD;
    bool _scheduled = false;

    // The current request.
    SimRequest _request;
    qint64 _headBytes = 0;
    bool _expectContinue = false;
    bool _closeAfter = false;
    Framing _framing = Framing::NONE;
    qint64 _remaining = 0;  // LENGTH: body bytes still to come; CHUNKED: of the current chunk
    ChunkStep _chunkStep = ChunkStep::SIZE;

    // Paced reading.
    qint64 _bytesPerSecond = 0;
    double _allowance = 0;
    QElapsedTimer _sinceTick;
    QTimer _tick;

    // Trickled answer.
    QByteArray _pending;
    Trickle _trickle;
    QTimer _trickleTimer;

    QTimer _headerTimer;
    qint64 _discardLeft = -1;  // DISCARD: bytes still announced (-1: unknown)
    QTimer _discardTimer;
};

// Accepts TCP connections on loopback and gives each one to a new HttpConnection over TLS.
class HttpListener : public QTcpServer {
    Q_OBJECT
public:
    HttpListener(QSslConfiguration tls, ConnectionLimits limits, HttpConnection::HeadHandler onHead,
                 QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslConfiguration _tls;
    ConnectionLimits _limits;
    HttpConnection::HeadHandler _onHead;
};

}  // namespace darnovi::sim
