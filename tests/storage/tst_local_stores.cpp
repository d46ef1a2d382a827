// The four local JSON stores: exact file formats, unreadable files moved aside and never overwritten,
// whole-file replacement that no reader can catch half-written, and the rules of the recent-marks and
// seen-demands stores.
#include "platform/console.h"
#include "storage/local_stores.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace darnovi;
using Json = nlohmann::ordered_json;

namespace {

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray fixture(const QString& name) {
    return readBytes(QStringLiteral(PELWICK_SOURCE_DIR "/tests/data/storage/") + name);
}

Json mark(const std::string& employee, qint64 time) {
    return Json{
        {"employee_uuid", employee}, {"track_time", time}, {"track_type", "in"}, {"object_uuid", "o1"}};
}

// Loads one kind of store from the folder and writes one change through it; answers the load result and
// whether the store came up empty.
struct Probe {
    StoreResult loaded;
    bool empty = false;
    QString movedAside;
    QString file;
};

Probe loadAndWrite(const QString& kind, const QString& folder) {
    Probe probe;
    if (kind == "marks") {
        MarksDataBaseService store(folder);
        probe.loaded = store.loadDB();
        probe.empty = store.requests().empty();
        probe.movedAside = store.movedAsidePath();
        probe.file = store.filePath();
        store.addRequest(mark("new", 1));
    } else if (kind == "emb") {
        DataBaseService store(folder);
        probe.loaded = store.loadDB();
        probe.empty = store.embeddings().empty();
        probe.movedAside = store.movedAsidePath();
        probe.file = store.filePath();
        store.saveData("new", {1.0});
    } else if (kind == "recent") {
        RecentMarksDataBaseService store(folder);
        probe.loaded = store.loadDB();
        probe.empty = store.records().empty();
        probe.movedAside = store.movedAsidePath();
        probe.file = store.filePath();
        store.setClock([] { return qint64(1); });
        store.addRequest("new");
    } else {
        SeenDemandsDataBaseService store(folder);
        probe.loaded = store.loadDB();
        probe.empty = store.records().empty();
        probe.movedAside = store.movedAsidePath();
        probe.file = store.filePath();
        store.setClock([] { return qint64(1); });
        store.addSeen("new");
    }
    return probe;
}

QString fileNameOf(const QString& kind) {
    if (kind == "marks") return "marks.json";
    if (kind == "emb") return "emb.json";
    if (kind == "recent") return "recent_marks.json";
    return "seen_demands.json";
}

}  // namespace

class TestLocalStores : public QObject {
    Q_OBJECT

private slots:
    void init() {
        setConsoleSink([](const QString&) {});
    }
    void cleanup() { setConsoleSink({}); }

    void embeddingsFormat() {
        QTemporaryDir dir;
        DataBaseService store(dir.path());
        QVERIFY(store.loadDB().ok);
        QVERIFY(store.saveData("e1", {0.5, -1.0, 0.1}).ok);
        QVERIFY(store.saveData("e2", {2.0}).ok);
        QVERIFY(store.saveData("e1", {0.25}).ok);  // a re-saved employee moves to the end
        QCOMPARE(readBytes(dir.filePath("emb.json")), QByteArray(R"({"e2":[2.0],"e1":[0.25]})"));
        QVERIFY(store.contains("e1"));
        QCOMPARE(*store.embedding("e1"), std::vector<double>{0.25});
        QVERIFY(store.cleanDB().ok);
        QCOMPARE(readBytes(dir.filePath("emb.json")), QByteArray("{}"));
    }

