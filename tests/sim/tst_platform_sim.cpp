// The simulator through real HTTPS and WSS on loopback, trusting the local CA.
#include "manual_clock.h"
#include "sanitizer_report.h"
#include "sim_fixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>
#include <QWebSocket>

using darnovi::sim::Json;
using darnovi::sim::PlatformSim;
using darnovi::sim::SimOptions;
using darnovi::test::HttpResult;
using darnovi::test::ManualClock;
using darnovi::test::scaledMs;
using darnovi::test::SimFixture;

// Json values compare through their text, which also makes a failure readable.
#define JSON_COMPARE(actual, expected) \
    QCOMPARE(QString::fromStdString(Json(actual).dump()), QString::fromStdString(Json(expected).dump()))

namespace {

// The login and password of a user in the default data set; the tests that sign in through the
// shared fixture depend on both.
const QByteArray kDemoLogin = "79990000001";
const QByteArray kDemoPassword = "Demo-2026!";

// Going through Json rather than joining strings keeps quotes or backslashes in a login or
// password correctly escaped.
QByteArray signInBody(const QByteArray& login, const QByteArray& password) {
    return QByteArray::fromStdString(Json{
        {"login", login.toStdString()},
        {"password", password.toStdString()},
        {"auth_type", "phone"}}.dump());
}

// The C locale is needed because HTTP dates use English day and month names whatever the machine's
// language. GMT is matched as quoted literal text and sets no zone, so the result is first taken
// as local time; setTimeSpec then relabels the same clock reading as UTC without shifting it.
QDateTime parseHttpDate(const QByteArray& value) {
    QDateTime t = QLocale::c().toDateTime(QString::fromLatin1(value),
                                          QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    t.setTimeSpec(Qt::UTC);
    return t;
}

}  // namespace

// One simulator serves all tests here, and init() resets it before each test function and each
// data row. Tests therefore rely on exact journal positions and attempt counts, which hold only
// while nothing from the test before is still arriving.
class TestPlatformSim : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(_fx.start(), qPrintable(_fx.error())); }
    // Clears the journal, queued answers, bans and tokens and restores the seed data. Without it,
    // wrong passwords from one test would count towards the ban in the next.
    void init() { _fx.sim().reset(); }

    void dateHeaderOnEveryAnswer_data();
    void dateHeaderOnEveryAnswer();
    void signInThenAccount();
    void wrongPasswordThenBan();
    void badSignInRequestCountsNoAttempt_data();
    void badSignInRequestCountsNoAttempt();
    void banEndsTokensExpire();
    void queuedAnswersInOrder();
    void queuedDelayAndPassThrough();
    void queuedDrop();
    void queuedSlowRead();
    void queuedTrickle();
    void webSocketPushAndJournal_data();
    void webSocketPushAndJournal();
    void webSocketEndJournaled_data();
    void webSocketEndJournaled();
    void webSocketWrongTokenClosed();
    void webSocketUpgradeRefused();
    void journalRecordsRequests();
    void resetRestoresSeed();
    void forgottenSessionsKeepTheData();
    void controlBadInput_data();
    void controlBadInput();
    void startFailures();
    void program();

private:
    // Started once in initTestCase and kept for the whole run. A test that needs other limits or
    // another clock builds its own fixture, as banEndsTokensExpire does.
    SimFixture _fx;
};

void TestPlatformSim::dateHeaderOnEveryAnswer_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("queued");
    QTest::addColumn<int>("status");
    // Each row reaches an answer by a different route: normal handler, error, control API or
    // queued answer. An empty queued column means that the simulator answers by itself.
    const QByteArray creds = signInBody(kDemoLogin, kDemoPassword);
    QTest::newRow("sign-in") << QByteArray("POST") << "/quarnApi/auth" << creds << QByteArray() << 200;
    QTest::newRow("401") << QByteArray("GET") << "/quarnApi/auth" << QByteArray() << QByteArray() << 401;
    QTest::newRow("400 malformed") << QByteArray("POST") << "/quarnApi/auth" << QByteArray("{")
                                   << QByteArray() << 400;
    QTest::newRow("404 platform") << QByteArray("GET") << "/quarnApi/no-such" << QByteArray() << QByteArray()
                                  << 404;
    QTest::newRow("404 documents") << QByteArray("GET") << "/documents-ms/x" << QByteArray() << QByteArray()
                                   << 404;
    QTest::newRow("404 elsewhere") << QByteArray("GET") << "/favicon.ico" << QByteArray() << QByteArray()
                                   << 404;
    QTest::newRow("405") << QByteArray("DELETE") << "/quarnApi/auth" << QByteArray() << QByteArray() << 405;
    // A plain GET on the WebSocket path has no upgrade headers, so it is a bad request rather than
    // an unknown path.
    QTest::newRow("ws path without upgrade")
        << QByteArray("GET") << "/ws" << QByteArray() << QByteArray() << 400;
    QTest::newRow("control") << QByteArray("GET") << "/__sim/journal" << QByteArray() << QByteArray() << 200;
    QTest::newRow("control error") << QByteArray("GET") << "/__sim/nope" << QByteArray() << QByteArray()
                                   << 404;
    // The queued entry has a status and no body, so the header is also checked on an answer that
    // carries no content.
    QTest::newRow("queued 204") << QByteArray("GET") << "/quarnApi/x" << QByteArray()
                                << QByteArray(R"({"method":"GET","path":"/quarnApi/x","status":204})") << 204;
    // The queued answer brings its own Date. The value "forged" would fail the " GMT" check, so
    // the row passes only when the simulator's own date is what the client gets.
    QTest::newRow("queued 502 html")
        << QByteArray("GET") << "/quarnApi/x" << QByteArray()
        << QByteArray(R"({"method":"GET","path":"/quarnApi/x","status":502,"body":"<html>bad</html>",)"
                      R"("headers":{"Content-Type":"text/html","Date":"forged"}})")
        << 502;
}

