// Round trips of every record family through its decoder and its JSON form, the request bodies, and the
// text forms that must never show a secret.
#include <QDir>
#include <QFile>
#include <QtTest>

#include <functional>
#include <map>

#include "models/absense.h"
#include "models/decode.h"
#include "models/demand_messages.h"
#include "models/documents.h"
#include "models/mark.h"
#include "models/object.h"
#include "models/organization_settings.h"
#include "models/password.h"
#include "models/pdn.h"
#include "models/proxy.h"
#include "models/push.h"
#include "models/user.h"
#include "models/user_data.h"

using namespace darnovi;

namespace {

using RoundTrip = std::function<Decoded<Json>(const QByteArray&)>;

// Erases the record type: whatever T is, the result has one signature, from bytes to Json, so
// records of unrelated types can share one table. The lambda captures nothing; T is fixed when the
// template is instantiated.
template <class T>
RoundTrip roundTrip() {
    return [](const QByteArray& bytes) -> Decoded<Json> {
        Decoded<T> d = decode<T>(bytes);
        // The decoder's message is carried over unchanged, because fixtures() searches it for the
        // text a case expects. The return also keeps d.value from being dereferenced when decoding
        // failed.
        if (!d) return Decoded<Json>::failure(d.error);
        Decoded<Json> out;
        out.value = d.value->toJson();
        return out;
    };
}

// Maps the "record" string of a fixture case to the round trip of that type. The keys must match
// the fixture text exactly, and a record family without a row here makes its cases fail in
// fixtures(). The table is built on the first call and then shared by every row.
const std::map<QString, RoundTrip>& families() {
    static const std::map<QString, RoundTrip> table = {
        {"Demand", roundTrip<Demand>()},
        {"DemandsData", roundTrip<DemandsData>()},
        {"DemandMarketBidsResponse", roundTrip<DemandMarketBidsResponse>()},
        {"DemandActionResponse", roundTrip<DemandActionResponse>()},
        {"MarkRequest", roundTrip<MarkRequest>()},
        {"Mark", roundTrip<Mark>()},
        {"MarksResponse", roundTrip<MarksResponse>()},
        {"AbsenseResponse", roundTrip<AbsenseResponse>()},
        {"OObject", roundTrip<OObject>()},
        {"ObjectDistanceResponse", roundTrip<ObjectDistanceResponse>()},
        {"AuthData", roundTrip<AuthData>()},
        {"LoginResponse", roundTrip<LoginResponse>()},
        {"UserData", roundTrip<UserData>()},
        {"GlobalSearch", roundTrip<GlobalSearch>()},
        {"DocumentSearch", roundTrip<DocumentSearch>()},
        {"Attach", roundTrip<Attach>()},
        {"Pdn", roundTrip<Pdn>()},
        {"PushType", roundTrip<PushType>()},
        {"PushSub", roundTrip<PushSub>()},
        {"OrganizationSettings", roundTrip<OrganizationSettings>()},
        {"PasswordComplexity", roundTrip<PasswordComplexity>()},
        {"OrganizationsData", roundTrip<OrganizationsData>()},
        {"SpecialitiesData", roundTrip<SpecialitiesData>()},
        {"Unit", roundTrip<Unit>()},
        {"ProxyResponse", roundTrip<ProxyResponse>()},
    };
    return table;
}

// Writes compact text with no indentation, which is why the expected literals below have no spaces
// between tokens. Those literals also list keys in non-alphabetical order, so they match only
// while Json keeps the order in which keys were inserted.
QByteArray dump(const Json& j) {
    return QByteArray::fromStdString(j.dump());
}

}  // namespace

// Qt Test pairs a slot with the "_data" slot of the same name: the data slot fills a table once,
// then the test slot runs once per row. The pairing is by name alone, so both must be renamed
// together.
class TstModelRecords : public QObject {
    Q_OBJECT
private slots:
    void fixtures_data();
    void fixtures();
    void requestBodies_data();
    void requestBodies();
    void textFormsHideSecrets_data();
    void textFormsHideSecrets();
    void organizationSettingsSurviveTheirStoredForm();
};

