// The simulator's platform endpoints through real HTTPS and WSS on loopback: every answer decodes with the
// client's own record decoders, and the demand actions, marks, password flows, documents and the QR image
// behave as the client expects of the platform.
#include "platform/device_clock.h"
#include "sim_fixture.h"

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
#include "models/reference.h"
#include "models/user.h"
#include "models/user_data.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <functional>
#include <set>

using darnovi::sim::Json;
using darnovi::test::HttpResult;
using darnovi::test::scaledMs;
using darnovi::test::SimFixture;
namespace dv = darnovi;

// Both sides are compared as serialized text, so a mismatch prints the two JSON texts, and 1
// differs from 1.0 or "1". QCOMPARE leaves the enclosing function on failure, so the macro belongs
// in functions returning void. The parentheses in Json(actual) matter: braces around a Json value
// can wrap it in a one-element array.
#define JSON_COMPARE(actual, expected) \
    QCOMPARE(QString::fromStdString(Json(actual).dump()), QString::fromStdString(Json(expected).dump()))

namespace {

// The identifiers below repeat records of the simulator's seeded data set; changing that data
// means changing them here too. The demo login is the one call() signs requests with unless a test
// names another.
const QString kDemoLogin = QStringLiteral("79990000001");
const QString kExpiredLogin = QStringLiteral("79990000003");
const QString kDemoEmployee = QStringLiteral("9c4d2a30-0000-4000-8000-300000000001");
const QString kOtherEmployee = QStringLiteral("9c4d2a30-0000-4000-8000-300000000002");
const QString kDemoUser = QStringLiteral("5b2e7c10-0000-4000-8000-200000000001");
const QString kOwnUnit = QStringLiteral("0f6a1c2e-3b4d-4e5f-8a9b-100000000001");
const QString kObject = QStringLiteral("7a1b3c40-0000-4000-8000-400000000001");
// A demand offered on kMarket1 that the demo user has not responded to and that is dated tomorrow;
// the action, refusal and date tests each rely on part of this.
const QString kNewDemand = QStringLiteral("d1e2f3a4-0000-4000-8000-700000000008");
const QString kAutoAssignDemand = QStringLiteral("d1e2f3a4-0000-4000-8000-700000000010");
const QString kMarket1 = QStringLiteral("e5f6a7b8-0000-4000-8000-800000000001");
const QString kMarket2 = QStringLiteral("e5f6a7b8-0000-4000-8000-800000000002");

// Json takes std::string and not QString, so Qt text passes through here on its way into a request
// body.
std::string str(const QString& s) {
    return s.toStdString();
}

// Serializes without indentation. The Json must hold valid UTF-8, because dump() throws on broken
// sequences.
QByteArray dump(const Json& j) {
    return QByteArray::fromStdString(j.dump());
}

// The month around today, as the demand screens ask for it.
std::pair<QString, QString> period() {
    // Today comes from the simulator itself, so the window is centred on the same day that the
    // seeded relative dates were resolved against. It reaches 40 days each way, 80 days from its
    // first date to its last, written as yyyy-MM-dd.
    const QDate today = darnovi::sim::SimState::today();
    return {today.addDays(-40).toString(Qt::ISODate), today.addDays(40).toString(Qt::ISODate)};
}

// Builds the body for both demand endpoints. The base filter asks for demands of the own unit
// already assigned to the demo employee; the market variant then rewrites it in place.
QByteArray demandQuery(bool market) {
    const auto [from, to] = period();
    // Json::array() is spelled out so that the empty "unitUuids" is sent as [] and not as null.
    Json filter = {{"unitUuids", Json::array()},
                   {"dateBegin", str(from)},
                   {"dateEnd", str(to)},
                   {"ownerUuids", Json::array({kOwnUnit.toStdString()})},
                   {"statuses", Json::array({"assigned"})},
                   {"assignedEmployeeUuids", Json::array({kDemoEmployee.toStdString()})}};
    if (market) {
        // As the client asks: the first customer of the contracts as owner, the own unit as contractor.
        const std::string customer = "0f6a1c2e-3b4d-4e5f-8a9b-100000000004";
        // An assignee filter would limit the market query to demands the demo employee already
        // has, while the tests also need open ones and ones with a bid. For the same reason
        // "wait_on_market" joins the statuses below.
        filter.erase("assignedEmployeeUuids");
        filter["ownerUuids"] = Json::array({customer});
        filter["statuses"] = Json::array({"assigned", "wait_on_market"});
        // The contract part repeats the period and names the parties: the own unit as contractor
        // and the same customer that was just set as owner. If the customer is changed in one
        // place only, the two parts of the filter no longer agree.
        filter["market"] = {{"privateRules", {{"types", {"own_staff"}}}},
                            {"contract",
                             {{"dateBegin", str(from)},
                              {"dateEnd", str(to)},
                              {"contractorUuid", kOwnUnit.toStdString()},
                              {"customerUnitUuids", Json::array()},
                              {"customerUuids", Json::array({customer})}}}};
    }
    // The filter is wrapped in a list because the endpoints take "filters" as a list; a bare
    // object is refused with 400, as badInput shows.
    return dump(Json{{"filters", Json::array({filter})}, {"attributes", Json::array({"demand.*"})}});
}

// Checks an answer body with the client's decoder; the failure text, or empty when it decoded with content.
using BodyCheck = std::function<QString(const QByteArray&)>;

// Makes a check for an answer that is one record. Decoding alone may succeed on a record whose
// optional members are all missing, so a caller can pass a predicate for the members it needs.
// Without one, successful decoding is enough.
template <class T>
BodyCheck record(std::function<bool(const T&)> hasContent = {}) {
    // The predicate is captured by value, because the check is stored in the endpoint table and
    // runs long after record() has returned.
    return [hasContent](const QByteArray& body) -> QString {
        const dv::Decoded<T> d = dv::decode<T>(body);
        // The error has to be returned before the predicate runs, since d.value is dereferenced
        // for it.
        if (!d) return d.error;
        if (hasContent && !hasContent(*d.value))
            return QStringLiteral("decoded without the expected content");
        return {};
    };
}

// Makes a check for an answer that is a list. The default minimum is 1, because an empty list also
// decodes and would prove nothing about the element type. With list<dv::OObject>(4), an answer of
// three objects gives "3 elements, expected 4".
template <class T>
BodyCheck list(std::size_t atLeast = 1) {
    return [atLeast](const QByteArray& body) -> QString {
        const auto d = dv::decodeList<T>(body);
        if (!d) return d.error;
        if (d.value->size() < atLeast)
            return QStringLiteral("%1 elements, expected %2").arg(d.value->size()).arg(atLeast);
        return {};
    };
}

// Counts the elements of an optional list and treats a missing list as empty, so the predicates
// can compare sizes without testing the optional first. Elements are counted as they stand,
// without looking into them.
template <class T>
std::size_t filled(const std::optional<T>& list) {
    return list ? list->size() : 0;
}

// One row of the endpoint table: the request to send and the check for the body of its 200 answer.
// The name becomes the test row's title.
struct Endpoint {
    const char* name;
    QByteArray method;
    QString path;
    QByteArray body;
    BodyCheck check;
    bool documents = false;
};

// The table is built anew on each call, because the query bodies depend on today's date. The test
// finds its row by index, so the order of the rows must not vary between calls.
std::vector<Endpoint> endpoints() {
    const auto [from, to] = period();
    // Most limits below are minimums, so records can be added to the seeded data without breaking
    // the rows. The exceptions are exact: one bid for the demand named in the query, two
    // contracts, and a granule of 30 minutes for shift 5004. Removing seeded records, or adding to
    // those exact sets, means adjusting the rows here.
    return {
        {"account", "GET", "/quarnApi/auth", {}, record<dv::AuthData>([](const dv::AuthData& a) {
             return a.user.has_value();
         })},
        {"employee",
         "GET",
         "/quarnApi/employees/" + kDemoEmployee,
         {},
         record<dv::UserData>(
             [](const dv::UserData& u) { return u.natural_person && u.object && u.speciality; })},
        {"organisation settings",
         "GET",
         "/quarnApi/organization-settings",
         {},
         record<dv::OrganizationSettings>([](const dv::OrganizationSettings& s) { return s.geoRequired(); })},
        {"own demands", "POST", "/quarnApi/demand-aggregate-filter", demandQuery(false),
         record<dv::DemandsData>([](const dv::DemandsData& d) { return d.demands.size() >= 5; })},
        {"market demands", "POST", "/quarnApi/demand-aggregate-market-filter", demandQuery(true),
         record<dv::DemandsData>([](const dv::DemandsData& d) { return d.demands.size() >= 5; })},
        {"market bids", "POST", "/quarnApi/search/demand-market-bids",
         R"({"limit":"-1","model":"demand-market-bids","filters":{"demand_uuid":["in",["d1e2f3a4-0000-4000-8000-700000000012"]]}})",
         record<dv::DemandMarketBidsResponse>(
             [](const dv::DemandMarketBidsResponse& r) { return filled(r.demandMarketBids) == 1; })},
        {"contracts", "POST", "/quarnApi/search/demand-contracts?recursiveAttributes=1",
         dump(Json{{"model", "demand-contracts"},
                   {"filters",
                    {{"contractorOrganizationUuids", {str(kOwnUnit)}},
                     {"periodBegin", str(from) + "T00:00:00.000Z"},
                     {"periodEnd", str(to) + "T00:00:00.000Z"},
                     {"limit", "10"},
                     {"offset", "0"}}},
                   {"search", ""},
                   {"limit", "10"},
                   {"attributes", {"customer_organization.name", "customer_organization.uuid"}}}),
         [](const QByteArray& body) -> QString {
             // The third argument turns exceptions off: text that is not JSON gives a discarded
             // value, which is not an object, so the row fails with "no contracts" and a parse
             // error does not escape from the check.
             const Json answer = Json::parse(body.toStdString(), nullptr, false);
             if (!answer.is_object() || !answer.contains("demand-contracts"))
                 return QStringLiteral("no contracts");
             // The answer is taken apart as plain Json, and the customer organisation of each
             // contract is given to the client's decoder on its own. The first one that fails to
             // decode ends the check with the decoder's own error text.
             for (const Json& c : answer["demand-contracts"]) {
                 const auto org = dv::decodeValue<dv::Organization>(c.value("customer_organization", Json()));
                 if (!org) return org.error;
             }
             // The count is exact, so it also catches contracts that the contractor and period
             // filters should have left out.
             return answer["demand-contracts"].size() == 2 ? QString()
                                                           : QStringLiteral("expected two contracts");
         }},
        {"reports", "POST", "/quarnApi/search/reports",
         dump(Json{{"limit", "-1"},
                   {"model", "reports"},
                   {"filters",
                    {{"employee_uuid", {"=", str(kDemoEmployee)}},
                     {"datetime", {"between", {str(from), str(to)}}}}},
                   {"attributes", {"begin_time", "end_time"}}}),
         record<dv::MarksResponse>([](const dv::MarksResponse& r) { return filled(r.reports) >= 4; })},
        {"absences", "POST", "/quarnApi/search/employee-state-items",
         dump(Json{{"filters", {{"date_start", {"between", {str(from), str(to)}}}}},
                   {"limit", "50"},
                   {"attributes", {"uuid", "date_start"}}}),
         record<dv::AbsenseResponse>(
             [](const dv::AbsenseResponse& r) { return filled(r.employee_states) >= 3; })},
        {"objects", "GET", "/quarnApi/objects?limit=10&offset=0&with=track_areas", {}, list<dv::OObject>(4)},
        {"object search",
         "GET",
         "/quarnApi/objects?limit=10&offset=0&with=track_areas&search=%D0%B0%D1%80%D0%B1%D0%B0%D1%82",
         {},
         list<dv::OObject>(1)},
        {"object distance", "POST", "/quarnApi/object-distance",
         R"({"point":{"latitude":55.7602,"longitude":37.6085}})", list<dv::ObjectDistanceResponse>(2)},
        {"owner unit", "GET", "/quarnApi/get-owner-unit", {}, record<dv::Unit>([](const dv::Unit& u) {
             // Compares the identity and not just the presence of a unit: the demand queries name
             // this same unit as owner and as contractor.
             return u.uuid == kOwnUnit;
         })},
        {"organisations", "POST", "/quarnApi/search/organizations", R"({"limit":"300","offset":"0"})",
         record<dv::OrganizationsData>(
             [](const dv::OrganizationsData& d) { return filled(d.organizations) >= 4; })},
        {"specialities", "POST", "/quarnApi/search/specialities", R"({"limit":"100"})",
         record<dv::SpecialitiesData>(
             [](const dv::SpecialitiesData& d) { return filled(d.specialities) >= 4; })},
        {"password rules",
         "GET",
         "/quarnApi/password-complexity",
         {},
         record<dv::PasswordComplexity>(
             [](const dv::PasswordComplexity& p) { return p.min_password_length.has_value(); })},
        {"pdn requests", "GET", "/quarnApi/pdn-requests?limit=100&offset=0", {}, list<dv::Pdn>(3)},
        {"push types", "GET", "/quarnApi/push-msg-type", {}, list<dv::PushType>(3)},
        {"push subscriptions", "GET", "/quarnApi/push-user-subscribe", {}, list<dv::PushSub>(3)},
        {"subscribe", "POST", "/quarnApi/push-user-subscribe",
         dump(Json{{"push_msg_type_uuid", "a0b1c2d3-0000-4000-8000-a00000000053"},
                   {"user_uuid", str(kDemoEmployee)}}),
         record<dv::PushSub>()},
        {"shift tasks", "POST", "/quarnApi/ap-proxy",
         R"({"method":"GET","url":"/model-api/cutting/shift-assignment?id=5004"})",
         record<dv::ProxyResponse>(
             [](const dv::ProxyResponse& p) { return filled(p.atoms) >= 5 && p.granuleMinutes == 30; })},
        {"documents", "POST", "/documents-ms/search", dump(Json{{"dv_employee_uuids", {str(kDemoEmployee)}}}),
         list<dv::DocumentSearch>(4), true},
        {"document types", "GET", "/documents-ms/document-types", {}, list<dv::DocumentType>(4), true},
    };
}

// Starts from a complete, valid arrival of the demo employee and applies the changes on top, so
// each test row states just what makes it different. The time is in whole seconds, while the
// simulator's clock gives milliseconds.
QByteArray markBody(Json changes = Json::object()) {
    Json mark = {{"employee_uuid", str(kDemoEmployee)},
                 {"track_time", darnovi::sim::SimState::nowMs() / 1000},
                 {"track_type", "in"},
                 {"object_uuid", str(kObject)},
                 {"geo_data", {{"latitude", 55.7616}, {"longitude", 37.6091}}},
                 {"object_address", "г. Москва, Тверская ул., д. 12"},
                 {"is_on_object", true},
                 {"photo_content_encoded", ""}};
    // A null in the changes removes the member, so this helper cannot send an explicit null. Other
    // values replace the whole top-level member without merging: {"geo_data", {55.7, 37.6}} turns
    // the object into a list.
    for (const auto& [key, value] : changes.items()) {
        if (value.is_null()) {
            mark.erase(key);
        } else {
            mark[key] = value;
        }
    }
    return dump(mark);
}

}  // namespace