    // A file read and written again keeps its member order and number forms byte for byte.
    void validFilesRoundTrip_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fixtureName");
        QTest::newRow("marks") << "marks"
                               << "marks_valid.json";
        QTest::newRow("emb") << "emb"
                             << "emb_valid.json";
        QTest::newRow("seen") << "seen"
                              << "seen_valid.json";
    }
    void validFilesRoundTrip() {
        QFETCH(QString, kind);
        QFETCH(QString, fixtureName);
        QTemporaryDir dir;
        const QByteArray original = fixture(fixtureName);
        writeBytes(dir.filePath(fileNameOf(kind)), original);
        if (kind == "marks") {
            MarksDataBaseService store(dir.path());
            QVERIFY(store.loadDB().ok);
            QCOMPARE(store.requests().size(), std::size_t(2));
            QCOMPARE(store.requests()[0]["object_address"].get<std::string>(),
                     std::string("Москва, ул. Ленина, 1"));
            QVERIFY(store.saveData().ok);
        } else if (kind == "emb") {
            DataBaseService store(dir.path());
            QVERIFY(store.loadDB().ok);
            QCOMPARE(store.embeddings().begin().key(), std::string("e2"));
            QCOMPARE(*store.embedding("e2"), (std::vector<double>{0.25, -1.0, 3.0}));
            QVERIFY(store.saveData("e1", {0.5, 0.125}).ok);  // the last member, saved again in place
        } else {
            SeenDemandsDataBaseService store(dir.path());
            QVERIFY(store.init().ok);
            QVERIFY(store.checkSeen("d2"));
            store.setClock([] { return qint64(1700000000001); });
            QVERIFY(store.addSeen("d2").ok);  // same record, same place at the end
        }
        QCOMPARE(readBytes(dir.filePath(fileNameOf(kind))), original);
    }

    void markQueue() {
        QTemporaryDir dir;
        MarksDataBaseService store(dir.path());
        QVERIFY(!store.addRequest(mark("e1", 1)).ok);  // not loaded: nothing written
        QVERIFY(!QFile::exists(dir.filePath("marks.json")));
        QVERIFY(store.loadDB().ok);
        Json withPhoto = mark("e1", 1700000000);
        withPhoto["geo_data"] = Json{{"latitude", 55.0}, {"longitude", 37.5}};
        withPhoto["photo_content_encoded"] = "";
        QVERIFY(store.addRequest(withPhoto).ok);
        QVERIFY(store.addRequest(mark("e2", 1700000001)).ok);
        QVERIFY(store.addRequest(mark("e1", 1700000000)).ok);
        QCOMPARE(
            readBytes(dir.filePath("marks.json")),
            QByteArray(
                R"([{"employee_uuid":"e1","track_time":1700000000,"track_type":"in","object_uuid":"o1",)"
                R"("geo_data":{"latitude":55.0,"longitude":37.5},"photo_content_encoded":""},)"
                R"({"employee_uuid":"e2","track_time":1700000001,"track_type":"in","object_uuid":"o1"},)"
                R"({"employee_uuid":"e1","track_time":1700000000,"track_type":"in","object_uuid":"o1"}])"));
        QVERIFY(store.removeRequest(mark("e2", 1700000001)).ok);
        QVERIFY(store.removeRequest(mark("nobody", 0)).ok);  // not queued: the file is rewritten unchanged
        QCOMPARE(store.requests().size(), std::size_t(2));
        QVERIFY(store.requests()[1]["employee_uuid"] == Json("e1"));
        // Not a mark request: refused, the queue unchanged.
        QVERIFY(!store.addRequest(Json{{"track_time", "soon"}}).ok);
        QCOMPARE(store.requests().size(), std::size_t(2));
        QVERIFY(store.cleanDB().ok);
        QCOMPARE(readBytes(dir.filePath("marks.json")), QByteArray("[]"));
    }

    // An unreadable file is moved aside byte for byte; the store starts empty and its next write creates a
    // new file without touching the moved one.
    void unreadableFileIsMovedAside_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fixtureName");
        QTest::newRow("marks cut mid-write") << "marks"
                                             << "marks_cut.json";
        QTest::newRow("marks empty file") << "marks"
                                          << "marks_empty_file.json";
        QTest::newRow("marks object root") << "marks"
                                           << "marks_object_root.json";
        QTest::newRow("marks number element") << "marks"
                                              << "marks_number_element.json";
        QTest::newRow("marks real track_time") << "marks"
                                               << "marks_real_time.json";
        QTest::newRow("marks integer latitude") << "marks"
                                                << "marks_integer_latitude.json";
        QTest::newRow("emb text in a list") << "emb"
                                            << "emb_text_number.json";
        QTest::newRow("emb list root") << "emb"
                                       << "emb_list_root.json";
        QTest::newRow("recent text time") << "recent"
                                          << "recent_text_time.json";
        QTest::newRow("seen without time") << "seen"
                                           << "seen_no_time.json";
    }
    void unreadableFileIsMovedAside() {
        QFETCH(QString, kind);
        QFETCH(QString, fixtureName);
        QTemporaryDir dir;
        const QByteArray original = fixture(fixtureName);
        const QString path = dir.filePath(fileNameOf(kind));
        writeBytes(path, original);
        QStringList lines;
        setConsoleSink([&](const QString& line) { lines << line; });

        const Probe probe = loadAndWrite(kind, dir.path());
        QVERIFY(!probe.loaded.ok);
        QVERIFY(probe.empty);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].contains(probe.movedAside));
        QVERIFY(probe.movedAside.startsWith(path + ".corrupt-"));
        QCOMPARE(readBytes(probe.movedAside), original);
        QVERIFY(readBytes(path).contains("\"new\""));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }

    void missingFileIsAnEmptyStore() {
        QTemporaryDir dir;
        MarksDataBaseService store(dir.path());
        QVERIFY(store.loadDB().ok);
        QVERIFY(store.requests().empty());
        QVERIFY(!QFile::exists(dir.filePath("marks.json")));
    }

    // The file is read once per process: a second load keeps what memory holds.
    void loadsOnce() {
        QTemporaryDir dir;
        MarksDataBaseService store(dir.path());
        QVERIFY(store.loadDB().ok);
        writeBytes(dir.filePath("marks.json"), fixture("marks_valid.json"));
        QVERIFY(store.loadDB().ok);
        QVERIFY(store.requests().empty());
    }

    // A reader polling the file while it is rewritten again and again only ever sees one of the complete
    // contents; no temporary file is left behind.
    void writesAreAtomic() {
        QTemporaryDir dir;
        MarksDataBaseService store(dir.path());
        QVERIFY(store.loadDB().ok);
        const std::string photo(20000, 'A');
        std::atomic<bool> done{false};
        std::atomic<int> reads{0};
        std::atomic<int> torn{0};
        const QString path = dir.filePath("marks.json");
        std::thread reader([&] {
            while (!done) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly)) continue;
                const QByteArray bytes = file.readAll();
                const Json json = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
                if (json.is_discarded() || !json.is_array()) ++torn;
                ++reads;
            }
        });
        for (int i = 0; i < 40; ++i) {
            if (i % 2 == 0) {
                for (int k = 0; k < 10; ++k) {
                    Json request = mark("e" + std::to_string(k), i);
                    request["photo_content_encoded"] = photo;
                    store.addRequest(request);
                }
            } else {
                store.cleanDB();
            }
        }
        done = true;
        reader.join();
        QVERIFY(reads > 0);
        QCOMPARE(torn.load(), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"marks.json"});
    }

    // A write that fails keeps the change in memory; the next write that succeeds carries it to the file.
    void failedWriteIsCarriedByTheNext() {
        QTemporaryDir dir;
        MarksDataBaseService store(dir.path());
        QVERIFY(store.loadDB().ok);
        QVERIFY(QDir(dir.path()).mkdir("marks.json"));  // the file's name is taken by a folder
        QVERIFY(!store.addRequest(mark("e1", 1)).ok);
        QCOMPARE(store.requests().size(), std::size_t(1));
        QVERIFY(QDir(dir.filePath("marks.json")).removeRecursively());
        QVERIFY(store.addRequest(mark("e2", 2)).ok);
        const Json written = Json::parse(readBytes(dir.filePath("marks.json")).toStdString());
        QCOMPARE(written.size(), std::size_t(2));
        QVERIFY(written[0]["employee_uuid"] == Json("e1"));
    }

    void recentMarksWindow_data() {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("canMark");
        QTest::newRow("just now") << qint64(0) << false;
        QTest::newRow("179999 ms") << qint64(179999) << false;
        QTest::newRow("180000 ms") << qint64(180000) << true;
        QTest::newRow("in the future") << qint64(-5000) << false;
    }
    void recentMarksWindow() {
        QFETCH(qint64, age);
        QFETCH(bool, canMark);
        QTemporaryDir dir;
        qint64 now = 1700000000000;
        RecentMarksDataBaseService store(dir.path());
        store.setClock([&] { return now; });
        QVERIFY(store.addRequest("e1").ok);
        QVERIFY(store.addRequest("e2").ok);
        now += age;
        QCOMPARE(store.checkCanMakeMarkNow("e1"), canMark);
        QCOMPARE(store.checkCanMakeMarkNow("nobody"), true);
        // An expired record is dropped from the file, a fresh one stays.
        const QByteArray expected =
            canMark ? QByteArray(R"([{"uid":"e2","time":1700000000000}])")
                    : QByteArray(R"([{"uid":"e1","time":1700000000000},{"uid":"e2","time":1700000000000}])");
        QCOMPARE(readBytes(dir.filePath("recent_marks.json")), expected);
    }

    void oneRecordPerUid() {
        QTemporaryDir dir;
        qint64 now = 100;
        RecentMarksDataBaseService recent(dir.path());
        recent.setClock([&] { return now; });
        recent.addRequest("e1");
        recent.addRequest("e2");
        now = 200;
        recent.addRequest("e1");
        QCOMPARE(readBytes(dir.filePath("recent_marks.json")),
                 QByteArray(R"([{"uid":"e2","time":100},{"uid":"e1","time":200}])"));

        SeenDemandsDataBaseService seen(dir.path());
        seen.setClock([&] { return now; });
        QVERIFY(!seen.addSeen("d1").ok);  // needs init first
        QVERIFY(seen.init().ok);
        QVERIFY(!seen.checkSeen("d1"));
        seen.addSeen("d1");
        seen.addSeen("d2");
        now = 300;
        seen.addSeen("d1");
        QVERIFY(seen.checkSeen("d1"));
        QCOMPARE(readBytes(dir.filePath("seen_demands.json")),
                 QByteArray(R"([{"uid":"d2","time":200},{"uid":"d1","time":300}])"));
    }
};

QTEST_GUILESS_MAIN(TestLocalStores)
#include "tst_local_stores.moc"