// Each fixture file is a list of cases {name, record, input, output | error}.
void TstModelRecords::fixtures_data() {
    // The columns must be declared before any row is added, and their order and types must match
    // the values streamed in below and the QFETCH types in fixtures().
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>(
        "expected");                     // JSON text of the written form; empty when an error is expected
    QTest::addColumn<QString>("error");  // part of the error text
    // MODELS_FIXTURE_DIR has to be defined by the build as a string literal, since QStringLiteral
    // accepts nothing else.
    const QDir dir(QStringLiteral(MODELS_FIXTURE_DIR));
    // Sorting by name keeps the row order the same on every machine. Subdirectories are not
    // searched.
    const auto files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // A wrong directory would otherwise give an empty table and no case would be checked, so
    // finding no files counts as a failure.
    QVERIFY(!files.isEmpty());
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Json::parse throws on malformed text, and nothing here catches it, so a broken fixture
        // file cannot pass as an empty one.
        const Json cases = Json::parse(f.readAll().toStdString());
        for (const Json& c : cases) {
            // The file name in front keeps rows apart when two files use the same case name.
            const QString label =
                name + QStringLiteral(": ") + QString::fromStdString(c.at("name").get<std::string>());
            // The input is parsed and written again, so the decoder sees compact JSON rather than
            // the file's own bytes; malformed JSON or odd spacing cannot be tested this way. A
            // case with both "output" and "error" is treated as an error case. With neither, both
            // columns stay empty and the comparison fails, because dumped JSON is never empty
            // text.
            QTest::newRow(qPrintable(label))
                << QString::fromStdString(c.at("record").get<std::string>()) << dump(c.at("input"))
                << (c.contains("output") ? dump(c.at("output")) : QByteArray())
                << (c.contains("error") ? QString::fromStdString(c.at("error").get<std::string>())
                                        : QString());
        }
    }
}

void TstModelRecords::fixtures() {
    QFETCH(QString, record);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(QString, error);
    // The lookup is checked before the iterator is used, so a misspelt record name reports that
    // name instead of dereferencing end().
    auto family = families().find(record);
    QVERIFY2(family != families().end(), qPrintable(record));
    const Decoded<Json> out = family->second(input);
    // An empty error column is what marks a case as expected to succeed.
    if (error.isEmpty()) {
        QVERIFY2(out, qPrintable(out.error));
        // Comparing the texts also compares the order of the keys.
        QCOMPARE(dump(*out.value), expected);
        // What a record writes, it reads back unchanged (the preferences and marks.json rely on it). The
        // aggregated answer is the exception: its rows are camel case and its written form is not.
        if (record != QLatin1String("DemandsData")) {
            // The second pass starts from the expected text, which the comparison above has just
            // shown to equal the first output. This makes the written form a fixed point: decoding
            // it and writing it again changes nothing.
            const Decoded<Json> again = family->second(expected);
            QVERIFY2(again, qPrintable(again.error));
            QCOMPARE(dump(*again.value), expected);
        }
    } else {
        // If decoding succeeds against expectation, the message shows what was decoded. The
        // condition is needed because value may be read only on success.
        QVERIFY2(!out, out ? out.value->dump().c_str() : "");
        // A fragment is enough, so a fixture can name the offending field without repeating the
        // whole message.
        QVERIFY2(out.error.contains(error), qPrintable(out.error));
    }
}

