// The offline mark queue against the simulator over real HTTPS: a record that cannot be read is set aside
// while the others are resent in their order, what is asked of the queue while its file is still read, the
// count that screens follow, one run at a time, what a 401 does to the dashboard's run and to the
// background's, a run whose screen closes, and a run bounded in time (the logout's last try): against a
// server that does not answer, and after a run already under way.
#include "app_test_env.h"

#include "common/time_source.h"
#include "marks/mark_queue.h"
#include "storage/local_stores.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace darnovi;
using namespace darnovi::test;

namespace {
const QString kTrack = QStringLiteral("/quarnApi/mobile-track");

QStringList objectsOf(const std::vector<MarkRequest>& marks) {
    QStringList out;
    for (const MarkRequest& m : marks) out << m.object_uuid.value_or(QString());
    return out;
}
}  // namespace

class TestMarkQueue : public QObject {
    Q_OBJECT
    AppTestEnv _env;

    // The bodies of the marks the simulator received, in order.
    std::vector<Json> sentMarks() const {
        std::vector<Json> out;
        for (const Json& e : _env.sent("POST", kTrack))
            out.push_back(Json::parse(e["body"].get<std::string>()));
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        QVERIFY(_env.signInDemo());
    }

    void init() {
        _env.sim.clearJournal();
        _env.lines.clear();
    }

    // The middle one of three queued marks has a text where its time goes: it is set aside in a side file
    // beside marks.json, and the other two (the first with whole-number coordinates) are resent in their
    // order and leave the queue. A second run asked for meanwhile does not start.
    void unreadableRecordIsSetAsideAndTheRestResent() {
        QTemporaryDir folder;
        const QByteArray first =
            R"({"employee_uuid":"9c4d2a30-0000-4000-8000-300000000001","track_time":1700000001,)"
            R"("track_type":"in","object_uuid":"obj-1","geo_data":{"latitude":55,"longitude":37}})";
        const QByteArray bad =
            R"({"employee_uuid":"9c4d2a30-0000-4000-8000-300000000001","track_time":"yesterday",)"
            R"("track_type":"in","object_uuid":"obj-2"})";
        const QByteArray third =
            R"({"employee_uuid":"9c4d2a30-0000-4000-8000-300000000001","track_time":1700000003,)"
            R"("track_type":"out","object_uuid":"obj-3"})";
        const QString file = folder.filePath("marks.json");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[" + first + "," + bad + "," + third + "]");
        }
        MarksDataBaseService store(folder.path());
        MarkQueue queue(store);
        QSignalSpy counted(&queue, &MarkQueue::countChanged);
        queue.load();
        QCOMPARE(queue.count(), 2);
        QCOMPARE(counted.size(), 1);
        QCOMPARE(objectsOf(queue.marks()), QStringList({"obj-1", "obj-3"}));
        QVERIFY(store.setAsidePath().startsWith(file + ".unreadable-"));
        QCOMPARE(AppTestEnv::readFile(store.setAsidePath()), "[" + bad + "]");

        _env.answer("POST", kTrack, 200, Json::object(), 2);
        ApiRepoProvider repo(_env.storage, _env.clocks);
        auto run = queue.resend(repo);
        QVERIFY(queue.isResending());
        QVERIFY(!QCoro::waitFor(queue.resend(repo)).started);
        const MarkQueue::ResendResult result = QCoro::waitFor(run);
        QVERIFY(result.allDelivered());
        QCOMPARE(result.delivered, std::size_t(2));
        QVERIFY(!queue.isResending());

