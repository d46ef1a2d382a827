// Bytes that are not a readable answer: every case ends as a decode failure with a reason, never as a
// crash or an exception; large and deeply nested inputs stay within bounds.
#include <QtTest>

#include "models/decode.h"
#include "models/demand_messages.h"
#include "models/object.h"

using namespace darnovi;

// Each test with a _data partner runs once per row of that table, and the row's tag names the case
// in a failure. The tests go through decode and decodeList as callers do, and check the Decoded
// result: it converts to true when a value is present, and carries the reason in "error"
// otherwise.
class TstModelDecode : public QObject {
    Q_OBJECT
private slots:
    void malformed_data();
    void malformed();
    void nestingLimit_data();
    void nestingLimit();
    void hugeLists();
    void listAnswers_data();
    void listAnswers();
    void marketAsWhole_data();
    void marketAsWhole();
};

// The reason column holds a fragment that must occur in the error, not the full message, so
// positions or paths around it may change freely.
void TstModelDecode::malformed_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    QTest::newRow("empty body") << QByteArray() << "empty answer";
    QTest::newRow("truncated") << QByteArray(R"({"uuid": "d1", "status": "wait_on_m)") << "parse error";
    QTest::newRow("truncated after a comma") << QByteArray(R"({"uuid": "d1",)") << "parse error";
    QTest::newRow("html error page") << QByteArray("<html><body>502 Bad Gateway</body></html>")
                                     << "parse error";
    // The first object is complete and valid by itself; the answer still fails, because the whole
    // input has to be one JSON document.
    QTest::newRow("trailing garbage") << QByteArray(R"({"uuid": "d1"} {})") << "parse error";
    // Not a raw literal, since the escapes must turn into the bytes 0xFF and 0xFE, which no UTF-8
    // text contains.
    QTest::newRow("invalid utf-8 in a text") << QByteArray("{\"uuid\": \"\xff\xfe\"}") << "parse error";
    QTest::newRow("list where an object is expected")
        << QByteArray(R"([{"uuid": "d1"}])") << "expected object";
    QTest::newRow("bare text") << QByteArray(R"("d1")") << "expected object";
    QTest::newRow("null answer") << QByteArray("null") << "expected object";
    // This is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one, whose largest
    // value is 9223372036854775807. It must be refused, not wrapped to -1.
    QTest::newRow("integer beyond 64 bits")
        << QByteArray(R"({"shiftAssignmentId": 18446744073709551615})") << "out of range";
    // A double ends near 1.8e308, so this number has no finite value and gets a reason of its own.
    QTest::newRow("huge exponent where an integer belongs")
        << QByteArray(R"({"shiftAssignmentId": 1e400})") << "number overflow";
    // The wrong value sits four levels down, in the object of a fact. The reason must still name
    // the member and both the expected and the found type.
    QTest::newRow("wrong type deep inside")
        << QByteArray(R"({"plan_fact_status": {"facts": [{"object": {"uuid": 1}}]}})")
        << "\"uuid\": expected text, got integer";
}

void TstModelDecode::malformed() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    Decoded<Demand> d = decode<Demand>(bytes);
    QVERIFY(!d);
    QVERIFY2(d.error.contains(reason), qPrintable(d.error));
}

// Rows on both sides of kMaxJsonDepth pin the limit exactly, so a change of the constant moves the
// rows with it.
void TstModelDecode::nestingLimit_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");

    // nested(3) gives {"uuid":"d","x":[[]]}: one object and two lists. The depth must be at least
    // 1, or the bracket count turns negative.
    auto nested = [](int depth) {
        // {"uuid":"d","x": <depth-1 nested lists>}: the object itself is one level.
        return QByteArray(R"({"uuid":"d","x":)") + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') +
               '}';
    };
    QTest::newRow("at the limit") << nested(kMaxJsonDepth) << true;
    QTest::newRow("one past the limit") << nested(kMaxJsonDepth + 1) << false;
    // Nothing is ever closed here, so this input is a syntax error as well as too deep. It shows
    // that a million levels are refused without exhausting the stack.
    QTest::newRow("a million open lists") << QByteArray(1'000'000, '[') << false;
    QTest::newRow("a million open objects") << QByteArray(1'000'000, '{') << false;
    // The text holds 5,000 brackets, an escaped quote and two more brackets before its real
    // closing quote. The true depth is 1; a depth check that took the escaped quote for the end of
    // the text would count what follows it.
    QTest::newRow("brackets inside texts do not count")
        << QByteArray(R"({"uuid":")") + QByteArray(5000, '[') + QByteArray(R"(\"[{"})") << true;
}