// The bodies are built and written here, while the table is filled; requestBodies() only compares
// two finished texts.
void TstModelRecords::requestBodies_data() {
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected");

    // object_uuid is left unset on purpose: it must still appear, as null, between track_type and
    // geo_data.
    MarkRequest mark;
    mark.employee_uuid = "e1";
    mark.track_time = 1700000000;
    mark.track_type = "in";
    mark.photo_content_encoded = "";
    mark.geo_data = GpsData{55.0, 37.0};
    QTest::newRow("mark: unset object uuid as null, empty photo kept, coordinates as reals")
        << dump(mark.toJson())
        << QByteArray(R"({"employee_uuid":"e1","track_time":1700000000,"track_type":"in","object_uuid":null,)"
                      R"("geo_data":{"latitude":55.0,"longitude":37.0},"photo_content_encoded":""})");

    DemandRequest plain;
    plain.dateBegin = "2024-03-01";
    plain.dateEnd = "2024-03-31";
    plain.unitUuids = QStringList{"u1"};
    plain.ownerUuids = QStringList{"u1"};
    // Set but empty, which differs from unset in the type yet gives the same result here: the key
    // is missing from the expected text.
    plain.specialityUuids = QStringList{};
    plain.statuses = QStringList{"assigned"};
    plain.assignedEmployeeUuids = QStringList{"e1"};
    QTest::newRow("demand query: empty speciality list left out")
        << dump(NewDemandRequest{{plain}}.toJson())
        << QByteArray(R"({"filters":[{"unitUuids":["u1"],"dateBegin":"2024-03-01","dateEnd":"2024-03-31",)"
                      R"("ownerUuids":["u1"],"statuses":["assigned"],"assignedEmployeeUuids":["e1"]}],)"
                      R"("attributes":["demand.*"]})");

    // Unset members do not all behave alike: the dates are written as null, while ownerUuids and
    // assignedEmployeeUuids disappear.
    DemandRequest market;
    market.unitUuids = QStringList{"u1"};
    market.specialityUuids = QStringList{"s1"};
    market.statuses = QStringList{"assigned", "wait_on_market"};
    // Contract is filled by position: begin, end, contractor, customer units, customers. The last
    // two are both string lists, so swapping them would still compile. The privateRules part of
    // the expected text is not set here; toJson adds it.
    market.market = Market{Contract{"2024-03-01", "2024-03-31", "c1", QStringList{"u1"}, QStringList{"o1"}}};
    QTest::newRow("market query: no date written as null, contract after the fixed rules")
        << dump(market.toJson())
        << QByteArray(
               R"({"unitUuids":["u1"],"dateBegin":null,"dateEnd":null,"specialityUuids":["s1"],)"
               R"("statuses":["assigned","wait_on_market"],"market":{"privateRules":{"types":["own_staff"]},)"
               R"("contract":{"dateBegin":"2024-03-01","dateEnd":"2024-03-31","contractorUuid":"c1",)"
               R"("customerUnitUuids":["u1"],"customerUuids":["o1"]}}})");

    // Revoking writes the two unused ids as null, whereas the send-bid row below leaves
    // market_bid_uuid out entirely. The null or missing key is part of each action's form.
    QTest::newRow("revoke body")
        << dump(DemandActionRequest::revokeBid("d1", "b1").toJson())
        << QByteArray(R"({"demand_uuid":"d1","actions":[{"action":"revoke-bid-on-market","data":)"
                      R"({"market_uuid":null,"contractor_employee_uuid":null,"market_bid_uuid":"b1"}}]})");
    QTest::newRow("send-bid body")
        << dump(DemandActionRequest::sendBid("d1", "m1", "e1").toJson())
        << QByteArray(R"({"demand_uuid":"d1","actions":[{"action":"send-bid-on-market","data":)"
                      R"({"market_uuid":"m1","contractor_employee_uuid":"e1"}}]})");
    // The limit is text, not a number, and the list of ids is wrapped as an operator and operand
    // pair: ["in",["d1","d2"]].
    QTest::newRow("market bids search")
        << dump(DemandMarketBidRequest{"-1", "demand-market-bids", DemandUuidFilters{{"d1", "d2"}}}.toJson())
        << QByteArray(
               R"({"limit":"-1","model":"demand-market-bids","filters":{"demand_uuid":["in",["d1","d2"]]}})");

    // One unit list feeds two places in the frame: the top-level unitUuids and the one inside
    // ownStaffFilter. Unlike in the demand query, an empty speciality list is kept as [].
    // setFrame() already returns bytes, so dump() is not used.
    DemandFilter filter{"org", "2024-03-01", "2024-03-31", QStringList{"u1"}, QStringList{}};
    QTest::newRow("websocket set frame")
        << filter.setFrame()
        << QByteArray(R"({"action":"setDemandFilter","filter":{"organizationUuid":"org",)"
                      R"("customerUuid":null,"startDate":"2024-03-01","endDate":"2024-03-31",)"
                      R"("unitUuids":["u1"],"specialityUuids":[],"ownStaffFilter":)"
                      R"({"unitUuids":["u1"]},"requestsFilter":{"customerOrganizationsUuids":[],)"
                      R"("customerUnitsUuids":[]}}})");
    QTest::newRow("websocket drop frame")
        << DemandFilter::dropFrame() << QByteArray(R"({"action":"dropDemandFilter"})");

    // Only the employee and the two dates are supplied; the limit, model name and attribute list
    // come from the request type. The dates become one "between" condition in ISO form.
    MarksRequest reports{MarksRequestFilters{"e1", QDate(2024, 3, 1), QDate(2024, 3, 31)}};
    QTest::newRow("reports search with a period")
        << dump(reports.toJson())
        << QByteArray(
               R"({"limit":"-1","model":"reports","filters":{"employee_uuid":["=","e1"],)"
               R"("datetime":["between",["2024-03-01","2024-03-31"]]},"attributes":["begin_time","end_time",)"
               R"("speciality","object","organization","id","type","standard_photo_uri_by_date",)"
               R"("begin_photo_uri","end_photo_uri","comment","working_time","deleted",)"
               R"("employee_personnel_number","datetime"]})");
    // Without dates the whole datetime condition is dropped rather than written with nulls. The
    // filters are written alone here, without the surrounding request.
    QTest::newRow("reports search without a period")
        << dump(MarksRequestFilters{"e1", std::nullopt, std::nullopt}.toJson())
        << QByteArray(R"({"employee_uuid":["=","e1"]})");
    QTest::newRow("absences search")
        << dump(AbsenseRequest{AbsenseFilters{QDate(2024, 3, 1), QDate(2024, 3, 31)}}.toJson())
        << QByteArray(
               R"({"filters":{"date_start":["between",["2024-03-01","2024-03-31"]]},"limit":"50",)"
               R"("attributes":["uuid","date_start","date_end","employee_uuid","document_uuid","time_qualifier"]})");

    // Only uuid is set, and the expected attachment repeats it as file_uuid: "f1" appears under
    // both keys, while the other attachment fields are null.
    Attach photo;
    photo.uuid = "f1";
    // The unset arguments surface as null for uuid and date_end, and the state is "new" though it
    // is not passed in. Json{{"num", "1"}} becomes an object, because a list of pairs that start
    // with a string is read as keys and values.
    QTest::newRow("new document without an end date")
        << dump(DocumentEditRequest::make(std::nullopt, QDate(2024, 1, 2), std::nullopt, 3, "e1", {photo},
                                          Json{{"num", "1"}})
                    .toJson())
        << QByteArray(
               R"({"uuid":null,"document_type_id":3,"date_start":"2024-01-02","date_end":null,)"
               R"("dv_organization_uuid":null,"dv_object_uuid":null,"dv_speciality_uuid":null,)"
               R"("dv_employee_uuid":"e1","state":"new","attaches":[{"filename":null,"mimetype":null,)"
               R"("description":null,"location_uri":null,"filesize":null,"uuid":"f1","file_uuid":"f1",)"
               R"("created_at":null,"creator_user_uuid":null}],"fields":{"num":"1"}})");

    // Optional parts that are unset vanish, but the phone is always written, as the next row shows
    // with null.
    SendResetShortCodeRequest codeOnly;
    codeOnly.mobile_number = "+79990000000";
    QTest::newRow("reset code request: unset password and code left out")
        << dump(codeOnly.toJson()) << QByteArray(R"({"mobile_number":"+79990000000"})");
    QTest::newRow("reset code request: no phone written as null")
        << dump(SendResetShortCodeRequest{}.toJson()) << QByteArray(R"({"mobile_number":null})");
    QTest::newRow("sign-in body") << dump(LoginRequest{"+7999", "pw"}.toJson())
                                  << QByteArray(R"({"login":"+7999","password":"pw","auth_type":"phone"})");
    // The order is phone, new password, current password. All three are strings, so a swap would
    // compile and show only in this comparison.
    QTest::newRow("password change body")
        << dump(PasswordRequest{"+7999", "new", "old"}.toJson())
        << QByteArray(R"({"auth_phone":"+7999","password":"new","current_password":"old"})");
    QTest::newRow("push token without device")
        << dump(PushTokenRequest{"tok", std::nullopt}.toJson()) << QByteArray(R"({"token":"tok"})");
    QTest::newRow("push token with device")
        << dump(PushTokenRequest{"tok", TokenData{"windows", "pc"}}.toJson())
        << QByteArray(R"({"token":"tok","tokenData":{"platform":"windows","device":"pc"}})");
    QTest::newRow("personal-data request: two lines, an empty value keeps its arrow")
        << dump(PdnRequest::create({{"Фамилия", "Петров"}, {"Имя", ""}}).toJson())
        << QByteArray(R"({"action":"create","data":{"message":"Фамилия -> Петров\nИмя -> "}})");
    QTest::newRow("personal-data request: no changes")
        << dump(PdnRequest::create({}).toJson())
        << QByteArray(R"({"action":"create","data":{"message":""}})");
    QTest::newRow("shift-task proxy")
        << dump(ProxyRequest::shiftAssignment(42).toJson())
        << QByteArray(R"({"method":"GET","url":"/model-api/cutting/shift-assignment?id=42"})");
    QTest::newRow("nearby objects") << dump(ObjectDistanceRequest{Point{55.5, 37.0}}.toJson())
                                    << QByteArray(R"({"point":{"latitude":55.5,"longitude":37.0}})");
    // Limit and offset are sent as strings, like the limits in the searches above.
    QTest::newRow("reference page") << dump(ObjectsLimitRequest{"300", "600"}.toJson())
                                    << QByteArray(R"({"limit":"300","offset":"600"})");
}

