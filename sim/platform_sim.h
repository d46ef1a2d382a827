#pragma once
// A local stand-in of the server platform for the demo and the tests: the REST API under "/quarnApi/" and
// "/documents-ms/", the demand WebSocket on "/ws" and "/web-sockets", all over TLS on one loopback port, plus
// a control API under "/__sim/" (queued answers, pushed frames, the request journal, reset). Everything runs
// on the thread that created the object.
#include "http_connection.h"
#include "http_exchange.h"
#include "route_table.h"
#include "sim_state.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocketServer>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

namespace darnovi::sim {

struct SimOptions {
    QString
        certFile;  // PEM; empty: the certificate made by scripts/setup ($PELWICK_DEPS_DIR/certs/server.pem)
    QString keyFile;                                 // PEM; empty: its key
    QString dataFile;                                // empty: the built-in demo data set
    ConnectionLimits limits;                         // body and header sizes, header and quiet times
    qint64 journalBudgetBytes = 64LL * 1024 * 1024;  // the journal's entries, as JSON text

    static QString defaultCertFile();
    static QString defaultKeyFile();
};

// An answer queued for the next request with the same method and path (the query is ignored).
struct QueuedAnswer {
    enum class Drop {
        NO,     // answered (after delayMs)
        HOLD,   // never answered: the connection stays open until the client gives up ("drop": true)
        CLOSE,  // the connection is closed without an answer after delayMs ("drop": "close")
        // After delayMs the request is handled as usual (a mark stored, a document made) and the connection
        // closed without the answer: a server that broke down after it acted ("drop": "close_after_body")
        CLOSE_AFTER_BODY,
    };
    QString method;
    QString path;
    std::optional<SimResponse> response;  // none: the normal handler answers, after delayMs
    int delayMs = 0;
    Drop drop = Drop::NO;
    qint64 readBytesPerSecond = 0;  // the request body is read at this pace (0: as fast as it comes)
    Trickle trickle;                // the answer body is written a few bytes at a time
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
    // Drops every queued answer not yet taken (the server is back to its normal answers) and answers how
    // many requests they would still have answered.
    int clearQueuedAnswers();
    // Sends a text message on the open WebSockets of `path` (empty: every one) and answers how many took it.
    // frameBytes > 0: in frames of up to that many bytes (one frame for the whole message when it is larger),
    // instead of the usual 512 KiB.
    int pushFrame(const QString& path, const QString& frame, qint64 frameBytes = 0);
    // The journal keeps the newest entries within SimOptions::journalBudgetBytes, dropping the oldest.
    Json journal() const;
    qint64 journalBytes() const { return _journalBytes; }
    void clearJournal();
    void reset();
    int openWebSockets(const QString& path = {}) const;

signals:
    void journaled(int entries);

private:
    void _onRequestHead(HttpConnection& connection, const SimRequest& head);
    void _onNewWebSocket();
    void _answerPlatform(HttpConnection& connection, const SimRequest& request,
                         const std::optional<QueuedAnswer>& queued);
    SimResponse _handle(const SimRequest& request);
    SimResponse _control(const SimRequest& request);
    SimResponse _controlNextAnswers(const Json& body);
    SimResponse _controlClearNextAnswers(const Json& body);
    SimResponse _controlWsPush(const Json& body);
    SimResponse _controlDemand(const Json& body);
    SimResponse _controlJournal(const Json& body);
    SimResponse _controlClearJournal(const Json& body);
    SimResponse _controlReset(const Json& body);
    SimResponse _controlForgetSessions(const Json& body);
    void _journalRequest(const SimRequest& request);
    std::optional<QueuedAnswer> _takeQueued(const QString& method, const QString& path);
    void _journal(Json entry, qint64 sentBytes);

    SimOptions _options;
    QString _dataError;  // the data set could not be loaded
    QString _error;
    quint16 _port = 0;
    SimState _state;
    RouteTable _routes;
    QPointer<HttpListener> _listener;
    QWebSocketServer _webSockets;
    std::map<QString, std::deque<QueuedAnswer>> _queues;  // by "METHOD path"
    struct JournalEntry {
        Json entry;
        qint64 bytes;
    };
    std::deque<JournalEntry> _entries;
    qint64 _journalBytes = 0;
    struct OpenSocket {
        QString path;
        QWebSocket* socket;
    };
    std::vector<OpenSocket> _sockets;
};

}  // namespace darnovi::sim
