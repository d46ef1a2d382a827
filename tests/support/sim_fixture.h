#pragma once
// Starts the platform simulator in-process on a free loopback port for a test, and gives the test what it
// needs to talk to it over real HTTPS and WSS: the addresses, the local CA, direct access to the control
// functions, and a blocking request helper.
#include "platform_sim.h"
#include "test_time.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

#include <memory>

namespace darnovi::test {

using sim::Json;

// The local CA made by scripts/setup ($PELWICK_DEPS_DIR/certs/ca.pem).
QString caPath();
// The default TLS configuration plus the local CA.
QSslConfiguration trustingSslConfiguration();
// Makes the local CA part of the process-wide default TLS configuration (QNetworkAccessManager, QWebSocket).
void trustLocalCaByDefault();
// A network manager that adds the local CA to the TLS configuration of every request it sends.
std::unique_ptr<QNetworkAccessManager> makeTrustingNetworkManager(QObject* parent = nullptr);

struct HttpResult {
    int status = 0;  // 0: no answer
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(const QByteArray& name) const;
    Json json() const;  // discarded when the body is not JSON
};

class SimFixture {
public:
    // The simulator's time limits in `options.limits` (a request head's time, the quiet time after a refusal)
    // are given as on an idle machine and scaled here (scaledMs), like every wait of a test.
    explicit SimFixture(sim::SimOptions options = {});
    ~SimFixture();

    // Starts on a free port of 127.0.0.1; false with error() set when it could not.
    bool start();
    QString error() const { return _sim.errorString(); }
    sim::PlatformSim& sim() { return _sim; }

    QUrl baseUrl() const { return _sim.baseUrl(); }  // "https://127.0.0.1:PORT/"
    QString hostPort() const;                        // "127.0.0.1:PORT"
    QUrl url(const QString& pathAndQuery) const;     // base + "/quarnApi/auth?x=1"
    QUrl wsUrl(const QString& path,
               const QString& token) const;  // "wss://127.0.0.1:PORT/ws?access_token=TOKEN"

    // Points the application's server set at this simulator and makes it trust the local CA
    // (PELWICK_SERVER_HOST and PELWICK_EXTRA_CA, for code under test in this process).
    void exportAppEnvironment() const;
    // Points the maps' tiles (their server, its fallback, their key and token) at this simulator, as
    // scripts/run does. Before a program starts: its maps share one loader made with it.
    void exportTileEnvironment() const;

    // Control functions (the same as the "/__sim/" API).
    bool queueAnswer(const Json& cannedAnswer, QString* error = nullptr);
    int pushFrame(const QString& path, const QString& frame, qint64 frameBytes = 0) {
        return _sim.pushFrame(path, frame, frameBytes);
    }
    Json journal() const { return _sim.journal(); }
    void clearJournal() { _sim.clearJournal(); }
    // A fresh access token of the user with this login, without a request.
    QString tokenFor(const QString& login);

    // Sends a request over HTTPS and waits for the answer or the time-out (scaledMs).
    HttpResult request(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                       const QList<QPair<QByteArray, QByteArray>>& headers = {}, int timeoutMs = 10000);

private:
    sim::PlatformSim _sim;
    std::unique_ptr<QNetworkAccessManager> _network;
};

}  // namespace darnovi::test