        const std::vector<Json> sent = sentMarks();
        QCOMPARE(sent.size(), std::size_t(2));
        QVERIFY(sent[0]["object_uuid"] == "obj-1" && sent[1]["object_uuid"] == "obj-3");
        QVERIFY(sent[0]["geo_data"] == Json({{"latitude", 55.0}, {"longitude", 37.0}}));
        QCOMPARE(queue.count(), 0);
        QCOMPARE(counted.size(), 3);
        QCOMPARE(AppTestEnv::readFile(file), QByteArray("[]"));
        QCOMPARE(AppTestEnv::readFile(store.setAsidePath()), "[" + bad + "]");
    }

    // What is asked of the queue while marks.json is still being read waits for the read and then goes in
    // the order it was asked: an append lands behind the file's marks (never on a queue not yet read, nor in
    // a file written over them), a resend counts exactly the marks queued before it was asked for, and the
    // hard logout's emptying does not bring the file's marks back. "add-now" is the plain add, which takes
    // over the read on the spot after the waiting callers went on.
    void askedForWhileLoading_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("resendQueued");  // -1: no resend asked for
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("left");
        const QStringList three{"obj-1", "obj-2", "obj-3"};
        QTest::newRow("append, then resend")
            << QStringList{"add:4", "resend"} << 4 << (three + QStringList{"obj-4"}) << QStringList();
        QTest::newRow("resend, then append")
            << QStringList{"resend", "add:4"} << 3 << three << QStringList{"obj-4"};
        QTest::newRow("two appends, the second at once")
            << QStringList{"add:4", "add-now:5"} << -1 << QStringList()
            << (three + QStringList{"obj-4", "obj-5"});
        QTest::newRow("emptied, then append")
            << QStringList{"empty", "add:4"} << -1 << QStringList() << QStringList{"obj-4"};
    }
    void askedForWhileLoading() {
        QFETCH(QStringList, steps);
        QFETCH(int, resendQueued);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, left);
        QTemporaryDir folder;
        {
            MarksDataBaseService store(folder.path());
            store.loadDB();
            for (int n = 1; n <= 3; ++n) QVERIFY(store.addRequest(testMark(n).toJson()).ok);
        }
        if (!sent.isEmpty()) _env.answer("POST", kTrack, 200, Json::object(), int(sent.size()));
        ApiRepoProvider repo(_env.storage, _env.clocks);

        MarksDataBaseService store(folder.path());
        MarkQueue queue(store);
        QSignalSpy loaded(&queue, &MarkQueue::loadedChanged);
        auto loading = queue.loadAsync();
        std::vector<QCoro::Task<StoreResult>> writes;
        std::optional<QCoro::Task<MarkQueue::ResendResult>> run;
        for (const QString& step : steps) {
            const int n = step.section(QLatin1Char(':'), 1).toInt();
            if (step.startsWith(QLatin1String("add:"))) writes.push_back(queue.addAsync(testMark(n)));
            if (step.startsWith(QLatin1String("add-now:"))) QVERIFY(queue.add(testMark(n)).ok);
            if (step == QLatin1String("empty")) writes.push_back(queue.empty());
            if (step == QLatin1String("resend")) run.emplace(queue.resend(repo));
            // Until the read is taken, the queue says it holds nothing because it is not loaded.
            if (!queue.isLoaded()) QCOMPARE(queue.count(), 0);
        }
        QCoro::waitFor(loading);
        QVERIFY(queue.isLoaded());
        QCOMPARE(loaded.size(), 1);
        for (auto& write : writes) QVERIFY(QCoro::waitFor(write).ok);
        if (run) {
            const MarkQueue::ResendResult result = QCoro::waitFor(*run);
            QCOMPARE(int(result.queued), resendQueued);
            QCOMPARE(int(result.delivered), resendQueued);
        }
        QStringList received;
        for (const Json& m : sentMarks())
            received << QString::fromStdString(m["object_uuid"].get<std::string>());
        QCOMPARE(received, sent);
        QCOMPARE(objectsOf(queue.marks()), left);
        QCOMPARE(queue.count(), int(left.size()));
        MarksDataBaseService reread(folder.path());
        QVERIFY(reread.loadDB().ok);
        QStringList onDisk;
        for (const Json& entry : reread.queue())
            onDisk << QString::fromStdString(entry["object_uuid"].get<std::string>());
        QCOMPARE(onDisk, left);
    }

    // The dashboard's run ends at a 401 with every mark not yet delivered kept (its caller signs out); the
    // background's takes a 401 as one more refusal and goes on.
    void unauthorized_data() {
        QTest::addColumn<bool>("stopOnUnauthorized");
        QTest::addColumn<int>("tried");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("dashboard: the run ends") << true << 1 << QStringList{"obj-1", "obj-2", "obj-3"};
        QTest::newRow("background: the run goes on") << false << 3 << QStringList{"obj-1"};
    }
    void unauthorized() {
        QFETCH(bool, stopOnUnauthorized);
        QFETCH(int, tried);
        QFETCH(QStringList, left);
        QTemporaryDir folder;
        MarksDataBaseService store(folder.path());
        MarkQueue queue(store);
        queue.load();
        for (int n = 1; n <= 3; ++n) QVERIFY(queue.add(testMark(n)).ok);
        _env.answer("POST", kTrack, 401, Json{{"message", "Unauthorized"}});
        if (tried > 1) _env.answer("POST", kTrack, 200, Json::object(), tried - 1);

        ApiRepoProvider repo(_env.storage, _env.clocks);
        MarkQueue::ResendOptions options;
        options.stopOnUnauthorized = stopOnUnauthorized;
        const MarkQueue::ResendResult result = QCoro::waitFor(queue.resend(repo, options));
        QCOMPARE(int(result.tried), tried);
        QCOMPARE(result.unauthorized, stopOnUnauthorized);
        QVERIFY(!result.allDelivered());
        QCOMPARE(int(_env.sent("POST", kTrack).size()), tried);
        QCOMPARE(objectsOf(queue.marks()), left);
        MarksDataBaseService reread(folder.path());
        reread.loadDB();
        QCOMPARE(int(reread.queue().size()), left.size());
    }

    // A screen that closes while its run waits for the server: the answer in flight still counts (a
    // delivered mark leaves the queue, so that it is not sent twice), and nothing more is sent.
    void ownerGoneEndsTheRun() {
        QTemporaryDir folder;
        MarksDataBaseService store(folder.path());
        MarkQueue queue(store);
        queue.load();
        for (int n = 1; n <= 3; ++n) QVERIFY(queue.add(testMark(n)).ok);
        _env.queue(Json{{"method", "POST"},
                        {"path", kTrack.toStdString()},
                        {"status", 200},
                        {"body", Json::object()},
                        {"delay_ms", scaledMs(300)}});

        ApiRepoProvider repo(_env.storage, _env.clocks);
        auto screen = std::make_unique<QObject>();
        MarkQueue::ResendOptions options;
        options.pauseMs = 100;
        options.owner = screen.get();
        auto run = queue.resend(repo, options);
        QTimer::singleShot(scaledMs(50), [&screen] { screen.reset(); });
        const MarkQueue::ResendResult result = QCoro::waitFor(run);
        QCOMPARE(result.tried, std::size_t(1));
        QCOMPARE(result.delivered, std::size_t(1));
        QCOMPARE(objectsOf(queue.marks()), QStringList({"obj-2", "obj-3"}));
        QCOMPARE(_env.sent("POST", kTrack).size(), 1);
    }

    // A run bounded in time sends nothing once its time has passed and cuts the send in flight when it comes:
    // a server that holds its answer keeps it no longer than the bound, and the marks stay queued.
    void boundedRunEndsInTime() {
        QTemporaryDir folder;
        MarksDataBaseService store(folder.path());
        MarkQueue queue(store);
        queue.load();
        for (int n = 1; n <= 2; ++n) QVERIFY(queue.add(testMark(n)).ok);
        _env.queue(Json{{"method", "POST"}, {"path", kTrack.toStdString()}, {"drop", true}});

        ApiRepoProvider repo(_env.storage, _env.clocks);
        SystemTimeSource time;
        MarkQueue::ResendOptions options;
        options.withinMs = scaledMs(1500);
        options.time = &time;
        QElapsedTimer took;
        took.start();
        const MarkQueue::ResendResult result = QCoro::waitFor(queue.resend(repo, options));
        // The bound, and a generous allowance for a loaded machine; the base's time-out is 15 s.
        QVERIFY2(took.elapsed() < scaledMs(1500) + 5000, qPrintable(QString::number(took.elapsed())));
        QVERIFY2(took.elapsed() >= scaledMs(1500), qPrintable(QString::number(took.elapsed())));
        QVERIFY(result.started);
        QVERIFY(result.outOfTime);
        QCOMPARE(int(result.tried), 1);
        QCOMPARE(int(result.delivered), 0);
        QVERIFY(!queue.isResending());
        QCOMPARE(objectsOf(queue.marks()), QStringList({"obj-1", "obj-2"}));
        QCOMPARE(_env.sent("POST", kTrack).size(), 1);
    }

    // A bounded run asked for while another is under way (the dashboard's, say) waits for it within its
    // bound and then tries what the other left; when the other outlasts the bound, it ends without a send.
    void boundedRunFollowsTheRunUnderWay_data() {
        QTest::addColumn<int>("firstAnswerMs");  // how long the first run's one send waits for its answer
        QTest::addColumn<bool>("followed");
        QTest::newRow("the run under way ends in time") << 300 << true;
        QTest::newRow("the run under way outlasts the bound") << 3000 << false;
    }
    void boundedRunFollowsTheRunUnderWay() {
        QFETCH(int, firstAnswerMs);
        QFETCH(bool, followed);
        QTemporaryDir folder;
        MarksDataBaseService store(folder.path());
        MarkQueue queue(store);
        queue.load();
        QVERIFY(queue.add(testMark(1)).ok);
        // The first run's send is refused late; the mark stays for the bounded run, which gets it through.
        _env.queue(Json{{"method", "POST"},
                        {"path", kTrack.toStdString()},
                        {"status", 503},
                        {"body", Json{{"message", "unavailable"}}},
                        {"delay_ms", scaledMs(firstAnswerMs)}});

        ApiRepoProvider repo(_env.storage, _env.clocks);
        auto first = queue.resend(repo);
        QTRY_VERIFY(queue.isResending() && _env.sent("POST", kTrack).size() == 1);
        QVERIFY(!QCoro::waitFor(queue.resend(repo)).started);  // unbounded and not following: no run

        SystemTimeSource time;
        MarkQueue::ResendOptions options;
        options.withinMs = scaledMs(1500);
        options.time = &time;
        options.afterRunning = true;
        const MarkQueue::ResendResult result = QCoro::waitFor(queue.resend(repo, options));
        QCOMPARE(result.started, followed);
        QCOMPARE(result.outOfTime, !followed);
        QCOMPARE(int(result.delivered), followed ? 1 : 0);
        QCOMPARE(queue.count(), followed ? 0 : 1);
        QCOMPARE(int(QCoro::waitFor(first).delivered), 0);
        QCOMPARE(int(_env.sent("POST", kTrack).size()), followed ? 2 : 1);
    }

    // A kill during a resend: the queue and its store are dropped without a last rewrite of marks.json and
    // loaded again from disk. The marks the server took before the kill are gone from the queue and the rest
    // is queued in its order; the next run sends each of those once. Over both runs the server sees every
    // mark exactly once, whatever the queue's length and wherever the kill falls.
    void killDuringResend_data() {
        QTest::addColumn<int>("queued");
        QTest::addColumn<int>("delivered");  // before the kill
        for (const auto& [queued, delivered] : std::vector<std::pair<int, int>>{
                 {1, 0}, {1, 1}, {5, 2}, {5, 4}, {150, 1}, {150, 75}, {150, 149}})
            QTest::addRow("%d queued, killed after %d", queued, delivered) << queued << delivered;
    }
    void killDuringResend() {
        QFETCH(int, queued);
        QFETCH(int, delivered);
        QTemporaryDir folder;
        QStringList all;
        for (int n = 1; n <= queued; ++n) all << QStringLiteral("obj-%1").arg(n);
        _env.answer("POST", kTrack, 200, Json::object(), queued);
        ApiRepoProvider repo(_env.storage, _env.clocks);
        {
            MarksDataBaseService store(folder.path());
            MarkQueue queue(store);
            queue.load();
            for (int n = 1; n <= queued; ++n) QVERIFY(queue.add(testMark(n)).ok);
            // The run ends at its next step once the owner goes, which is when the last mark to deliver left.
            auto running = std::make_unique<QObject>();
            connect(&queue, &MarkQueue::countChanged, [&] {
                if (queue.count() == queued - delivered) running.reset();
            });
            MarkQueue::ResendOptions options;
            options.owner = running.get();
            if (delivered > 0)
                QCOMPARE(int(QCoro::waitFor(queue.resend(repo, options)).delivered), delivered);
        }
        QStringList sent;
        for (const Json& m : sentMarks()) sent << QString::fromStdString(m["object_uuid"].get<std::string>());
        QCOMPARE(sent, all.mid(0, delivered));

        MarksDataBaseService store(folder.path());
        MarkQueue queue(store);
        queue.load();
        QCOMPARE(objectsOf(queue.marks()), all.mid(delivered));
        QVERIFY(QCoro::waitFor(queue.resend(repo)).allDelivered());
        sent.clear();
        for (const Json& m : sentMarks()) sent << QString::fromStdString(m["object_uuid"].get<std::string>());
        QCOMPARE(sent, all);
        QCOMPARE(queue.count(), 0);
        QCOMPARE(AppTestEnv::readFile(folder.filePath("marks.json")), QByteArray("[]"));
    }
};

QTEST_MAIN(TestMarkQueue)
#include "tst_mark_queue.moc"
