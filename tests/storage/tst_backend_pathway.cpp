// Server sets: the address table, the PELWICK_SERVER_HOST override and the extra CA of PELWICK_EXTRA_CA,
// checked over real TLS connections on loopback.
#include "../support/console_lines.h"
#include "api/demand_channel.h"
#include "api/http_client.h"
#include "map/tile_loader.h"
#include "platform/console.h"
#include "platform/monotonic_clock.h"
#include "sim_fixture.h"
#include "storage/app_paths.h"
#include "storage/backend_pathway.h"
#include "storage/local_storage.h"
#include "storage/peer_names.h"
#include "storage/secure_store.h"
#include "storage/user_preferences.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace darnovi;
using darnovi::test::scaledMs;

namespace {

const QString kCerts = QStringLiteral(PELWICK_DEPS_DIR "/certs/");

// When a file can't be opened the result is an empty configuration, which callers detect through a
// null localCertificate() and then skip. The key is read as RSA, so this fits the key made by
// scripts/setup and not the elliptic-curve ones from makeCertificate().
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
    // Overriding this replaces the plain socket QTcpServer would make with a TLS one. The socket
    // never enters the queue of pending connections; it belongs to the server and deletes itself
    // after disconnecting.
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        socket->setSslConfiguration(_tls);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        connect(socket, &QSslSocket::readyRead, socket, [socket] {
            if (!socket->readAll().contains("\r\n\r\n")) return;
            // Content-Length matches the two bytes of "ok". The connection is closed after each
            // answer, so every new request needs a new handshake and can't profit from a
            // certificate accepted earlier.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
        // The deletion is deferred because the signal comes from the socket itself, which must not
        // be destroyed while it is still emitting.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QSslConfiguration _tls;
};

// A manager of its own for each call means no connection or TLS session is shared with earlier
// calls. It sets no TLS options, so the outcome shows what the process-wide default configuration
// trusts at that moment.
QNetworkReply::NetworkError getOnce(quint16 port, QByteArray* body) {
    QNetworkAccessManager manager;
    QNetworkReply* reply =
        manager.get(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(scaledMs(10000));
    *body = reply->readAll();
    const auto error = reply->error();
    delete reply;
    return error;
}

// A server certificate and key from the local CA, written as server.pem and server.key in `dir`: the common
// name and, unless empty, the alternative names ("DNS:a,IP:b"). False when openssl could not make them.
bool makeCertificate(const QString& dir, const QString& commonName, const QString& altNames) {
    // True only if openssl started, finished in time, didn't crash and returned 0. A missing
    // openssl makes waitForFinished() return false, so it is reported like any other failure.
    const auto run = [](const QStringList& arguments) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), arguments);
        return openssl.waitForFinished(scaledMs(30000)) && openssl.exitStatus() == QProcess::NormalExit &&
               openssl.exitCode() == 0;
    };
    QFile ext(dir + "/server.ext");
    if (!ext.open(QIODevice::WriteOnly)) return false;
    // With empty altNames the line is left out altogether, giving a certificate with no
    // alternative names at all. That is the one case in which the common name is allowed to count.
    if (!altNames.isEmpty()) ext.write("subjectAltName=" + altNames.toUtf8() + "\n");
    ext.write("extendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n");
    // The file is closed here so that its buffered text is on disk before the openssl process
    // reads it.
    ext.close();
    // The first run writes the key and the signing request, the second signs that request with the
    // local CA, so the order is fixed and && stops after a failure. The random serial below 2^30
    // makes it unlikely that two certificates of the same CA share a number.
    return run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                "/CN=" + commonName, "-keyout", dir + "/server.key", "-out", dir + "/server.csr"}) &&
           run({"x509", "-req", "-in", dir + "/server.csr", "-CA", kCerts + "ca.pem", "-CAkey",
                kCerts + "ca.key", "-set_serial",
                QString::number(QRandomGenerator::global()->bounded(1 << 30)), "-days", "2", "-extfile",
                dir + "/server.ext", "-out", dir + "/server.pem"});
}

}  // namespace