// All tests share one running simulator and reach it over the network through the fixture. They
// also look directly into its state through _fx.sim(), to prove what a request did or did not
// store. No test may rely on what an earlier one left behind.
class TestSimEndpoints : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip all the test functions, so none of them has to check that
    // the simulator is running.
    void initTestCase() { QVERIFY2(_fx.start(), qPrintable(_fx.error())); }
    // Qt Test runs this before every test function and again before each data row, so a row that
    // changes a password or stores a mark does not affect the next. It also has to leave the
    // journal empty, because one test expects exactly two entries.
    void init() { _fx.sim().reset(); }

    void everyEndpointAnswersTheClientsShape_data();
    void everyEndpointAnswersTheClientsShape();
    void seededDemandsCoverEveryType();
    void relativeDatesResolved();
    void demandActionChangesStateAndAnnounces();
    void demandActionRefusals();
    void sendMark_data();
    void sendMark();
    void marksBecomeReportsWithPhotos();
    void recoveryByShortCode();
    void temporaryPassword();
    void passwordChange_data();
    void passwordChange();
    void expiredPasswordUntilChanged();
    void appVersionGate_data();
    void appVersionGate();
    void qrImageDecodesToEmployee();
    void faceSearch();
    void uploadAndDocuments();
    void badInput_data();
    void badInput();
    void queuedAnswerOverridesNewPaths();
    void closeAfterBodyActsUnanswered();

