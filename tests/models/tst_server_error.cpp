// How a failed HTTP exchange becomes a ServerError, and the small result types around it. Its failure line
// goes to the console (standard output, cut like every console line), never through Qt's message handler.
#include <QtTest>

#include "../support/console_lines.h"
#include "models/base_model.h"
#include "models/server_error.h"
#include "models/user.h"
#include "platform/console.h"

using namespace darnovi;

namespace {
// Shared between `collect` and `mapping`, which clears it for every row. It sits at file scope
// because `qInstallMessageHandler` takes a plain function pointer, so a handler cannot capture a
// local list.
QStringList g_messages;  // what reached Qt's message handler
void collect(QtMsgType, const QMessageLogContext&, const QString& msg) {
    g_messages.append(msg);
}
}  // namespace

// QTest types its table columns through QMetaType. The macro has to stand at global scope, hence
// the qualified name.
Q_DECLARE_METATYPE(darnovi::TransportKind)

class TstServerError : public QObject {
    Q_OBJECT
private slots:
    void mapping_data();
    void mapping();
    void loginRefusalBodyStaysReadable();
    void decodeFailureIsNotATransportFailure();
    void statusTextForm();
};

// QTest runs this first and then calls `mapping` once per row. The rows fall into two groups: no
// answer, or a body that cannot be read as expected, gives the message "Error", an empty error
// code and one console line; a readable JSON object gives its own texts, or a text chosen by the
// transport kind, and no line.
void TstServerError::mapping_data() {
    QTest::addColumn<TransportKind>("kind");
    QTest::addColumn<int>("status");  // -1: no answer came
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("consoleLines");

    using K = TransportKind;
    QTest::newRow("connect timeout, no answer") << K::CONNECTION_TIMEOUT << -1 << QByteArray() << 0 << "Error"
                                                << "" << 1;
    QTest::newRow("no network") << K::CONNECTION_ERROR << -1 << QByteArray() << 0 << "Error"
                                << "" << 1;
    QTest::newRow("cancelled") << K::CANCELLED << -1 << QByteArray() << 0 << "Error"
                               << "" << 1;
    QTest::newRow("401 with a message")
        << K::BAD_RESPONSE << 401 << QByteArray(R"({"message":"Unauthorized"})") << 401 << "Unauthorized"
        << "" << 0;
    // Without a message in the body, the kind supplies the text: BAD_RESPONSE with 400 gives
    // "Received invalid status code: 400". The body's error code is kept all the same.
    QTest::newRow("400 with only an error code")
        << K::BAD_RESPONSE << 400 << QByteArray(R"({"error":"need_to_update_app"})") << 400
        << "Received invalid status code: 400"
        << "need_to_update_app" << 0;
    QTest::newRow("403 password expiration")
        << K::BAD_RESPONSE << 403 << QByteArray(R"({"message":"Password expiration","error":"http_403"})")
        << 403 << "Password expiration"
        << "http_403" << 0;
    // A message that is present but empty is an answer in its own right and does not bring in the
    // text for the kind, unlike the null message further down.
    QTest::newRow("403 with an empty message stays empty")
        << K::BAD_RESPONSE << 403 << QByteArray(R"({"message":"","error":"password_matches_with_history"})")
        << 403 << ""
        << "password_matches_with_history" << 0;
    // One field of the wrong type spoils the whole body: the error code "x" is valid text, yet it
    // is dropped along with the number 5. The status code still survives.
    QTest::newRow("422 whose message is a number")
        << K::BAD_RESPONSE << 422 << QByteArray(R"({"message":5,"error":"x"})") << 422 << "Error"
        << "" << 1;
    // The same rule the other way round: the good message "m" is lost because the error code is a
    // number.
    QTest::newRow("error code that is not text")
        << K::BAD_RESPONSE << 409 << QByteArray(R"({"message":"m","error":7})") << 409 << "Error"
        << "" << 1;
    QTest::newRow("502 html page") << K::BAD_RESPONSE << 502
                                   << QByteArray("<html><body>Bad Gateway</body></html>") << 502 << "Error"
                                   << "" << 1;
    QTest::newRow("500 empty body") << K::BAD_RESPONSE << 500 << QByteArray() << 500 << "Error"
                                    << "" << 1;
    // Well-formed JSON is not enough; the top level has to be an object.
    QTest::newRow("JSON list body") << K::BAD_RESPONSE << 500 << QByteArray("[]") << 500 << "Error"
                                    << "" << 1;
    QTest::newRow("truncated JSON body")
        << K::BAD_RESPONSE << 500 << QByteArray(R"({"message":"Serv)") << 500 << "Error"
        << "" << 1;
    QTest::newRow("null message counts as absent")
        << K::BAD_RESPONSE << 404 << QByteArray(R"({"message":null})") << 404
        << "Received invalid status code: 404"
        << "" << 0;
    // From here on the kind, not the status, picks the fallback text, so an answer is paired with
    // kinds other than BAD_RESPONSE.
    QTest::newRow("answer without message, receive timeout kind")
        << K::RECEIVE_TIMEOUT << 504 << QByteArray("{}") << 504 << "Receive timeout in connection"
        << "" << 0;
    QTest::newRow("answer without message, connection error kind")
        << K::CONNECTION_ERROR << 500 << QByteArray("{}") << 500 << ""
        << "" << 0;
    QTest::newRow("answer without message, unknown kind")
        << K::UNKNOWN << 500 << QByteArray("{}") << 500 << "Connection failed due to internet connection"
        << "" << 0;
    // The reader's error quotes the bad token: an unterminated message of 600 KB must not make a 600 KB line.
    QTest::newRow("unterminated 600 KB message")
        << K::BAD_RESPONSE << 500 << (QByteArray(R"({"message":")") + QByteArray(600 * 1024, 'x')) << 500
        << "Error"
        << "" << 1;
}

void TstServerError::mapping() {
    QFETCH(TransportKind, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    TransportFailure failure = TransportFailure::noAnswer(kind);
    // With -1 the failure keeps the state `noAnswer` gave it. Any other status attaches an answer
    // without touching the kind, which is how a row can combine a timeout kind with a 504.
    if (status >= 0) failure.answer = HttpAnswer{status, body, {}};

    g_messages.clear();
    test::ConsoleLines console;
    // The handler is in place only around the conversion. It is put back before the first check,
    // because a failing QTest macro returns from the function at once and would leave `collect`
    // installed for later tests.
    const auto previous = qInstallMessageHandler(collect);
    const ServerError e = ServerError::fromFailure(failure);
    qInstallMessageHandler(previous);
    const QStringList lines = console.all();

    QTEST(e.code, "code");
    QTEST(e.message, "message");
    QTEST(e.error, "error");
    // A null QString compares equal to an empty one, so the comparisons above would accept either;
    // this check insists on non-null strings.
    QVERIFY(!e.message.isNull() && !e.error.isNull());
    QTEST(int(lines.size()), "consoleLines");
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n').left(200)));
    for (const QString& line : lines) {
        QVERIFY2(line.startsWith("Exception occured: "), qPrintable(line.left(200)));
        // The limit counts UTF-8 bytes, and the extra 64 leave room for the note that follows a
        // cut. The row with the 614,412-byte body depends on this check.
        QVERIFY2(line.toUtf8().size() <= kConsoleLineBytes + 64, qPrintable(QString::number(line.size())));
    }
    // Even an unreadable error body leaves this flag false; it marks a failed decode of a result,
    // as tested below.
    QVERIFY(!e.undecodable);
}

void TstServerError::loginRefusalBodyStaysReadable() {
    const QByteArray body =
        R"({"message":"Неверный пароль","error":"wrong_credentials","login_attempts_left":2,"login_ban_time":300})";
    const auto result = BaseModel<int>::withError(ServerError::fromHttp(401, body));
    QVERIFY(result.hasError() && !result.hasData());
    // The attempt count and ban time are read from the body kept with the error, next to its
    // message.
    const auto cause = result.error->causeBody();
    QVERIFY(cause.has_value());
    QCOMPARE(cause->at("login_attempts_left").get<int>(), 2);
    QCOMPARE(cause->at("login_ban_time").get<int>(), 300);
    QCOMPARE(result.error->message, QStringLiteral("Неверный пароль"));

    // A body that is not JSON and a missing answer both yield no value, so callers have to test
    // the optional before reading from it.
    const auto html = ServerError::fromFailure(TransportFailure::badResponse(502, "<html/>"));
    QVERIFY(!html.causeBody().has_value());
    QVERIFY(!ServerError::noResponse(TransportKind::RECEIVE_TIMEOUT).causeBody());
}

// A 200 answer whose `uuid` is a number cannot become a User. The result then holds an error
// instead of data, keeps 200 as its code, and names the offending field in `decodeProblem`.
void TstServerError::decodeFailureIsNotATransportFailure() {
    const auto bad = BaseModel<User>::fromDecoded(decode<User>(QByteArray(R"({"uuid": 5})")), 200);
    QVERIFY(!bad.hasData() && bad.hasError());
    const ServerError& e = *bad.error;
    QVERIFY(e.undecodable);
    QCOMPARE(e.code, 200);
    QCOMPARE(e.message, QStringLiteral("Error"));
    QVERIFY2(e.decodeProblem.contains("\"uuid\""), qPrintable(e.decodeProblem));

    const auto good = BaseModel<User>::fromDecoded(decode<User>(QByteArray(R"({"uuid": "u1"})")), 200);
    QVERIFY(good.hasData() && !good.hasError());
    QCOMPARE(good.data->uuid, std::optional<QString>("u1"));
}

void TstServerError::statusTextForm() {
    QCOMPARE(toString(Status::Successful), QStringLiteral("Status.Successful"));
    QCOMPARE(toString(Status::Requesting), QStringLiteral("Status.Requesting"));
    QCOMPARE(toString(Status::Unsuccessful), QStringLiteral("Status.Unsuccessful"));
    QVERIFY(LoginResponseErrors::isTempPasswordExpiredError("temp_password_expired"));
    QVERIFY(
        LoginResponseErrors::isTooManyUnsuccessfulLoginAttemptsError("too_many_unsuccessful_login_attempts"));
    // Each predicate has to match its own code only, so one is given the other's text.
    QVERIFY(!LoginResponseErrors::isTempPasswordExpiredError("too_many_unsuccessful_login_attempts"));
}

QTEST_GUILESS_MAIN(TstServerError)
#include "tst_server_error.moc"