void TestPlatformSim::dateHeaderOnEveryAnswer() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, queued);
    QFETCH(int, status);
    // Queued through the fixture just before the request, so the next matching request is the one
    // that takes it.
    if (!queued.isEmpty()) QVERIFY(_fx.queueAnswer(Json::parse(queued.toStdString())));

    // The window is read from the simulator's own clock, the one its dates should follow, and
    // widened by a second on both sides.
    const QDateTime before = darnovi::sim::SimState::nowUtc().addSecs(-1);
    const HttpResult r = _fx.request(method, path, body);
    const QDateTime after = darnovi::sim::SimState::nowUtc().addSecs(1);
    QCOMPARE(r.status, status);
    const QByteArray date = r.header("Date");
    QVERIFY2(date.endsWith(" GMT"), date.constData());
    const QDateTime parsed = parseHttpDate(date);
    QVERIFY2(parsed.isValid(), date.constData());
    // An HTTP date has whole seconds, so the lower bound drops its milliseconds too. With a
    // request at 12:00:05.700, before is 12:00:04.700 and is cut to 12:00:04.000; a header of
    // 12:00:05 then lies inside the window.
    QVERIFY(parsed >= before.addMSecs(-before.time().msec()) && parsed <= after);
}

void TestPlatformSim::signInThenAccount() {
    // The login is written with a plus, spaces, brackets and dashes. The account read below still
    // reports 79990000001, so the number is reduced to its digits before the lookup.
    const HttpResult first =
        _fx.request("POST", "/quarnApi/auth", signInBody("+7 (999) 000-00-01", kDemoPassword),
                    {{"X-Mobile-App-Version", "1.6.3"}});
    QCOMPARE(first.status, 200);
    const Json login = first.json();
    // Checked before the iterator walk below, which takes exactly four steps and would run past
    // the end of a smaller object.
    QCOMPARE(int(login.size()), 4);
    auto key = login.begin();
    // The names are in alphabetical order and are compared in step with the iterator, so a renamed
    // or additional key fails at its position.
    for (const char* expected : {"access_token", "expires_in", "need_password_renewal", "session_limit"})
        QCOMPARE(QString::fromStdString((key++).key()), QString::fromLatin1(expected));
    QVERIFY(login["access_token"].is_string() && login["access_token"].get<std::string>().size() >= 32);
    QVERIFY(login["expires_in"].is_number_integer());
    JSON_COMPARE(login["need_password_renewal"], Json(false));
    const QByteArray token = QByteArray::fromStdString(login["access_token"].get<std::string>());

    const HttpResult second = _fx.request("POST", "/quarnApi/auth", signInBody(kDemoLogin, kDemoPassword));
    QCOMPARE(second.status, 200);
    // Signing in again gives a new token and leaves the first valid: the account request below
    // still uses the first one.
    QVERIFY(second.json()["access_token"] != login["access_token"]);

    const HttpResult account = _fx.request("GET", "/quarnApi/auth", {}, {{"X-Access-Token", token}});
    QCOMPARE(account.status, 200);
    const Json user = account.json()["user"];
    JSON_COMPARE(user["employee_uuid"], Json("9c4d2a30-0000-4000-8000-300000000001"));
    JSON_COMPARE(user["auth_login"], Json("79990000001"));
    // The account answer is built from stored user data, so this guards against a password being
    // sent out with it.
    QVERIFY(!user.contains("password"));
    QCOMPARE(int(user["granted_permissions"].size()), 6);
    JSON_COMPARE(user["granted_permissions"]["quarnApi.employee-qr.GET"]["name"],
                 Json("quarnApi.employee-qr.GET"));

    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // Three refusals that must look the same: no token, an unknown one, and a valid one with a
    // character added. The last shows that the whole token is compared, not just its beginning.
    for (const Headers& headers :
         {Headers{}, Headers{{"X-Access-Token", "not-a-token"}}, Headers{{"X-Access-Token", token + "x"}}}) {
        const HttpResult refused = _fx.request("GET", "/quarnApi/auth", {}, headers);
        QCOMPARE(refused.status, 401);
        QVERIFY(refused.json()["message"].is_string());
        JSON_COMPARE(refused.json()["error"], Json("invalid_token"));
    }
}

void TestPlatformSim::wrongPasswordThenBan() {
    // With five attempts allowed, the first four wrong passwords report 4, 3, 2 and 1 left.
    // login_ban_time must be absent until a ban really exists.
    for (int left = 4; left >= 1; --left) {
        const HttpResult r = _fx.request("POST", "/quarnApi/auth", signInBody(kDemoLogin, "wrong-password"));
        QCOMPARE(r.status, 401);
        const Json body = r.json();
        JSON_COMPARE(body["login_attempts_left"], Json(left));
        JSON_COMPARE(body["error"], Json("invalid_credentials"));
        QVERIFY(!body["message"].get<std::string>().empty());
        QVERIFY(!body.contains("login_ban_time"));
    }
    // The fifth wrong password is itself answered with the ban: 429, no attempts left and the full
    // 600 seconds. It is not one more 401 followed by a ban on the next try.
    const HttpResult banned = _fx.request("POST", "/quarnApi/auth", signInBody(kDemoLogin, "wrong-password"));
    QCOMPARE(banned.status, 429);
    JSON_COMPARE(banned.json()["error"], Json("too_many_unsuccessful_login_attempts"));
    JSON_COMPARE(banned.json()["login_ban_time"], Json(600));
    JSON_COMPARE(banned.json()["login_attempts_left"], Json(0));

    // The right password does not lift the ban; the same phone written differently is the same login.
    const HttpResult still = _fx.request("POST", "/quarnApi/auth", signInBody("+79990000001", kDemoPassword));
    QCOMPARE(still.status, 429);
    // The real clock runs between the two requests, so the remaining time is checked as a range.
    // It must stay above zero while the ban holds.
    const qint64 remaining = still.json()["login_ban_time"].get<qint64>();
    QVERIFY(remaining > 0 && remaining <= 600);

    // Another login is not affected; an unknown login is refused like a wrong password.
    QCOMPARE(_fx.request("POST", "/quarnApi/auth", signInBody("79990000002", "Second-2026!")).status, 200);
    const HttpResult unknown =
        _fx.request("POST", "/quarnApi/auth", signInBody("70000000000", kDemoPassword));
    QCOMPARE(unknown.status, 401);
    // An unknown login gets its own counter: one failure out of five leaves 4, the same as for a
    // known login, so the answer does not tell whether the login exists.
    JSON_COMPARE(unknown.json()["login_attempts_left"], Json(4));
}

void TestPlatformSim::badSignInRequestCountsNoAttempt_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    // The rows cover broken syntax, no body, valid JSON of the wrong type, a field of the wrong
    // type and an unsupported value. Just the last has an error code of its own.
    QTest::newRow("malformed") << QByteArray(R"({"login":"79990000001",)") << "bad_request";
    QTest::newRow("empty") << QByteArray() << "bad_request";
    QTest::newRow("list") << QByteArray("[]") << "bad_request";
    QTest::newRow("password number") << QByteArray(
                                            R"({"login":"79990000001","password":5,"auth_type":"phone"})")
                                     << "bad_request";
    QTest::newRow("auth type") << QByteArray(R"({"login":"79990000001","password":"x","auth_type":"email"})")
                               << "unsupported_auth_type";
}

