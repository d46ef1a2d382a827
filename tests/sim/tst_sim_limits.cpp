// What a client cannot make the simulator hold or choke on: deeply nested JSON, bodies over the size cap,
// request heads that never complete, and a journal that would grow without end.
#include "sim_fixture.h"

#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>

using darnovi::sim::Json;
using darnovi::sim::SimOptions;
using darnovi::test::HttpResult;
using darnovi::test::scaledMs;
using darnovi::test::SimFixture;

namespace {

// `depth` arrays inside each other around `inner`.
QByteArray nestedArrays(int depth, const QByteArray& inner = {}) {
    // Both brackets repeat `depth` times, so the text is well-formed at every depth:
    // nestedArrays(2) is [[]], and nestedArrays(2, "1") is [[1]].
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

// The innermost value is 1, so nestedObjects(2) gives {"a":{"a":1}}, which is valid JSON two
// objects deep.
QByteArray nestedObjects(int depth) {
    QByteArray out;
    for (int i = 0; i < depth; ++i) out += "{\"a\":";
    return out + "1" + QByteArray(depth, '}');
}

// A TLS connection to the simulator that sends raw bytes and collects what comes back.
class RawClient {
public:
    // Blocks in the event loop until the handshake is done or the scaled 5 s are over; callers
    // check encrypted() before they send. The readyRead handler and the spy are both attached
    // before connecting, so neither early data nor the signal can be missed.
    explicit RawClient(quint16 port) {
        _socket.setSslConfiguration(darnovi::test::trustingSslConfiguration());
        QObject::connect(&_socket, &QSslSocket::readyRead, [this] { _received += _socket.readAll(); });
        QSignalSpy encrypted(&_socket, &QSslSocket::encrypted);
        _socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        _encrypted = encrypted.wait(scaledMs(5000));
    }
    bool encrypted() const { return _encrypted; }
    // Only queues the bytes. They go out while the event loop runs, so a send must be followed by
    // one of the waits.
    void send(const QByteArray& bytes) { _socket.write(bytes); }
    // Waits until the server closes the connection; false when it is still open after `ms`.
    bool waitClosed(int ms) {
        // A socket that has already disconnected will not emit the signal again, and waiting for
        // it would use up all of `ms` and then report failure.
        if (_socket.state() == QAbstractSocket::UnconnectedState) return true;
        QSignalSpy disconnected(&_socket, &QSslSocket::disconnected);
        return disconnected.wait(ms) || _socket.state() == QAbstractSocket::UnconnectedState;
    }
    // The condition is tested first and then again as events are handled, so text that has already
    // arrived returns at once. Running the event loop here is also what lets the readyRead handler
    // append to _received.
    bool waitFor(const QByteArray& text, int ms) {
        return QTest::qWaitFor([&] { return _received.contains(text); }, ms);
    }
    const QByteArray& received() const { return _received; }

private:
    QByteArray _received;
    bool _encrypted = false;
    // Declared last so that it is destroyed first: its readyRead handler writes to _received,
    // which has to outlive it.
    QSslSocket _socket;
};

}  // namespace

class TestSimLimits : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip every test function, since the shared simulator would not
    // be there to answer.
    void initTestCase() { QVERIFY2(_fx.start(), qPrintable(_fx.error())); }

    // Qt Test pairs slots by name: the one ending in _data fills a table, and its partner runs
    // once for each row.
    void nestedJsonBodies_data();
    void nestedJsonBodies();
    void bodySizeCap_data();
    void bodySizeCap();
    void unfinishedHeadsClosed_data();
    void unfinishedHeadsClosed();
    void malformedRequestsRefused_data();
    void malformedRequestsRefused();
    void journalKeepsNewestWithinBudget();

private:
    // Shared by the tests that run with default limits. Tests that need a smaller cap, timeout or
    // budget start a fixture of their own, so their settings don't leak into the others.
    SimFixture _fx;
};