void TstModelDecode::nestingLimit() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    Decoded<Demand> d = decode<Demand>(bytes);
    QCOMPARE(bool(d), readable);
    // Either reason will do, because the unclosed inputs break both rules and the test does not
    // fix which is noticed first.
    if (!readable)
        QVERIFY2(d.error.contains("nested deeper") || d.error.contains("parse error"), qPrintable(d.error));
}

void TstModelDecode::hugeLists() {
    // 200,000 work objects in one page and a demand row with a million labels decode without trouble.
    std::string objects = "[";
    for (int i = 0; i < 200'000; ++i) {
        if (i) objects += ',';
        // The radius goes through 0 to 299 and starts again. Object 150 thus has 150, while object
        // 300 has 0, which is no usable radius and must come out as the default.
        objects += R"({"uuid":"o)" + std::to_string(i) + R"(","track_areas":[{"data":{"radius":)" +
                   std::to_string(i % 300) + "}}]}";
    }
    objects += ']';
    Decoded<std::vector<OObject>> page = decodeList<OObject>(std::string_view(objects));
    QVERIFY2(page, qPrintable(page.error));
    QCOMPARE(page.value->size(), std::size_t(200'000));
    QCOMPARE(page.value->at(150).getRadius(), 150.0);
    QCOMPARE(page.value->at(300).getRadius(), OObject::kDefaultRadius);

    std::string row = R"({"demands":[{"uuid":"d","labels":[)";
    // One real label is followed by 999,999 nulls. The size check below therefore also shows that
    // null labels are kept as elements, and isPartTime() must cope with them.
    for (int i = 0; i < 1'000'000; ++i) row += i ? ",null" : "\"part_time\"";
    row += "]}]}";
    Decoded<DemandsData> data = decode<DemandsData>(std::string_view(row));
    QVERIFY2(data, qPrintable(data.error));
    QCOMPARE(data.value->demands.front().labels->size(), qsizetype(1'000'000));
    QVERIFY(data.value->demands.front().isPartTime());
}

void TstModelDecode::listAnswers_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");  // -1: unreadable

    QTest::newRow("empty list") << QByteArray("[]") << 0;
    QTest::newRow("two objects") << QByteArray(R"([{"uuid":"a"},{"uuid":"b"}])") << 2;
    QTest::newRow("object instead of a list") << QByteArray(R"({"uuid":"a"})") << -1;
    // One bad element fails the whole list; the readable ones before it are not handed out as a
    // partial result.
    QTest::newRow("null element") << QByteArray(R"([{"uuid":"a"},null])") << -1;
    QTest::newRow("text element") << QByteArray(R"(["a"])") << -1;
    QTest::newRow("element with a wrong member") << QByteArray(R"([{"uuid":"a"},{"title":5}])") << -1;
}

// For the unreadable rows any reason is accepted, as long as there is one.
void TstModelDecode::listAnswers() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    auto list = decodeList<OObject>(bytes);
    if (count < 0) {
        QVERIFY(!list);
        QVERIFY(!list.error.isEmpty());
    } else {
        QVERIFY2(list, qPrintable(list.error));
        QCOMPARE(int(list.value->size()), count);
    }
}