private:
    // Sends a request as a signed-in user, the demo user by default. An empty login leaves the
    // token header out. The headers are taken by value, so adding the token does not touch the
    // caller's list.
    HttpResult call(const QByteArray& method, const QString& path, const QByteArray& body = {},
                    const QString& login = kDemoLogin, QList<QPair<QByteArray, QByteArray>> headers = {}) {
        if (!login.isEmpty()) headers.append({"X-Access-Token", _fx.tokenFor(login).toUtf8()});
        return _fx.request(method, path, body, headers);
    }
    // Signs in without a token and returns the answer whatever its status, because many tests
    // expect the sign-in to be refused.
    HttpResult signIn(const QString& login, const QString& password) {
        return _fx.request(
            "POST", "/quarnApi/auth",
            dump(Json{{"login", str(login)}, {"password", str(password)}, {"auth_type", "phone"}}));
    }
    std::vector<dv::Demand> marketDemands();

    // Started once in initTestCase and kept for the whole run; init() resets the simulator's state
    // but does not restart the fixture.
    SimFixture _fx;
};

void TestSimEndpoints::everyEndpointAnswersTheClientsShape_data() {
    QTest::addColumn<int>("index");
    const auto all = endpoints();
    // The row carries just the index of the endpoint, and the test builds the table again and
    // takes the same element. Thus the request and its check need no columns of their own.
    for (std::size_t i = 0; i < all.size(); ++i) QTest::newRow(all[i].name) << int(i);
}

// Every endpoint answers the demo user with a body the client's decoders read with content, and refuses a
// request without a token (or with an unknown one) with 401 "invalid_token".
void TestSimEndpoints::everyEndpointAnswersTheClientsShape() {
    QFETCH(int, index);
    const Endpoint e = endpoints()[std::size_t(index)];
    const HttpResult answer = call(e.method, e.path, e.body);
    // The status is checked first with the body as the failure text, so a refusal shows the
    // server's own message and not a decoding error.
    QVERIFY2(answer.status == 200, answer.body.constData());
    const QString fault = e.check(answer.body);
    // The text is cut to 400 bytes to keep the log readable. The cut may fall inside a multi-byte
    // character, which affects just the printed text.
    QVERIFY2(fault.isEmpty(),
             qPrintable(fault + QStringLiteral(": ") + QString::fromUtf8(answer.body.left(400))));

    // The same valid request is repeated, first with no token header and then with an unknown
    // token. Since it has just been answered with 200, the token alone can be the cause of the
    // 401.
    for (const QByteArray& token : {QByteArray(), QByteArray("not-a-token")}) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!token.isEmpty()) headers.append({"X-Access-Token", token});
        const HttpResult refused = _fx.request(e.method, e.path, e.body, headers);
        QCOMPARE(refused.status, 401);
        JSON_COMPARE(refused.json()["error"], Json("invalid_token"));
    }
}

// Runs the two requests a client needs for the full market picture: the demands, then the bids for
// exactly those demands, matched by demand uuid. It returns an empty list if the demands do not
// decode, so a test should also check that it found what it was looking for.
std::vector<dv::Demand> TestSimEndpoints::marketDemands() {
    const HttpResult market = call("POST", "/quarnApi/demand-aggregate-market-filter", demandQuery(true));
    auto decoded = dv::decode<dv::DemandsData>(market.body);
    if (!decoded) return {};
    std::vector<dv::Demand> demands = decoded.value->demands;
    // Created as an explicit array so that an empty market sends [] in the filter; a default Json
    // would send null.
    Json uuids = Json::array();
    for (const auto& d : demands) uuids.push_back(d.uuid->toStdString());
    // The filter takes the form ["in", [uuid, uuid, ...]], an operator followed by its operand.
    // "=" and "between" are used the same way in the reports query.
    const HttpResult bids = call("POST", "/quarnApi/search/demand-market-bids",
                                 dump(Json{{"limit", "-1"},
                                           {"model", "demand-market-bids"},
                                           {"filters", {{"demand_uuid", {"in", uuids}}}}}));
    const auto response = dv::decode<dv::DemandMarketBidsResponse>(bids.body);
    for (auto& d : demands) {
        std::vector<dv::DemandMarketBid> own;
        for (const auto& b :
             response.value->demandMarketBids.value_or(dv::RecordList<dv::DemandMarketBid>{})) {
            // Entries of the record list can be empty, hence the test before the access. Bids of
            // all employees are kept here; picking out the user's own is left to the demand's own
            // methods.
            if (b && b->demand_uuid == d.uuid) own.push_back(*b);
        }
        // Assigned even when no bid matched, so that after this step each demand has a bid list,
        // possibly an empty one.
        d.bids = own;
    }
    return demands;
}

// The market, with its bids attached as the demand loader does, shows the demo user demands of every
// relation: open (NEW), responded (ASSIGNED), assigned (ACCEPTED) and assigned and already over; each with
// coordinates, owner, unit and speciality from the answer's resources.
void TestSimEndpoints::seededDemandsCoverEveryType() {
    // The user is needed because a demand's type is not a property of the demand alone:
    // getDemandType works it out for the given user.
    const auto account = dv::decode<dv::AuthData>(call("GET", "/quarnApi/auth").body);
    QVERIFY(account && account.value->user);
    const dv::User user = *account.value->user;
    // A multiset keeps repeated values, so count() gives the number of demands of each type.
    std::multiset<int> types;
    bool finishedAccepted = false;
    for (const dv::Demand& d : marketDemands()) {
        // Checked for every demand of the market, so one seeded record pointing to a missing
        // owner, unit or speciality fails the test.
        QVERIFY(d.latitude && d.longitude && d.owner && d.unit && d.speciality && d.bounds);
        const auto type = d.getDemandType(user);
        // A demand may have no type for this user. That is not a failure here; it just does not
        // count towards the minimums below.
        if (type) types.insert(int(*type));
        // Comparing an empty optional with a value gives false, so a demand without a type does
        // not pass this condition.
        if (type == dv::DemandType::ACCEPTED && d.isFinished(dv::DeviceClock().now()))
            finishedAccepted = true;
    }
    // Lower bounds, so demands can be added to the seeded data freely.
    QVERIFY(types.count(int(dv::DemandType::NEW)) >= 3);
    QVERIFY(types.count(int(dv::DemandType::ASSIGNED)) >= 2);
    QVERIFY(types.count(int(dv::DemandType::ACCEPTED)) >= 2);
    QVERIFY(finishedAccepted);
}

// Seeded dates are written relative to today and served as real dates; a data set with a malformed
// relative date is refused.
void TestSimEndpoints::relativeDatesResolved() {
    // The opening quote limits the search to strings that begin with a marker. The shorter "@date"
    // also finds "@datetime", as it is a prefix of it.
    const std::string served = _fx.sim().state().data().dump();
    QVERIFY(served.find("\"@date") == std::string::npos && served.find("\"@unix") == std::string::npos);
    const Json demand = *_fx.sim().state().find("demands", kNewDemand);
    // The seeded demand is set one day ahead. A marker left unresolved would not parse as an ISO
    // date and would give an invalid QDate, so the comparison fails in that case too.
    QCOMPARE(QDate::fromString(QString::fromStdString(demand["date"].get<std::string>()), Qt::ISODate),
             darnovi::sim::SimState::today().addDays(1));

    // A second simulator takes the broken data, so the one shared by the tests keeps its own. It
    // is never started; loading needs no network.
    darnovi::sim::PlatformSim other;
    Json data = darnovi::sim::SimState::builtInData();
    // A single bad value in otherwise good data must be enough for the whole set to be refused,
    // and the error must quote that value so that the author of a data file can find it.
    data["demands"][0]["begin"] = "@datetime:+1";
    QString error;
    QVERIFY(!other.loadData(data, &error));
    QVERIFY2(error.contains("@datetime:+1"), qPrintable(error));
}

