#pragma once
// A local stand-in of the server platform for the demo and the tests: the REST API under "/quarnApi/" and
// "/documents-ms/", the demand WebSocket on "/ws" and "/web-sockets", all over TLS on one loopback port, plus
// a control API under "/__sim/" (queued answers, pushed frames, the request journal, reset). Everything runs
// on the thread that created the object.
#include "http_exchange.h"
#include "route_table.h"
#include "sim_state.h"

#include <QHttpServer>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace darnovi::sim {

struct SimOptions {
    QString
        certFile;  // PEM; empty: the certificate made by scripts/setup ($PELWICK_DEPS_DIR/certs/server.pem)
    QString keyFile;   // PEM; empty: its key
    QString dataFile;  // empty: the built-in demo data set

    static QString defaultCertFile();
    static QString defaultKeyFile();
};

// An answer queued for the next request with the same method and path (the query is ignored).
struct QueuedAnswer {
    enum class Drop {
        NO,     // answered (after delayMs)
        HOLD,   // never answered: the connection stays open until the client gives up ("drop": true)
        CLOSE,  // the connection is closed without an answer after delayMs ("drop": "close")
    };
    QString method;
    QString path;
    std::optional<SimResponse> response;  // none: the normal handler answers, after delayMs
    int delayMs = 0;
    Drop drop = Drop::NO;
    int count = 1;

    // From the control API's JSON form; false with `error` set when it is not well formed.
    static bool fromJson(const Json& json, QueuedAnswer& out, QString* error);
};

class PlatformSim : public QObject {
    Q_OBJECT
public:
    explicit PlatformSim(SimOptions options = {}, QObject* parent = nullptr);
    ~PlatformSim() override;

    // Listens on 127.0.0.1:port (0 picks a free port). Answers the bound port, or 0 with errorString() set.
    quint16 start(quint16 port = 0);
    QString errorString() const { return _error; }
    quint16 port() const { return _port; }
    QUrl baseUrl() const;  // "https://127.0.0.1:PORT/"

    SimState& state() { return _state; }
    // Replaces the seeded data set (and restores it as the current data).
    bool loadData(Json data, QString* error = nullptr);

    // The control API, also reachable directly.
    void queueAnswer(const QueuedAnswer& answer);
    int pushFrame(const QString& path, const QString& frame);  // empty path: every open WebSocket
    Json journal() const;
    void clearJournal();
    void reset();
    int openWebSockets(const QString& path = {}) const;

signals:
    void journaled(int entries);

private:
    void _onHttpRequest(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    void _onWebSocketRoute(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    void _onNewWebSocket();
    void _answerPlatform(QPointer<QTcpSocket> socket, const SimRequest& request);
    SimResponse _handle(const SimRequest& request);
    SimResponse _control(const SimRequest& request);
    SimResponse _controlNextAnswers(const Json& body);
    SimResponse _controlWsPush(const Json& body);
    SimResponse _controlJournal(const Json& body);
    SimResponse _controlClearJournal(const Json& body);
    SimResponse _controlReset(const Json& body);
    void _journalRequest(const SimRequest& request);
    void _write(QTcpSocket* socket, const SimResponse& response);
    std::optional<QueuedAnswer> _takeQueued(const QString& method, const QString& path);
    void _journal(Json entry);

    SimOptions _options;
    QString _dataError;  // the data set could not be loaded
    QString _error;
    quint16 _port = 0;
    SimState _state;
    RouteTable _routes;
    QHttpServer _server;
    std::map<QString, std::deque<QueuedAnswer>> _queues;  // by "METHOD path"
    std::vector<Json> _entries;
    struct OpenSocket {
        QString path;
        QWebSocket* socket;
    };
    std::vector<OpenSocket> _sockets;
};

}  // namespace darnovi::sim
