// Every endpoint through the repository, the failure kinds, time-outs, logging, the inspector and masking,
// sendMark's statuses and the background resend of the mark queue.
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

#include "api/api_repo_provider.h"
#include "api/http_traffic.h"
#include "app_test_env.h"
#include "common/shown_text.h"
#include "common/wait_gate.h"
#include "marks/background_resend.h"
#include "marks/mark_handler.h"
#include "marks/mark_queue.h"
#include "platform/heap.h"
#include "pool_hold.h"
#include "storage/local_stores.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {

using Query = QList<QPair<QString, QString>>;

// One row of an endpoint table: what the simulator must have seen for a call, the body it answers
// with, and the call itself. everyEndpoint() uses all the fields; postsThatActGoOutOnce() leaves
// the answer empty and reads just the name, method, path and call.
struct Endpoint {
    const char* name;
    const char* method;
    QString path;  // as the journal shows it
    Json answer;
    // True when the request must carry the X-Access-Token header, even with an empty value; false
    // when the header must be absent altogether.
    bool token = true;
    // Runs the operation to its end and judges its result, so that operations with different
    // result types fit in one table. everyEndpoint() expects true from it, postsThatActGoOutOnce()
    // expects false.
    std::function<bool(ApiRepoProvider&)> call;  // true when the result holds the answer
    // Compared as a whole list, so a row that leaves it empty also states that the request has no
    // query at all.
    Query query = {};                            // decoded, in order
};

// A page of organisations: `count` entries, JSON null at the positions in `nulls`.
Json organizationsPage(int count, std::initializer_list<int> nulls = {}) {
    // Starts as an explicit array, so that a count of 0 would still give an empty list and not
    // JSON null.
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        // Positions count from 0: organizationsPage(4, {1}) gives org-0, null, org-2, org-3. The
        // names keep their position, so a null leaves a gap in the numbering.
        if (std::find(nulls.begin(), nulls.end(), i) != nulls.end())
            list.push_back(nullptr);
        else
            list.push_back(Json{{"uuid", "org-" + std::to_string(i)}});
    }
    return Json{{"organizations", list}};
}

// A credential store over memory that counts the reads of each key, and can stop answering reads (until it
// goes).
class WatchedStore final : public SecureStore {
public:
    // Holds the values. Tests write to it directly to prepare a store before handing it over.
    MemorySecureStore memory;
    // Counted per key at the start of read(), so a read that then stalls is counted as well.
    QHash<QString, int> reads;
    // Read at each call of read(); set it before the store is handed over if the first read is to
    // stall.
    bool stall = false;

    QCoro::Task<SecureRead> read(QString key) override {
        ++reads[key];
        if (stall) {
            // The wait is bound to _life, so destroying the store ends it early instead of leaving
            // a coroutine asleep for 600,000 ms on a store that is gone. The read then ends as
            // FAILED.
            co_await sleepWhileAlive(&_life, 600000);
            co_return SecureRead{SecureStatus::FAILED, {}, QStringLiteral("gone")};
        }
        co_return co_await memory.read(key);
    }
    // Writes and removals go straight through, uncounted and never stalled, whatever `stall` says.
    QCoro::Task<SecureWrite> write(QString key, QString value) override { return memory.write(key, value); }
    QCoro::Task<SecureWrite> remove(QString key) override { return memory.remove(key); }
    bool isDurable() const override { return true; }

private:
    // Its destruction together with the store is what wakes a stalled read.
    QObject _life;
};

}  // namespace

// The slots share one environment and one signed-in account, so a test that changes the token, the
// user, the store, the clock or the server address has to put it back. init() repairs just one of
// these, a missing token. Tests that need their own settings build their own repository on the
// shared storage.
class TestRepoEndpoints : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    // The token of the latest sign-in, kept to compare with the headers sent. It has to be
    // refreshed after any login made outside signIn(), as eachCallOnceAndMasked() does.
    QString _token;
    QString _userUuid;

    // Counts the console's request lines for a path, by substring: a longer path that contains
    // `path` counts too. Lines hold what was logged since the last clear().
    int requestLines(const QString& path) const {
        int n = 0;
        for (const QString& l : _env.lines.all())
            if (l.startsWith("*** Request ***") && l.contains(path)) ++n;
        return n;
    }

    // Logs in through a short-lived repository; the token and user stay in the shared storage. A
    // failing QVERIFY leaves this helper alone, not its caller, but Qt Test still marks the
    // running test as failed.
    void signIn() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        const BaseModel<AuthData> signedIn = QCoro::waitFor(repo.login(kPhone1, kPassword1));
        QVERIFY(signedIn.data && signedIn.data->user);
        // Read back from the preferences, so _token is what later requests will find stored, not
        // merely what the answer contained.
        _token = *QCoro::waitFor(_env.prefs().getToken());
        _userUuid = *signedIn.data->user->uuid;
    }