// Responding to a demand and withdrawing the bid change the stored state, and each change is announced to
// every open demand channel as a "demand.update_event" frame.
void TestSimEndpoints::demandActionChangesStateAndAnnounces() {
    QWebSocket channel;
    channel.setSslConfiguration(darnovi::test::trustingSslConfiguration());
    // Both spies are attached before the channel opens, so neither the connection nor an early
    // frame can be missed.
    QSignalSpy connected(&channel, &QWebSocket::connected);
    QSignalSpy frames(&channel, &QWebSocket::textMessageReceived);
    channel.open(_fx.wsUrl("/ws", _fx.tokenFor(kDemoLogin)));
    QVERIFY(connected.wait(scaledMs(5000)));
    // The client can report the connection before the server has registered the channel. Acting
    // earlier could lose the first announcement, and the frame counts below would then be wrong.
    QTRY_COMPARE(_fx.sim().openWebSockets(), 1);

    // The body is a list of demands, each with a list of actions, and the nested braces produce
    // exactly that: [{"demand_uuid": ..., "actions": [{"action": ..., "data": {...}}]}]. Dropping
    // a pair of braces changes a list into an object.
    const Json respond = Json::array(
        {{{"demand_uuid", str(kNewDemand)},
          {"actions",
           {{{"action", "send-bid-on-market"},
             {"data",
              {{"market_uuid", str(kMarket1)}, {"contractor_employee_uuid", str(kDemoEmployee)}}}}}}}});
    const HttpResult responded = call("POST", "/quarnApi/demand-action", dump(respond), kDemoLogin,
                                      {{"Content-Type", "application/json"}});
    QCOMPARE(responded.status, 200);
    const auto answers = dv::decodeList<dv::DemandActionResponse>(responded.body);
    // One demand was sent, so one answer is expected. The size is checked before front() is used.
    QVERIFY2(answers && answers.value->size() == 1, qPrintable(answers.error));
    QCOMPARE(answers.value->front().success, std::optional<bool>(true));
    QCOMPARE(answers.value->front().demand->uuid, std::optional<QString>(kNewDemand));
    // The frame travels on a different connection from the HTTP answer and may arrive after it, so
    // the count is polled and not read once.
    QTRY_COMPARE(frames.count(), 1);
    // The first index picks the recorded signal and the second its first argument, the text of the
    // frame.
    const Json event = Json::parse(frames.at(0).at(0).toString().toStdString());
    JSON_COMPARE(event["event"], Json("demand.update_event"));
    JSON_COMPARE(event["data"]["uuid"], Json(str(kNewDemand)));

    const auto account = dv::decode<dv::AuthData>(call("GET", "/quarnApi/auth").body);
    const dv::User user = *account.value->user;
    // Filled from the market as it is served after the action, so the check covers the stored
    // state and not just the action's own answer. The bid found here is the one withdrawn below.
    std::optional<dv::DemandMarketBid> bid;
    for (const dv::Demand& d : marketDemands()) {
        if (d.uuid != kNewDemand) continue;
        QCOMPARE(d.getDemandType(user), std::optional<dv::DemandType>(dv::DemandType::ASSIGNED));
        bid = d.getBidId(kDemoEmployee);
    }
    // Fails as well if the demand has disappeared from the market, because the loop then never
    // sets the bid.
    QVERIFY(bid && bid->uuid);

    // The bid is named by its own uuid; the market and the employee are sent as null, and the
    // simulator has to accept that.
    const Json withdraw = Json::array({{{"demand_uuid", str(kNewDemand)},
                                        {"actions",
                                         {{{"action", "revoke-bid-on-market"},
                                           {"data",
                                            {{"market_uuid", nullptr},
                                             {"contractor_employee_uuid", nullptr},
                                             {"market_bid_uuid", str(*bid->uuid)}}}}}}}});
    const auto withdrawn = dv::decodeList<dv::DemandActionResponse>(
        call("POST", "/quarnApi/demand-action", dump(withdraw)).body);
    QCOMPARE(withdrawn.value->front().success, std::optional<bool>(true));
    // The spy keeps its earlier frames, so the expected count is the running total: one for the
    // response and one for the withdrawal.
    QTRY_COMPARE(frames.count(), 2);
    // With the bid gone the demand must be open to the user again, and not merely lose its bid
    // record.
    for (const dv::Demand& d : marketDemands()) {
        if (d.uuid == kNewDemand)
            QCOMPARE(d.getDemandType(user), std::optional<dv::DemandType>(dv::DemandType::NEW));
    }

    // A demand offered with immediate assignment is the user's at once.
    const Json take = Json::array(
        {{{"demand_uuid", str(kAutoAssignDemand)},
          {"actions",
           {{{"action", "send-bid-on-market"},
             {"data",
              {{"market_uuid", str(kMarket1)}, {"contractor_employee_uuid", str(kDemoEmployee)}}}}}}}});
    const auto taken =
        dv::decodeList<dv::DemandActionResponse>(call("POST", "/quarnApi/demand-action", dump(take)).body);
    // The type is taken from the demand inside the action's answer, without asking for the market
    // again, so the answer itself must already show the new assignment.
    QCOMPARE(taken.value->front().demand->getDemandType(user),
             std::optional<dv::DemandType>(dv::DemandType::ACCEPTED));
    // Immediate assignment is announced with one frame, just as the response and the withdrawal
    // were.
    QTRY_COMPARE(frames.count(), 3);
}

// Refused actions answer "success" false with the server's text and change nothing; no frame goes out.
void TestSimEndpoints::demandActionRefusals() {
    // Wraps one action on one demand in the list form the endpoint expects, so the cases below
    // show just the demand, the action's name and its data.
    auto action = [](const QString& demand, const char* name, Json data) {
        return dump(
            Json::array({{{"demand_uuid", str(demand)}, {"actions", {{{"action", name}, {"data", data}}}}}}));
    };
    // Correct data for the demo employee on kMarket1. Cases that use it unchanged are refused
    // because of the demand they name; the others alter one part of it or use another action.
    const Json bid = {{"market_uuid", str(kMarket1)}, {"contractor_employee_uuid", str(kDemoEmployee)}};
    // Each case is meant to have a single reason for refusal, and the alias names that reason. A
    // demand chosen for its seeded state, such as one already assigned, must keep that state in
    // the data.
    const struct {
        const char* name;
        QByteArray body;
        const char* alias;
    } cases[] = {
        {"responded already", action("d1e2f3a4-0000-4000-8000-700000000012", "send-bid-on-market", bid),
         "bid_exists"},
        {"wrong market",
         action(kNewDemand, "send-bid-on-market",
                {{"market_uuid", str(kMarket2)}, {"contractor_employee_uuid", str(kDemoEmployee)}}),
         "market_not_found"},
        {"for someone else",
         action(kNewDemand, "send-bid-on-market",
                {{"market_uuid", str(kMarket1)}, {"contractor_employee_uuid", str(kOtherEmployee)}}),
         "forbidden_employee"},
        {"assigned already", action("d1e2f3a4-0000-4000-8000-700000000016", "send-bid-on-market", bid),
         "demand_not_on_market"},
        {"another's bid",
         action("d1e2f3a4-0000-4000-8000-700000000009", "revoke-bid-on-market",
                {{"market_bid_uuid", "f0e1d2c3-0000-4000-8000-900000000001"}}),
         "forbidden_employee"},
        {"unknown demand", action("00000000-0000-4000-8000-000000000000", "send-bid-on-market", bid),
         "demand_not_found"},
        {"unknown action", action(kNewDemand, "buy", Json::object()), "unknown_action"},
    };
    // A full copy of the stored data, compared once after all cases have run. Any change by a
    // refused action shows up, whichever collection it lands in.
    const Json before = _fx.sim().state().data();
    for (const auto& c : cases) {
        const HttpResult answer = call("POST", "/quarnApi/demand-action", c.body);
        // A refusal is not an HTTP error: the request as a whole is answered with 200, and the
        // outcome stands in the element for each demand.
        QVERIFY2(answer.status == 200, c.name);
        const auto decoded = dv::decodeList<dv::DemandActionResponse>(answer.body);
        QVERIFY2(decoded, c.name);
        // "success" is optional. An empty optional is not equal to false, so an answer that omits
        // the member fails here.
        QVERIFY2(decoded.value->front().success == false, c.name);
        // The same refusal is read in two ways: the text as the client's record gives it, and
        // below it the machine-readable alias from the raw answer.
        QVERIFY2(decoded.value->front().getError().has_value(), c.name);
        JSON_COMPARE(answer.json()[0]["errors"][0]["alias"], Json(c.alias));
    }
    QVERIFY(_fx.sim().state().data() == before);
}

