// The paged work-object list against the simulator: the held objects as the first page without a request,
// the offsets asked for next, a search that fills a page asks once more, a failed request ends the list
// without an error, and an answer of a page from before a new search is dropped.
#include "app_test_env.h"

#include "api/http_client.h"
#include "marks/objects_list_model.h"

#include <QSignalSpy>
#include <QUrlQuery>

using namespace darnovi;
using namespace darnovi::test;

namespace {
const QString kObjects = QStringLiteral("/quarnApi/objects");

std::vector<OObject> held(int n) {
    std::vector<OObject> out;
    for (int i = 0; i < n; ++i) {
        OObject o;
        o.uuid = QStringLiteral("held-%1").arg(i);
        o.title = i == 0 ? QString() : QStringLiteral("Объект %1").arg(i);
        out.push_back(o);
    }
    return out;
}

Json page(int n, const char* prefix) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(Json{{"uuid", std::string(prefix) + std::to_string(i)}, {"title", "t"}});
    return list;
}
}  // namespace

class TestObjectsList : public QObject {
    Q_OBJECT
    AppTestEnv _env;

    // The query of each objects request sent, as "offset/search".
    QStringList requests() const {
        QStringList out;
        for (const Json& e : _env.sent("GET", kObjects)) {
            const QUrlQuery q(js(e.value("query", Json())));
            out << q.queryItemValue("offset") + "/" + q.queryItemValue("search", QUrl::FullyDecoded);
        }
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        QVERIFY(_env.signInDemo());
    }
    void init() { _env.sim.clearJournal(); }

    // Without a search: fewer than ten held objects are the whole list (no request); twelve are the first
    // page and the next one is asked at offset 12. The object without a title shows "Объект".
    void heldObjectsFirst_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("finished");
        QTest::newRow("7 held") << 7 << true;
        QTest::newRow("12 held") << 12 << false;
    }
    void heldObjectsFirst() {
        QFETCH(int, count);
        QFETCH(bool, finished);
        ApiRepoProvider repo(_env.storage, _env.clocks);
        ObjectsListModel list;
        list.setRepository(&repo);
        list.setInitialObjects(held(count));
        list.refresh();
        QCOMPARE(list.count(), count);
        QCOMPARE(list.finished(), finished);
        QCOMPARE(list.data(list.index(0), ObjectsListModel::TITLE).toString(), QStringLiteral("Объект"));
        QVERIFY(requests().isEmpty());
        if (!finished) {
            _env.answer("GET", kObjects, 200, page(3, "srv-"));
            QSignalSpy loaded(&list, &ObjectsListModel::pageLoaded);
            list.loadMore();
            QVERIFY(loaded.wait(scaledMs(5000)));
            QCOMPARE(list.count(), 15);
            QVERIFY(list.finished());
            QCOMPARE(requests(), QStringList({"12/"}));
        }
    }

    // A search asks the server from offset 0; a full page of ten asks once more at offset 10, and an empty
    // answer ends the list. A failed request is an empty last page, not an error; clearing the search shows
    // the held objects again without a request.
    void searchPagesAndFailure() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        ObjectsListModel list;
        list.setRepository(&repo);
        list.setInitialObjects(held(2));
        list.refresh();
        QSignalSpy loaded(&list, &ObjectsListModel::pageLoaded);
        _env.answer("GET", kObjects, 200, page(10, "a-"));
        _env.answer("GET", kObjects, 200, Json::array());
        list.setSearchString(QStringLiteral("склад"));
        QTRY_COMPARE(list.count(), 10);
        QVERIFY(!list.finished());
        list.loadMore();
        QTRY_VERIFY(list.finished());
        QCOMPARE(list.count(), 10);
        QCOMPARE(requests(), QStringList({"0/склад", "10/склад"}));

        _env.answer("GET", kObjects, 500, Json{{"message", "boom"}});
        list.setSearchString(QStringLiteral("кафе"));
        QTRY_VERIFY(list.finished());
        QCOMPARE(list.count(), 0);
        QVERIFY(list.errorText().isEmpty());

        _env.sim.clearJournal();
        list.setSearchString(QString());
        QCOMPARE(list.count(), 2);
        QVERIFY(requests().isEmpty());
    }

    // A page still on its way when the search changes belongs to the old list: it is dropped.
    void staleAnswerIsDropped() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        // Counts the answers to the first search: the list has had the slow page once one is counted.
        struct Answers : HttpInterceptor {
            int firstSearch = 0;
            void onRequest(quint64, const HttpRequest&) override {}
            void onResult(quint64, const HttpRequest& request, const darnovi::HttpResult&) override {
                if (QUrlQuery(request.url).queryItemValue("search") == QStringLiteral("первый"))
                    ++firstSearch;
            }
        };
        const auto answers = std::make_shared<Answers>();
        repo.httpClient().addInterceptor(answers);
        ObjectsListModel list;
        list.setRepository(&repo);
        _env.sim.clearJournal();
        _env.queue(Json{{"method", "GET"},
                        {"path", kObjects.toStdString()},
                        {"status", 200},
                        {"body", page(4, "slow-")},
                        {"delay_ms", scaledMs(1000)}});
        _env.answer("GET", kObjects, 200, page(2, "fast-"));
        list.setSearchString(QStringLiteral("первый"));
        // The simulator answers in the order the requests arrive: the slow answer is the first search's once
        // its request is in.
        QTRY_COMPARE(requests(), QStringList({"0/первый"}));
        list.setSearchString(QStringLiteral("второй"));
        QTRY_VERIFY(list.finished());
        QCOMPARE(list.count(), 2);
        // The slow page came after the new search's: the list shows the new one still.
        QTRY_COMPARE_WITH_TIMEOUT(answers->firstSearch, 1, scaledMs(15000));
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.objectAt(0)->uuid, std::optional<QString>(QStringLiteral("fast-0")));
    }
};

QTEST_MAIN(TestObjectsList)
#include "tst_objects_list.moc"
