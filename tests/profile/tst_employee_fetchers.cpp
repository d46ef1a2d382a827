// The employee QR and photo fetchers against the simulator over real HTTPS: when they download and when they
// keep the cached image, the token on the QR request only, the desktop and phone outcomes of the photo
// without a face, that no failed, refused or truncated download ever touches a cached file, and that the
// pictures share one network manager.
#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include "api/api_repo_provider.h"
#include "api/http_traffic.h"
#include "app_test_env.h"
#include "face/face_detection_service.h"
#include "profile/employee_fetchers.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {
// How a download goes wrong.
enum class Fault { Status500, Status401, TextPage, Empty, Closed, Silent, NoServer, Truncated, LocalFile };
}  // namespace
Q_DECLARE_METATYPE(Fault)

namespace {

// A plain HTTP server on loopback that announces a body longer than it sends, then hangs up.
class TruncatingServer : public QTcpServer {
public:
    TruncatingServer() {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 4096\r\n\r\n"
                        "\xff\xd8\xff\xe0 only the start");
                    socket->flush();
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

// A plain HTTP server on loopback that answers every GET with a small PNG and keeps the connection open;
// it counts the connections it was asked to open.
class KeepAliveServer : public QTcpServer {
public:
    int connections = 0;
    int requests = 0;
    KeepAliveServer() {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer(&_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++connections;
                auto pending = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
                    *pending += socket->readAll();
                    for (qsizetype end; (end = pending->indexOf("\r\n\r\n")) >= 0;) {
                        pending->remove(0, end + 4);
                        ++requests;
                        socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: keep-alive\r\n"
                            "Content-Length: " +
                            QByteArray::number(_png.size()) + "\r\n\r\n" + _png);
                    }
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(int n) const {
        return QStringLiteral("http://127.0.0.1:%1/photo-%2.png").arg(serverPort()).arg(n);
    }

private:
    QByteArray _png;
};

// A loopback port nobody listens on.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QStringList treeOf(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    out.sort();
    return out;
}

}  // namespace

class TestEmployeeFetchers : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    QString _token;
    QString _emp;
    QByteArray _cachedJpeg;  // a cached photo: a real JPEG of another name
    QByteArray _photoJpeg;   // what the photo address serves
    const QByteArray _cachedQr = QByteArrayLiteral("\x89PNG cached qr of an earlier run");