void TestSimEndpoints::sendMark_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("arrival") << kDemoLogin << markBody() << 200 << "";
    // Nulls remove the members, so this mark arrives with no coordinates, address, on-object flag
    // or photo at all. All four are therefore optional.
    QTest::newRow("minimal") << kDemoLogin
                             << markBody({{"geo_data", nullptr},
                                          {"object_address", nullptr},
                                          {"is_on_object", nullptr},
                                          {"photo_content_encoded", nullptr}})
                             << 200 << "";
    // The demo user may record a mark for a colleague.
    QTest::newRow("another employee")
        << kDemoLogin << markBody({{"employee_uuid", str(kOtherEmployee)}}) << 200 << "";
    QTest::newRow("expired password")
        << kExpiredLogin << markBody({{"employee_uuid", "9c4d2a30-0000-4000-8000-300000000003"}}) << 403
        << "password_expired";
    // The same employee as in the "another employee" row but a different login, so it is the
    // signed-in user who decides the answer.
    QTest::newRow("no permission") << QStringLiteral("79990000002")
                                   << markBody({{"employee_uuid", str(kOtherEmployee)}}) << 403
                                   << "forbidden";
    QTest::newRow("unknown object") << kDemoLogin
                                    << markBody({{"object_uuid", "7a1b3c40-0000-4000-8000-499999999999"}})
                                    << 422 << "object_not_found";
    QTest::newRow("unknown employee")
        << kDemoLogin << markBody({{"employee_uuid", "nobody"}}) << 422 << "employee_not_found";
    // The null removes "object_uuid" altogether. A missing object and an unknown one are both 422
    // but carry different error codes.
    QTest::newRow("no object") << kDemoLogin << markBody({{"object_uuid", nullptr}}) << 422 << "invalid_mark";
    QTest::newRow("track type") << kDemoLogin << markBody({{"track_type", "sideways"}}) << 422
                                << "invalid_track_type";
    // 86400 seconds is one day after the start of the Unix epoch: the right type, but far outside
    // the times the platform accepts, hence 422 and not 400.
    QTest::newRow("time far back") << kDemoLogin << markBody({{"track_time", 86400}}) << 422
                                   << "invalid_track_time";
    QTest::newRow("photo not base64")
        << kDemoLogin << markBody({{"photo_content_encoded", "**not base64**"}}) << 422 << "invalid_photo";
    // A number written as text is a type error and gives 400, even though its value would be a
    // plausible time.
    QTest::newRow("time as text") << kDemoLogin << markBody({{"track_time", "1700000000"}}) << 400
                                  << "bad_request";
    // 1.7e9 is a whole number but is stored as a real and serialized with a decimal point, so it
    // is refused by type and not by value.
    QTest::newRow("time as real") << kDemoLogin << markBody({{"track_time", 1.7e9}}) << 400 << "bad_request";
    QTest::newRow("geo as list") << kDemoLogin << markBody({{"geo_data", {55.7, 37.6}}}) << 400
                                 << "bad_request";
    // Valid JSON of the wrong kind, sent raw because markBody() can build nothing but objects.
    QTest::newRow("not an object") << kDemoLogin << QByteArray("[1,2]") << 400 << "bad_request";
}

// POST /mobile-track: 200 for a mark the platform takes, 403 with "expiration" for an expired password, 422
// for a mark it cannot take, 400 for members of the wrong type.
void TestSimEndpoints::sendMark() {
    QFETCH(QString, login);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    // Taken before the request, because the seeded data already holds reports and just the
    // difference matters.
    const auto reportsBefore = _fx.sim().state().data()["reports"].size();
    const HttpResult answer = call("POST", "/quarnApi/mobile-track", body, login);
    QVERIFY2(answer.status == status, answer.body.constData());
    // An accepted mark must add exactly one report. The other rows continue below, where the count
    // must not have moved.
    if (status == 200) {
        QCOMPARE(_fx.sim().state().data()["reports"].size(), reportsBefore + 1);
        return;
    }
    JSON_COMPARE(answer.json()["error"], Json(str(error)));
    // The error code alone is not enough here: the message text must also contain the word
    // "expiration".
    if (error == QLatin1String("password_expired"))
        QVERIFY(QString::fromStdString(answer.json()["message"].get<std::string>()).contains("expiration"));
    QCOMPARE(_fx.sim().state().data()["reports"].size(), reportsBefore);
}

// An arrival and a departure with photos become one closed report; its photo addresses point at the
// simulator and serve the photos that were sent.
void TestSimEndpoints::marksBecomeReportsWithPhotos() {
    // The explicit length counts 4 leading bytes, 14 of text and the literal's closing zero, 19 in
    // all; the departure photo has 21 for the same reason. The zero byte is part of what must come
    // back unchanged.
    const QByteArray inPhoto = QByteArray("\xff\xd8\xff\xe0 arrival photo", 19);
    const QByteArray outPhoto = QByteArray("\xff\xd8\xff\xe0 departure photo", 21);
    const qint64 now = darnovi::sim::SimState::nowMs() / 1000;
    // The arrival is set an hour back so that the departure, sent with the current time, comes
    // after it.
    const HttpResult arrival = call(
        "POST", "/quarnApi/mobile-track",
        markBody({{"track_time", now - 3600}, {"photo_content_encoded", inPhoto.toBase64().toStdString()}}));
    QCOMPARE(arrival.status, 200);
    // The answer gives the report id as a number while the client's record holds it as text, so it
    // is converted for the comparison below.
    const QString reportId = QString::number(arrival.json()["report_id"].get<qint64>());
    QCOMPARE(call("POST", "/quarnApi/mobile-track",
                  markBody({{"track_time", now},
                            {"track_type", "out"},
                            {"photo_content_encoded", outPhoto.toBase64().toStdString()}}))
                 .status,
             200);

    // No period is given: the employee is a required filter, as a badInput row shows, but the
    // dates are not.
    const HttpResult reports = call("POST", "/quarnApi/search/reports",
                                    dump(Json{{"limit", "-1"},
                                              {"model", "reports"},
                                              {"filters", {{"employee_uuid", {"=", str(kDemoEmployee)}}}}}));
    const auto decoded = dv::decode<dv::MarksResponse>(reports.body);
    QVERIFY2(decoded, qPrintable(decoded.error));
    // Found by its id: early in the day a seeded arrival of today may be newer than this one.
    const auto& found = *decoded.value->reports;
    const auto report = std::find_if(found.begin(), found.end(),
                                     [&](const auto& mark) { return mark && mark->id == reportId; });
    QVERIFY(report != found.end());
    const auto& mark = *report;
    // A departure has to close the open arrival at the same object. Had it been stored as a
    // separate report, the one found by this id would still be open.
    QCOMPARE(mark->type, std::optional<QString>("closed"));
    QCOMPARE(mark->object->uuid, std::optional<QString>(kObject));
    QVERIFY(mark->begin_photo_uri && mark->end_photo_uri);
    const QUrl inUrl(*mark->begin_photo_uri);
    // The authority is host and port together, so an address pointing to another host or to a
    // wrong port is caught.
    QCOMPARE(inUrl.authority(), _fx.hostPort());
    // Just the path is passed on, as the fixture supplies the host, and no token is sent: photo
    // addresses must be readable without one.
    QCOMPARE(_fx.request("GET", inUrl.path()).body, inPhoto);
    QCOMPARE(_fx.request("GET", QUrl(*mark->end_photo_uri).path()).body, outPhoto);
    // Seeded photos (and the profile's reference photo) are drawn placeholders.
    const auto profile = dv::decode<dv::UserData>(call("GET", "/quarnApi/employees/" + kDemoEmployee).body);
    const HttpResult avatar = _fx.request("GET", QUrl(*profile.value->standard_photo_image_uri).path());
    QVERIFY(!QImage::fromData(avatar.body, "JPEG").isNull());
}

// Recovery by SMS code: send the code, reset with it (once), sign in with the new password.
void TestSimEndpoints::recoveryByShortCode() {
    // The code is read from the simulator's data, since no SMS is delivered that the test could
    // read.
    const QString code =
        QString::fromStdString(_fx.sim().state().data()["recovery"]["short_code"].get<std::string>());
    // Sends no token, as somebody recovering a password is not signed in.
    auto reset = [this](const QString& phone, const QString& c, const QString& password) {
        return _fx.request(
            "POST", "/quarnApi/password-recovery/reset-via-short-code",
            dump(Json{
                {"mobile_number", str(phone)}, {"short_code", str(c)}, {"new_password", str(password)}}));
    };
    QCOMPARE(reset("+7 999 000-00-01", code, "Fresh-2026!").status, 422);  // no code sent yet
    // A number that belongs to no user is answered with 404.
    QCOMPARE(_fx.request("POST", "/quarnApi/password-recovery/send-reset-short-code",
                         R"({"mobile_number":"79998887766"})")
                 .status,
             404);
    // The number is written with punctuation here and as bare digits in the resets below, and both
    // must lead to the same account.
    const HttpResult sent = _fx.request("POST", "/quarnApi/password-recovery/send-reset-short-code",
                                        R"({"mobile_number":"+7 (999) 000-00-01"})");
    QCOMPARE(sent.status, 200);

    // Relies on the seeded code not being "0000". Neither this wrong code nor the weak password in
    // the next step may use up the code that was sent, because the successful reset afterwards
    // still needs it.
    const HttpResult wrong = reset("79990000001", "0000", "Fresh-2026!");
    QCOMPARE(wrong.status, 422);
    JSON_COMPARE(wrong.json()["error"], Json("invalid_short_code"));
    JSON_COMPARE(reset("79990000001", code, "weak").json()["error"], Json("password_complexity"));
    QCOMPARE(reset("79990000001", code, "Fresh-2026!").status, 200);
    QCOMPARE(reset("79990000001", code, "Other-2026!").status, 422);  // a code works once

    // The reset must replace the old password and not just add a second one that works.
    QCOMPARE(signIn(kDemoLogin, "Demo-2026!").status, 401);
    const HttpResult fresh = signIn(kDemoLogin, "Fresh-2026!");
    QCOMPARE(fresh.status, 200);
    // A password the user has chosen needs no renewal, unlike the temporary one in the next test.
    JSON_COMPARE(fresh.json()["need_password_renewal"], Json(false));
}