// The slots share the state of the whole process: environment variables and the TLS defaults that
// the first call changes. Qt Test runs them in declaration order, so a new slot that makes a
// connection has to come after firstCallTakesTheExtraCaIn().
class TestBackendPathway : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every slot and every data row, so neither a value from the
    // surrounding environment nor one left by the previous row reaches the next.
    void init() { qunsetenv("PELWICK_SERVER_HOST"); }

    // The expected hosts come from the same build macros as the program's. What the rows pin down
    // independently is the WebSocket path, "/ws" for PROD and TEST and "/web-sockets" for the
    // other three.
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
        // The address ends with an empty access_token parameter, so a token can be appended
        // directly.
        QCOMPARE(BackendPathwayExtension::wsUrl(pathway), "wss://" + host + wsPath + "?access_token=");
    }

    // serverHostOverride expects the setting to move the PROD addresses and leave TEST alone,
    // which holds only while PROD is the set of this build.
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
        // The capture has to begin before reportHostSetting(), or the one line about a rejected
        // value would be missed and the count at the end would be 0.
        ConsoleLines lines;
        qputenv("PELWICK_SERVER_HOST", value.toUtf8());
        reportHostSetting();  // the start of a run, which reports a rejected value
        const QString host = expectedHost.isEmpty() ? QStringLiteral(PELWICK_HOST_PROD) : expectedHost;
        QCOMPARE(BackendPathwayExtension::baseUrl(BackendPathway::PROD), "https://" + host + "/quarnApi/");
        QCOMPARE(BackendPathwayExtension::docUrl(BackendPathway::PROD), "https://" + host + "/documents-ms/");
        QCOMPARE(BackendPathwayExtension::wsUrl(BackendPathway::PROD), "wss://" + host + "/ws?access_token=");
        // Only the build's set follows the setting.
        QCOMPARE(BackendPathwayExtension::baseUrl(BackendPathway::TEST),
                 QStringLiteral("https://" PELWICK_HOST_TEST "/quarnApi/"));
        // A rejected value is reported once, not at every address.
        QCOMPARE(lines.size(), expectedHost.isEmpty() ? 1 : 0);
    }

    // The start of a run checks the host setting only; the run's first call takes the extra CA in by itself
    // (a start that makes no call loads no TLS), and WSS through networkSslConfiguration() trusts it too.
    // Runs before anything here has made a connection.
    void firstCallTakesTheExtraCaIn() {
        const QSslConfiguration tls = serverTls();
        if (tls.localCertificate().isNull()) QSKIP("no loopback certificate; run scripts/setup");
        TinyHttpsServer https(tls);
        QVERIFY(https.listen(QHostAddress::LocalHost, 0));
        // The variable is set only now, and the host report that follows must not act on it. The
        // handshake failure below proves that the CA isn't trusted yet.
        qputenv("PELWICK_EXTRA_CA", (kCerts + "ca.pem").toUtf8());
        reportHostSetting();
        QByteArray body;
        QCOMPARE(getOnce(https.serverPort(), &body), QNetworkReply::SslHandshakeFailedError);
        HttpClient client;
        HttpRequest request;
        request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(https.serverPort()));
        const HttpResult result = QCoro::waitFor(client.send(request));
        QVERIFY2(result.ok(), qPrintable(result.failure ? result.failure->toString() : QString()));
        QCOMPARE(result.answer.body, QByteArray("ok"));
        // The same plain request that failed before now succeeds. getOnce() has no TLS settings of
        // its own, so the call through HttpClient must have added the CA to the defaults of the
        // process.
        QCOMPARE(getOnce(https.serverPort(), &body), QNetworkReply::NoError);

        QWebSocketServer wss(QStringLiteral("test"), QWebSocketServer::SecureMode);
        wss.setSslConfiguration(tls);
        QVERIFY(wss.listen(QHostAddress::LocalHost, 0));
        QWebSocket socket;
        // The WebSocket is given its configuration explicitly, so this checks that
        // networkSslConfiguration() contains the extra CA as well.
        socket.setSslConfiguration(networkSslConfiguration());
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/ws?access_token=").arg(wss.serverPort())));
        QVERIFY(connected.wait(scaledMs(10000)));
        socket.close();
    }

    // A PELWICK_EXTRA_CA that names no certificate: the first connection says so once, and the loopback
    // server's certificate stays refused. Runs in a process of its own, whose first connection it makes.
    void unreadableExtraCaIsReported() {
        const QByteArray missing = PELWICK_DEPS_DIR "/certs/missing.pem";
        // The slot plays two parts. In the normal run the variable has another value, so it starts
        // this program again with the missing path set and judges the output; in the child the
        // values match and the real checks below run.
        if (qgetenv("PELWICK_EXTRA_CA") != missing) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PELWICK_EXTRA_CA"), QString::fromUtf8(missing));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            // Naming the slot on the command line makes Qt Test run just this one, so no other
            // slot has made a connection in the child before it.
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("unreadableExtraCaIsReported")});
            QVERIFY(child.waitForFinished(scaledMs(60000)));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
            // A skipped slot also ends the process with 0, so the exit code alone doesn't show
            // that the checks were made. The PASS line does.
            QVERIFY2(output.contains("PASS   : TestBackendPathway::unreadableExtraCaIsReported"),
                     output.constData());
            return;
        }
        const QSslConfiguration tls = serverTls();
        if (tls.localCertificate().isNull()) QSKIP("no loopback certificate; run scripts/setup");
        TinyHttpsServer https(tls);
        QVERIFY(https.listen(QHostAddress::LocalHost, 0));
        ConsoleLines lines(ConsoleLines::Echo::TEST_LOG);
        HttpClient client;
        HttpRequest request;
        request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(https.serverPort()));
        // Both calls must be refused, yet the console may hold only one line about the unreadable
        // file, so the report belongs to the first connection and not to each call.
        for (int call = 0; call < 2; ++call) {
            const HttpResult result = QCoro::waitFor(client.send(request));
            QVERIFY(!result.anyAnswer() && result.failure->kind == TransportKind::BAD_CERTIFICATE);
        }
        QCOMPARE(lines.filter("PELWICK_EXTRA_CA: no certificate could be read from").size(), 1);
    }

    // A certificate from the trusted CA is taken for 127.0.0.1 only when its alternative names name it; the
    // common name counts only in a certificate without them. A refused server sees nothing: no request on
    // any road (REST and the documents service through the one HTTP client, a plain GET on its network
    // manager as the document images make, the demand WebSocket's upgrade, a map tile), and a later
    // request does not slip through on a connection kept open.
    void alternativeNamesDecide_data() {
        QTest::addColumn<QString>("commonName");
        QTest::addColumn<QString>("altNames");
        QTest::addColumn<bool>("taken");
        QTest::newRow("common name right, alternative names other hosts")
            << "127.0.0.1"
            << "DNS:wrong.example,IP:10.9.9.9" << false;
        QTest::newRow("common name right, a DNS alternative name only") << "127.0.0.1"
                                                                        << "DNS:localhost" << false;
        QTest::newRow("alternative IP name right, common name wrong")
            << "wrong.example"
            << "DNS:wrong.example,IP:127.0.0.1" << true;
        QTest::newRow("no alternative names, common name right") << "127.0.0.1"
                                                                 << "" << true;
    }
    void alternativeNamesDecide() {
        QFETCH(QString, commonName);
        QFETCH(QString, altNames);
        QFETCH(bool, taken);
        // The directory holds the certificate, the key and the application's data. It is declared
        // before the simulator and the storage, so it is removed only after both have been
        // destroyed.
        QTemporaryDir dir;
        if (!QFile::exists(kCerts + "ca.key")) QSKIP("no local CA key; run scripts/setup");
        QVERIFY2(makeCertificate(dir.path(), commonName, altNames), "openssl could not make a certificate");
        sim::SimOptions options;
        options.certFile = dir.filePath("server.pem");
        options.keyFile = dir.filePath("server.key");
        test::SimFixture sim(options);
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        sim.exportAppEnvironment();
        qputenv("PELWICK_DATA_DIR", dir.path().toUtf8());
        LocalStorage storage;
        storage.secure().setStore(std::make_unique<MemorySecureStore>(true));
        ConsoleLines lines;

        // One client makes both calls and the plain GET, so a connection left open by the first
        // would be available to the later ones. Each must be refused on its own account when the
        // name is wrong.
        HttpClient client;
        for (const char* path : {"/quarnApi/password-complexity", "/documents-ms/document-types"}) {
            HttpRequest request;
            request.url = sim.url(QString::fromLatin1(path));
            const HttpResult result = QCoro::waitFor(client.send(request));
            const bool refused =
                !result.anyAnswer() && result.failure->kind == TransportKind::BAD_CERTIFICATE;
            QCOMPARE(refused, !taken);
        }
        // This goes straight to the client's network manager and past send(). The name check must
        // therefore work at the level of the manager, or this road would stay open.
        QNetworkReply* reply = client.network().get(QNetworkRequest(sim.url("/documents-ms/files/1")));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The spy is attached after the request was made, so a reply that has already finished is
        // accepted first; waiting for a signal that has passed would only run into the timeout.
        QVERIFY(reply->isFinished() || finished.wait(scaledMs(10000)));
        QCOMPARE(peerNameRefused(reply), !taken);
        delete reply;

        QVERIFY(QCoro::waitFor(
            storage.preferences().saveToken(QStringLiteral("a-token"))));  // no token, no channel
        MonotonicClock clock;
        DemandChannel channel(storage, clock);
        // A wait of 600000 ms, ten minutes, keeps the channel from trying again during the test. A
        // second upgrade would spoil the exact count of requests below.
        channel.setBackoff([](int) { return 600000; });
        QCoro::waitFor(channel.reconnect());

        map::MapSettings tiles;
        tiles.tileUrl = "https://" + sim.hostPort() + "/maps/dataviz/256/{z}/{x}/{y}.png?key={key}";
        tiles.tileKey = QStringLiteral("Tk3yTk3yTk3yTk3yTk3y");
        map::TileLoader loader(tiles, QString());
        // A refused connection shows up here as a null image, so the tile must be null exactly
        // when the certificate isn't accepted.
        QCOMPARE(QCoro::waitFor(loader.load({3, 4, 2})).isNull(), !taken);

        int reached = 0;
        // The comparison adds 1 for an entry of kind "http" and 0 for anything else. A refused
        // certificate must leave the sum at 0, because the client gives up before it sends a
        // request.
        for (const Json& entry : sim.journal()) reached += entry.value("kind", "") == "http";
        QCOMPARE(reached, taken ? 5 : 0);  // two calls, the plain GET, the upgrade, the tile
        // The console must mention a refusal when the name is wrong and stay free of such lines
        // when the certificate is accepted.
        QCOMPARE(lines.filter("the connection is refused").isEmpty(), taken);
    }
};

QTEST_GUILESS_MAIN(TestBackendPathway)
#include "tst_backend_pathway.moc"