void TestPlatformSim::badSignInRequestCountsNoAttempt() {
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    const HttpResult r = _fx.request("POST", "/quarnApi/auth", body);
    QCOMPARE(r.status, 400);
    QCOMPARE(QString::fromStdString(r.json()["error"].get<std::string>()), error);
    // A real wrong password after the bad request must still report 4 left. Had the bad request
    // been counted, this would be the second attempt and report 3.
    const HttpResult wrong = _fx.request("POST", "/quarnApi/auth", signInBody(kDemoLogin, "wrong"));
    JSON_COMPARE(wrong.json()["login_attempts_left"], Json(4));
}

// A data set with a 1 s ban, 1 s tokens and two sessions per user, on a clock the test moves.
void TestPlatformSim::banEndsTokensExpire() {
    // A separate simulator, so the tight limits and the moved clock belong to this test's own
    // set-up and the data of the shared fixture stays as it is.
    SimFixture fx;
    ManualClock clock;
    clock.attachToSim();
    // Starting from a copy of the default data keeps the set complete and valid; the lines below
    // change just the four limits under test.
    Json data = PlatformSim().state().data();
    data["auth"]["max_login_attempts"] = 1;
    data["auth"]["login_ban_time"] = 1;
    data["auth"]["expires_in"] = 1;
    data["auth"]["session_limit"] = 2;
    // The limits are loaded before the server starts, so the first request already meets them.
    QVERIFY(fx.sim().loadData(data));
    QVERIFY(fx.start());
    auto signIn = [&fx](const QByteArray& password) {
        return fx.request("POST", "/quarnApi/auth", signInBody(kDemoLogin, password));
    };
    // Returns just the status of an account request made with that login's token: 200 while the
    // session lives, 401 once it has been dropped or has expired.
    auto account = [&fx](const HttpResult& login) {
        const QByteArray token = QByteArray::fromStdString(login.json()["access_token"].get<std::string>());
        return fx.request("GET", "/quarnApi/auth", {}, {{"X-Access-Token", token}}).status;
    };

    // With one attempt allowed, the first wrong password is already the ban, so there is no 401
    // step here.
    QCOMPARE(signIn("wrong").status, 429);
    QCOMPARE(signIn(kDemoPassword).status, 429);
    // The ban lasts 1000 ms from the wrong password. At 999 ms it still holds, and at exactly 1000
    // ms it is over, so the end point does not belong to the ban.
    clock.advance(999);
    QCOMPARE(signIn(kDemoPassword).status, 429);  // the ban's last millisecond
    clock.advance(1);
    const HttpResult first = signIn(kDemoPassword);
    QCOMPARE(first.status, 200);
    JSON_COMPARE(first.json()["expires_in"], Json(1));
    const HttpResult second = signIn(kDemoPassword);
    const HttpResult third = signIn(kDemoPassword);
    // The third sign-in exceeded the limit of two and pushed out the oldest session. Time has not
    // moved since it was issued, so expiry cannot be the cause of this 401.
    QCOMPARE(account(first), 401);  // dropped: only two sessions per user
    QCOMPARE(account(second), 200);
    QCOMPARE(account(third), 200);
    // The tokens were issued when the clock stood at 1000 ms and last 1000 ms. The third is good
    // at 1999 ms and refused at 2000 ms, the same boundary rule as for the ban.
    clock.advance(999);
    QCOMPARE(account(third), 200);
    clock.advance(1);
    QCOMPARE(account(third), 401);  // expired
    // The sign-in counter started afresh after the ban.
    QCOMPARE(signIn("wrong").status, 429);
}

void TestPlatformSim::queuedAnswersInOrder() {
    // Queued over the control API itself, as a list.
    const QByteArray cannedAnswer = R"([
        {"method":"post","path":"/quarnApi/auth","status":500,"body":{"message":"boom"}},
        {"method":"POST","path":"/quarnApi/auth","status":502,"body":"<html><body>Bad gateway</body></html>",
         "headers":{"Content-Type":"text/html","X-Sim":"1"}},
        {"method":"POST","path":"/quarnApi/auth","status":200,"body":"{\"access_tok","count":2}
    ])";
    const HttpResult queued = _fx.request("POST", "/__sim/next-answers", cannedAnswer);
    QCOMPARE(queued.status, 200);
    // This counts the entries in the list, not the answers they will give: the last entry serves
    // two requests, so four answers are waiting.
    JSON_COMPARE(queued.json()["queued"], Json(3));

    // Another method or path is not affected; the query is not part of the match.
    QCOMPARE(_fx.request("GET", "/quarnApi/auth").status, 401);

    const QByteArray creds = signInBody(kDemoLogin, kDemoPassword);
    // The query is left out of the match, so this request takes the first queued answer although
    // the entry names the bare path.
    HttpResult r = _fx.request("POST", "/quarnApi/auth?x=1", creds);
    QCOMPARE(r.status, 500);
    QCOMPARE(r.body, QByteArray(R"({"message":"boom"})"));
    // The entry set no Content-Type, so JSON is the default; the next entry replaces it with its
    // own header.
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));

    r = _fx.request("POST", "/quarnApi/auth", creds);
    QCOMPARE(r.status, 502);
    QCOMPARE(r.body, QByteArray("<html><body>Bad gateway</body></html>"));
    QCOMPARE(r.header("Content-Type"), QByteArray("text/html"));
    QCOMPARE(r.header("X-Sim"), QByteArray("1"));

    // "count":2 keeps the entry at the head of its queue for two requests. The cut-off text must
    // reach the client unrepaired, so parsing it gives a discarded value.
    for (int i = 0; i < 2; ++i) {
        r = _fx.request("POST", "/quarnApi/auth", creds);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray(R"({"access_tok)"));
        QVERIFY(r.json().is_discarded());
    }
    // With the queue used up, the same request falls through to the normal handler.
    r = _fx.request("POST", "/quarnApi/auth", creds);
    QCOMPARE(r.status, 200);
    QVERIFY(r.json().contains("access_token"));

    // Answers not yet taken are dropped at once, however many requests they were queued for.
    QCOMPARE(_fx.request("POST", "/__sim/next-answers",
                         R"([{"method":"POST","path":"/quarnApi/auth","status":503,"count":40},
                             {"method":"GET","path":"/quarnApi/auth","drop":true}])")
                 .status,
             200);
    QCOMPARE(_fx.request("POST", "/quarnApi/auth", creds).status, 503);
    const HttpResult cleared = _fx.request("POST", "/__sim/next-answers/clear");
    QCOMPARE(cleared.status, 200);
    // Here the count is of answers, not entries. Of the forty 503 answers one was taken just
    // above, leaving 39, and the dropped GET makes 40.
    JSON_COMPARE(cleared.json()["cleared"], Json(40));
    QCOMPARE(_fx.request("POST", "/quarnApi/auth", creds).status, 200);
    // Had the drop entry survived the clearing, this request would get no answer instead of 401.
    QCOMPARE(_fx.request("GET", "/quarnApi/auth").status, 401);
}