// A temporary password signs in with a renewal request until it expires; then sign-in answers
// "temp_password_expired". The change accepts it as the current password.
void TestSimEndpoints::temporaryPassword() {
    QCOMPARE(_fx.request("POST", "/quarnApi/password-recovery/send-temporary-password",
                         R"({"mobile_number":"79990000001"})")
                 .status,
             200);
    // Read from the data for the same reason as the SMS code. It can be used again below for
    // another user, because the simulator issues this same text to both.
    const QString temporary =
        QString::fromStdString(_fx.sim().state().data()["recovery"]["temporary_password"].get<std::string>());
    const HttpResult signedIn = signIn(kDemoLogin, temporary);
    QCOMPARE(signedIn.status, 200);
    JSON_COMPARE(signedIn.json()["need_password_renewal"], Json(true));
    // The change uses the token from this very sign-in, to show that a session opened with a
    // temporary password is enough to set a new one.
    const QByteArray token = QByteArray::fromStdString(signedIn.json()["access_token"].get<std::string>());
    const HttpResult changed = _fx.request("PUT", "/quarnApi/users/" + kDemoUser,
                                           dump(Json{{"auth_phone", "79990000001"},
                                                     {"password", "Renewed-2026!"},
                                                     {"current_password", str(temporary)}}),
                                           {{"X-Access-Token", token}});
    QVERIFY2(changed.status == 200, changed.body.constData());
    QCOMPARE(signIn(kDemoLogin, temporary).status, 401);  // gone with the change

    // Петров's seeded temporary password expired yesterday; a new one works again.
    const HttpResult expired = signIn(QStringLiteral("79990000002"), QStringLiteral("Old-Temp-2025!"));
    // The status is the same as for a wrong password, so the error code is what tells the two
    // apart.
    QCOMPARE(expired.status, 401);
    JSON_COMPARE(expired.json()["error"], Json("temp_password_expired"));
    QCOMPARE(_fx.request("POST", "/quarnApi/password-recovery/send-temporary-password",
                         R"({"mobile_number":"79990000002"})")
                 .status,
             200);
    // Asking again must replace the expired temporary password along with its expiry, or this
    // sign-in would still be refused.
    QCOMPARE(signIn(QStringLiteral("79990000002"), temporary).status, 200);
}

void TestSimEndpoints::passwordChange_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // Both passwords are parameters because most rows vary just one of them; the phone is always
    // the demo user's.
    auto body = [](const char* password, const char* current) {
        return dump(
            Json{{"auth_phone", "79990000001"}, {"password", password}, {"current_password", current}});
    };
    QTest::newRow("changed") << kDemoUser << body("Changed-2026!", "Demo-2026!") << 200 << "";
    // Each refused row breaks a single rule and keeps the rest valid, so the expected error does
    // not depend on the order in which the rules are checked.
    QTest::newRow("wrong current") << kDemoUser << body("Changed-2026!", "Demo-2025!") << 422
                                   << "invalid_current_password";
    QTest::newRow("too weak") << kDemoUser << body("changed", "Demo-2026!") << 422 << "password_complexity";
    // The password in force counts as part of the history, so setting it again is refused although
    // it meets the complexity rules.
    QTest::newRow("same as now") << kDemoUser << body("Demo-2026!", "Demo-2026!") << 422
                                 << "password_matches_with_history";
    // The token is still the demo user's and the path names someone else, so even a correct
    // current password for the demo user does not help.
    QTest::newRow("another user") << QStringLiteral("5b2e7c10-0000-4000-8000-200000000002")
                                  << body("Changed-2026!", "Demo-2026!") << 403 << "forbidden";
    // A missing member is a malformed request, 400, while a password that is present but
    // unacceptable gives 422.
    QTest::newRow("no password") << kDemoUser << QByteArray(R"({"current_password":"Demo-2026!"})") << 400
                                 << "bad_request";
}

// PUT /users/{uuid}: checks the current password, the rules and the history; the answer is the User.
void TestSimEndpoints::passwordChange() {
    QFETCH(QString, user);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    const HttpResult answer = call("PUT", "/quarnApi/users/" + user, body);
    QVERIFY2(answer.status == status, answer.body.constData());
    if (status != 200) {
        JSON_COMPARE(answer.json()["error"], Json(str(error)));
        // A refused change must leave the old password working.
        QCOMPARE(signIn(kDemoLogin, "Demo-2026!").status, 200);
        return;
    }
    const auto changed = dv::decode<dv::User>(answer.body);
    // The client reads the answer as its own user record, so a bare confirmation would not do.
    QVERIFY(changed && changed.value->uuid == kDemoUser);
    QCOMPARE(signIn(kDemoLogin, "Demo-2026!").status, 401);
    QCOMPARE(signIn(kDemoLogin, "Changed-2026!").status, 200);
    // The old password is in the history now.
    const HttpResult back =
        call("PUT", "/quarnApi/users/" + kDemoUser,
             dump(Json{{"password", "Demo-2026!"}, {"current_password", "Changed-2026!"}}));
    // The current password given is the right one, so the history is the single reason for
    // refusal. This body also leaves "auth_phone" out, which shows that a change does not need it.
    JSON_COMPARE(back.json()["error"], Json("password_matches_with_history"));
}

// The seeded user whose password has expired signs in with a renewal request, gets 403 "...expiration..."
// from the data endpoints, and works normally once the password is changed.
void TestSimEndpoints::expiredPasswordUntilChanged() {
    const HttpResult signedIn = signIn(kExpiredLogin, "Expired-2025!");
    QCOMPARE(signedIn.status, 200);
    JSON_COMPARE(signedIn.json()["need_password_renewal"], Json(true));
    // The token itself is valid, so the answer is 403 and not 401: the user is known, but the
    // password stands in the way.
    const HttpResult refused = call("GET", "/quarnApi/objects?limit=10&offset=0", {}, kExpiredLogin);
    QCOMPARE(refused.status, 403);
    QVERIFY(QString::fromStdString(refused.json()["message"].get<std::string>()).contains("expiration"));
    // The account and the password rules stay open with an expired password, because a client
    // needs both to offer the change. Blocking them would leave the user with no way out.
    QCOMPARE(call("GET", "/quarnApi/auth", {}, kExpiredLogin).status, 200);
    QCOMPARE(call("GET", "/quarnApi/password-complexity", {}, kExpiredLogin).status, 200);

    // The change is also open to this user, and the expired password is still accepted as the
    // current one.
    const HttpResult changed =
        call("PUT", "/quarnApi/users/5b2e7c10-0000-4000-8000-200000000003",
             dump(Json{{"password", "Renewed-2026!"}, {"current_password", "Expired-2025!"}}), kExpiredLogin);
    QVERIFY2(changed.status == 200, changed.body.constData());
    // The same request that was refused above now succeeds with no other step in between.
    QCOMPARE(call("GET", "/quarnApi/objects?limit=10&offset=0", {}, kExpiredLogin).status, 200);
    JSON_COMPARE(signIn(kExpiredLogin, "Renewed-2026!").json()["need_password_renewal"], Json(false));
}

void TestSimEndpoints::appVersionGate_data() {
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<int>("status");
    // The parts compare as numbers from the left: in 0.9.12 against 1.0.0 the first part decides,
    // 0 being less than 1, and the larger 12 at the end does not matter.
    QTest::newRow("below") << QByteArray("0.9.12") << 400;
    QTest::newRow("equal") << QByteArray("1.0.0") << 200;
    // Missing parts must not make a version older: 1.6 is above 1.0.0 because 6 is greater than 0
    // in the second part.
    QTest::newRow("above, fewer parts") << QByteArray("1.6") << 200;
    // The text after the plus sign must not count as a part or make the version unreadable.
    QTest::newRow("build suffix") << QByteArray("1.0.0+45") << 200;
    QTest::newRow("none sent") << QByteArray() << 200;
}

