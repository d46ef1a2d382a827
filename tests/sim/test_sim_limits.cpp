// What a client cannot make the simulator choke on: deeply nested JSON.
#include "sim_fixture.h"

#include <QTest>

using darnovi::sim::Json;
using darnovi::test::HttpResult;
using darnovi::test::SimFixture;

namespace {

// `depth` arrays inside each other around `inner`.
QByteArray nestedArrays(int depth, const QByteArray& inner = {}) {
    // Builds the text from counts, with no recursion or parser: depth 2 with no inner gives
    // "[[]]", so the innermost array counts as a level.
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

// Each level is an object with one key, and the number 1 sits in the deepest: depth 2 gives
// {"a":{"a":1}}.
QByteArray nestedObjects(int depth) {
    QByteArray out;
    for (int i = 0; i < depth; ++i) out += "{\"a\":";
    return out + "1" + QByteArray(depth, '}');
}

}  // namespace

class TestSimLimits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(_fx.start(), qPrintable(_fx.error())); }

    void nestedJsonBodies_data();
    void nestedJsonBodies();

private:
    SimFixture _fx;
};

void TestSimLimits::nestedJsonBodies_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // The queued answer is one object deep; its body fills the rest.
    auto queued = [](int bodyDepth) {
        // The wrapping object adds one level. queued(255) is 256 deep and accepted, while
        // queued(256) is 257 deep and refused.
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
    // Each row starts with an empty queue, so an answer left by an earlier row cannot be served
    // here.
    _fx.sim().reset();
    // The token goes with every row, so a refusal cannot be put down to a missing sign-in.
    const QByteArray token = _fx.tokenFor(QStringLiteral("79990000001")).toUtf8();
    const HttpResult r = _fx.request("POST", path, body, {{"X-Access-Token", token}});
    QCOMPARE(r.status, status);
    if (status == 400 && path.startsWith("/__sim/")) {
        const std::string error = r.json()["error"].get<std::string>();
        QVERIFY2(QString::fromStdString(error).contains("nested deeper than 256"), error.c_str());
    } else if (status == 400) {
        QVERIFY(r.json()["error"] == "bad_request");
    } else {
        // The accepted answer is fetched back and compared byte for byte, which shows that 255
        // arrays survive being stored and written out again, not just parsed.
        const HttpResult answer = _fx.request("GET", "/quarnApi/x");
        QCOMPARE(answer.body, nestedArrays(255));
    }
    QCOMPARE(_fx.request("GET", "/quarnApi/auth").status, 401);  // still serving
}

QTEST_GUILESS_MAIN(TestSimLimits)
#include "test_sim_limits.moc"
