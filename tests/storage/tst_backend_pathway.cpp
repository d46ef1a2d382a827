// Server sets: the address table, the PELWICK_SERVER_HOST override and the extra CA of PELWICK_EXTRA_CA,
// checked over real TLS connections on loopback.
#include "platform/console.h"
#include "storage/backend_pathway.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace darnovi;

namespace {

const QString kCerts = QStringLiteral(PELWICK_DEPS_DIR "/certs/");

QSslConfiguration serverTls() {
    QFile cert(kCerts + "server.pem");
    QFile key(kCerts + "server.key");
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return {};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
    return tls;
}

// Answers every HTTPS request with 200 "ok".
class TinyHttpsServer : public QTcpServer {
public:
    explicit TinyHttpsServer(QSslConfiguration tls) : _tls(std::move(tls)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        socket->setSslConfiguration(_tls);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        connect(socket, &QSslSocket::readyRead, socket, [socket] {
            if (!socket->readAll().contains("\r\n\r\n")) return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QSslConfiguration _tls;
};

QNetworkReply::NetworkError getOnce(quint16 port, QByteArray* body) {
    QNetworkAccessManager manager;
    QNetworkReply* reply =
        manager.get(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    *body = reply->readAll();
    const auto error = reply->error();
    delete reply;
    return error;
}

}  // namespace

class TestBackendPathway : public QObject {
    Q_OBJECT

private slots:
    void init() { qunsetenv("PELWICK_SERVER_HOST"); }

    void addressTable_data() {
        QTest::addColumn<BackendPathway>("pathway");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("wsPath");
        QTest::newRow("PROD") << BackendPathway::PROD << "BackendPathway.PROD" << PELWICK_HOST_PROD << "/ws";
        QTest::newRow("INTEGRATION_TEST")
            << BackendPathway::INTEGRATION_TEST << "BackendPathway.INTEGRATION_TEST"
            << PELWICK_HOST_INTEGRATION_TEST << "/web-sockets";
        QTest::newRow("VORELA") << BackendPathway::VORELA << "BackendPathway.VORELA" << PELWICK_HOST_VORELA
                                << "/web-sockets";
        QTest::newRow("TEST") << BackendPathway::TEST << "BackendPathway.TEST" << PELWICK_HOST_TEST << "/ws";
        QTest::newRow("ORVANE") << BackendPathway::ORVANE << "BackendPathway.ORVANE" << PELWICK_HOST_ORVANE
                                << "/web-sockets";
    }
    void addressTable() {
        QFETCH(BackendPathway, pathway);
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(QString, wsPath);
        QCOMPARE(toString(pathway), name);
        QCOMPARE(BackendPathwayExtension::baseUrl(pathway), "https://" + host + "/quarnApi/");
        QCOMPARE(BackendPathwayExtension::docUrl(pathway), "https://" + host + "/documents-ms/");
        QCOMPARE(BackendPathwayExtension::wsUrl(pathway), "wss://" + host + wsPath + "?access_token=");
    }

    void buildSetIsProd() { QVERIFY(backendPathway() == BackendPathway::PROD); }

    void serverHostOverride_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expectedHost");  // empty: the build's host stays
        QTest::newRow("ip and port") << "127.0.0.1:8443"
                                     << "127.0.0.1:8443";
        QTest::newRow("name") << "localhost"
                              << "localhost";
        QTest::newRow("ipv6 and port") << "[::1]:9000"
                                       << "[::1]:9000";
        QTest::newRow("surrounding blanks") << "  localhost:1  "
                                            << "localhost:1";
        QTest::newRow("with scheme") << "https://evil.example"
                                     << "";
        QTest::newRow("with path") << "host.example/x"
                                   << "";
        QTest::newRow("with user") << "user@host.example"
                                   << "";
        QTest::newRow("bad port") << "host.example:port"
                                  << "";
        QTest::newRow("blank inside") << "a b"
                                      << "";
        QTest::newRow("query") << "host.example?x=1"
                               << "";
    }
    void serverHostOverride() {
        QFETCH(QString, value);
        QFETCH(QString, expectedHost);
        QStringList lines;
        setConsoleSink([&](const QString& line) { lines << line; });
        qputenv("PELWICK_SERVER_HOST", value.toUtf8());
        const QString host = expectedHost.isEmpty() ? QStringLiteral(PELWICK_HOST_PROD) : expectedHost;
        QCOMPARE(BackendPathwayExtension::baseUrl(BackendPathway::PROD), "https://" + host + "/quarnApi/");
        QCOMPARE(BackendPathwayExtension::docUrl(BackendPathway::PROD), "https://" + host + "/documents-ms/");
        QCOMPARE(BackendPathwayExtension::wsUrl(BackendPathway::PROD), "wss://" + host + "/ws?access_token=");
        // Only the build's set follows the setting.
        QCOMPARE(BackendPathwayExtension::baseUrl(BackendPathway::TEST),
                 QStringLiteral("https://" PELWICK_HOST_TEST "/quarnApi/"));
        // A rejected value is reported once, not at every address.
        QCOMPARE(lines.size(), expectedHost.isEmpty() ? 1 : 0);
        setConsoleSink({});
    }

    // Without the extra CA the loopback server's certificate is refused; with it, HTTPS through the default
    // configuration and WSS through networkSslConfiguration() both connect.
    void extraCaIsTrusted() {
        const QSslConfiguration tls = serverTls();
        if (tls.localCertificate().isNull()) QSKIP("no loopback certificate; run scripts/setup");
        TinyHttpsServer https(tls);
        QVERIFY(https.listen(QHostAddress::LocalHost, 0));
        QByteArray body;

        qputenv("PELWICK_EXTRA_CA", QByteArray(PELWICK_DEPS_DIR "/certs/missing.pem"));
        setConsoleSink([](const QString&) {});
        QVERIFY(!applyNetworkSettings());
        setConsoleSink({});
        QCOMPARE(getOnce(https.serverPort(), &body), QNetworkReply::SslHandshakeFailedError);

        qputenv("PELWICK_EXTRA_CA", (kCerts + "ca.pem").toUtf8());
        QVERIFY(applyNetworkSettings());
        QCOMPARE(getOnce(https.serverPort(), &body), QNetworkReply::NoError);
        QCOMPARE(body, QByteArray("ok"));

        QWebSocketServer wss(QStringLiteral("test"), QWebSocketServer::SecureMode);
        wss.setSslConfiguration(tls);
        QVERIFY(wss.listen(QHostAddress::LocalHost, 0));
        QWebSocket client;
        client.setSslConfiguration(networkSslConfiguration());
        QSignalSpy connected(&client, &QWebSocket::connected);
        client.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/ws?access_token=").arg(wss.serverPort())));
        QVERIFY(connected.wait(10000));
        client.close();
    }
};

QTEST_GUILESS_MAIN(TestBackendPathway)
#include "tst_backend_pathway.moc"