void TestPlatformSim::queuedDelayAndPassThrough() {
    // The two entries differ in method, so each waits for its own request and neither holds up the
    // other.
    QVERIFY(_fx.queueAnswer(
        Json::parse(R"({"method":"GET","path":"/quarnApi/auth","status":503,"delay_ms":300})")));
    // No status: the normal handler answers, after the delay.
    QVERIFY(_fx.queueAnswer(Json::parse(R"({"method":"POST","path":"/quarnApi/auth","delay_ms":300})")));

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(_fx.request("GET", "/quarnApi/auth").status, 503);
    QVERIFY(timer.elapsed() >= 300);

    // Restarted so that the second delay is measured by itself; the time spent on the first
    // request would otherwise already satisfy the check.
    timer.restart();
    const HttpResult r = _fx.request("POST", "/quarnApi/auth", signInBody(kDemoLogin, kDemoPassword));
    QVERIFY(timer.elapsed() >= 300);
    QCOMPARE(r.status, 200);
    QVERIFY(r.json().contains("access_token"));
}

void TestPlatformSim::queuedDrop() {
    // "drop": true never answers: the client's own time-out ends the request.
    QVERIFY(_fx.queueAnswer(Json::parse(R"({"method":"GET","path":"/quarnApi/auth","drop":true})")));
    // The last argument is the client's time-out in milliseconds. The client gives up by itself,
    // which shows up as a cancelled operation with status 0, as no status line ever came.
    HttpResult r = _fx.request("GET", "/quarnApi/auth", {}, {}, 500);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.error, QNetworkReply::OperationCanceledError);

    // "drop": "close" closes the connection without an answer. The client resends a request whose connection
    // closed before any answer, so every attempt is dropped here.
    QVERIFY(_fx.queueAnswer(
        Json::parse(R"({"method":"GET","path":"/quarnApi/auth","drop":"close","delay_ms":50,"count":10})")));
    r = _fx.request("GET", "/quarnApi/auth", {}, {}, 5000);
    QCOMPARE(r.status, 0);
    // A different error from the silent drop above: here the other side ended the connection well
    // before the client's 5000 ms were up.
    QCOMPARE(r.error, QNetworkReply::RemoteHostClosedError);

    // Once the queue is gone: normal answers again.
    _fx.sim().reset();
    QCOMPARE(_fx.request("GET", "/quarnApi/auth").status, 401);
}