void TstModelRecords::requestBodies() {
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    // A byte comparison, so key order, number form (55.0 against 55) and null against a missing
    // key all count.
    QCOMPARE(written, expected);
}

// Each row gives the exact text form and the strings that must not occur in it. A new field
// holding a credential needs its value in the secrets column too.
void TstModelRecords::textFormsHideSecrets_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("secrets");

    QTest::newRow("sign-in request") << LoginRequest{"+7999", "Pa$$w0rd"}.toString()
                                     << QStringLiteral("LoginRequest{login: +7999, password: ***}")
                                     << QStringList{"Pa$$w0rd"};
    // Two fields stay unset to show that they print as null, while the token that is set prints as
    // ***. The mask therefore still tells whether a value was present.
    LoginResponse answer;
    answer.access_token = "eyJ.secret.token";
    answer.expires_in = 3600;
    QTest::newRow("sign-in answer") << answer.toString()
                                    << QStringLiteral(
                                           "LoginResponse{access_token: ***, expires_in: 3600, "
                                           "need_password_renewal: null, session_limit: null}")
                                    << QStringList{"eyJ.secret.token"};
    // Here the passwords are not masked but missing altogether, field names included.
    QTest::newRow("password change") << PasswordRequest{"+7999", "NewPass1!", "OldPass1!"}.toString()
                                     << QStringLiteral("PasswordRequest{auth_phone: +7999}")
                                     << QStringList{"NewPass1!", "OldPass1!"};
    SendResetShortCodeRequest reset;
    reset.mobile_number = "+7999";
    reset.new_password = "NewPass1!";
    reset.short_code = "583920";
    QTest::newRow("reset by code") << reset.toString()
                                   << QStringLiteral(
                                          "SendResetShortCodeRequest{mobile_number: +7999, new_password: "
                                          "***, short_code: ***, isTemporary: false}")
                                   << QStringList{"NewPass1!", "583920"};
    QTest::newRow("push token") << PushTokenRequest{"fcm-device-token", std::nullopt}.toString()
                                << QStringLiteral("PushTokenRequest{token: ***, tokenData: null}")
                                << QStringList{"fcm-device-token"};
    MarkRequest mark;
    mark.employee_uuid = "e1";
    // 80 characters are longer than the cut of 50, so the cut has to take effect.
    mark.photo_content_encoded = QString(80, QLatin1Char('A'));
    QTest::newRow("mark: photo cut to 50 characters")
        << mark.toString()
        << QStringLiteral(
               "MarkRequest{employee_uuid: e1, object_uuid: null, track_time: null, track_type: null, "
               "photo_content_encoded: ") +
               QString(50, QLatin1Char('A')) + QStringLiteral(", geo_data: null}")
        << QStringList{QString(51, QLatin1Char('A'))};
}