private slots:
    // The simulator must be running before signIn(), which talks to it.
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        signIn();
    }

    // Runs before each data row, not just before each test function. The sign-in comes first so
    // that its own lines and calls are cleared away with the rest and do not disturb the counts.
    void init() {
        if (!QCoro::waitFor(_env.prefs().getToken())) signIn();  // a test before dropped it
        _env.lines.clear();
        _env.sim.clearJournal();
    }

    // One call per endpoint: the request goes where the table says, with its query and the token where it
    // belongs (the empty value when none is stored), and the answer comes back in the operation's result
    // kind.
    void everyEndpoint_data() {
        QTest::addColumn<bool>("tokenStored");
        QTest::newRow("token stored") << true;
        QTest::newRow("no token stored") << false;
    }
    void everyEndpoint() {
        // The row without a token leaves the storage logged out; init() signs in again before the
        // next row or test.
        QFETCH(bool, tokenStored);
        // Drops the token while the user stays stored: rows such as getUserData and changePassword
        // still need the ids of the user to build their requests.
        if (!tokenStored) QCoro::waitFor(_env.prefs().softLogout());
        // With no token stored the header is expected to be present with an empty value, which is
        // a different case from the rows whose header must be missing.
        const std::string expectedToken = tokenStored ? _token.toStdString() : std::string();
        const QString emp = QString(kEmployee1);
        // Fixed dates, so the requests do not depend on the day the tests run.
        const QDateTime start = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
        const QDateTime end = QDateTime(QDate(2024, 3, 31), QTime(23, 0));
        // The table is built inside the test and not as data rows, because the calls are lambdas
        // that capture local values and _userUuid is known only after signing in.
        const std::vector<Endpoint> table = {
            {"getUserData", "GET", "/quarnApi/employees/" + emp, Json{{"face_recognition_enabled", true}}, true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.getUserData()).data.has_value(); }},
            {"findUser", "GET", "/quarnApi/employees/" + emp, Json{{"email", "a@b.c"}}, true,
             [emp](ApiRepoProvider& r) { return QCoro::waitFor(r.findUser(emp)).data.has_value(); }},
            {"globalSearch", "POST", "/quarnApi/recognize/search-by-image",
             Json{{"employees", Json::array({Json{{"uuid", "x"}, {"distance", 0.25}}})}}, true,
             [](ApiRepoProvider& r) {
                 // The literals are split after \xd8 because a hexadecimal escape takes in all the
                 // hex digits that follow: "\xd8a" would be read as one escape, not as a byte and
                 // the letter a.
                 const auto gs = QCoro::waitFor(r.globalSearch({QByteArray("\xff\xd8" "a"), QByteArray("\xff\xd8" "b")}));
                 return gs && gs->employees && gs->employees->size() == 1;
             }},
            {"orgSettings", "GET", "/quarnApi/organization-settings", Json::object(), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.orgSettings()).has_value(); }},
            {"getDemands", "POST", "/quarnApi/demand-aggregate-filter", Json{{"demands", Json::array()}}, true,
             [=](ApiRepoProvider& r) {
                 // The end comes before the start in this argument list. Both are QDateTime, so
                 // the compiler does not notice a swap.
                 return QCoro::waitFor(r.getDemands(end, std::nullopt, {}, start, {"u1"}, emp)).data.has_value();
             }},
            {"getDemandsMarket", "POST", "/quarnApi/demand-aggregate-market-filter", Json{{"demands", Json::array()}},
             true,
             [=](ApiRepoProvider& r) {
                 // As in getDemands the end is passed first and the start later, after the list of
                 // specialities.
                 return QCoro::waitFor(r.getDemandsMarket(end, QString("o1"), QString("c1"), {"s1"}, start, {"u1"}))
                     .data.has_value();
             }},
            {"getDemandMarketBids", "POST", "/quarnApi/search/demand-market-bids",
             Json{{"demand-market-bids", Json::array()}}, true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.getDemandMarketBids({"d1"})).data.has_value(); }},
            {"getDemandContracts", "POST", "/quarnApi/search/demand-contracts",
             Json{{"demand-contracts",
                   Json::array({Json{{"customer_organization", Json{{"uuid", "o1"}, {"name", "A"}}}}, Json::object(),
                                Json{{"customer_organization", Json{{"uuid", "o3"}}}}})}},
             true,
             [=](ApiRepoProvider& r) {
                 // Here the start comes first, the other way round from getDemands. The answer has
                 // three contracts: one with organisation o1, an empty one, and one with o3.
                 const auto m = QCoro::waitFor(r.getDemandContracts(start, end, QString("c1")));
                 return m.data && m.data->size() == 1;  // reading stops at the contract without an organisation
             },
             {{"recursiveAttributes", "1"}}},
            {"demandActionAccept", "POST", "/quarnApi/demand-action", Json::array({Json::object()}), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.demandActionAccept("d1", "m1")).has_value(); }},
            {"demandActionRefuse", "POST", "/quarnApi/demand-action", Json::array({Json::object()}), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.demandActionRefuse("d1", "b1")).has_value(); }},
            {"sendMark", "POST", "/quarnApi/mobile-track", Json::object(), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.sendMark(testMark(1))) == 200; }},
            {"getMarks", "POST", "/quarnApi/search/reports", Json{{"reports", Json::array({Json::object()})}}, true,
             [](ApiRepoProvider& r) {
                 // The answer holds one empty report object, so a size of 1 also shows that a
                 // report with no members is accepted and not skipped.
                 const auto m = QCoro::waitFor(r.getMarks(QDate(2024, 3, 1), QDate(2024, 3, 31)));
                 return m.data && m.data->size() == 1;
             }},
            {"getAbsense", "POST", "/quarnApi/search/employee-state-items",
             Json{{"employee-state-items", Json::array()}}, true,
             [](ApiRepoProvider& r) {
                 // The later date is passed first here, while getMarks just above takes the
                 // earlier one first.
                 return QCoro::waitFor(r.getAbsense(QDate(2024, 3, 31), QDate(2024, 3, 1))).data.has_value();
             }},
            {"getObjects2", "GET", "/quarnApi/objects", Json::array({Json{{"uuid", "o1"}}}), true,
             [](ApiRepoProvider& r) {
                 // The search text has Cyrillic letters, a sign outside Latin-1, spaces and an
                 // ampersand. If the ampersand went out unencoded, the query would break into an
                 // extra item and the comparison with the expected list would fail.
                 const auto m = QCoro::waitFor(r.getObjects2(10, 0, QString("Склад №1 & Co")));
                 return m.data && m.data->size() == 1;
             },
             {{"limit", "10"}, {"offset", "0"}, {"with", "track_areas"}, {"search", "Склад №1 & Co"}}},
            {"objectDistance", "POST", "/quarnApi/object-distance", Json::array(), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.objectDistance(55.75, 37.61)).has_value(); }},
            {"getOwnerUnit", "GET", "/quarnApi/get-owner-unit", Json{{"uuid", "unit-1"}, {"name", "U"}}, true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.getOwnerUnit()).data->uuid == "unit-1"; }},
            {"getOrganizationsAll", "POST", "/quarnApi/search/organizations",
             Json{{"organizations", Json::array({Json{{"uuid", "o1"}}})}}, true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.getOrganizationsAll()).data->size() == 1; }},
            {"getSpecsAll", "POST", "/quarnApi/search/specialities", Json{{"specialities", Json::array()}}, true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.getSpecsAll()).data.has_value(); }},
            {"getSpecialities", "POST", "/quarnApi/search/specialities", Json{{"specialities", Json::array()}}, true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.getSpecialities()).data.has_value(); }},
            {"resetPasswordSendCode", "POST", "/quarnApi/password-recovery/send-reset-short-code", Json::object(),
             false,
             [](ApiRepoProvider& r) {
                 // A successful request for a code also sets the repository's waiting time to 60
                 // seconds and its status; value_or(false) turns a failed call into a failed row
                 // instead of reading an empty result.
                 const bool ok = QCoro::waitFor(r.resetPasswordSendCode(kPhone1)).data.value_or(false);
                 return ok && r.codeSeconds() == 60 && r.status() == Status::Successful;
             }},
            {"sendTemporaryPassword", "POST", "/quarnApi/password-recovery/send-temporary-password", Json::object(),
             false,
             [](ApiRepoProvider& r) {
                 // All rows share one repository and the row before left 60 here. Without the
                 // zero, the check below would pass even if this call did not set the seconds.
                 r.setCodeSeconds(0);
                 const bool sent = QCoro::waitFor(r.sendTemporaryPassword(kPhone1));
                 return sent && r.codeSeconds() == 60 && r.status() == Status::Successful;
             }},
            {"resetPasswordViaCode", "POST", "/quarnApi/password-recovery/reset-via-short-code", Json::object(), false,
             [](ApiRepoProvider& r) {
                 SendResetShortCodeRequest q;
                 q.mobile_number = QString(kPhone1);
                 q.short_code = QStringLiteral("4321");
                 q.new_password = QStringLiteral("New-Pass-1");
                 // The result is a truth value inside a model, so both an error and a stored false
                 // end as false here.
                 return QCoro::waitFor(r.resetPasswordViaCode(q)).data.value_or(false);
             }},
            {"changePassword", "PUT", "/quarnApi/users/" + _userUuid, Json{{"uuid", _userUuid.toStdString()}}, true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.changePassword(kPassword1, kPassword1)).data.has_value(); }},
            {"passwordComplexity", "GET", "/quarnApi/password-complexity", Json{{"min_password_length", 8}}, true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.passwordComplexity())->min_password_length == 8; }},
            {"uploadFile", "POST", "/quarnApi/upload", Json{{"uuid", "f1"}}, true,
             [](ApiRepoProvider& r) {
                 // The bytes are given, so the path needs no real file; just its last part goes
                 // into the `filename` query. The explicit length 4 covers the byte \x89 and the
                 // letters PNG.
                 return QCoro::waitFor(r.uploadFile(PickedFile{"/tmp/photo.png", QByteArray("\x89PNG", 4)})).has_value();
             },
             {{"mime_type", "image/png"}, {"filename", "photo.png"}}},
            {"documents", "POST", "/documents-ms/search", Json::array({Json{{"uuid", "doc-1"}}}), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.documents())->size() == 1; }},
            {"documentTypes", "GET", "/documents-ms/document-types", Json::array(), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.documentTypes()).has_value(); }},
            {"createDoc", "POST", "/documents-ms/documents", Json{{"uuid", "doc-2"}}, true,
             [emp](ApiRepoProvider& r) {
                 // std::nullopt stands for a document without its second date; editDoc below
                 // passes both.
                 return QCoro::waitFor(r.createDoc(QDate(2024, 1, 1), std::nullopt, 3, emp, {}, Json::object()))
                     .has_value();
             }},
            {"editDoc", "PUT", "/documents-ms/documents/doc-2", Json{{"uuid", "doc-2"}}, true,
             [emp](ApiRepoProvider& r) {
                 return QCoro::waitFor(r.editDoc("doc-2", QDate(2024, 1, 1), QDate(2025, 1, 1), 3, emp, {}, Json::object()))
                     .has_value();
             }},
            {"getPdnRequests", "GET", "/quarnApi/pdn-requests", Json::array(), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.getPdnRequests()).has_value(); },
             {{"limit", "100"}, {"offset", "0"}}},
            {"createPdnRequest", "POST", "/quarnApi/pdn-request-action", Json::object(), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.createPdnRequest({{"Фамилия", "Иванов"}})); }},
            {"sendPushToken", "POST", "/quarnApi/push-user-device-token", Json::object(), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.sendPushToken(PushTokenRequest{"push-1", std::nullopt})); }},
            {"deletePushToken", "DELETE", "/quarnApi/push-user-device-token/delete", Json::object(), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.deletePushToken("push-1")); },
             {{"token", "push-1"}}},
            {"pushTypes", "GET", "/quarnApi/push-msg-type", Json::array(), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.pushTypes()).has_value(); }},
            {"pushSubs", "GET", "/quarnApi/push-user-subscribe", Json::array(), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.pushSubs()).has_value(); }},
            {"subToPushType", "POST", "/quarnApi/push-user-subscribe", Json{{"uuid", "s1"}}, true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.subToPushType("type-1")).has_value(); }},
            {"deletePushSub", "DELETE", "/quarnApi/push-user-subscribe/s1", Json::object(), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.deletePushSub("s1")); }},
            {"proxyAp", "POST", "/quarnApi/ap-proxy", Json::object(), true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.proxyAp(42)).has_value(); }},
        };

        // One repository for the whole table, so its status and code seconds carry over from row
        // to row.
        ApiRepoProvider repo(_env.storage, _env.clocks);
        for (const Endpoint& e : table) {
            // Clearing per row makes calls[0] the request of this row and lets the count below
            // catch a second, unwanted request.
            _env.sim.clearJournal();
            // Must be queued before the call: the answer waits in the simulator for a request with
            // this method and path.
            _env.answer(e.method, e.path, 200, e.answer);
            // The row's name is the failure message, since all the rows run inside one test
            // function and the line number would not tell them apart.
            QVERIFY2(e.call(repo), e.name);
            const auto calls = _env.calls();
            // Exactly one: a repeated request, or an extra one sent on the side, fails the row.
            QVERIFY2(calls.size() == 1, e.name);
            QVERIFY2(js(calls[0]["method"]) == e.method, e.name);
            QVERIFY2(js(calls[0]["path"]) == e.path, e.name);
            // Compared decoded and in order. The expected texts can thus be written plainly, but
            // exchanging two query items in the code under test fails the row.
            QVERIFY2(QUrlQuery(js(calls[0]["query"])).queryItems(QUrl::FullyDecoded) == e.query, e.name);
            // Gives an empty optional when the header is missing, which keeps "absent" apart from
            // "present but empty".
            const auto token = AppTestEnv::header(calls[0], "X-Access-Token");
            if (e.token)
                QVERIFY2(token && *token == expectedToken, e.name);
            else
                QVERIFY2(!token, e.name);
        }
    }

    // What some requests carry beyond the path.
    void requestDetails() {
        // The five requests are sent first and looked at afterwards, by their place in the
        // journal: objects twice, upload, face search, distance. Adding a call in between shifts
        // the indexes below.
        ApiRepoProvider repo(_env.storage, _env.clocks);
        _env.answer("GET", "/quarnApi/objects", 200, Json::array());
        QVERIFY(QCoro::waitFor(repo.getObjects2(10, 20, QString("Склад & Co"))).data);
        _env.answer("GET", "/quarnApi/objects", 200, Json::array());
        // An empty search text must leave the `search` item out of the query, not send it empty;
        // the check on calls[1] proves it.
        QVERIFY(QCoro::waitFor(repo.getObjects2(10, 0, QString(""))).data);
        _env.answer("POST", "/quarnApi/upload", 200, Json::object());
        // The name has a directory, a space and an upper-case ending, for three checks below: the
        // directory is cut off, the space survives encoding, and the ending is compared with its
        // case.
        QVERIFY(QCoro::waitFor(repo.uploadFile(PickedFile{"dir/My photo.PNG", "x"})));
        _env.answer("POST", "/quarnApi/recognize/search-by-image", 200, Json::object());
        QVERIFY(QCoro::waitFor(repo.globalSearch({"a", "b", "c"})));
        _env.answer("POST", "/quarnApi/object-distance", 200, Json::array());
        QVERIFY(QCoro::waitFor(repo.objectDistance(1.5, 2.5)));
        const auto calls = _env.calls();
        QCOMPARE(calls.size(), std::size_t(5));

        QUrlQuery q(js(calls[0]["query"]));
        QCOMPARE(q.queryItems(QUrl::FullyDecoded),
                 (QList<QPair<QString, QString>>{
                     {"limit", "10"}, {"offset", "20"}, {"with", "track_areas"}, {"search", "Склад & Co"}}));
        // Compared as raw text, unlike the first query: nothing in it needs encoding, and this way
        // a trailing "&search=" would show.
        QCOMPARE(js(calls[1]["query"]), QString("limit=10&offset=0&with=track_areas"));
        QUrlQuery up(js(calls[2]["query"]));
        QCOMPARE(up.queryItemValue("mime_type", QUrl::FullyDecoded),
                 QString("image/jpeg"));  // "PNG" is not "png"
        QCOMPARE(up.queryItemValue("filename", QUrl::FullyDecoded), QString("My photo.PNG"));
        // The header must name the same type as the `mime_type` item of the query.
        QCOMPARE(AppTestEnv::header(calls[2], "Content-Type").value_or(""), "image/jpeg");
        QCOMPARE(AppTestEnv::header(calls[2], "Connection").value_or(""), "keep-alive");
        // The images go out as parts of one body, numbered from 0 in the order given: three images
        // become file_0.jpg to file_2.jpg.
        const std::string multipart = calls[3]["body"].get<std::string>();
        for (const char* part :
             {"filename=\"file_0.jpg\"", "filename=\"file_1.jpg\"", "filename=\"file_2.jpg\""})
            QVERIFY(multipart.find(part) != std::string::npos);
        QVERIFY(multipart.find("name=\"faces[]\"") != std::string::npos);
        QCOMPARE(AppTestEnv::header(calls[4], "Content-Type").value_or(""), "application/json");
        // Parsed before comparing, so neither the spacing nor the order of the members matters.
        QVERIFY(Json::parse(calls[4]["body"].get<std::string>()) ==
                (Json{{"point", {{"latitude", 1.5}, {"longitude", 2.5}}}}));
    }

    // The paged searches: a page that fails fails the whole list (the caller shows the error or asks again);
    // null items are skipped with one line.
    void pagedSearch_data() {
        // Carried as text, since Json is not declared as a meta-type for QFETCH here; the test
        // parses it back.
        QTest::addColumn<QByteArray>("secondAnswer");  // the second page's queued answer (JSON)
        QTest::addColumn<int>("items");                // -1: the call fails
        QTest::addColumn<int>("code");
        const auto text = [](const Json& j) { return QByteArray::fromStdString(j.dump()); };
        // No HTTP status arrives in this case, hence the code 0.
        QTest::newRow("second page times out") << text(Json{{"drop", true}}) << -1 << 0;
        QTest::newRow("second page 500")
            << text(Json{{"status", 500}, {"body", "<html>oops</html>"}}) << -1 << 500;
        // The status is 200 but `organizations` is a number, not a list. The failure keeps the 200
        // as its code.
        QTest::newRow("second page unreadable")
            << text(Json{{"status", 200}, {"body", Json{{"organizations", 5}}}}) << -1 << 200;
        // 301 items: the first page has 300 entries with nulls at 7 and 8, which leaves 298, and
        // the second has 4 with a null at 1, which leaves 3.
        QTest::newRow("null items") << text(Json{{"status", 200}, {"body", organizationsPage(4, {1})}}) << 301
                                    << 0;
    }
    void pagedSearch() {
        QFETCH(QByteArray, secondAnswer);
        Json second = Json::parse(secondAnswer.toStdString());
        QFETCH(int, items);
        QFETCH(int, code);
        ApiRepoProvider repo(_env.storage, _env.clocks);
        // Short, yet long enough for a connection on a loaded machine in a slow build.
        repo.setTimeoutsForTesting(scaledMs(1000), 0);
        // Rebuilds the clients after the time-outs were set, so that the calls below run with
        // them.
        repo.createRestClient();
        // A page counts as full by its raw length: it holds 298 usable entries, yet 300 came, so
        // the next page must be asked for.
        _env.answer("POST", "/quarnApi/search/organizations", 200, organizationsPage(300, {7, 8}));
        // The method and path are the same for all the rows, so they are added here and not
        // repeated in the data.
        second["method"] = "POST";
        second["path"] = "/quarnApi/search/organizations";
        _env.queue(second);
        const BaseModel<std::vector<Organization>> all = QCoro::waitFor(repo.getOrganizationsAll());
        const auto calls = _env.calls("/quarnApi/search/organizations");
        // Two requests in every row: the short or failed second page ends the paging, and a failed
        // page is not asked for again.
        QCOMPARE(calls.size(), std::size_t(2));
        // The offset moves by the page size, 300, and not by the 298 entries kept; otherwise two
        // entries would come twice. Both numbers travel as strings.
        QVERIFY(Json::parse(calls[1]["body"].get<std::string>()) ==
                (Json{{"limit", "300"}, {"offset", "300"}}));
        if (items < 0) {
            // A failure carries no partial list: the 298 entries of the good first page are not
            // handed out.
            QVERIFY(all.error && !all.data);
            QCOMPARE(all.error->code, code);
            if (code == 0) QVERIFY(all.error->cause.kind == TransportKind::RECEIVE_TIMEOUT);
        } else {
            QVERIFY(all.data && !all.error);
            QCOMPARE(int(all.data->size()), items);
            // The last entry of the second page, so the pages were joined in the order they were
            // asked for.
            QCOMPARE(all.data->back().uuid.value_or(""), QString("org-3"));
            QCOMPARE(_env.lines.filter("skipped").size(), 2);  // one line per page with null items
        }
    }

    // Without a stored user the requests that need one of its ids are not sent: each ends as its kind's
    // failure.
    void noStoredUserSendsNothing() {
        UserPreferences prefs = _env.prefs();
        // Kept to be restored at the end. The dereference relies on the sign-in having stored a
        // user.
        const User stored = *prefs.getUser();
        QVERIFY(prefs.saveUser(User{}));  // no employee uuid: no stored user
        QVERIFY(!prefs.getUser());
        ApiRepoProvider repo(_env.storage, _env.clocks);
        const BaseModel<User> changed = QCoro::waitFor(repo.changePassword("New-Pass-1", kPassword1));
        QVERIFY(changed.error && !changed.data);
        // The failure of changePassword also shows in the repository's status, although no request
        // went out.
        QVERIFY(repo.status() == Status::Unsuccessful);
        QVERIFY(!QCoro::waitFor(repo.subToPushType("type-1")));
        QVERIFY(!QCoro::waitFor(repo.demandActionAccept("d1", "m1")));
        // getMarks and getUserData return a model with an error, while documents and the others
        // return an empty optional or false; each must fail in its own shape.
        QVERIFY(QCoro::waitFor(repo.getMarks()).error);
        QVERIFY(QCoro::waitFor(repo.getUserData()).error);
        QVERIFY(!QCoro::waitFor(repo.documents()));
        // This call takes its id from the caller, and here that id is empty. With an empty id the
        // address would end at the collection instead of at one subscription.
        QVERIFY(!QCoro::waitFor(repo.deletePushSub("")));
        QVERIFY(_env.calls().empty());
        // One line for each of the seven calls above: the password, the push type, the accepted
        // demand, the marks, the profile, the documents and the deleted subscription.
        QCOMPARE(_env.lines.filter("not sent: ").size(), 7);
        // Later tests need the user again, and init() would not notice that it is missing, since
        // it looks at the token alone.
        QVERIFY(prefs.saveUser(stored));
    }

    // Values from outside are percent-encoded; something that is not an employee id is not sent at all.
    void outsideValuesAreEncoded() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        HttpTraffic& inspector = _env.storage.session().inspector();
        // Four ways of not being an id: a path that climbs out with a query, a last digit "g"
        // outside the hexadecimal ones, a valid id followed by a line break, and 36 characters
        // with the right number of digits and dashes but the dashes in the wrong places.
        for (const char* id :
             {"../auth?x=1", "4f2a6c1e-9b3d-4e8f-a7c5-0d1b2e3f4a5g", "4f2a6c1e-9b3d-4e8f-a7c5-0d1b2e3f4a5b\n",
              "4f2a6c1e9b3d-4e8f-a7c5-0d1b2e3f4a5b-"}) {
            const BaseModel<UserData> notFound = QCoro::waitFor(repo.findUser(QString::fromLatin1(id)));
            QVERIFY2(!notFound.data && notFound.error, id);
        }
        // The failures above could also come from a refusing server; the empty journal shows that
        // nothing was sent.
        QVERIFY(_env.calls().empty());

        QVERIFY(!QCoro::waitFor(repo.deletePushSub("a/b?c#d")));  // the simulator knows no such path
        // The slash, question mark and hash become %2F, %3F and %23. Unencoded, the slash would
        // add a path segment, the question mark would start a query and the hash would cut off the
        // rest. The inspector is asked because it keeps the address as text.
        QVERIFY(inspector.calls().back().url.contains("/push-user-subscribe/a%2Fb%3Fc%23d"));
        // In contrast to the ids above, this value was sent: a subscription id is encoded, not
        // checked for its form.
        QCOMPARE(_env.calls().size(), std::size_t(1));
    }

    // The three failure shapes for each result kind: an HTML page, a truncated or mistyped answer, no answer.
    void failuresByKind_data() {
        // The status the simulator answers with. `code` below is what the error must show; they
        // are equal in all these rows, and 0 stands for no answer.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("error");
        // True when the status was a success but the body could not be read as the expected type.
        // It tells such a 200 failure from a refusal.
        QTest::addColumn<bool>("undecodable");
        QTest::newRow("html 502") << 502 << "<html>Bad gateway</html>" << false << 502 << "Error"
                                  << "" << false;
        QTest::newRow("truncated 200") << 200 << "{\"uuid\": \"u" << false << 200 << "Error"
                                       << "" << true;
        // One body that is wrong for two endpoints: `uuid` is a number where the unit needs text,
        // and `min_password_length` is text where the password rules need a number.
        QTest::newRow("mistyped 200")
            << 200 << "{\"uuid\": 5, \"min_password_length\": \"8\"}" << false << 200 << "Error"
            << "" << true;
        // The body has no message, so the message falls back to a sentence with the status, while
        // the body's `error` value is still passed on.
        QTest::newRow("only error 400") << 400 << "{\"error\":\"need_to_update_app\"}" << false << 400
                                        << "Received invalid status code: 400"
                                        << "need_to_update_app" << false;
        QTest::newRow("no answer") << 0 << "" << true << 0 << "Error"
                                   << "" << false;
    }
    void failuresByKind() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, drop);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, error);
        QFETCH(bool, undecodable);
        // Queues this row's answer for any endpoint, so that three kinds of result (a model, an
        // optional, a truth value) meet the same failure.
        const auto queue = [&](const char* method, const char* path) {
            _env.rawAnswer(method, path, status, body, drop);
        };
        ApiRepoProvider repo(_env.storage, _env.clocks);
        queue("GET", "/quarnApi/get-owner-unit");
        const BaseModel<Unit> model = QCoro::waitFor(repo.getOwnerUnit());
        QVERIFY(model.error && !model.data);
        QCOMPARE(model.error->code, code);
        QCOMPARE(model.error->message, message);
        QCOMPARE(model.error->error, error);
        QCOMPARE(model.error->undecodable, undecodable);
        // At least one, not exactly one: this test cares that the failure is reported, and
        // longRefusalReadOnThePool() counts the lines exactly.
        QVERIFY(_env.lines.filter("Exception occured: ").size() >= 1);

        // Just the row without an answer resets the simulator between its calls. Signing in again
        // can wait until the end, because the two calls that follow are expected to fail in that
        // row anyway.
        if (drop) QCOMPARE(_env.sim.request("POST", "/__sim/reset").status, 200);
        queue("GET", "/quarnApi/password-complexity");
        QVERIFY(!QCoro::waitFor(repo.passwordComplexity()));
        if (drop) QCOMPARE(_env.sim.request("POST", "/__sim/reset").status, 200);
        queue("DELETE", "/quarnApi/push-user-subscribe/s1");
        // A truth-value endpoint reads no body: a 2xx answer is true whatever it carries.
        QCOMPARE(QCoro::waitFor(repo.deletePushSub("s1")), status >= 200 && status < 300);
        if (drop) {
            QCOMPARE(_env.sim.request("POST", "/__sim/reset").status, 200);
            signIn();  // the reset dropped the tokens: sign in again
        }
    }

    // A refusal with a long message (600,000 characters) is read into its ServerError on the thread pool, and
    // its message cut there to what a screen shows, whichever way it was asked: read at once, or kept unread
    // as the demand pass keeps its three requests (the demands, the market, the bids). The same refusal comes
    // twice: the second is masked from the client's memory of the first, so that its call ends while the pool
    // is held; its result then waits for the pool. A message of a few thousand characters (an answer below
    // the pool's bound) is read on the UI thread and cut the same way. Each refusal prints its console line
    // once.
    void longRefusalReadOnThePool_data() {
        QTest::addColumn<QString>("request");
        // A lower bound: the text grows by whole sentences until it has at least this many
        // characters.
        QTest::addColumn<int>("chars");
        // Whether the second refusal must wait for the held thread pool before its result arrives.
        QTest::addColumn<bool>("onPool");
        QTest::newRow("the market read at once") << "market" << 600000 << true;
        QTest::newRow("the market kept unread") << "market kept" << 600000 << true;
        QTest::newRow("the demands kept unread") << "demands kept" << 600000 << true;
        QTest::newRow("the bids kept unread") << "bids kept" << 600000 << true;
        QTest::newRow("the market kept, 10,000 characters") << "market kept" << 10000 << false;
    }
    void longRefusalReadOnThePool() {
        QFETCH(QString, request);
        QFETCH(int, chars);
        QFETCH(bool, onPool);
        QString message;
        while (message.size() < chars) message += QStringLiteral("Рынок закрыт до понедельника. ");
        // The two market requests share the last path, as they differ in how the answer is kept
        // and not in where they are sent.
        const QString path = request.startsWith(QLatin1String("demands"))
                                 ? QStringLiteral("/quarnApi/demand-aggregate-filter")
                             : request.startsWith(QLatin1String("bids"))
                                 ? QStringLiteral("/quarnApi/search/demand-market-bids")
                                 : QStringLiteral("/quarnApi/demand-aggregate-market-filter");
        _env.answer("POST", path, 400, Json{{"message", message.toStdString()}, {"error", "market_closed"}},
                    2);
        ApiRepoProvider repo(_env.storage, _env.clocks);
        const QDateTime start = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
        const QDateTime end = QDateTime(QDate(2024, 3, 31), QTime(23, 0));
        // Filled by the callback of ask(). It is declared after the repository and captured by
        // reference, so it must outlive the pending calls; the test waits for each one before it
        // ends.
        std::optional<ServerError> error;
        // Starts the call without waiting for it, because the test has to look at the state while
        // the call is still pending.
        const auto ask = [&] {
            error.reset();
            // Generic, since the requests return different model types. A success would store an
            // empty ServerError, so it would end the wait and then fail on the code, instead of
            // running into the time-out.
            const auto take = [&error](auto model) { error = model.error.value_or(ServerError{}); };
            if (request == QLatin1String("market"))
                QCoro::connect(repo.getDemandsMarket(end, QString("o1"), QString("c1"), {}, start, {}), &repo,
                               take);
            else if (request == QLatin1String("market kept"))
                QCoro::connect(repo.keepDemandsMarket(end, QString("o1"), QString("c1"), {}, start, {}),
                               &repo, take);
            else if (request == QLatin1String("demands kept"))
                QCoro::connect(repo.keepDemands(end, QString("o1"), {}, start, {}, QStringLiteral("e1")),
                               &repo, take);
            else
                QCoro::connect(repo.keepDemandMarketBids({QStringLiteral("d1")}), &repo, take);
        };
        // Narrowed to refusals with status 400, so that other reported failures would not be
        // counted.
        const auto refusalLines = [this] {
            return int(
                _env.lines.filter("Exception occured: TransportFailure{kind: BAD_RESPONSE, status: 400")
                    .size());
        };
        // The first refusal runs with the pool free and leaves its masked form in the client's
        // memory, which the second one needs.
        ask();
        QTRY_VERIFY_WITH_TIMEOUT(error.has_value(), scaledMs(30000));
        QCOMPARE(refusalLines(), 1);

        // From here until release() the pool takes no other work. It must come after the first
        // refusal has been fully read, or that one would hang as well.
        PoolHold pool;
        ask();
        // The second console line appears while the pool is held, so masking and logging that
        // refusal did not need it.
        QTRY_COMPARE_WITH_TIMEOUT(refusalLines(), 2, scaledMs(30000));
        // Gives a result that does not depend on the pool the time to arrive; without this pause
        // the short message could look as if it had waited.
        QTest::qWait(scaledMs(50));
        // Taken before the release, as afterwards the result arrives in either case.
        const bool waited = !error.has_value();
        pool.release();
        // 600,000 characters: no result while the pool is held. 10,000 characters: the result is
        // there already.
        QCOMPARE(waited, onPool);
        QTRY_VERIFY_WITH_TIMEOUT(error.has_value(), scaledMs(30000));
        QCOMPARE(error->code, 400);
        const QString shown = shownText(message);
        // The sizes are compared first because a mismatch then prints two numbers; the texts go
        // through QVERIFY so that a failure does not print them.
        QCOMPARE(error->message.size(), shown.size());
        QVERIFY(error->message == shown);
        QCOMPARE(error->error, QStringLiteral("market_closed"));
        // Still two after the release: reading the message on the pool adds no further line.
        QCOMPARE(refusalLines(), 2);
        QCOMPARE(_env.calls(path).size(), std::size_t(2));
    }

    // A main call whose server keeps silent fails as a receive time-out of the (here shortened) main
    // time-out.
    void receiveTimeOut() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        // The two bounds differ on purpose. Were the documents client to use the main bound, its
        // call would end after 1000 and not 1800 units and fall below the lower limit checked for
        // it.
        const int mainMs = scaledMs(1000);
        const int docsMs = scaledMs(1800);
        repo.setTimeoutsForTesting(mainMs, docsMs);
        // Called after the new time-outs are set, so that both clients are built with them.
        repo.createRestClient();
        QString e;
        QVERIFY(_env.sim.queueAnswer(
            Json{{"method", "GET"}, {"path", "/quarnApi/get-owner-unit"}, {"drop", true}}, &e));
        // Started before the call, so the measured time covers the whole wait and cannot be
        // shorter than the time-out.
        QElapsedTimer clock;
        clock.start();
        const BaseModel<Unit> model = QCoro::waitFor(repo.getOwnerUnit());
        QVERIFY(model.error);
        QCOMPARE(model.error->code, 0);
        QVERIFY(model.error->cause.kind == TransportKind::RECEIVE_TIMEOUT);
        // Never before the time-out.
        const auto inTime = [&clock](int ms) {
            // The upper limit leaves room for a slow machine. Unscaled, the main call must end
            // from 1000 to below 5500 ms and the documents call from 1800 to below 6300 ms.
            return clock.elapsed() >= ms && clock.elapsed() < ms + scaledMs(4500);
        };
        QVERIFY2(inTime(mainMs), qPrintable(QString::number(clock.elapsed())));

        QVERIFY(_env.sim.queueAnswer(
            Json{{"method", "GET"}, {"path", "/documents-ms/document-types"}, {"drop", true}}, &e));
        clock.restart();
        QVERIFY(!QCoro::waitFor(repo.documentTypes()));
        QVERIFY2(inTime(docsMs), qPrintable(QString::number(clock.elapsed())));
        // Both clients still have their own bound after the calls; the documents call did not
        // change the main one.
        QCOMPARE(repo.restClient().timeoutMs(), mainMs);
        QCOMPARE(repo.docsRestClient().timeoutMs(), docsMs);
    }

    // Each call once in the console and once in the inspector, also after the clients are rebuilt; no secret
    // in either.
    void eachCallOnceAndMasked() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        HttpTraffic& inspector = _env.storage.session().inspector();
        // Each round rebuilds the clients. If a rebuild added the logging a second time, the next
        // round would show two request lines for one call.
        for (int round = 0; round < 3; ++round) {
            repo.createRestClient();
            _env.lines.clear();
            const int before = inspector.count();
            _env.answer("GET", "/quarnApi/get-owner-unit", 200, Json{{"uuid", "u"}});
            QVERIFY(QCoro::waitFor(repo.getOwnerUnit()).data);
            // The inspector keeps a limited number of calls. Once it is full its count no longer
            // grows, so being at capacity is accepted in place of growing by one.
            QCOMPARE(inspector.count() - before == 1 || inspector.count() == inspector.capacity(), true);
            QCOMPARE(requestLines("/quarnApi/get-owner-unit"), 1);
            // The newest call is at the back, and it is complete: it has its status and is no
            // longer pending.
            QCOMPARE(inspector.calls().back().status, 200);
            QVERIFY(!inspector.calls().back().pending());
        }

        _env.lines.clear();
        _env.answer("DELETE", "/quarnApi/push-user-device-token/delete", 200, Json::object());
        // The push token travels in the query under the name `token`, so this covers secrets in
        // addresses; the login below covers those in bodies.
        QVERIFY(QCoro::waitFor(repo.deletePushToken("push-secret-9")));
        QVERIFY(QCoro::waitFor(repo.login(kPhone1, kPassword1)).data);
        const QString token = *QCoro::waitFor(_env.prefs().getToken());
        // This login may have brought a new token. Tests that follow compare with _token, and
        // init() does not refresh it as long as some token is stored.
        _token = token;
        const QString console = _env.lines.join('\n');
        QVERIFY(console.contains("token=***"));
        for (const QString& secret : {token, QString(kPassword1), QString("push-secret-9")}) {
            // On a failure just the first three characters are printed, so the test's own output
            // does not show the secret.
            QVERIFY2(!console.contains(secret), qPrintable(secret.left(3)));
            for (const TrafficCall& c : inspector.calls()) {
                // All five places where a call could carry a secret: the address, and the headers
                // and bodies of both directions. The check covers each call the inspector still
                // holds, not just the two above.
                const QString all = c.url + c.requestHeaders + QString::fromUtf8(c.requestBody) +
                                    c.responseHeaders + QString::fromUtf8(c.responseBody);
                QVERIFY(!all.contains(secret));
            }
        }
        // The last call that login() made. It carries the token header, so the masking is checked
        // on a header that is really there.
        const TrafficCall& account = inspector.calls().back();
        QVERIFY(account.requestHeaders.contains("X-Access-Token: ***"));

        // The "Cookie" header carries the token as well (document images): masked like "X-Access-Token".
        HttpRequest withCookie;
        // Sent through the HTTP client directly with a header made by hand, since the calls tested
        // above do not send a cookie.
        withCookie.url = _env.sim.url("/quarnApi/get-owner-unit");
        withCookie.headers = {{"Cookie", ("token=" + token).toUtf8()}};
        _env.answer("GET", "/quarnApi/get-owner-unit", 200, Json{{"uuid", "u"}});
        _env.lines.clear();
        QVERIFY(QCoro::waitFor(repo.httpClient().send(withCookie)).ok());
        QVERIFY(inspector.calls().back().requestHeaders.contains("Cookie: ***"));
        QVERIFY(_env.lines.join('\n').contains("Cookie: ***"));
        QVERIFY(_env.consoleHides(token));
    }

    // The token is read from the credential store once, not for every call; a store that does not answer
    // holds no call longer than its bound, and a call without the token is not sent (it would end the
    // session).
    void tokenReadOnceAndBounded() {
        auto watched = std::make_unique<WatchedStore>();
        // The environment takes ownership below, so this plain pointer is the way to the counters.
        // It may be used until the next setStore().
        WatchedStore* store = watched.get();
        // Written before the store is handed over, and straight into its memory, so that the first
        // request already finds the token.
        QVERIFY(QCoro::waitFor(store->memory.write("token", _token)).ok());
        _env.secure().setStore(std::move(watched));
        ApiRepoProvider repo(_env.storage, _env.clocks);
        for (int i = 0; i < 3; ++i) QVERIFY(QCoro::waitFor(repo.getOwnerUnit()).data);
        const auto calls = _env.calls("/quarnApi/get-owner-unit");
        QCOMPARE(calls.size(), std::size_t(3));
        for (const Json& call : calls)
            QCOMPARE(AppTestEnv::header(call, "X-Access-Token").value_or(""), _token.toStdString());
        // One read for three calls: the first fetched the token, the other two used the value kept
        // in memory.
        QCOMPARE(store->reads.value("token"), 1);

        // A store that stalls (a new store: the token kept in memory is forgotten): the call ends unsent at
        // the bound.
        auto stalled = std::make_unique<WatchedStore>();
        stalled->stall = true;
        // Replaces the first store, so `store` must not be used after this line. The new one is
        // empty and stalls on its first read.
        _env.secure().setStore(std::move(stalled));
        _env.sim.clearJournal();
        std::optional<BaseModel<Unit>> result;
        QElapsedTimer clock;
        clock.start();
        // Connected instead of waited for, so that the test has its own limit: if the bound did
        // not work, it would fail after the time below and not sit through the store's long sleep.
        QCoro::connect(repo.getOwnerUnit(), &repo, [&result](BaseModel<Unit> r) { result = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), scaledMs(10000));
        // The call has to wait for the store up to the bound and not give up at once. The 100 ms
        // allow for a timer that fires a little early.
        QVERIFY(clock.elapsed() >= kSecureReadWaitMs - 100);
        QVERIFY(result->error && !result->data);
        // 0, as no server answered; the empty journal below confirms that the request was never
        // sent.
        QCOMPARE(result->error->code, 0);
        QVERIFY(_env.calls().empty());
        QVERIFY(_env.lines.filter("not sent: the access token could not be read").size() == 1);

        // A working store for the tests after this one. It starts empty, so the token has to be
        // saved into it again.
        _env.secure().setStore(std::make_unique<MemorySecureStore>(true));
        QVERIFY(QCoro::waitFor(_env.prefs().saveToken(_token)));
    }

    // Photos and other files reach the console and the inspector as their length; the inspector keeps a
    // bounded part of any body.
    void filesShowAsTheirLength_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("shown");
        // 3002 characters in all. The lengths in the expected texts are those of the encoded text,
        // not of the picture it stands for.
        const QByteArray photo = QByteArray(3000, 'A') + "==";
        QTest::newRow("a mark's photo")
            << QByteArray("{\"employee_uuid\":\"e1\",\"photo_content_encoded\":\"" + photo + "\"}")
            << QByteArray("{\"employee_uuid\":\"e1\",\"photo_content_encoded\":\"<3002 bytes>\"}");
        // Far too short to be recognised by its look, so the member's name alone decides here.
        QTest::newRow("a short photo member") << QByteArray(R"({"photo_content_encoded":"abc"})")
                                              << QByteArray(R"({"photo_content_encoded":"<3 bytes>"})");
        // The opposite case: no member name at all, so the text is recognised by its content.
        QTest::newRow("base64 anywhere")
            << QByteArray("[\"" + photo + "\"]") << QByteArray("[\"<3002 bytes>\"]");
        // 22 characters up to and including the comma and 12 after it give the 34; the whole
        // address is counted, not just the encoded part.
        QTest::newRow("a data address") << QByteArray(R"({"img":"data:image/png;base64,iVBORw0KGgo="})")
                                        << QByteArray(R"({"img":"<34 bytes>"})");
        // The explicit length is needed because the data contains zero bytes, at which a plain
        // literal would end. This body is not JSON, so it is replaced as a whole.
        QTest::newRow("an image") << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11)
                                  << QByteArray("<binary, 11 bytes>");
        // Not JSON but readable text, so it stays as it is; error pages remain legible in the log.
        QTest::newRow("ordinary text stays")
            << QByteArray("<html>Bad gateway</html>") << QByteArray("<html>Bad gateway</html>");
        QTest::newRow("short ids stay") << QByteArray(R"({"uuid":"9c4d2a30-0000-4000-8000-300000000001"})")
                                        << QByteArray(R"({"uuid":"9c4d2a30-0000-4000-8000-300000000001"})");
        // The body is written back as JSON without the spaces, secrets masked whatever they hold.
        QTest::newRow("secrets of every kind")
            << QByteArray(R"({"password":{"a":[1,{"b":2}]},"token":null,"short_code":1234,"name":"x"})")
            << QByteArray(R"({"password":"***","token":null,"short_code":"***","name":"x"})");
        // The secret sits two lists deep and the empty list and object around it must survive, so
        // masking has to follow the nesting and not stop at the top level.
        QTest::newRow("a secret deep in lists") << QByteArray(R"([[{"new_password":"p","n":[]}],{}])")
                                                << QByteArray(R"([[{"new_password":"***","n":[]}],{}])");
        // The values are written anew: 1.50 becomes 1.5 and 3e2 becomes 300.0, while -2 stays a
        // whole number. Cyrillic letters stay as they are, and the escaped quotes and line break
        // stay escaped.
        QTest::newRow("numbers, spaces and escapes")
            << QByteArray(" { \"a\" : [ 1.50, -2, 3e2, true, null ],\n \"t\" : \"привет \\\"q\\\"\\n\" } ")
            << QByteArray("{\"a\":[1.5,-2,300.0,true,null],\"t\":\"привет \\\"q\\\"\\n\"}");
        QTest::newRow("a text alone") << QByteArray(R"("abc")") << QByteArray(R"("abc")");
        // Masking twice must give the same text. Otherwise the second pass would count the 12
        // characters of "<3002 bytes>" and show "<12 bytes>".
        QTest::newRow("a photo shown as its length stays")
            << QByteArray(R"({"photo_content_encoded":"<3002 bytes>"})")
            << QByteArray(R"({"photo_content_encoded":"<3002 bytes>"})");
    }
    void filesShowAsTheirLength() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, shown);
        QCOMPARE(masking::jsonBody(body), shown);
    }

    // A client that goes while a long answer is masked for its interceptors ends the call there: the caller
    // goes on with the answer, and the log has its masked head.
    void clientGoesWhileMasking() {
        Json list = Json::array();
        for (int i = 0; i < 40000; ++i)
            list.push_back(Json{{"uuid", "org-" + std::to_string(i)}, {"password", "secret"}});
        const QByteArray whole = QByteArray::fromStdString(Json{{"list", list}}.dump());
        // The test makes sense only for a body above the size from which masking goes to the pool,
        // so a raised limit fails here instead of quietly testing something else.
        QVERIFY(whole.size() > masking::kMaskOnPoolBytes);
        _env.rawAnswer("GET", "/quarnApi/get-owner-unit", 200, QString::fromUtf8(whole), false);
        // A client of its own, not the repository's, because the test destroys it in the middle of
        // a call.
        auto client = std::make_unique<HttpClient>();
        client->addInterceptor(std::make_shared<LoggingInterceptor>());
        // The reply goes (deleteLater) once its answer is read, while the masking runs: the client goes then.
        auto dropClient = [&client] { QTimer::singleShot(0, [&client] { client.reset(); }); };
        // Two steps, since the reply exists only once the request is under way: `finished` hands
        // it over, and its destruction then starts the removal of the client.
        QObject::connect(
            &client->network(), &QNetworkAccessManager::finished,
            [dropClient](QNetworkReply* reply) { QObject::connect(reply, &QObject::destroyed, dropClient); });
        HttpRequest request;
        request.url = _env.sim.url(QStringLiteral("/quarnApi/get-owner-unit"));
        // The task belongs to the test and not to the client, so its result can still be fetched
        // after the client has gone.
        QCoro::Task<darnovi::HttpResult> sending = client->send(request);
        QTRY_VERIFY_WITH_TIMEOUT(!client, scaledMs(30000));
        // The call must already be over at the moment the client is gone; waiting for it below
        // could otherwise hide a call that hangs on for the masking.
        QVERIFY(sending.isReady());
        const darnovi::HttpResult result = QCoro::waitFor(std::move(sending));
        QVERIFY(result.ok());
        // The caller gets the full, unmasked body; masking concerns what is logged.
        QCOMPARE(result.answer.body, whole);
        const QStringList caught = _env.lines.all();
        // Searched from the end to find the newest body line.
        const auto bodyLine = std::find_if(caught.crbegin(), caught.crend(), [](const QString& l) {
            return l.startsWith(QLatin1String("body: "));
        });
        QVERIFY(bodyLine != caught.crend());
        QVERIFY(bodyLine->startsWith(QLatin1String(R"(body: {"list":[{"uuid":"org-0","password":"***"})")));
        // The length named is that of the masked text. Each of the 40,000 passwords shrinks from
        // "secret" to "***", so it is 120,000 bytes below that of the answer.
        QVERIFY(bodyLine->endsWith(
            QStringLiteral("<cut: %1 bytes in all>").arg(masking::jsonBody(whole).size())));
    }

    // A large answer leaves the pieces it came in as free heap: whether it is read or not (an unchanged
    // reload keeps its answers unread) and whatever its status, the hand-back of the freed heap is due after
    // it; a smaller answer leaves it alone.
    void largeAnswerHandsFreedHeapBack_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("handedBack");
        // The limit itself counts as large; the last row, one byte less, does not.
        QTest::newRow("a 2xx answer of 1 MB") << 200 << int(kLargeAnswerBytes) << true;
        QTest::newRow("a refusal of 1 MB") << 500 << int(kLargeAnswerBytes) << true;
        QTest::newRow("a 2xx answer just under 1 MB") << 200 << int(kLargeAnswerBytes) - 1 << false;
    }
    void largeAnswerHandsFreedHeapBack() {
        QFETCH(int, status);
        QFETCH(int, bytes);
        QFETCH(bool, handedBack);
        // The hand-back's timer (platform/heap.cpp), stopped: an earlier call may have started it.
        auto handBack = [] {
            return QCoreApplication::instance()->findChild<QTimer*>(QStringLiteral("returnFreedHeap"),
                                                                    Qt::FindDirectChildrenOnly);
        };
        if (QTimer* timer = handBack()) timer->stop();
        // The two quotes count towards the size, hence `bytes - 2`: the body is a valid JSON text
        // of exactly `bytes` bytes.
        const QString body = QLatin1Char('"') + QString(bytes - 2, QLatin1Char('a')) + QLatin1Char('"');
        _env.rawAnswer("GET", "/quarnApi/get-owner-unit", status, body, false);
        // A bare client without interceptors, and nothing parses the body, so the large answer
        // alone must start the timer.
        HttpClient client;
        HttpRequest request;
        request.url = _env.sim.url(QStringLiteral("/quarnApi/get-owner-unit"));
        const darnovi::HttpResult result = QCoro::waitFor(client.send(request));
        // Used instead of ok() because the row with status 500 has an answer too.
        QVERIFY(result.anyAnswer());
        QCOMPARE(result.anyAnswer()->body.size(), bytes);
        // The timer starts on the application's thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        // Looked up again, since the timer may have been created during this very call.
        QTimer* timer = handBack();
        QCOMPARE(timer && timer->isActive(), handedBack);
    }

    // Follows two large bodies through the repository: a photo on its way out, replaced by its
    // length, and a long answer coming in, cut to its head. Both are checked in the console and in
    // the inspector.
    void queuedPhotoAndLongBodies() {
        // A mark with its photo, through the repository: the console and the inspector show the length.
        MarkRequest mark = testMark(1);
        // 30,000 bytes make 40,000 base64 characters without padding, and that is the length the
        // log must show.
        QByteArray jpeg(30000, '\0');
        // Varied content instead of one repeated byte, so that a piece of it is recognisable in
        // the log. The product stays below 240 million and fits an int.
        for (int i = 0; i < jpeg.size(); ++i) jpeg[i] = char((i * 7919) % 251);
        const QString photo = QString::fromLatin1(jpeg.toBase64());
        mark.photo_content_encoded = photo;
        ApiRepoProvider repo(_env.storage, _env.clocks);
        HttpTraffic& inspector = _env.storage.session().inspector();
        QCoro::waitFor(repo.sendMark(mark));
        QCOMPARE(_env.calls("/quarnApi/mobile-track").size(), std::size_t(1));
        // Taken from the middle, so its absence says something about the photo itself and not
        // about its first characters.
        const QString middle = photo.mid(photo.size() / 2, 64);
        QVERIFY(!_env.lines.join('\n').contains(middle));
        QVERIFY(_env.lines.join('\n').contains(
            QStringLiteral("\"photo_content_encoded\":\"<%1 bytes>\"").arg(photo.size())));
        QVERIFY(!QString::fromUtf8(inspector.calls().back().requestBody).contains(middle));

        // A long answer: the inspector keeps its head and says how long it was.
        Json list = Json::array();
        // Cyrillic letters take two bytes each in UTF-8, so a cut at a fixed number of bytes can
        // fall inside a letter; the end of the test checks for that.
        for (int i = 0; i < 2000; ++i) list.push_back(Json{{"uuid", "Организация-" + std::to_string(i)}});
        const QByteArray whole = QByteArray::fromStdString(Json{{"uuid", "u"}, {"list", list}}.dump());
        _env.rawAnswer("GET", "/quarnApi/get-owner-unit", 200, QString::fromUtf8(whole), false);
        QVERIFY(QCoro::waitFor(repo.getOwnerUnit()).data);
        const QByteArray kept = inspector.calls().back().responseBody;
        // The 64 bytes leave room for the note about the cut, which is added behind the kept part.
        QVERIFY(kept.size() < HttpTraffic::kKeptBodyBytes + 64);
        QVERIFY(kept.startsWith(whole.left(100)));
        // The size of the whole answer. Nothing in this body is masked, so it is the same before
        // and after masking.
        QVERIFY(kept.endsWith(QStringLiteral("<cut: %1 bytes in all>").arg(whole.size()).toUtf8()));
        // So does the console: the answer's line holds its head and its length, not the whole answer.
        const QString cutNote = QStringLiteral("<cut: %1 bytes in all>").arg(whole.size());
        const QStringList caught = _env.lines.all();
        const auto bodyLine = std::find_if(caught.crbegin(), caught.crend(), [](const QString& l) {
            return l.startsWith(QLatin1String("body: "));
        });
        QVERIFY(bodyLine != caught.crend());
        QVERIFY(bodyLine->endsWith(cutNote));
        QVERIFY(bodyLine->size() < masking::kShownBodyBytes + 64);
        QVERIFY(bodyLine->contains(QString::fromUtf8(whole.left(100))));
        // The ASCII note follows directly on the kept part, so half a letter left at the cut would
        // be an invalid sequence in the middle and would set the decoder's error.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(kept);
        QVERIFY(!text.isEmpty());
        QVERIFY(!utf8.hasError());
    }

    // The override of the main base takes effect at the next createRestClient.
    void serverOverride() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        UserPreferences prefs = _env.prefs();
        const QString original = UserPreferences::getCurrentServerSync(_env.storage.session());
        QString other = original;
        // Another name for the same machine: the simulator is still reached, and the recorded
        // address tells which base was used.
        other.replace("127.0.0.1", "localhost");
        prefs.saveCurrentServer(other);
        // Two answers, one for the call before the rebuild and one for the call after it.
        _env.answer("GET", "/quarnApi/get-owner-unit", 200, Json{{"uuid", "u"}}, 2);
        QVERIFY(QCoro::waitFor(repo.getOwnerUnit()).data);
        // The override is already stored, yet the existing client goes on with the old base.
        QVERIFY(_env.storage.session().inspector().calls().back().url.contains("127.0.0.1"));
        repo.createRestClient();
        QVERIFY(QCoro::waitFor(repo.getOwnerUnit()).data);
        QVERIFY(_env.storage.session().inspector().calls().back().url.contains("localhost"));
        // The override lives in the shared storage, so without this the repositories of later
        // tests would start with it.
        prefs.saveCurrentServer(original);
    }

    // The trusted time from the profile's Date header; its device part is the device clock's, so that a
    // moved clock (the test clock here, PELWICK_CLOCK_OFFSET_MS by hand) moves it too.
    void profileSetsTrustedTime() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        UserPreferences prefs = _env.prefs();
        // Set to true first; otherwise the false expected below could simply be the old value.
        prefs.setFaceRecognitionEnabled(true);
        _env.answer("GET", QString("/quarnApi/employees/") + kEmployee1, 200, Json{{"email", "a@b.c"}});
        const BaseModel<UserData> profile = QCoro::waitFor(repo.getUserData());
        QVERIFY(profile.data);
        QVERIFY(!prefs.getFaceRecognitionEnabled());  // absent is false, and false is stored
        std::optional<ServerTimeRecord> time = prefs.getServerTimeRecord();
        QVERIFY(time);
        // One minute of tolerance: the record takes the server's part from a header with whole
        // seconds, and some time passes until this line.
        QVERIFY(qAbs(time->serverMs - sim::SimState::nowMs()) < 60000);
        QVERIFY(qAbs(time->deviceMs - _env.clocks.device.nowMs()) < 60000);
        QVERIFY(_env.lines.contains("face_recognition_enabled = false"));

        // 90,000,000 ms are 25 hours.
        const qint64 dayLater = _env.clocks.device.nowMs() + 90000000;
        // The clock stands still at this value, which allows the exact comparison of the device
        // time below.
        _env.clocks.device.setForTesting([dayLater] { return dayLater; });
        _env.answer("GET", QString("/quarnApi/employees/") + kEmployee1, 200, Json{{"email", "a@b.c"}});
        const BaseModel<UserData> again = QCoro::waitFor(repo.getUserData());
        // Given back before the checks: a failing QVERIFY returns at once and would leave the
        // moved clock to the tests that follow.
        _env.clocks.device.setForTesting({});
        QVERIFY(again.data);
        time = prefs.getServerTimeRecord();
        QVERIFY(time);
        QCOMPARE(time->deviceMs, dayLater);
        QVERIFY(qAbs(time->serverMs - sim::SimState::nowMs()) < 60000);  // the server's, unmoved
    }

    // sendMark's statuses: 2xx, and 403/422 refusals count as delivered, except a password-expiration 403.
    void sendMarkStatuses_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("drop");
        // What sendMark returns. That is not the received status in all cases: 200 also stands for
        // a refusal that a repeated try would not change.
        QTest::addColumn<int>("result");
        QTest::newRow("accepted") << 200 << "{}" << false << 200;
        // This row and the next have the same status and differ in the message alone, so the
        // message decides whether the mark is kept for another try.
        QTest::newRow("403 expiration") << 403 << "{\"message\":\"Password expiration\"}" << false << 403;
        QTest::newRow("403 other") << 403 << "{\"message\":\"Mark outside the geofence\"}" << false << 200;
        QTest::newRow("422") << 422 << "{\"message\":\"Duplicate mark\"}" << false << 200;
        QTest::newRow("401") << 401 << "{\"message\":\"Token expired\"}" << false << 401;
        QTest::newRow("500 html") << 500 << "<html>oops</html>" << false << 500;
        QTest::newRow("no answer") << 0 << "" << true << 0;
    }
    void sendMarkStatuses() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, drop);
        QFETCH(int, result);
        ApiRepoProvider repo(_env.storage, _env.clocks);
        _env.rawAnswer("POST", "/quarnApi/mobile-track", status, body, drop);
        QCOMPARE(QCoro::waitFor(repo.sendMark(testMark(1))), result);
        // The refusal's text must reach the log, since a return value of 200 no longer shows that
        // the server refused the mark.
        if (status == 403 || status == 422)
            QVERIFY(_env.lines.join('\n').contains(
                QString::fromStdString(Json::parse(body.toStdString())["message"])));
        if (drop) {
            QCOMPARE(_env.sim.request("POST", "/__sim/reset").status, 200);
            signIn();
        }
    }

    // A server that acts on a POST and then closes the connection without an answer: the request went out
    // once (the network layer does not send it again, the server acted once) and the call fails.
    void postsThatActGoOutOnce() {
        // Must live as long as the table: the streamed upload reads its picture from this folder.
        QTemporaryDir folder;
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        const QString photoPath = folder.filePath("photo.jpg");
        QVERIFY(picture.save(photoPath, "JPEG"));
        const QString emp = QString(kEmployee1);
        // The answers stay empty because none is ever sent. Both ways of uploading are listed, as
        // they hand the body to the network layer differently.
        const std::vector<Endpoint> table = {
            {"sendMark",
             "POST",
             "/quarnApi/mobile-track",
             {},
             true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.sendMark(testMark(1))) == 200; }},
            {"demandActionAccept",
             "POST",
             "/quarnApi/demand-action",
             {},
             true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.demandActionAccept("d1", "m1")).has_value(); }},
            {"demandActionRefuse",
             "POST",
             "/quarnApi/demand-action",
             {},
             true,
             [](ApiRepoProvider& r) { return QCoro::waitFor(r.demandActionRefuse("d1", "b1")).has_value(); }},
            {"createDoc",
             "POST",
             "/documents-ms/documents",
             {},
             true,
             [emp](ApiRepoProvider& r) {
                 return QCoro::waitFor(
                            r.createDoc(QDate(2024, 1, 1), std::nullopt, 3, emp, {}, Json::object()))
                     .has_value();
             }},
            {"createPdnRequest",
             "POST",
             "/quarnApi/pdn-request-action",
             {},
             true,
             [](ApiRepoProvider& r) {
                 return QCoro::waitFor(r.createPdnRequest({{"Фамилия", "Иванов"}}));
             }},
            {"uploadFile bytes",
             "POST",
             "/quarnApi/upload",
             {},
             true,
             [](ApiRepoProvider& r) {
                 return QCoro::waitFor(r.uploadFile(PickedFile{"photo.png", QByteArray("\x89PNG", 4)}))
                     .has_value();
             }},
            {"uploadFile streamed",
             "POST",
             "/quarnApi/upload",
             {},
             true,
             [photoPath](ApiRepoProvider& r) {
                 // Without bytes but with a path: the content is read from the file while sending.
                 return QCoro::waitFor(r.uploadFile(PickedFile{"photo.jpg", {}, photoPath})).has_value();
             }},
        };
        // A repository for each, so that no connection of one call is left over for the next.
        for (const Endpoint& e : table) {
            ApiRepoProvider repo(_env.storage, _env.clocks);
            _env.sim.clearJournal();
            // The connection closes after the simulator has received the whole body, so the
            // request counts as carried out although the caller sees no answer.
            _env.queue(
                Json{{"method", e.method}, {"path", e.path.toStdString()}, {"drop", "close_after_body"}});
            QVERIFY2(!e.call(repo), e.name);
            // The failed result alone would not show a silent second try; the journal does.
            QVERIFY2(_env.sent(e.method, e.path).size() == 1, e.name);
        }
        // What the simulator stored on the way goes, for the tests after this one.
        QCOMPARE(_env.sim.request("POST", "/__sim/reset").status, 200);
        // The reset also forgets the tokens, so the stored one is no longer valid.
        signIn();
    }

    // The background resend walks the queue once: delivered marks leave it, the refused one stays.
    void backgroundResendKeepsOnlyTheRefused() {
        // The handler keeps its marks in this folder, which lets the test read the file back
        // through a second service.
        QTemporaryDir folder;
        MarksDataBaseService store(folder.path());
        store.loadDB();
        MarkQueue queue(store);
        MarkHandler handler(queue, Platform::DESKTOP);
        ApiRepoProvider repo(_env.storage, _env.clocks);
        for (int i = 1; i <= 3; ++i) QVERIFY(handler.marksStore().add(testMark(i)).ok);
        // The answers are used in the order they are queued: mark 1 gets 200, mark 2 gets 502 and
        // mark 3 gets 200. A failure in the middle therefore must not stop the walk.
        _env.answer("POST", "/quarnApi/mobile-track", 200, Json::object());
        _env.answer("POST", "/quarnApi/mobile-track", 502, Json("<html>Bad gateway</html>"));
        _env.answer("POST", "/quarnApi/mobile-track", 200, Json::object());
        // False as long as a mark remains, even though two of the three were delivered.
        QVERIFY(!QCoro::waitFor(sendQueuedMarks(handler, repo, _env.storage.session())));
        QCOMPARE(handler.marksStore().marks().size(), std::size_t(1));
        QVERIFY(handler.marksStore().marks()[0].toJson() == testMark(2).toJson());
        QVERIFY(_env.lines.contains("BGGTASK Trying to send marks in background, l = 3"));
        // The file says the same.
        MarksDataBaseService reread(folder.path());
        reread.loadDB();
        QCOMPARE(reread.queue().size(), std::size_t(1));
        QVERIFY(reread.queue()[0] == testMark(2).toJson());

        // A 403 expiration keeps it too; then an accepted try empties the queue.
        _env.answer("POST", "/quarnApi/mobile-track", 403, Json{{"message", "Password expiration"}});
        QVERIFY(!QCoro::waitFor(sendQueuedMarks(handler, repo, _env.storage.session())));
        QCOMPARE(handler.marksStore().marks().size(), std::size_t(1));
        // The duplicate refusal counts as delivered, as in sendMarkStatuses(), so the mark leaves
        // the queue and the run returns true.
        _env.answer("POST", "/quarnApi/mobile-track", 422, Json{{"message", "Duplicate"}});
        QVERIFY(QCoro::waitFor(sendQueuedMarks(handler, repo, _env.storage.session())));
        QVERIFY(handler.marksStore().marks().empty());
        QVERIFY(QCoro::waitFor(
            sendQueuedMarks(handler, repo, _env.storage.session())));  // empty queue: true, nothing sent

        // A refused token ends the run and the session: nothing more is sent, the marks stay, the token goes.
        for (int i = 4; i <= 5; ++i) QVERIFY(handler.marksStore().add(testMark(i)).ok);
        // One answer for two marks: the run has to stop after the first.
        _env.answer("POST", "/quarnApi/mobile-track", 401, Json{{"message", "Unauthorized"}});
        _env.sim.clearJournal();
        QVERIFY(!QCoro::waitFor(sendQueuedMarks(handler, repo, _env.storage.session())));
        // The journal was cleared just before, so this is the refused try alone; mark 5 was not
        // sent.
        QCOMPARE(_env.sent("POST", "/quarnApi/mobile-track").size(), 1);
        QCOMPARE(handler.marksStore().marks().size(), std::size_t(2));
        // The run ended the session. The next test would get its token from the sign-in in init().
        QVERIFY(!QCoro::waitFor(_env.prefs().getToken()).has_value());
    }
};

// Runs with a QCoreApplication and no display; the pictures drawn above need no more, since QImage
// works without a GUI application.
QTEST_GUILESS_MAIN(TestRepoEndpoints)
#include "tst_repo_endpoints.moc"