void TestPlatformSim::queuedSlowRead() {
    // 200 kB read at 100 kB/s: the answer, a normal one, comes once the whole body is in, two seconds on.
    QVERIFY(_fx.queueAnswer(
        Json::parse(R"({"method":"POST","path":"/quarnApi/upload","read_bytes_per_s":100000})")));
    QByteArray file(200'000, '\0');
    // The pattern repeats every 253 bytes, which does not line up with blocks of a power of two:
    // offset 256 holds 3, not 0. A lost, doubled or swapped block therefore changes the content
    // and is caught by the journal check below.
    for (qsizetype i = 0; i < file.size(); ++i) file[i] = char(i % 253);
    const QByteArray token = _fx.tokenFor(QString::fromLatin1(kDemoLogin)).toUtf8();
    const QString upload = QStringLiteral("/quarnApi/upload?mime_type=application/pdf&filename=a.pdf");

    QElapsedTimer timer;
    timer.start();
    // The client's limit of 20 seconds is far above the planned two, so a slow machine does not
    // end the upload early.
    const HttpResult r = _fx.request("POST", upload, file, {{"X-Access-Token", token}}, 20000);
    QCOMPARE(r.status, 200);
    // The bound is 1500 ms rather than the nominal 2000, which leaves room for how the pacing is
    // divided up, yet an unpaced read over loopback would still fall short of it.
    QVERIFY2(timer.elapsed() >= 1500, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(r.json()["id"].is_number_integer());
    // The bytes are not text, so the journal holds them as base64. The comparison shows that
    // reading slowly lost nothing.
    JSON_COMPARE(_fx.journal().back()["body_base64"], Json(file.toBase64().toStdString()));
}

void TestPlatformSim::queuedTrickle() {
    // Ten bytes, one every 100 ms: a receive time-out of 600 ms never fires, though the exchange takes longer
    // (all of it longer in a slower build, and the gaps between bytes with it).
    const int intervalMs = darnovi::test::scaledMs(100);
    // The count of 2 covers both exchanges below: one is read to its end, the other is aborted on
    // the way.
    QVERIFY(_fx.queueAnswer(Json{{"method", "GET"},
                                 {"path", "/quarnApi/x"},
                                 {"status", 200},
                                 {"body", "0123456789"},
                                 {"trickle_bytes", 1},
                                 {"trickle_interval_ms", intervalMs},
                                 {"count", 2}}));
    auto network = darnovi::test::makeTrustingNetworkManager();
    QNetworkRequest request(_fx.url(QStringLiteral("/quarnApi/x")));
    // The time-out is six intervals and starts again whenever data arrives, so it measures
    // silence, not the length of the exchange.
    request.setTransferTimeout(6 * intervalMs);
    QElapsedTimer timer;
    timer.start();
    QNetworkReply* reply = network->get(request);
    // Connecting the spy after get() is in time, because the reply reports its end from the event
    // loop, which does not run until the wait.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(darnovi::test::scaledMs(10000)));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("0123456789"));
    // Ten bytes have nine gaps between them. At 100 ms an interval the bound is 8 * 100 + 50 = 850
    // ms: below the nominal 900 to allow for timer jitter, and above the 600 ms time-out, which is
    // the point of the test.
    QVERIFY2(timer.elapsed() >= 8 * intervalMs + intervalMs / 2,
             qPrintable(QString::number(timer.elapsed())));
    reply->deleteLater();

    // An overall deadline is what ends it: the status came at once, the body is still on its way.
    reply = network->get(request);
    QSignalSpy metaData(reply, &QNetworkReply::metaDataChanged);
    QVERIFY(metaData.wait(darnovi::test::scaledMs(5000)));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // Three intervals bring just a few of the ten bytes, so the reply must still be open although
    // its status is long known.
    QTest::qWait(3 * intervalMs);
    QVERIFY(!reply->isFinished());
    // Ending the exchange from the client's side also stops the rest of the body from being
    // awaited in the checks that follow.
    reply->abort();
    reply->deleteLater();

    // Without a status, the normal handler's answer is trickled.
    QVERIFY(_fx.queueAnswer(Json::parse(
        R"({"method":"POST","path":"/quarnApi/auth","trickle_bytes":16,"trickle_interval_ms":10})")));
    const HttpResult login = _fx.request("POST", "/quarnApi/auth", signInBody(kDemoLogin, kDemoPassword));
    QCOMPARE(login.status, 200);
    QVERIFY(login.json()["access_token"].is_string());
}

void TestPlatformSim::webSocketPushAndJournal_data() {
    QTest::addColumn<QString>("path");
    // Both paths must behave alike, and each row uses the other path as the one that must receive
    // nothing.
    QTest::newRow("ws") << "/ws";
    QTest::newRow("web-sockets") << "/web-sockets";
}

void TestPlatformSim::webSocketPushAndJournal() {
    QFETCH(QString, path);
    const QString token = _fx.tokenFor(kDemoLogin);
    QWebSocket client;
    client.setSslConfiguration(darnovi::test::trustingSslConfiguration());
    QSignalSpy connected(&client, &QWebSocket::connected);
    QSignalSpy received(&client, &QWebSocket::textMessageReceived);
    client.open(_fx.wsUrl(path, token));
    QVERIFY(connected.wait(darnovi::test::scaledMs(5000)));
    // The client can report its connection before the server has registered the channel, so the
    // server's count is polled. A push sent too early would reach nobody.
    QTRY_COMPARE(_fx.sim().openWebSockets(path), 1);

    // The upgrade request is journaled with its token.
    const Json upgrade = _fx.journal().at(0);
    JSON_COMPARE(upgrade["path"], Json(path.toStdString()));
    JSON_COMPARE(upgrade["query"], Json("access_token=" + token.toStdString()));

    const QString otherPath = path == "/ws" ? QStringLiteral("/web-sockets") : QStringLiteral("/ws");
    const QString event = QStringLiteral(R"({"event":"demand.update_event","uuid":"d-1","note":"смена"})");
    // A frame for the other path is delivered to 0 clients and must not reach this one; the exact
    // count of received frames below would show it.
    const HttpResult none = _fx.request(
        "POST", "/__sim/ws-push",
        QByteArray::fromStdString(Json{{"path", otherPath.toStdString()}, {"frame", "x"}}.dump()));
    JSON_COMPARE(none.json()["delivered"], Json(0));
    const HttpResult pushed = _fx.request(
        "POST", "/__sim/ws-push",
        QByteArray::fromStdString(Json{{"path", path.toStdString()}, {"frame", event.toStdString()}}.dump()));
    QCOMPARE(pushed.status, 200);
    JSON_COMPARE(pushed.json()["delivered"], Json(1));
    QTRY_COMPARE(received.count(), 1);
    // The event holds Cyrillic text, so an equal string also shows that it passed through the
    // control request and the socket as UTF-8 without damage.
    QCOMPARE(received.at(0).at(0).toString(), event);
    // An empty path addresses the open channels whatever their path, and the result is the number
    // of clients reached.
    QCOMPARE(_fx.pushFrame({}, QStringLiteral("to all")), 1);
    QTRY_COMPARE(received.count(), 2);

    const QString frame = QStringLiteral(R"({"action":"dropDemandFilter"})");
    client.sendTextMessage(frame);
    // Two entries, the upgrade and the client's frame. Frames pushed by the simulator are not
    // journaled, or there would be more.
    QTRY_COMPARE(int(_fx.journal().size()), 2);
    const Json entry = _fx.journal().at(1);
    JSON_COMPARE(entry["kind"], Json("ws"));
    JSON_COMPARE(entry["path"], Json(path.toStdString()));
    JSON_COMPARE(entry["frame"], Json(frame.toStdString()));

    client.close();
    // Waiting for the channel to go keeps its closing entry out of the next row's journal, where
    // it would shift the positions.
    QTRY_COMPARE(_fx.sim().openWebSockets(), 0);
}

// The end of a channel is journaled with the code of the client's close frame, or none when the client
// dropped the connection without one.
void TestPlatformSim::webSocketEndJournaled_data() {
    // Zero is free to stand for an aborted connection because it is not a valid WebSocket close
    // code.
    QTest::addColumn<int>("closeCode");  // 0: no close frame (aborted)
    QTest::newRow("normal close") << int(QWebSocketProtocol::CloseCodeNormal);
    QTest::newRow("going away") << int(QWebSocketProtocol::CloseCodeGoingAway);
    QTest::newRow("dropped") << 0;
}

void TestPlatformSim::webSocketEndJournaled() {
    QFETCH(int, closeCode);
    QWebSocket client;
    client.setSslConfiguration(darnovi::test::trustingSslConfiguration());
    QSignalSpy connected(&client, &QWebSocket::connected);
    client.open(_fx.wsUrl(QStringLiteral("/ws"), _fx.tokenFor(kDemoLogin)));
    QVERIFY(connected.wait(darnovi::test::scaledMs(5000)));
    // The server must have counted the channel first. Otherwise the wait for 0 below could succeed
    // before the channel was ever registered.
    QTRY_COMPARE(_fx.sim().openWebSockets(), 1);
    if (closeCode)
        client.close(QWebSocketProtocol::CloseCode(closeCode));
    else
        client.abort();
    QTRY_COMPARE(_fx.sim().openWebSockets(), 0);
    // The count can drop to 0 before the entry is written, so the journal is polled separately.
    // The two entries are the upgrade and the end.
    QTRY_COMPARE(int(_fx.journal().size()), 2);
    const Json end = _fx.journal().at(1);
    JSON_COMPARE(end["kind"], Json("ws_end"));
    JSON_COMPARE(end["path"], Json("/ws"));
    // Without a close frame the code is present as JSON null, not as 0 or as some substitute code.
    JSON_COMPARE(end["code"], closeCode ? Json(closeCode) : Json());
}

void TestPlatformSim::webSocketWrongTokenClosed() {
    // An unknown token and an empty one must end the same way.
    for (const QString& token : {QStringLiteral("forged"), QString()}) {
        QWebSocket client;
        client.setSslConfiguration(darnovi::test::trustingSslConfiguration());
        QSignalSpy disconnected(&client, &QWebSocket::disconnected);
        client.open(_fx.wsUrl(QStringLiteral("/ws"), token));
        QVERIFY(disconnected.wait(darnovi::test::scaledMs(5000)));
        // This code reaches the client in a close frame, so the refusal comes after a completed
        // handshake and not as an HTTP error. The client can thus tell a bad token from a server
        // that is out of order.
        QCOMPARE(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        QCOMPARE(_fx.sim().openWebSockets(), 0);
        // A frame to all paths must find nobody, so the refused client is not kept as a receiver
        // even for a moment after the close.
        QCOMPARE(_fx.pushFrame({}, QStringLiteral("x")), 0);
    }
}

void TestPlatformSim::webSocketUpgradeRefused() {
    const QString token = _fx.tokenFor(kDemoLogin);
    // Queued answers also apply to the upgrade request. The first client gets a 503 instead of the
    // handshake, and the second has its connection closed with no answer.
    QVERIFY(_fx.queueAnswer(Json::parse(R"({"method":"GET","path":"/ws","status":503})")));
    QVERIFY(_fx.queueAnswer(Json::parse(R"({"method":"GET","path":"/ws","drop":"close"})")));
    for (int attempt = 0; attempt < 2; ++attempt) {
        QWebSocket client;
        client.setSslConfiguration(darnovi::test::trustingSslConfiguration());
        QSignalSpy connected(&client, &QWebSocket::connected);
        QSignalSpy disconnected(&client, &QWebSocket::disconnected);
        client.open(_fx.wsUrl(QStringLiteral("/ws"), token));
        // The count is polled rather than waiting for the next signal, so a disconnect that was
        // reported early is not missed. Exactly one is expected for each attempt.
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, scaledMs(5000));
        QVERIFY2(connected.count() == 0, qPrintable(QString("attempt %1").arg(attempt)));
    }
    // The queue is used up: the next client gets through.
    QWebSocket client;
    client.setSslConfiguration(darnovi::test::trustingSslConfiguration());
    QSignalSpy connected(&client, &QWebSocket::connected);
    client.open(_fx.wsUrl(QStringLiteral("/ws"), token));
    QVERIFY(connected.wait(darnovi::test::scaledMs(5000)));
    // Three upgrade requests: the two refused ones are journaled as well as the one that got
    // through.
    QCOMPARE(int(_fx.journal().size()), 3);
    client.close();
    QTRY_COMPARE(_fx.sim().openWebSockets(), 0);  // its end journaled here, not in the next test's journal
}

void TestPlatformSim::journalRecordsRequests() {
    const QByteArray body = R"({"filter":{"от":"2026-12-01"}})";
    _fx.request("POST", "/quarnApi/search/reports?limit=10&offset=0", body,
                {{"X-Access-Token", "tok-1"}, {"X-Custom", "a b"}});
    _fx.request("GET", "/documents-ms/document-types");
    // The length is given because the fifth byte is zero; without it the array would end after
    // four bytes. The bytes are not valid UTF-8 either, which makes the journal store this body as
    // base64.
    const QByteArray jpeg("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
    _fx.request("POST", "/quarnApi/upload?mime_type=image/jpeg&filename=a.jpg", jpeg);
    _fx.request("GET", "/__sim/journal");  // control requests are not journaled

    const HttpResult r = _fx.request("GET", "/__sim/journal");
    QCOMPARE(r.status, 200);
    const Json journal = r.json();
    QVERIFY(journal.is_array());
    // Just the three platform requests are listed; the earlier journal read would have been a
    // fourth.
    QCOMPARE(int(journal.size()), 3);
    const Json& first = journal[0];
    JSON_COMPARE(first["kind"], Json("http"));
    JSON_COMPARE(first["method"], Json("POST"));
    JSON_COMPARE(first["path"], Json("/quarnApi/search/reports"));
    JSON_COMPARE(first["query"], Json("limit=10&offset=0"));
    JSON_COMPARE(first["body"], Json(body.toStdString()));
    bool token = false, custom = false;
    for (const auto& [name, value] : first["headers"].items()) {
        // Header names do not depend on case in HTTP, and a client library may change how they are
        // written, so the names are compared without case and the values exactly.
        if (QString::fromStdString(name).compare("X-Access-Token", Qt::CaseInsensitive) == 0)
            token = value == "tok-1";
        if (QString::fromStdString(name).compare("X-Custom", Qt::CaseInsensitive) == 0)
            custom = value == "a b";
    }
    QVERIFY(token && custom);
    JSON_COMPARE(journal[1]["method"], Json("GET"));
    JSON_COMPARE(journal[1]["path"], Json("/documents-ms/document-types"));
    // A request with no body has an empty string here, not null or a missing field, and no base64
    // form beside it.
    JSON_COMPARE(journal[1]["body"], Json(""));
    QVERIFY(!journal[1].contains("body_base64"));
    JSON_COMPARE(journal[2]["body_base64"], Json(jpeg.toBase64().toStdString()));
    QVERIFY(!first.contains("body_base64"));

    const HttpResult cleared = _fx.request("POST", "/__sim/journal/clear");
    // The answer gives the number of entries removed, and the read after it must find an empty
    // list, without the clearing itself.
    JSON_COMPARE(cleared.json()["cleared"], Json(3));
    JSON_COMPARE(_fx.request("GET", "/__sim/journal").json(), Json::array());
}

void TestPlatformSim::resetRestoresSeed() {
    const QString token = _fx.tokenFor(kDemoLogin);
    // The live data is changed directly, behind the API. Together with the token, the ban and the
    // queued 500 around it, this disturbs each kind of state that the reset has to restore.
    _fx.sim().state().data()["users"][0]["visible_name"] = "changed";
    // Five failures reach the limit and ban the login, so the later sign-in can succeed only if
    // the reset lifted the ban.
    for (int i = 0; i < 5; ++i) _fx.request("POST", "/quarnApi/auth", signInBody(kDemoLogin, "wrong"));
    QVERIFY(_fx.queueAnswer(Json::parse(R"({"method":"GET","path":"/quarnApi/auth","status":500})")));

    const HttpResult reset = _fx.request("POST", "/__sim/reset");
    QCOMPARE(reset.status, 200);
    // Empty although several requests came before, and the reset request has not added itself.
    JSON_COMPARE(_fx.journal(), Json::array());
    // Tokens issued before are gone, the queue is empty, the ban is lifted and the data is the seed again.
    QCOMPARE(_fx.request("GET", "/quarnApi/auth", {}, {{"X-Access-Token", token.toUtf8()}}).status, 401);
    const HttpResult login = _fx.request("POST", "/quarnApi/auth", signInBody(kDemoLogin, kDemoPassword));
    QCOMPARE(login.status, 200);
    const QByteArray fresh = QByteArray::fromStdString(login.json()["access_token"].get<std::string>());
    const HttpResult account = _fx.request("GET", "/quarnApi/auth", {}, {{"X-Access-Token", fresh}});
    JSON_COMPARE(account.json()["user"]["visible_name"], Json("Иванова Анна Сергеевна"));
}

// A platform restarted with its data: the tokens issued before answer 401, the data and the queued answers
// stay, and a new sign-in works.
void TestPlatformSim::forgottenSessionsKeepTheData() {
    // Issues one session, which is why at least one must be reported as forgotten below.
    const QString token = _fx.tokenFor(kDemoLogin);
    _fx.sim().state().data()["users"][0]["visible_name"] = "changed";
    QVERIFY(_fx.queueAnswer(Json::parse(R"({"method":"GET","path":"/quarnApi/auth","status":500})")));

    const HttpResult forgot = _fx.request("POST", "/__sim/sessions/forget");
    QCOMPARE(forgot.status, 200);
    QVERIFY(forgot.json()["forgotten"].get<int>() >= 1);
    // The queued 500 is still there and answers first, whatever the token. The same request again
    // reaches the normal handler, and there the old token is refused.
    QCOMPARE(_fx.request("GET", "/quarnApi/auth", {}, {{"X-Access-Token", token.toUtf8()}}).status, 500);
    QCOMPARE(_fx.request("GET", "/quarnApi/auth", {}, {{"X-Access-Token", token.toUtf8()}}).status, 401);
    const HttpResult login = _fx.request("POST", "/quarnApi/auth", signInBody(kDemoLogin, kDemoPassword));
    QCOMPARE(login.status, 200);
    const QByteArray fresh = QByteArray::fromStdString(login.json()["access_token"].get<std::string>());
    const HttpResult account = _fx.request("GET", "/quarnApi/auth", {}, {{"X-Access-Token", fresh}});
    // The opposite of the reset: the changed name is still there, so forgetting sessions left the
    // data alone.
    JSON_COMPARE(account.json()["user"]["visible_name"], Json("changed"));
}

void TestPlatformSim::controlBadInput_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown command") << QByteArray("POST") << "/__sim/explode" << QByteArray("{}") << 404;
    QTest::newRow("bare prefix") << QByteArray("GET") << "/__sim/" << QByteArray() << 404;
    // The command exists but not for GET, so the answer is 405; an unknown command, as above,
    // gives 404.
    QTest::newRow("wrong method") << QByteArray("GET") << "/__sim/reset" << QByteArray() << 405;
    QTest::newRow("malformed json") << QByteArray("POST") << "/__sim/next-answers"
                                    << QByteArray("{\"method\":") << 400;
    QTest::newRow("empty body") << QByteArray("POST") << "/__sim/next-answers" << QByteArray() << 400;
    QTest::newRow("not an object") << QByteArray("POST") << "/__sim/next-answers" << QByteArray("42") << 400;
    QTest::newRow("no path") << QByteArray("POST") << "/__sim/next-answers"
                             << QByteArray(R"({"method":"GET"})") << 400;
    QTest::newRow("status text") << QByteArray("POST") << "/__sim/next-answers"
                                 << QByteArray(R"({"method":"GET","path":"/a","status":"500"})") << 400;
    QTest::newRow("status range") << QByteArray("POST") << "/__sim/next-answers"
                                  << QByteArray(R"({"method":"GET","path":"/a","status":700})") << 400;
    QTest::newRow("negative delay") << QByteArray("POST") << "/__sim/next-answers"
                                    << QByteArray(R"({"method":"GET","path":"/a","delay_ms":-1})") << 400;
    QTest::newRow("bad drop") << QByteArray("POST") << "/__sim/next-answers"
                              << QByteArray(R"({"method":"GET","path":"/a","drop":"later"})") << 400;
    // The raw string keeps \r\n as JSON escapes, and parsing turns them into a real line break.
    // Sent as it is, the value would end its line and start a second header named B.
    QTest::newRow("header injection")
        << QByteArray("POST") << "/__sim/next-answers"
        << QByteArray(R"({"method":"GET","path":"/a","headers":{"X":"a\r\nB: c"}})") << 400;
    // Control paths cannot have queued answers; a queued 500 for the reset would otherwise take
    // away the means of clearing the queue.
    QTest::newRow("control path") << QByteArray("POST") << "/__sim/next-answers"
                                  << QByteArray(R"({"method":"POST","path":"/__sim/reset","status":500})")
                                  << 400;
    // The misspelt name must be refused and not ignored. Without a status the entry would count as
    // a pass-through, and a test would silently get the normal answer.
    QTest::newRow("unknown field") << QByteArray("POST") << "/__sim/next-answers"
                                   << QByteArray(R"({"method":"GET","path":"/a","stauts":500})") << 400;
    // The first entry is valid and the second is not, so the whole list must be refused. If the
    // first were kept, the check at the end of controlBadInput would see its 500 instead of 401.
    QTest::newRow("one bad in list") << QByteArray("POST") << "/__sim/next-answers"
                                     << QByteArray(
                                            R"([{"method":"GET","path":"/quarnApi/auth","status":500},1])")
                                     << 400;
    QTest::newRow("read pace zero") << QByteArray("POST") << "/__sim/next-answers"
                                    << QByteArray(R"({"method":"POST","path":"/a","read_bytes_per_s":0})")
                                    << 400;
    QTest::newRow("read pace text") << QByteArray("POST") << "/__sim/next-answers"
                                    << QByteArray(R"({"method":"POST","path":"/a","read_bytes_per_s":"9"})")
                                    << 400;
    QTest::newRow("trickle bytes zero")
        << QByteArray("POST") << "/__sim/next-answers"
        << QByteArray(R"({"method":"GET","path":"/a","trickle_bytes":0})") << 400;
    // The value is one step above a round 60000, so the row tests an upper bound and not just the
    // type.
    QTest::newRow("trickle interval range")
        << QByteArray("POST") << "/__sim/next-answers"
        << QByteArray(R"({"method":"GET","path":"/a","trickle_interval_ms":60001})") << 400;
    // Each field is valid alone, but an answer that is never sent has no bytes to trickle, so the
    // combination is refused.
    QTest::newRow("trickle a dropped answer")
        << QByteArray("POST") << "/__sim/next-answers"
        << QByteArray(R"({"method":"GET","path":"/a","drop":true,"trickle_bytes":1})") << 400;
    QTest::newRow("push without frame")
        << QByteArray("POST") << "/__sim/ws-push" << QByteArray(R"({"path":"/ws"})") << 400;
    QTest::newRow("push frame number")
        << QByteArray("POST") << "/__sim/ws-push" << QByteArray(R"({"frame":1})") << 400;
}

void TestPlatformSim::controlBadInput() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const HttpResult r = _fx.request(method, path, body);
    QCOMPARE(r.status, status);
    const Json error = r.json();
    // Whatever the fault, the error is a JSON object with a non-empty text, so a caller can print
    // the reason without special cases.
    QVERIFY2(error.is_object() && error["error"].is_string() && !error["error"].get<std::string>().empty(),
             r.body.constData());
    // Nothing was queued, and the simulator still answers normally.
    QCOMPARE(_fx.request("GET", "/quarnApi/auth").status, 401);
}

void TestPlatformSim::startFailures() {
    PlatformSim second;
    // The shared fixture already listens on this port. A failed start returns 0, which cannot be
    // mistaken for a port in use.
    QCOMPARE(second.start(_fx.sim().port()), quint16(0));
    QVERIFY(second.errorString().contains(QString::number(_fx.sim().port())));
    // Port 0 lets the system choose a free port. The same object is started again, and the error
    // text left by the first attempt must be cleared.
    QVERIFY(second.start(0) != 0);  // a failed listen does not spoil the object
    QVERIFY(second.errorString().isEmpty());

    // The constructor accepts a path that does not exist; the failure appears in start(), with the
    // path in the message.
    PlatformSim noCert(SimOptions{QStringLiteral("/nonexistent/server.pem"), {}, {}});
    QCOMPARE(noCert.start(0), quint16(0));
    QVERIFY(noCert.errorString().contains("/nonexistent/server.pem"));

    QTemporaryFile broken;
    QVERIFY(broken.open());
    // The text stops inside a list, so the file can be read but not parsed. Closing it writes the
    // buffered text out before the simulator opens it by name.
    broken.write(R"({"users": [)");
    broken.close();
    PlatformSim badData(SimOptions{{}, {}, broken.fileName()});
    QCOMPARE(badData.start(0), quint16(0));
    QVERIFY(badData.errorString().contains("JSON"));

    PlatformSim wrongShape;
    QString error;
    // The JSON is well formed, but its one credential has just a login. The refusal thus comes
    // from checking the shape, and it is reported through the error argument.
    QVERIFY(!wrongShape.loadData(Json::parse(R"({"credentials": [{"login": "1"}]})"), &error));
    QVERIFY(!error.isEmpty());
    // A refused load must leave the earlier data whole, not half replaced, so the default login
    // can still be found.
    QVERIFY(wrongShape.state().credentialsFor(QString::fromLatin1(kDemoLogin)));  // the seed stayed
}

void TestPlatformSim::program() {
    QTemporaryFile data;
    QVERIFY(data.open());
    Json custom = PlatformSim().state().data();
    // One password differs from the default data, so a sign-in with it shows that the program read
    // the file given to it.
    custom["credentials"][0]["password"] = "Other-2026!";
    data.write(QByteArray::fromStdString(custom.dump()));
    // Closing writes the buffered text to disk before the program reads it. The file itself stays
    // until the object goes out of scope at the end of the test.
    data.close();

    QProcess process;
    // Runs the built program rather than the class. Port 0 avoids clashes with other runs, and the
    // address is learned from what the program prints.
    process.start(QStringLiteral(PELWICK_BIN_DIR "/platform-sim"),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data.fileName()});
    QVERIFY(process.waitForStarted(scaledMs(5000)));
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), scaledMs(10000));
    // The first line of output is the base address and nothing else. A script can read it to learn
    // the chosen port, so its exact form is checked here.
    const QUrl base(QString::fromUtf8(process.readLine()).trimmed());
    QCOMPARE(base.scheme(), QStringLiteral("https"));
    QCOMPARE(base.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(base.path(), QStringLiteral("/"));
    QVERIFY(base.port() > 0);

    auto network = darnovi::test::makeTrustingNetworkManager();
    // The path is relative and resolves against the "/" checked above, so it becomes
    // /quarnApi/auth on the printed host and port.
    QNetworkRequest request(base.resolved(QUrl("quarnApi/auth")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network->post(request, signInBody(kDemoLogin, "Other-2026!"));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(darnovi::test::scaledMs(10000)));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(!reply->rawHeader("Date").isEmpty());
    reply->deleteLater();

    process.terminate();  // SIGTERM ends it cleanly
    QVERIFY(process.waitForFinished(scaledMs(5000)));
    // Both checks are needed: a process killed by the signal would not count as a normal exit, and
    // one that stopped with an error would have a non-zero code.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    // A port in use: a clear message and a failing exit code.
    QTcpServer taken;
    // A plain TCP server holds a system-chosen port on loopback for the rest of the test, so the
    // program's attempt to listen there must fail.
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    QProcess busy;
    busy.start(QStringLiteral(PELWICK_BIN_DIR "/platform-sim"),
               {"--port", QString::number(taken.serverPort())});
    QVERIFY(busy.waitForFinished(scaledMs(10000)));
    const QByteArray said = busy.readAllStandardError();
    QCOMPARE(busy.exitCode(), 1);
    // A sanitizer report can also end a program with a failing code, so the output is searched for
    // one; the exit code alone would not prove an orderly refusal.
    QVERIFY2(!darnovi::test::sanitizerReported(said), said.constData());
    // Nothing may be printed on standard output, where a reader expects the address; the reason
    // goes to standard error.
    QVERIFY(busy.readAllStandardOutput().isEmpty());
    QVERIFY2(said.contains("cannot listen"), said.constData());
}

QTEST_GUILESS_MAIN(TestPlatformSim)
#include "tst_platform_sim.moc"