// A client older than data["auth"]["min_app_version"] is asked to update before its password is looked at.
void TestSimEndpoints::appVersionGate() {
    QFETCH(QByteArray, version);
    QFETCH(int, status);
    QList<QPair<QByteArray, QByteArray>> headers;
    // An empty value stands for a client that does not send the header at all, not for one that
    // sends it empty.
    if (!version.isEmpty()) headers.append({"X-Mobile-App-Version", version});
    // The login and password are correct, so the version is the sole reason a row can be refused.
    const HttpResult answer =
        _fx.request("POST", "/quarnApi/auth",
                    R"({"login":"79990000001","password":"Demo-2026!","auth_type":"phone"})", headers);
    QCOMPARE(answer.status, status);
    if (status == 400) JSON_COMPARE(answer.json()["error"], Json("need_to_update_app"));
}

// The employee QR image is a PNG whose code reads as the employee uuid; a user gets only their own.
void TestSimEndpoints::qrImageDecodesToEmployee() {
    const HttpResult answer = call("GET", "/quarnApi/employee-qr/" + kDemoEmployee);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.header("Content-Type"), QByteArray("image/png"));
    // Converted to one byte per pixel because the reader below is told to expect plain luminance.
    const QImage image = QImage::fromData(answer.body, "PNG").convertToFormat(QImage::Format_Grayscale8);
    QVERIFY(!image.isNull());
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // Qt pads image rows to a multiple of four bytes, so the row length is passed separately: a
    // width of 290 pixels takes 292 bytes. Without it the reader would drift sideways with each
    // row. The view does not copy the pixels, so the image must outlive this call.
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(image.constBits(), image.width(), image.height(),
                                            ZXing::ImageFormat::Lum, int(image.bytesPerLine())),
                           hints);
    QVERIFY(result.isValid());
    QCOMPARE(QString::fromStdString(result.text()), kDemoEmployee);

    // A known employee other than the user gives 403, while an unknown uuid gives 404 in the last
    // check.
    QCOMPARE(call("GET", "/quarnApi/employee-qr/" + kOtherEmployee).status, 403);
    QCOMPARE(call("GET", "/quarnApi/employee-qr/" + kOtherEmployee, {}, QStringLiteral("79990000002")).status,
             403);
    QCOMPARE(call("GET", "/quarnApi/employee-qr/nobody").status, 404);
}

// The face search takes a multipart form of "faces[]" parts and answers the colleagues as candidates.
void TestSimEndpoints::faceSearch() {
    // The form is written by hand. Each part ends with a line break before the next boundary, and
    // the closing boundary has two extra dashes. "XyZ" must match the boundary named in the
    // Content-Type header below.
    QByteArray form;
    for (int i = 0; i < 2; ++i) {
        form += "--XyZ\r\nContent-Disposition: form-data; name=\"faces[]\"; filename=\"file_" +
                QByteArray::number(i) + ".jpg\"\r\nContent-Type: image/jpeg\r\n\r\n\xff\xd8 jpeg bytes\r\n";
    }
    form += "--XyZ--\r\n";
    const QList<QPair<QByteArray, QByteArray>> multipart = {
        {"Content-Type", "multipart/form-data; boundary=XyZ"}};
    const HttpResult answer =
        call("POST", "/quarnApi/recognize/search-by-image", form, kDemoLogin, multipart);
    QVERIFY2(answer.status == 200, answer.body.constData());
    const auto decoded = dv::decode<dv::GlobalSearch>(answer.body);
    QVERIFY2(decoded, qPrintable(decoded.error));
    // The list is checked before it is dereferenced in the loop; filled() gives 0 if it is
    // missing.
    QVERIFY(filled(decoded.value->employees) >= 2);
    // The user who searches must not appear among the candidates, and each candidate needs a
    // distance.
    for (const auto& e : *decoded.value->employees) QVERIFY(e && e->uuid != kDemoEmployee && e->distance);

    // A proper form with no parts is understood but useless, 422. A JSON body in place of a form
    // cannot be read as one at all, 400.
    QCOMPARE(call("POST", "/quarnApi/recognize/search-by-image", "--XyZ--\r\n", kDemoLogin, multipart).status,
             422);
    QCOMPARE(call("POST", "/quarnApi/recognize/search-by-image", R"({"faces":[]})").status, 400);
}

// Upload a photo, create a document with it, find it in the search, edit it, and read the file back with
// the cookie the document screens send.
void TestSimEndpoints::uploadAndDocuments() {
    // 8 signature bytes, 15 of text and the literal's closing zero make the 24 bytes. The
    // simulator must store them as they are and not try to decode a picture.
    const QByteArray photo("\x89PNG\r\n\x1a\n document photo", 24);
    // The file is the whole request body, not a form; its name and type travel in the query, where
    // the slash of the type is percent-encoded.
    const HttpResult uploaded = call("POST", "/quarnApi/upload?mime_type=image%2Fpng&filename=scan.png",
                                     photo, kDemoLogin, {{"Content-Type", "image/png"}});
    QVERIFY2(uploaded.status == 200, uploaded.body.constData());
    const auto attach = dv::decode<dv::Attach>(uploaded.body);
    // The size reported back must equal the 24 bytes sent, which shows that the line breaks and
    // the zero byte did not cut the upload short.
    QVERIFY(attach && attach.value->id && attach.value->filesize == photo.size());

    // Built as the client sends it: members without a value are present as null, and the
    // attachment is written by the client's own toJson(), which tests that direction of the record
    // as well.
    Json request = {{"uuid", nullptr},
                    {"document_type_id", 3},
                    {"date_start", "2020-01-15"},
                    {"date_end", nullptr},
                    {"dv_organization_uuid", nullptr},
                    {"dv_object_uuid", nullptr},
                    {"dv_speciality_uuid", nullptr},
                    {"dv_employee_uuid", str(kDemoEmployee)},
                    {"state", "new"},
                    {"attaches", Json::array({attach.value->toJson()})},
                    {"fields", {{"number", "987-654-321 00"}}}};
    const HttpResult created = call("POST", "/documents-ms/documents", dump(request));
    QVERIFY2(created.status == 200, created.body.constData());
    const auto document = dv::decode<dv::DocumentSearch>(created.body);
    QVERIFY(document && document.value->uuid && document.value->document_type);
    QCOMPARE(document.value->state, std::optional<QString>("new"));

    // The search proves that the document was stored and is tied to the employee, beyond being
    // echoed in the creation answer.
    const auto found = dv::decodeList<dv::DocumentSearch>(
        call("POST", "/documents-ms/search", dump(Json{{"dv_employee_uuids", {str(kDemoEmployee)}}})).body);
    QVERIFY(std::any_of(found.value->begin(), found.value->end(),
                        [&](const dv::DocumentSearch& d) { return d.uuid == document.value->uuid; }));

    // From here on the request describes an existing document, so its uuid goes into the body as
    // well as into the path.
    request["uuid"] = str(*document.value->uuid);
    // An empty text counts as missing for a field that this document type requires, and is refused
    // with its own error code.
    request["fields"] = {{"number", ""}};
    const HttpResult missing = call("PUT", "/documents-ms/documents/" + *document.value->uuid, dump(request));
    QCOMPARE(missing.status, 422);
    JSON_COMPARE(missing.json()["error"], Json("field_required"));
    request["fields"] = {{"number", "111-222-333 44"}};
    QCOMPARE(call("PUT", "/documents-ms/documents/" + *document.value->uuid, dump(request)).status, 200);

    const QString file = QStringLiteral("/documents-ms/files/%1").arg(*attach.value->id);
    // Sent through the fixture directly, so no token header goes along and the cookie alone has to
    // authorize the download.
    const HttpResult withCookie =
        _fx.request("GET", file, {}, {{"Cookie", "access_token=" + _fx.tokenFor(kDemoLogin).toUtf8()}});
    QCOMPARE(withCookie.status, 200);
    QCOMPARE(withCookie.body, photo);
    // Unlike the mark photos, document files are refused without a token.
    QCOMPARE(_fx.request("GET", file).status, 401);
    // The seeded file is read with the header token, so this path accepts both ways of signing in.
    const HttpResult seeded = call("GET", "/documents-ms/files/9001");
    QCOMPARE(seeded.header("Content-Type"), QByteArray("image/jpeg"));
    QVERIFY(!QImage::fromData(seeded.body, "JPEG").isNull());
}