void TestSimLimits::nestedJsonBodies_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // The queued answer is one object deep; its body fills the rest.
    auto queued = [](int bodyDepth) {
        // The outer object counts as one level, so queued(255) is 256 levels deep and passes,
        // while queued(256) is 257 and is refused.
        return R"({"method":"GET","path":"/quarnApi/x","status":200,"body":)" + nestedArrays(bodyDepth) + "}";
    };
    QTest::newRow("next answers at the limit") << "/__sim/next-answers" << queued(255) << 200;
    QTest::newRow("next answers one level over") << "/__sim/next-answers" << queued(256) << 400;
    QTest::newRow("next answers 100000 arrays") << "/__sim/next-answers" << nestedArrays(100000) << 400;
    QTest::newRow("next answers 100000 objects") << "/__sim/next-answers" << nestedObjects(100000) << 400;
    QTest::newRow("ws push 100000 arrays") << "/__sim/ws-push" << nestedArrays(100000) << 400;
    QTest::newRow("sign-in 100000 arrays") << "/quarnApi/auth" << nestedArrays(100000) << 400;
    QTest::newRow("search 100000 objects")
        << "/quarnApi/search/organizations" << nestedObjects(100000) << 400;
}

void TestSimLimits::nestedJsonBodies() {
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    _fx.sim().reset();
    const QByteArray token = _fx.tokenFor(QStringLiteral("79990000001")).toUtf8();
    const HttpResult r = _fx.request("POST", path, body, {{"X-Access-Token", token}});
    QCOMPARE(r.status, status);
    // The simulator's own control paths explain the refusal in words, while the platform paths
    // answer with the bare code bad_request, so each kind gets its own check.
    if (status == 400 && path.startsWith("/__sim/")) {
        const std::string error = r.json()["error"].get<std::string>();
        QVERIFY2(QString::fromStdString(error).contains("nested deeper than 256"), error.c_str());
    } else if (status == 400) {
        QVERIFY(r.json()["error"] == "bad_request");
    } else {
        // Fetching the queued answer shows that the deepest accepted body also survives being
        // written out again: 255 opening and 255 closing brackets, 510 bytes with no whitespace
        // added.
        const HttpResult answer = _fx.request("GET", "/quarnApi/x");
        QCOMPARE(answer.body, nestedArrays(255));
    }
    QCOMPARE(_fx.request("GET", "/quarnApi/auth").status, 401);  // still serving
}

void TestSimLimits::bodySizeCap_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    const QByteArray post = "POST /quarnApi/no-such HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // The chunk size line is hexadecimal: 600 * 1024 is 614400, written as 96000. One chunk stays
    // below the cap of 1048576 bytes; two make 1228800 and exceed it.
    const QByteArray chunk =
        QByteArray::number(600 * 1024, 16) + "\r\n" + QByteArray(600 * 1024, 'a') + "\r\n";
    // The path does not exist, so 404 means the body was accepted and the request got as far as
    // routing.
    QTest::newRow("length at the cap") << post + "Content-Length: 1048576\r\n\r\n"
                                       << QByteArray(1 << 20, 'a') << 404;
    QTest::newRow("length one over the cap") << post + "Content-Length: 1048577\r\n\r\n"
                                             << QByteArray((1 << 20) + 1, 'a') << 413;
    // No body byte follows, so the refusal has to come from the announced length alone.
    QTest::newRow("length announced, never sent") << post + "Content-Length: 99999999999\r\n\r\n"
                                                  << QByteArray() << 413;
    QTest::newRow("chunked under the cap") << post + "Transfer-Encoding: chunked\r\n\r\n"
                                           << chunk + "0\r\n\r\n"
                                           << 404;
    // There is no closing zero chunk: the refusal must come from the running total, not from the
    // end of the body.
    QTest::newRow("chunked over the cap") << post + "Transfer-Encoding: chunked\r\n\r\n"
                                          << chunk + chunk << 413;
}