    QString photoLink() const {
        return _env.sim.url(QStringLiteral("/quarnApi/files/photo-1.jpg")).toString();
    }
    QString qrPath() const { return documentsDir() + QStringLiteral("/qr_") + _emp; }
    QString avatarPath() const { return documentsDir() + QLatin1Char('/') + _emp; }
    static void put(const QString& path, const QByteArray& bytes) { QVERIFY(writeFile(path, bytes)); }
    static bool writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    // The demo user signs in through the repository, which stores the token the QR request sends.
    void signIn() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        const BaseModel<AuthData> signedIn = QCoro::waitFor(repo.login(kPhone1, kPassword1));
        QVERIFY(signedIn.data && signedIn.data->user);
        _token = QCoro::waitFor(_env.prefs().getToken()).value_or(QString());
        QVERIFY(!_token.isEmpty());
    }
    // The program's fetchers, on the repository of the test's program services.
    QrFetcher& qrFetcher() { return _env.services().qrFetcher(); }
    AvatarFetcher& avatarFetcher() { return _env.services().avatarFetcher(); }
    bool printed(const QString& line) const { return _env.lines.contains(line); }
    bool printedStarting(const QString& prefix) const {
        for (const QString& l : _env.lines.all())
            if (l.startsWith(prefix)) return true;
        return false;
    }

    // Queues the fault on GET of the path; the sim's own faults only (the others need no queue).
    void queueFault(Fault fault, const QString& path) {
        Json cannedAnswer{{"method", "GET"}, {"path", path.toStdString()}};
        switch (fault) {
            case Fault::Status500:
                cannedAnswer["status"] = 500;
                cannedAnswer["body"] = Json{{"message", "boom"}};
                break;
            case Fault::Status401:
                cannedAnswer["status"] = 401;
                cannedAnswer["body"] = Json{{"error", "unauthorized"}};
                break;
            case Fault::TextPage:  // a sign-in portal's page with a 200
                cannedAnswer["status"] = 200;
                cannedAnswer["body"] = "<html><body>Please sign in to the Wi-Fi</body></html>";
                cannedAnswer["headers"] = Json{{"Content-Type", "text/html"}};
                break;
            case Fault::Empty:
                cannedAnswer["status"] = 200;
                cannedAnswer["body"] = "";
                cannedAnswer["headers"] = Json{{"Content-Type", "image/png"}};
                break;
            case Fault::Closed:
                cannedAnswer["drop"] = "close";
                cannedAnswer["count"] = 4;  // the client resends once a connection closes unanswered
                break;
            case Fault::Silent:
                cannedAnswer["drop"] = true;
                break;
            case Fault::NoServer:
            case Fault::Truncated:
            case Fault::LocalFile:
                return;
        }
        QString error;
        QVERIFY2(_env.sim.queueAnswer(cannedAnswer, &error), qPrintable(error));
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        signIn();
        _emp = QString(kEmployee1);
        _cachedJpeg = _env.sim.request("GET", "/quarnApi/files/cached-earlier.jpg").body;
        _photoJpeg = _env.sim.request("GET", "/quarnApi/files/photo-1.jpg").body;
        QVERIFY(_cachedJpeg.startsWith("\xff\xd8") && _photoJpeg.startsWith("\xff\xd8"));
        QVERIFY(_cachedJpeg != _photoJpeg);
        // The silent server is given up on well before the tests' own limit.
        qrFetcher().setTimeoutMs(1500);
        avatarFetcher().setTimeoutMs(1500);
    }

    void init() {
        QFile::remove(qrPath());
        QFile::remove(avatarPath());
        _env.lines.clear();
        _env.sim.clearJournal();
    }

    // The access token is never printed, whatever happened.
    void cleanup() {
        for (const QString& line : _env.lines.all()) QVERIFY2(!line.contains(_token), qPrintable(line));
    }

    void avatar_data() {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("withLink");
        QTest::addColumn<bool>("linkChanged");
        QTest::addColumn<bool>("haveDescriptor");
        QTest::addColumn<QByteArray>("runAs");
        QTest::addColumn<bool>("expectImage");
        QTest::addColumn<bool>("expectOk");
        QTest::addColumn<bool>("expectNotEmpty");
        QTest::addColumn<bool>("expectDownload");
        QTest::addColumn<bool>("expectDetection");

        // clang-format off
        //                                          cached   link     changed  descr    runAs                  image    ok       !empty   download detection
        QTest::newRow("first start, no link")      << false << false << false << false << QByteArray()        << false << false << false << false << false;
        QTest::newRow("link removed")              << true  << false << true  << false << QByteArray()        << false << false << false << false << false;
        QTest::newRow("unchanged with descriptor") << true  << true  << false << true  << QByteArray()        << true  << true  << true  << false << false;
        QTest::newRow("unchanged, no descriptor")  << true  << true  << false << false << QByteArray()        << true  << true  << true  << false << true;
        QTest::newRow("link changed")              << true  << true  << true  << true  << QByteArray()        << true  << true  << true  << true  << true;
        QTest::newRow("not cached, desktop")       << false << true  << false << false << QByteArray()        << true  << true  << true  << true  << true;
        QTest::newRow("not cached, android")       << false << true  << false << false << QByteArray("android") << true << false << true  << true  << true;
        QTest::newRow("link changed, ios")         << true  << true  << true  << false << QByteArray("ios")   << true  << false << true  << true  << true;
        // clang-format on
    }

    // Download only when missing or the link changed; the unchanged photo with a stored embedding is taken
    // without detection; a photo without a face stands on the desktop only.
    void avatar() {
        QFETCH(bool, cached);
        QFETCH(bool, withLink);
        QFETCH(bool, linkChanged);
        QFETCH(bool, haveDescriptor);
        QFETCH(QByteArray, runAs);
        QFETCH(bool, expectImage);
        QFETCH(bool, expectOk);
        QFETCH(bool, expectNotEmpty);
        QFETCH(bool, expectDownload);
        QFETCH(bool, expectDetection);
        if (cached) put(avatarPath(), _cachedJpeg);

        // The device of the row (the desktop, or the phone it names): its face services and a fetcher over
        // them.
        const Platform platform = runAs == "android" ? Platform::ANDROID
                                  : runAs == "ios"   ? Platform::IOS
                                                     : Platform::DESKTOP;
        DeviceServices device(_env.storage.embeddings(), platform);
        AvatarFetcher fetcher(_env.repo().apiClient(), device.faceDetection(), device.faceNet(), platform);
        fetcher.setTimeoutMs(1500);
        const AvatarResult r = QCoro::waitFor(
            fetcher.processFace(_emp, withLink ? photoLink() : QString(), linkChanged, haveDescriptor));

        QCOMPARE(r.image.has_value(), expectImage);
        if (expectImage) QCOMPARE(*r.image, avatarPath());
        QCOMPARE(r.ok, expectOk);
        QCOMPARE(r.notEmpty, expectNotEmpty);
        QCOMPARE(fetcher.noLink(), !withLink);

        const auto calls = _env.calls();
        QCOMPARE(int(calls.size()), expectDownload ? 1 : 0);
        if (expectDownload) {
            QCOMPARE(js(calls[0]["path"]), QStringLiteral("/quarnApi/files/photo-1.jpg"));
            QVERIFY(!AppTestEnv::header(calls[0], "X-Access-Token"));  // the photo address gets no token
            QCOMPARE(AppTestEnv::readFile(avatarPath()), _photoJpeg);
        } else if (cached) {
            QCOMPARE(AppTestEnv::readFile(avatarPath()), _cachedJpeg);
        } else {
            QVERIFY(!QFileInfo::exists(avatarPath()));
        }
        QCOMPARE(printed("_mlVisionService.initialize()"), expectDetection);
        QCOMPARE(printed("downloading image fileExistedAndDidntChanged && haveDescriptor"),
                 expectImage && !expectDetection);
        if (expectDetection) {
            QVERIFY(printed("faces error fallback to ok=false"));
            // Only a phone's detector examines the photo: the desktop loads no detector model for it.
            QCOMPARE(device.faceDetection().hasDetector(), !runAs.isEmpty());
        }
        if (!expectImage)
            QCOMPARE(r.toString(), QStringLiteral("AvatarResult{image: null, ok: false, notEmpty: false}"));
    }

    void qr_data() {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("expectDownload");
        QTest::newRow("missing") << false << false << true;
        QTest::newRow("missing, force") << false << true << true;
        QTest::newRow("present, force") << true << true << true;
        QTest::newRow("present") << true << false << false;
    }

    // The QR image is downloaded with the token when missing or forced, else the file is left alone.
    void qr() {
        QFETCH(bool, cached);
        QFETCH(bool, force);
        QFETCH(bool, expectDownload);
        if (cached) put(qrPath(), _cachedQr);

        QrFetcher& qr = qrFetcher();
        const QrResult r = QCoro::waitFor(qr.processFace(_emp, force));

        QCOMPARE(r.toString(), QStringLiteral("QrResult{image: %1, ok: true, notEmpty: true}").arg(qrPath()));
        QVERIFY(qr.lastResult());
        QCOMPARE(qr.lastResult()->toString(), r.toString());
        QCOMPARE(qr.fileExisted(), !expectDownload);
        QCOMPARE(printed("downloading qr"), !expectDownload);

        const auto calls = _env.calls();
        QCOMPARE(int(calls.size()), expectDownload ? 1 : 0);
        if (expectDownload) {
            QCOMPARE(js(calls[0]["path"]), QStringLiteral("/quarnApi/employee-qr/") + _emp);
            QCOMPARE(AppTestEnv::header(calls[0], "X-Access-Token").value_or(""), _token.toStdString());
            QVERIFY(AppTestEnv::readFile(qrPath()).startsWith("\x89PNG\r\n"));
            QVERIFY(printed(qrPath()));
        } else {
            QCOMPARE(AppTestEnv::readFile(qrPath()), _cachedQr);
        }
    }

    // The QR image comes from the server set in use (a "current_server" override), so the token goes only to
    // the server that issued it, never to the build's own set.
    void qrFromTheServerInUse() {
        _env.prefs().saveCurrentServer(_env.sim.baseUrl().toString() + QStringLiteral("otherApi"));
        const QrResult r = QCoro::waitFor(qrFetcher().processFace(_emp, true));
        _env.prefs().saveCurrentServer(QStringLiteral(""));
        Q_UNUSED(r);
        const auto calls = _env.calls();
        QCOMPARE(int(calls.size()), 1);
        QCOMPARE(js(calls[0]["path"]), QStringLiteral("/otherApi/employee-qr/") + _emp);
        QCOMPARE(AppTestEnv::header(calls[0], "X-Access-Token").value_or(""), _token.toStdString());
    }

    void picturesGoThroughTheRequestPath_data() {
        QTest::addColumn<QString>("picture");
        QTest::newRow("qr") << "qr";
        QTest::newRow("profile photo") << "avatar";
        QTest::newRow("mark photo") << "plain";
    }

    // Every picture is a call of the repository like any other: one inspector entry and the console's request
    // and answer lines, the token masked in both and the image body shown as its size.
    void picturesGoThroughTheRequestPath() {
        QFETCH(QString, picture);
        HttpTraffic& inspector = _env.storage.session().inspector();
        inspector.clear();
        QString path = QStringLiteral("/quarnApi/files/photo-1.jpg");
        bool fetched = false;
        if (picture == QLatin1String("qr")) {
            path = QStringLiteral("/quarnApi/employee-qr/") + _emp;
            fetched = QCoro::waitFor(qrFetcher().downloadImage(_emp, true)).has_value();
        } else if (picture == QLatin1String("avatar")) {
            fetched = QCoro::waitFor(avatarFetcher().downloadImage(_emp, photoLink(), true)).has_value();
        } else {
            fetched = !QCoro::waitFor(fetchPlainImage(_env.repo().apiClient(), QUrl(photoLink()))).isEmpty();
        }
        QVERIFY(fetched);

        QCOMPARE(inspector.count(), 1);
        const TrafficCall& call = inspector.calls().back();
        QVERIFY2(call.url.endsWith(path), qPrintable(call.url));
        QCOMPARE(call.status, 200);
        QVERIFY(call.failure.isEmpty());
        QVERIFY2(call.responseBody.startsWith("<binary, "), call.responseBody.left(80).constData());
        QCOMPARE(call.requestHeaders.contains(QStringLiteral("X-Access-Token: ***")), picture == "qr");
        QVERIFY(!call.requestHeaders.contains(_token));
        QVERIFY2(printed(QStringLiteral("*** Request *** GET ") + call.url),
                 qPrintable(_env.lines.join('\n')));
        QVERIFY(printedStarting(QStringLiteral("*** Response *** 200 ")));
        QVERIFY(printedStarting(QStringLiteral("body: <binary, ")));
    }

    void failedDownload_data() {
        QTest::addColumn<bool>("isQr");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QString>("why");  // the start of the reason printed

        // clang-format off
        QTest::newRow("qr 500, cached")            << true  << Fault::Status500 << true  << "status 500";
        QTest::newRow("qr 401, not cached")        << true  << Fault::Status401 << false << "status 401";
        QTest::newRow("qr text page, cached")      << true  << Fault::TextPage  << true  << "the answer is not an image";
        QTest::newRow("qr empty 200, cached")      << true  << Fault::Empty     << true  << "empty answer";
        QTest::newRow("qr closed, cached")         << true  << Fault::Closed    << true  << "";
        QTest::newRow("qr silent, cached")         << true  << Fault::Silent    << true  << "no answer within 1500 ms";
        QTest::newRow("qr no server, not cached")  << true  << Fault::NoServer  << false << "CONNECTION_ERROR";
        QTest::newRow("qr no server, cached")      << true  << Fault::NoServer  << true  << "CONNECTION_ERROR";
        QTest::newRow("avatar 500, cached")        << false << Fault::Status500 << true  << "status 500";
        QTest::newRow("avatar 500, not cached")    << false << Fault::Status500 << false << "status 500";
        QTest::newRow("avatar silent, not cached") << false << Fault::Silent    << false << "no answer within";
        QTest::newRow("avatar no server, cached")  << false << Fault::NoServer  << true  << "CONNECTION_ERROR";
        QTest::newRow("avatar truncated, cached")  << false << Fault::Truncated << true  << "";
        QTest::newRow("avatar local file link")    << false << Fault::LocalFile << false << "not an http(s) address";
        // clang-format on
    }

    // A failed download prints one line and keeps the cached image byte for byte: the QR stands when one is
    // cached; the photo goes on with the cached one (no face on the desktop: ok); with nothing cached there
    // is no image and nothing is written.
    void failedDownload() {
        QFETCH(bool, isQr);
        QFETCH(Fault, fault);
        QFETCH(bool, cached);
        QFETCH(QString, why);
        const QString path = isQr ? qrPath() : avatarPath();
        const QByteArray before = isQr ? _cachedQr : _cachedJpeg;
        if (cached) put(path, before);
        const QStringList filesBefore = treeOf(documentsDir());

        TruncatingServer truncating;
        const QString servedPath = isQr ? QStringLiteral("/quarnApi/employee-qr/") + _emp
                                        : QStringLiteral("/quarnApi/files/photo-1.jpg");
        queueFault(fault, servedPath);
        const QByteArray simHost = qgetenv("PELWICK_SERVER_HOST");
        QString link = photoLink();
        if (fault == Fault::NoServer) {
            const QString elsewhere = QStringLiteral("127.0.0.1:%1").arg(closedPort());
            qputenv("PELWICK_SERVER_HOST", elsewhere.toUtf8());
            link = QStringLiteral("https://%1/quarnApi/files/photo-1.jpg").arg(elsewhere);
        } else if (fault == Fault::LocalFile) {
            link = QUrl::fromLocalFile(settingsFilePath()).toString();
        } else if (fault == Fault::Truncated) {
            link = QStringLiteral("http://127.0.0.1:%1/photo-1.jpg").arg(truncating.serverPort());
        }

        bool image = false, ok = false, notEmpty = false;
        if (isQr) {
            const QrResult r = QCoro::waitFor(qrFetcher().processFace(_emp, true));
            QCOMPARE(qrFetcher().lastResult()->toString(), r.toString());
            image = r.image.has_value();
            ok = r.ok;
            notEmpty = r.notEmpty;
            if (image) QCOMPARE(*r.image, path);
        } else {
            const AvatarResult r = QCoro::waitFor(avatarFetcher().processFace(_emp, link, true, true));
            image = r.image.has_value();
            ok = r.ok;
            notEmpty = r.notEmpty;
            if (image) QCOMPARE(*r.image, path);
        }
        qputenv("PELWICK_SERVER_HOST", simHost);

        QCOMPARE(image, cached);
        QCOMPARE(ok, cached);
        QCOMPARE(notEmpty, cached);
        if (cached) QCOMPARE(AppTestEnv::readFile(path), before);
        QCOMPARE(treeOf(documentsDir()), filesBefore);  // nothing created, no temporary file left
        const QString failedLine =
            (isQr ? QStringLiteral("qr download failed: ") : QStringLiteral("avatar download failed: ")) +
            why;
        QVERIFY2(printedStarting(failedLine), qPrintable(_env.lines.join('\n')));
        QCOMPARE(int(_env.lines.filter(QStringLiteral("download failed: ")).size()), 1);
        // The failure is also reported as the repository reports every call's: one exception line, and an
        // entry in the inspector for what went out.
        QCOMPARE(int(_env.lines.filter(QStringLiteral("Exception occured: ")).size()), 1);
        const std::deque<TrafficCall>& calls = _env.storage.session().inspector().calls();
        if (fault == Fault::LocalFile) {
            QVERIFY(printedStarting(QStringLiteral("Exception occured: not sent: not an http(s) address")));
        } else {
            QVERIFY(!calls.empty());
            const TrafficCall& call = calls.back();
            QVERIFY2(
                call.url.endsWith(fault == Fault::Truncated ? QStringLiteral("/photo-1.jpg") : servedPath),
                qPrintable(call.url));
            const bool answered200 = fault == Fault::TextPage || fault == Fault::Empty;
            QCOMPARE(call.failure.isEmpty(), answered200);
            if (answered200)
                QVERIFY(printedStarting(QStringLiteral("Exception occured: the answer could not be read: ")));
        }

        if (fault == Fault::Closed) {
            // Unused closing answers would stay queued for the next rows: start the simulator afresh.
            _env.sim.sim().reset();
            signIn();
        }
    }

    // The pictures of the profile and of the marks go through the repository's one HTTP client: one after
    // another, they reuse the connection the first one opened.
    void picturesShareOneConnection() {
        KeepAliveServer server;
        for (int n = 1; n <= 3; ++n) {
            const QByteArray bytes =
                QCoro::waitFor(fetchPlainImage(_env.repo().apiClient(), QUrl(server.url(n)), 5000));
            QVERIFY2(!QImage::fromData(bytes).isNull(), qPrintable(_env.lines.join('\n')));
        }
        QCOMPARE(server.requests, 3);
        QCOMPARE(server.connections, 1);
    }

    void refusedUuid_data() {
        QTest::addColumn<QString>("uuid");
        QTest::newRow("parent") << "../escape";
        QTest::newRow("deeper") << "../../settings.ini";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("absolute") << "/tmp/x";
        QTest::newRow("dots") << "..";
        QTest::newRow("empty") << "";
        QTest::newRow("space") << "9c4d2a30 0000";
        QTest::newRow("not ascii") << QStringLiteral("9c4d2a30-ü");
    }

    // An employee uuid that could leave the documents folder makes no request and writes nothing anywhere.
    void refusedUuid() {
        QFETCH(QString, uuid);
        const QStringList before = treeOf(dataDir());

        const QrResult qr = QCoro::waitFor(qrFetcher().processFace(uuid, true));
        const AvatarResult avatar =
            QCoro::waitFor(avatarFetcher().processFace(uuid, photoLink(), true, false));
        const std::optional<QString> qrFile = QCoro::waitFor(qrFetcher().downloadImage(uuid, true));
        const std::optional<QString> avatarFile =
            QCoro::waitFor(avatarFetcher().downloadImage(uuid, photoLink(), true));

        QCOMPARE(qr.toString(), QStringLiteral("QrResult{image: null, ok: false, notEmpty: false}"));
        QCOMPARE(avatar.toString(), QStringLiteral("AvatarResult{image: null, ok: false, notEmpty: false}"));
        QVERIFY(!qrFile && !avatarFile);
        QCOMPARE(int(_env.calls().size()), 0);
        QCOMPARE(treeOf(dataDir()), before);
    }
};

QTEST_GUILESS_MAIN(TestEmployeeFetchers)
#include "tst_employee_fetchers.moc"