void TestSimEndpoints::badInput_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    // The rows are sent as raw text, because several of them could not be produced from a Json
    // value. They share one distinction: 400 for a body or parameter of the wrong form, 422 for a
    // well-formed value that is not acceptable.
    QTest::newRow("truncated demand query") << QByteArray("POST") << "/quarnApi/demand-aggregate-filter"
                                            << QByteArray(R"({"filters":[{"dateBegin":)") << 400;
    QTest::newRow("filters not a list") << QByteArray("POST") << "/quarnApi/demand-aggregate-market-filter"
                                        << QByteArray(R"({"filters":{"dateBegin":"2026-01-01"}})") << 400;
    // Dates must be written year first, as period() does; a day-first date must be refused and not
    // quietly ignored.
    QTest::newRow("date of the wrong form")
        << QByteArray("POST") << "/quarnApi/demand-aggregate-filter"
        << QByteArray(R"({"filters":[{"dateBegin":"01.12.2026"}]})") << 400;
    QTest::newRow("statuses of numbers") << QByteArray("POST") << "/quarnApi/demand-aggregate-filter"
                                         << QByteArray(R"({"filters":[{"statuses":[1,2]}]})") << 400;
    QTest::newRow("action body an object")
        << QByteArray("POST") << "/quarnApi/demand-action" << QByteArray(R"({"demand_uuid":"x"})") << 400;
    QTest::newRow("actions not a list") << QByteArray("POST") << "/quarnApi/demand-action"
                                        << QByteArray(R"([{"demand_uuid":"x","actions":"send"}])") << 400;
    QTest::newRow("reports without employee")
        << QByteArray("POST") << "/quarnApi/search/reports" << QByteArray(R"({"filters":{}})") << 400;
    // "between" needs two dates, so a list of one must be caught before the second is read.
    QTest::newRow("reports between one date")
        << QByteArray("POST") << "/quarnApi/search/reports"
        << QByteArray(R"({"filters":{"employee_uuid":["=","x"],"datetime":["between",["2026-01-01"]]}})")
        << 400;
    // Limits are sent as text elsewhere, such as "50" or "-1", so a text is accepted as such but
    // has to hold a number.
    QTest::newRow("absences limit a word") << QByteArray("POST") << "/quarnApi/search/employee-state-items"
                                           << QByteArray(R"({"limit":"many"})") << 400;
    QTest::newRow("objects limit negative")
        << QByteArray("GET") << "/quarnApi/objects?limit=-5" << QByteArray() << 400;
    QTest::newRow("distance as texts")
        << QByteArray("POST") << "/quarnApi/object-distance"
        << QByteArray(R"({"point":{"latitude":"55.7","longitude":"37.6"}})") << 400;
    // A bare 300 is valid JSON, so parsing succeeds and the refusal has to come from checking that
    // the page is an object.
    QTest::newRow("organisations page not an object")
        << QByteArray("POST") << "/quarnApi/search/organizations" << QByteArray("300") << 400;
    // The proxy answers for the paths it knows and does not pass others on. The next row uses the
    // known path with an unknown shift, which gives 404.
    QTest::newRow("proxy to another path") << QByteArray("POST") << "/quarnApi/ap-proxy"
                                           << QByteArray(R"({"method":"GET","url":"/admin"})") << 400;
    QTest::newRow("unknown shift")
        << QByteArray("POST") << "/quarnApi/ap-proxy"
        << QByteArray(R"({"method":"GET","url":"/model-api/cutting/shift-assignment?id=1"})") << 404;
    QTest::newRow("pdn without data") << QByteArray("POST") << "/quarnApi/pdn-request-action"
                                      << QByteArray(R"({"action":"create"})") << 400;
    // The message is present and of the right type but blank, hence 422, where the row above lacks
    // "data" entirely and gets 400.
    QTest::newRow("pdn empty message") << QByteArray("POST") << "/quarnApi/pdn-request-action"
                                       << QByteArray(R"({"action":"create","data":{"message":" "}})") << 422;
    // The employee is a real one, so the unknown push type is the sole fault.
    QTest::newRow("subscribe unknown type")
        << QByteArray("POST") << "/quarnApi/push-user-subscribe"
        << QByteArray(R"({"push_msg_type_uuid":"x","user_uuid":"9c4d2a30-0000-4000-8000-300000000001"})")
        << 422;
    QTest::newRow("token delete without token")
        << QByteArray("DELETE") << "/quarnApi/push-user-device-token/delete" << QByteArray() << 400;
    QTest::newRow("document type a text")
        << QByteArray("POST") << "/documents-ms/documents"
        << QByteArray(R"({"document_type_id":"3","date_start":"2020-01-01"})") << 400;
    QTest::newRow("upload without name")
        << QByteArray("POST") << "/quarnApi/upload?mime_type=image/png" << QByteArray("bytes") << 400;
    QTest::newRow("unknown path") << QByteArray("GET") << "/quarnApi/no-such-thing" << QByteArray() << 404;
    // The path exists but not with this method, which must give 405 and not the 404 of an unknown
    // path.
    QTest::newRow("wrong method") << QByteArray("DELETE") << "/quarnApi/objects" << QByteArray() << 405;
}

// Malformed bodies and members of the wrong type get a failure answer with "message" and "error", never a
// crash or a 500; the simulator goes on answering.
void TestSimEndpoints::badInput() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const HttpResult answer = call(method, path, body);
    QVERIFY2(answer.status == status, answer.body.constData());
    // The client shows or inspects both members, so they must be texts even when the failure
    // arises before any handler has understood the body.
    QVERIFY(answer.json()["message"].is_string() && answer.json()["error"].is_string());
    // An ordinary request afterwards shows that the bad one left the simulator able to answer.
    QCOMPARE(call("GET", "/quarnApi/get-owner-unit").status, 200);
}

// A queued answer replaces the handler of any platform path (the handler does not run, so nothing is
// stored), and the journal records the request either way.
void TestSimEndpoints::queuedAnswerOverridesNewPaths() {
    // No count is given, and the answer is used once: the first mark below gets the 503 and the
    // second one reaches the handler.
    QVERIFY(_fx.queueAnswer(Json{{"method", "POST"},
                                 {"path", "/quarnApi/mobile-track"},
                                 {"status", 503},
                                 {"body", {{"message", "maintenance"}}}}));
    const auto reportsBefore = _fx.sim().state().data()["reports"].size();
    const HttpResult queued = call("POST", "/quarnApi/mobile-track", markBody());
    QCOMPARE(queued.status, 503);
    // Checked between the two requests, because a mark stored by the first would otherwise be
    // hidden in the total.
    QCOMPARE(_fx.sim().state().data()["reports"].size(), reportsBefore);
    QCOMPARE(call("POST", "/quarnApi/mobile-track", markBody()).status, 200);
    QCOMPARE(_fx.sim().state().data()["reports"].size(), reportsBefore + 1);

    const Json journal = _fx.journal();
    // One entry for the replaced request and one for the handled one. Queueing the answer must not
    // appear in the journal itself.
    QCOMPARE(int(journal.size()), 2);
    for (const Json& entry : journal) {
        JSON_COMPARE(entry["path"], Json("/quarnApi/mobile-track"));
        // The body is recorded as text, so it is searched for the employee's uuid and not compared
        // as a whole.
        QVERIFY(entry["body"].get<std::string>().find(kDemoEmployee.toStdString()) != std::string::npos);
    }
}

// "drop": "close_after_body": the handler acts on the request (the mark is stored) and the connection closes
// without the answer. Every request the client sent is stored once.
void TestSimEndpoints::closeAfterBodyActsUnanswered() {
    // The network layer may send a request again when the connection closes without an answer. Ten
    // uses, and not one, keep such repeats from reaching the normal path and being answered.
    QVERIFY(_fx.queueAnswer(Json{{"method", "POST"},
                                 {"path", "/quarnApi/mobile-track"},
                                 {"drop", "close_after_body"},
                                 {"count", 10}}));
    _fx.clearJournal();
    const auto reportsBefore = _fx.sim().state().data()["reports"].size();
    const HttpResult closed = call("POST", "/quarnApi/mobile-track", markBody());
    // Status 0 means that no HTTP answer arrived at all.
    QCOMPARE(closed.status, 0);
    // The number of requests that reached the simulator is taken from the journal and not assumed
    // to be 1, because of possible repeats.
    const auto sent = _fx.journal().size();
    QVERIFY(sent >= 1);
    // With three requests in the journal, for instance, exactly three new reports are expected:
    // each is acted on once, and the simulator does not recognize a repeat as the same mark.
    QCOMPARE(_fx.sim().state().data()["reports"].size(), reportsBefore + sent);
}

// Runs with a core application and no GUI: the sockets need an event loop, while decoding images
// with QImage needs no display. The include below is needed because the class with Q_OBJECT is
// declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSimEndpoints)
#include "tst_sim_endpoints.moc"