void TstModelRecords::textFormsHideSecrets() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QStringList, secrets);
    QCOMPARE(text, expected);
    // The exact comparison above already fixes the text. This check still fails if a secret is
    // ever copied into the expected string along with the output.
    for (const QString& s : secrets) QVERIFY2(!text.contains(s), qPrintable(s));
}

// The preferences keep the settings as the JSON text of toJson; reading that back must answer the same.
void TstModelRecords::organizationSettingsSurviveTheirStoredForm() {
    // The answers go from full to empty: all sections present, only the geoposition section, an
    // explicit null, and no key at all. Null and missing are kept apart because a decoder may take
    // different paths for them.
    const char* answers[] = {
        R"({"app_reports_config":{"photo_recognition_config":{"required":true,"agreements_uuids":[]},)"
        R"("geoposition_config":{"required":true,"agreements_uuids":["a"]},)"
        R"("another_employee_report_config":{"recognition_type":"photo"}}})",
        R"({"app_reports_config":{"geoposition_config":{"required":true,"agreements_uuids":[]}}})",
        R"({"app_reports_config":null})",
        R"({})",
    };
    for (const char* answer : answers) {
        const auto first = decode<OrganizationSettings>(QByteArray(answer));
        QVERIFY2(first, qPrintable(first.error));
        // Goes through the same steps as storing: write to JSON text, then decode that text
        // afresh.
        const auto stored = decode<OrganizationSettings>(dump(first.value->toJson()));
        QVERIFY2(stored, qPrintable(stored.error));
        // The answers of the accessors are compared, not the JSON, so the stored text may differ
        // from the server's as long as every decision stays the same.
        QCOMPARE(stored.value->faceRequired(), first.value->faceRequired());
        QCOMPARE(stored.value->geoRequired(), first.value->geoRequired());
        QCOMPARE(stored.value->friendRecoTypeFace(), first.value->friendRecoTypeFace());
    }
}

// Runs on QCoreApplication, so no display is needed. The moc include below is required because the
// Q_OBJECT class is defined in this .cpp file rather than in a header.
QTEST_GUILESS_MAIN(TstModelRecords)
#include "tst_model_records.moc"