// A cap of 1 MiB here; the answer to a refused body arrives even while the client is still sending it.
void TestSimLimits::bodySizeCap() {
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    SimOptions options;
    options.limits.maxBodyBytes = 1 << 20;
    SimFixture fx(options);
    QVERIFY(fx.start());
    RawClient client(fx.sim().port());
    QVERIFY(client.encrypted());
    client.send(head + body);
    // The reply may arrive in parts, so the whole head is awaited before its status line is
    // compared.
    QVERIFY(client.waitFor("\r\n\r\n", scaledMs(10000)));
    QVERIFY2(client.received().startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
             client.received().left(200).constData());
    if (status == 413) {
        QVERIFY(client.waitFor("payload_too_large", scaledMs(5000)));
        QVERIFY(client.waitClosed(scaledMs(10000)));
        // A refused body leaves no journal entry.
        QCOMPARE(int(fx.journal().size()), 0);
    } else {
        // The journal must hold the decoded body. The chunk framing contains no letter a, so
        // counting them gives the payload size alone, 614400 for the chunked row.
        QCOMPARE(qsizetype(fx.journal().at(0)["body"].get<std::string>().size()), qsizetype(body.count('a')));
    }
}

void TestSimLimits::unfinishedHeadsClosed_data() {
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArrayList>("pieces");  // sent 400 ms apart
    QTest::addColumn<bool>("closed");
    QTest::newRow("no TLS handshake") << false << QByteArrayList() << true;
    QTest::newRow("nothing after the handshake") << true << QByteArrayList() << true;
    QTest::newRow("half a request line") << true << QByteArrayList{"GET /quarnApi/au"} << true;
    QTest::newRow("headers without their end")
        << true << QByteArrayList{"GET /quarnApi/auth HTTP/1.1\r\nHost: 127.0.0.1\r\n"} << true;
    QTest::newRow("whole request") << true << QByteArrayList{"GET /quarnApi/auth HTTP/1.1\r\nHost: x\r\n\r\n"}
                                   << false;
    QTest::newRow("whole request in two pieces")
        << true << QByteArrayList{"GET /quarnApi/auth HTTP/1.1\r\n", "Host: x\r\n\r\n"} << false;
}

// Heads get 1 s here (scaled by the fixture, as the waits are; the TLS handshake of a sanitizer build on a
// loaded machine takes a good part of it); a connection whose head is done in time is answered and kept open.
void TestSimLimits::unfinishedHeadsClosed() {
    QFETCH(bool, tls);
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, closed);
    SimOptions options;
    options.limits.headerTimeoutMs = 1000;
    SimFixture fx(options);
    QVERIFY(fx.start());
    if (!tls) {
        QTcpSocket plain;
        QSignalSpy disconnected(&plain, &QTcpSocket::disconnected);
        plain.connectToHost(QStringLiteral("127.0.0.1"), fx.sim().port());
        // connectToHost returns at once, so this single wait covers both the connection being made
        // and the server dropping it.
        QVERIFY(disconnected.wait(scaledMs(5000)));
        return;
    }
    RawClient client(fx.sim().port());
    QVERIFY(client.encrypted());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Waiting runs the event loop, which sends the earlier piece on its own instead of joined
        // to the next one. The 400 ms gap leaves the second piece inside the 1000 ms limit.
        if (i > 0) QTest::qWait(scaledMs(400));
        client.send(pieces[i]);
    }
    // An open connection is watched for one and a half times the head's time.
    QCOMPARE(client.waitClosed(scaledMs(closed ? 5000 : 1500)), closed);
    if (!closed)
        QVERIFY2(client.received().startsWith("HTTP/1.1 401 "), client.received().left(200).constData());
}