// The market's answer is read row by row as it is parsed; what comes out, demands or the failure's reason,
// is what reading its whole tree gives.
void TstModelDecode::marketAsWhole_data() {
    QTest::addColumn<QByteArray>("bytes");

    // A bare member without the outer braces, so that the rows below can place it before or after
    // the demands. The first demand refers to its organization, unit, speciality and object by
    // uuid, so both orders must link them equally.
    const QByteArray resources =
        R"("resources":{"organizations":{"o1":{"uuid":"o1","name":"Org"}},"units":{"u1":{"uuid":"u1"}},)"
        R"("specialities":{"s1":{"uuid":"s1","name":"Cashier"}},)"
        R"("objects":{"b1":{"latitude":"55.7","longitude":"37.6"}}})";
    const QByteArray row1 =
        R"({"uuid":"d1","ownerUuid":"o1","unitUuid":"u1","specialityUuid":"s1","objectUuids":["b1"],)"
        R"("datetimeBegin":"2025-01-16T06:00:00.000Z","datetimeEnd":"2025-01-16T15:00:00.000Z",)"
        R"("labels":["part_time"]})";
    const QByteArray row2 = R"({"uuid":"d2","status":"wait","intervals":[{"a":[1,2]}]})";
    QTest::newRow("resources after the rows")
        << "{\"demands\":[" + row1 + "," + row2 + "]," + resources + "}";
    QTest::newRow("resources before the rows")
        << "{" + resources + ",\"demands\":[" + row1 + "," + row2 + "]}";
    QTest::newRow("no rows") << QByteArray(R"({"demands":[]})");
    QTest::newRow("rows missing") << QByteArray(R"({"resources":{}})");
    QTest::newRow("rows not a list") << QByteArray(R"({"demands":{"d1":{"uuid":"d1"}}})");
    QTest::newRow("rows null") << QByteArray(R"({"demands":null})");
    QTest::newRow("null row") << "{\"demands\":[" + row1 + ",null]}";
    QTest::newRow("text row") << "{\"demands\":[\"d1\"," + row2 + "]}";
    QTest::newRow("list row") << "{\"demands\":[[" + row1 + "]]}";
    QTest::newRow("row with a wrong member") << "{\"demands\":[" + row1 + R"(,{"uuid":5}]})";
    // The input ends after a comma. Parsing the whole tree fails before any row is looked at, so
    // the streamed reading must report the syntax error too, although it meets the null row first.
    QTest::newRow("bad row, then a syntax error") << QByteArray(R"({"demands":[null,{"uuid":"d2"}],)");
    // Two faults at once, a unit that is a number and a null row. The streamed reading meets the
    // row first in the text, yet has to give the same reason as the whole tree.
    QTest::newRow("bad resource before a bad row")
        << QByteArray(R"({"demands":[{"uuid":"d1","unitUuid":"u1"},null],"resources":{"units":{"u1":7}}})");
    // The first list holds a null row and the second a readable one, so the two readings agree
    // only if they treat a repeated key alike.
    QTest::newRow("the key twice: the last list") << "{\"demands\":[null],\"demands\":[" + row2 + "]}";
    QTest::newRow("a list of answers") << "[{\"demands\":[" + row2 + "]}]";
    // The inner "demands" belongs to another object. Its null row must not be taken for a row of
    // the answer.
    QTest::newRow("rows deeper down") << "{\"page\":{\"demands\":[null]},\"demands\":[" + row2 + "]}";
}

void TstModelDecode::marketAsWhole() {
    QFETCH(QByteArray, bytes);
    const Decoded<DemandsData> streamed = decode<DemandsData>(bytes);
    const Decoded<Json> tree = parseJson(bytes);
    // A parse failure is rewrapped as a failed DemandsData, so that both readings have the same
    // type and a syntax error is compared like any other reason.
    const Decoded<DemandsData> whole =
        tree ? decodeValue<DemandsData>(*tree.value) : Decoded<DemandsData>::failure(tree.error);
    // The reasons come first, so a mismatch prints the text and not just true against false. The
    // values are compared as JSON text and only after success, since a failed result has none to
    // read.
    QCOMPARE(streamed.error, whole.error);
    QCOMPARE(bool(streamed), bool(whole));
    if (whole) QCOMPARE(streamed.value->toJson().dump(), whole.value->toJson().dump());
}

QTEST_GUILESS_MAIN(TstModelDecode)
#include "tst_model_decode.moc"