void TestSimLimits::malformedRequestsRefused_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("status");
    const QByteArray post = "POST /quarnApi/no-such HTTP/1.1\r\nHost: x\r\n";
    QTest::newRow("garbage line") << QByteArray("\x16\x03\x01 hello\r\n\r\n") << 400;
    QTest::newRow("unknown protocol") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 400;
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost x\r\n\r\n") << 400;
    QTest::newRow("length not a number") << post + "Content-Length: 12a\r\n\r\n" << 400;
    QTest::newRow("two different lengths")
        << post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab" << 400;
    QTest::newRow("other transfer coding") << post + "Transfer-Encoding: gzip\r\n\r\n" << 400;
    QTest::newRow("chunk size not hex") << post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" << 400;
    // The size says 2 but three bytes follow, so the letter c stands where the line break ending
    // the chunk is due.
    QTest::newRow("chunk longer than its size")
        << post + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n"
        << 400;
    // 64 KiB is 65536 bytes, and the head never ends, so it has to be refused by size while still
    // incomplete.
    QTest::newRow("head over 64 KiB") << "GET / HTTP/1.1\r\nX: " + QByteArray(70'000, 'x') << 431;
}

// Refused with the platform's failure body, then closed; the simulator serves the next client as before.
void TestSimLimits::malformedRequestsRefused() {
    QFETCH(QByteArray, sent);
    QFETCH(int, status);
    RawClient client(_fx.sim().port());
    QVERIFY(client.encrypted());
    client.send(sent);
    // Once the connection is closed nothing more can arrive, so the status and body below are read
    // from the complete answer.
    QVERIFY(client.waitClosed(scaledMs(5000)));
    QVERIFY2(client.received().startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
             client.received().left(200).constData());
    const QByteArray body = client.received().mid(client.received().indexOf("\r\n\r\n") + 4);
    QVERIFY2(Json::parse(body.toStdString(), nullptr, false)["error"].is_string(), body.constData());
    QCOMPARE(_fx.request("GET", "/quarnApi/auth").status, 401);
}

// A 1 MiB budget here (64 MiB by default).
void TestSimLimits::journalKeepsNewestWithinBudget() {
    const qint64 budget = 1 << 20;
    SimOptions options;
    options.journalBudgetBytes = budget;
    SimFixture fx(options);
    QVERIFY(fx.start());
    // Measures the journal as a client receives it, JSON syntax included, separately from the
    // simulator's own count in journalBytes().
    auto journalText = [&fx] { return qint64(fx.request("GET", "/__sim/journal").body.size()); };

    // Six bodies of 300000 bytes make 1800000, well over the budget of 1048576. At most three fit,
    // so the oldest entries have to go.
    for (char fill : {'a', 'b', 'c', 'd', 'e', 'f'})
        fx.request("POST", "/quarnApi/no-such", QByteArray(300'000, fill));
    Json journal = fx.journal();
    QVERIFY(journal.size() >= 2 && journal.size() < 6);
    QCOMPARE(journal.back()["body"].get<std::string>(), std::string(300'000, 'f'));
    QCOMPARE(journal.at(journal.size() - 2)["body"].get<std::string>(), std::string(300'000, 'e'));
    QVERIFY(fx.sim().journalBytes() <= budget);
    QVERIFY(journalText() <= budget);

    // An entry alone over the budget is kept, with the beginning of its body only.
    QByteArray upload(3'000'000, '\0');
    // The low eight bits of each sum give binary data: the first bytes are 0, 7, 14, and byte 19
    // is 133, which is not valid UTF-8 after plain ASCII. The i / 251 term keeps the pattern from
    // repeating every 256 bytes.
    for (qsizetype i = 0; i < upload.size(); ++i) upload[i] = char(i * 7 + i / 251);
    fx.request("POST", "/quarnApi/upload", upload);
    journal = fx.journal();
    // Refers into `journal`, so that variable must not be reassigned while `big` is in use.
    const Json& big = journal.back();
    QVERIFY(big["path"] == "/quarnApi/upload");
    QVERIFY(big["truncated"] == true);
    // The full size is still recorded although most of the body is dropped.
    QVERIFY(big["sent_bytes"] == 3'000'000);
    QVERIFY(!big.contains("body_base64"));
    QVERIFY(big["body"].get<std::string>().size() <= 4096);
    QVERIFY(journalText() <= budget);
}

// Provides a QCoreApplication, whose event loop the sockets and spies need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestSimLimits)
#include "tst_sim_limits.moc"
