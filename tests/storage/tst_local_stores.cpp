// The four local JSON stores: exact file formats, unreadable files moved aside and never overwritten,
// unreadable queued marks set aside one by one, whole-file replacement that no reader can catch
// half-written, the rules of the recent-marks and seen-demands stores, and the data folder at start: private
// to the account and cleared of the temporary files of interrupted writes.
#include "../support/console_lines.h"
#include "platform/console.h"
#include "storage/app_paths.h"
#include "storage/atomic_file.h"
#include "storage/data_folder.h"
#include "storage/local_stores.h"
#include "storage/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <sys/stat.h>

#include <atomic>
#include <future>
#include <thread>
#include <utility>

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

// A JSON array nested `depth` levels deep.
QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// The permission bits of a file or folder (0700, 0644, ...).
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void setMode(const QString& path, int mode) {
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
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
        store.addRequest("new", 1);
    } else {
        SeenDemandsDataBaseService store(folder);
        probe.loaded = store.loadDB();
        probe.empty = store.records().empty();
        probe.movedAside = store.movedAsidePath();
        probe.file = store.filePath();
        store.addSeen("new", 1);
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
    std::optional<test::ConsoleLines> _quiet;  // the stores' lines, checked where they matter

private slots:
    void init() { _quiet.emplace(test::ConsoleLines::Echo::TEST_LOG); }
    void cleanup() {
        _quiet.reset();
        qunsetenv("PELWICK_DATA_DIR");
    }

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
            QVERIFY(store.addSeen("d2", 1700000000001).ok);  // same record, same place at the end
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

    // A removed mark is noted in the journal beside marks.json, one synced line each, and marks.json is
    // rewritten only when the journal is as long as what is left or the queue is empty. A kill is the store
    // dropped without a last rewrite; the next load replays the journal: no removed mark comes back and no
    // queued one is lost, except the mark whose journal line the kill cut short (it comes back, at its
    // place).
    void removalsSurviveAKill_data() {
        QTest::addColumn<int>("queued");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("kill");  // "after the line" or "inside the last line"
        QTest::addColumn<int>("left");
        // 200 queued: the 100th removal rewrites marks.json (the journal is as long as what is left), so
        // after 150 the journal holds 50 lines over the file of 100.
        struct Row {
            int queued, removed;
            bool lineToCut;  // the last removal left a journal line (no rewrite followed it)
        };
        for (const Row& row : std::vector<Row>{{1, 0, false},
                                               {1, 1, false},
                                               {3, 1, true},
                                               {3, 3, false},
                                               {10, 9, true},
                                               {200, 1, true},
                                               {200, 63, true},
                                               {200, 100, false},
                                               {200, 150, true}}) {
            const int queued = row.queued, removed = row.removed;
            QTest::addRow("%d queued, %d removed, kill after the line", queued, removed)
                << queued << removed << QString("after the line") << queued - removed;
            if (row.lineToCut)
                QTest::addRow("%d queued, %d removed, kill inside the last line", queued, removed)
                    << queued << removed << QString("inside the last line") << queued - removed + 1;
        }
    }
    void removalsSurviveAKill() {
        QFETCH(int, queued);
        QFETCH(int, removed);
        QFETCH(QString, kill);
        QFETCH(int, left);
        QTemporaryDir dir;
        const QString journal = dir.filePath(MarksDataBaseService::journalFileName());
        Json marks = Json::array();
        for (int i = 0; i < queued; ++i) marks.push_back(mark("e1", 1700000000 + i));
        const QByteArray full = QByteArray::fromStdString(marks.dump());
        writeBytes(dir.filePath("marks.json"), full);
        {
            MarksDataBaseService store(dir.path());
            QVERIFY(store.loadDB().ok);
            for (int i = 0; i < removed; ++i) QVERIFY(store.removeRequest(mark("e1", 1700000000 + i)).ok);
            QCOMPARE(int(store.requests().size()), queued - removed);
            if (removed > 0 && removed < queued && removed < 64) {
                // Only the journal changed.
                QCOMPARE(readBytes(dir.filePath("marks.json")), full);
                QCOMPARE(int(store.journalLength()), removed);
            }
            if (removed == queued) {
                QCOMPARE(readBytes(dir.filePath("marks.json")), QByteArray("[]"));
                QVERIFY(!QFile::exists(journal));
            }
            if (kill == "inside the last line") {
                QFile cut(journal);
                QVERIFY(cut.resize(cut.size() - 3));
            }
        }
        MarksDataBaseService reloaded(dir.path());
        QVERIFY(reloaded.loadDB().ok);
        QCOMPARE(int(reloaded.requests().size()), left);
        for (int i = 0; i < left; ++i)
            QVERIFY(reloaded.requests()[i] == mark("e1", 1700000000 + queued - left + i));
        // The load wrote what it replayed into marks.json and dropped the journal.
        QVERIFY(!QFile::exists(journal));
        QCOMPARE(readBytes(dir.filePath("marks.json")),
                 QByteArray::fromStdString(Json(reloaded.requests()).dump()));
    }

    // Mark stores may share one worker that their owner keeps: each store's calls return with its own
    // writes on disk, in the order asked, and neither a load nor a write ends the worker's thread.
    void storesShareOneWorker() {
        QThreadPool worker;
        worker.setMaxThreadCount(1);
        worker.setExpiryTimeout(-1);
        // Whether the worker's thread ran a probe before: a thread started anew has not.
        const auto probeSeenBefore = [&worker] {
            static thread_local bool probed = false;
            std::promise<bool> seen;
            std::future<bool> answer = seen.get_future();
            worker.start([&seen] { seen.set_value(std::exchange(probed, true)); });
            return answer.get();
        };
        QVERIFY(!probeSeenBefore());
        QTemporaryDir dirA, dirB;
        {
            MarksDataBaseService a(dirA.path(), &worker), b(dirB.path(), &worker);
            QVERIFY(a.loadDB().ok && b.loadDB().ok);
            QVERIFY(a.addRequest(mark("a", 1)).ok);
            QVERIFY(b.addRequest(mark("b", 1)).ok);
            QVERIFY(a.addRequest(mark("a", 2)).ok);
            QVERIFY(a.removeRequest(mark("a", 1)).ok);
            QCOMPARE(readBytes(dirB.filePath("marks.json")),
                     QByteArray::fromStdString(Json::array({mark("b", 1)}).dump()));
            QVERIFY(probeSeenBefore());
        }
        MarksDataBaseService a(dirA.path(), &worker), b(dirB.path(), &worker);
        QVERIFY(a.loadDB().ok && b.loadDB().ok);
        QVERIFY(Json(a.requests()) == Json::array({mark("a", 2)}));
        QVERIFY(Json(b.requests()) == Json::array({mark("b", 1)}));
        QVERIFY(probeSeenBefore());
    }

    // A rewrite of marks.json cut before the journal went leaves a journal for the older file: it is
    // dropped, not replayed over the new one, where it would remove a twin of a mark it already removed.
    void journalOfAnOlderFileIsDropped() {
        QTemporaryDir dir;
        const QString journal = dir.filePath(MarksDataBaseService::journalFileName());
        {
            MarksDataBaseService store(dir.path());
            QVERIFY(store.loadDB().ok);
            for (const Json& m : {mark("twin", 1), mark("other", 2), mark("twin", 1)})
                QVERIFY(store.addRequest(m).ok);
            QVERIFY(store.removeRequest(mark("twin", 1)).ok);
            const QByteArray olderJournal = readBytes(journal);
            QVERIFY(olderJournal.count('\n') == 2);
            QVERIFY(store.saveData().ok);
            QVERIFY(!QFile::exists(journal));
            writeBytes(journal, olderJournal);
        }
        MarksDataBaseService reloaded(dir.path());
        QVERIFY(reloaded.loadDB().ok);
        QCOMPARE(reloaded.requests().size(), std::size_t(2));
        QVERIFY(reloaded.requests()[0] == mark("other", 2) && reloaded.requests()[1] == mark("twin", 1));
        QVERIFY(!QFile::exists(journal));
    }

    // An unreadable file is moved aside byte for byte; the store starts empty and its next write creates a
    // new file without touching the moved one.
    void unreadableFileIsMovedAside_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("original");
        QTest::newRow("marks cut mid-write") << "marks" << fixture("marks_cut.json");
        QTest::newRow("marks empty file") << "marks" << fixture("marks_empty_file.json");
        QTest::newRow("marks object root") << "marks" << fixture("marks_object_root.json");
        QTest::newRow("emb text in a list") << "emb" << fixture("emb_text_number.json");
        QTest::newRow("emb list root") << "emb" << fixture("emb_list_root.json");
        QTest::newRow("recent text time") << "recent" << fixture("recent_text_time.json");
        QTest::newRow("seen without time") << "seen" << fixture("seen_no_time.json");
        // An unknown member nested 30,000 levels deep inside records that are otherwise readable: refused on
        // its bytes, before anything parses, copies or destroys it.
        const QByteArray deep = nested(30000);
        QTest::newRow("emb nested 30000 deep") << "emb"
                                               << R"({"e1":)" + deep + "}";
        QTest::newRow("recent nested 30000 deep") << "recent"
                                                  << R"([{"uid":"e1","time":1,"x":)" + deep + "}]";
        QTest::newRow("seen nested 30000 deep") << "seen"
                                                << R"([{"uid":"d1","time":1,"x":)" + deep + "}]";
        QTest::newRow("marks, a bracket left open") << "marks" << QByteArray(R"([{"employee_uuid":"e1"},[)");
    }
    void unreadableFileIsMovedAside() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, original);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileNameOf(kind));
        writeBytes(path, original);
        ConsoleLines lines;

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

    // A queued mark that cannot be read is set aside on its own, in a side file beside marks.json with one
    // console line; the readable marks stay queued in their order, and the file is rewritten without it so
    // that the next start finds nothing more to set aside. Whole-number coordinates are readable.
    void unreadableMarkIsSetAside_data() {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QStringList>("kept");     // the employees of the marks still queued, in order
        QTest::addColumn<QByteArray>("setAside");  // the side file; empty: none
        const QByteArray a = R"({"employee_uuid":"a","track_time":1,"track_type":"in","object_uuid":"o1"})";
        const QByteArray bad = R"({"employee_uuid":"b","track_time":"soon","track_type":"in"})";
        const QByteArray c = R"({"employee_uuid":"c","track_time":3,"track_type":"out","object_uuid":"o1"})";
        QTest::newRow("the middle one of three")
            << "[" + a + "," + bad + "," + c + "]" << QStringList{"a", "c"} << "[" + bad + "]";
        QTest::newRow("a number among marks")
            << fixture("marks_number_element.json") << QStringList{"e1"} << QByteArray("[42]");
        QTest::newRow("the only mark, a real track_time")
            << fixture("marks_real_time.json") << QStringList{} << fixture("marks_real_time.json").trimmed();
        QTest::newRow("whole-number coordinates")
            << fixture("marks_integer_latitude.json") << QStringList{"e1"} << QByteArray();
        // A member nested 30,000 levels deep: that record is split off on the bytes, never parsed, and kept
        // as it stood; the marks around it stay queued.
        const QByteArray deep =
            R"({"employee_uuid":"d","track_time":2,"track_type":"in","x":)" + nested(30000) + "}";
        QTest::newRow("one mark nested 30000 deep")
            << "[" + a + ",\n " + deep + " ,\n" + c + "]" << QStringList{"a", "c"} << "[" + deep + "]";
        // One level inside the file's list: a record at the decoders' limit would take the file past it.
        const QByteArray limit = R"({"employee_uuid":"d","x":)" + nested(255) + "}";
        const QByteArray below = R"({"employee_uuid":"b","track_time":2,"x":)" + nested(254) + "}";
        QTest::newRow("one mark at the limit")
            << "[" + a + "," + limit + "," + below + "]" << QStringList{"a", "b"} << "[" + limit + "]";
        QTest::newRow("a text with brackets and commas")
            << "[{\"employee_uuid\":\"a\",\"comment\":\"],[{\\\"x\"},not json," + c + "]"
            << QStringList{"a", "c"} << QByteArray("[not json]");
    }
    void unreadableMarkIsSetAside() {
        QFETCH(QByteArray, original);
        QFETCH(QStringList, kept);
        QFETCH(QByteArray, setAside);
        QTemporaryDir dir;
        const QString path = dir.filePath("marks.json");
        writeBytes(path, original);
        ConsoleLines lines;

        MarksDataBaseService store(dir.path());
        QVERIFY(store.loadDB().ok);
        QStringList queued;
        for (const Json& request : store.requests())
            queued << QString::fromStdString(request["employee_uuid"].get<std::string>());
        QCOMPARE(queued, kept);
        QVERIFY(store.movedAsidePath().isEmpty());
        if (setAside.isEmpty()) {
            QVERIFY(store.setAsidePath().isEmpty());
            QVERIFY(lines.isEmpty());
            QCOMPARE(readBytes(path), original);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
            return;
        }
        QVERIFY(store.setAsidePath().startsWith(path + ".unreadable-"));
        QCOMPARE(readBytes(store.setAsidePath()), setAside);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].contains(store.setAsidePath()));
        MarksDataBaseService again(dir.path());
        QVERIFY(again.loadDB().ok);
        QVERIFY(again.requests() == store.requests());
        QVERIFY(again.setAsidePath().isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }

    // Temporary files of writes killed before their rename (the temporary-file names of the atomic writer)
    // are removed at start; any other file stays.
    void leftoverTemporariesAreRemovedAtStart() {
        QTemporaryDir dir;
        qputenv("PELWICK_DATA_DIR", dir.path().toUtf8());
        const QDir documents(documentsDir());
        QVERIFY(QDir().mkpath(documents.path()));
        const QStringList leftovers{"marks.json.aB3dEf", "marks.json.QWERTY", "emb.json.x1y2z3",
                                    "recent_marks.json.AAAAAA", "seen_demands.json.zz09zz"};
        QStringList kept{"marks.json",
                         "marks.json.corrupt-20240101-000000-000",
                         "marks.json.unreadable-20240101-000000-000",
                         "marks.json.aB3dE",
                         "marks.json.aB3dEf7",
                         "marks.json.aB-dEf",
                         "settings.ini.aB3dEf",
                         "qr_e1",
                         "e1"};
        const QByteArray photos(4 << 20, 'A');
        for (const QString& name : leftovers + kept)
            writeBytes(documents.filePath(name), name.startsWith("marks.json.") ? photos : QByteArray("[]"));
        ConsoleLines lines;

        prepareDataFolder();
        kept.sort();
        QCOMPARE(documents.entryList(QDir::Files | QDir::Hidden, QDir::Name), kept);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].contains("marks.json.aB3dEf"));
    }

    // Settings, the local files and the cached images belong to the account alone: an existing folder made
    // 0755 with files 0644 is tightened at start, and what is made afterwards starts private.
    void dataFolderIsPrivate() {
        QTemporaryDir root;
        const QString data = root.filePath("Darnovi");
        const QString documents = data + "/documents";
        QVERIFY(QDir().mkpath(documents));
        setMode(data, 0755);
        setMode(documents, 0755);
        const QStringList ours{data + "/settings.ini", documents + "/marks.json", documents + "/emb.json",
                               documents + "/e1", documents + "/qr_e1"};
        for (const QString& file : ours) {
            writeBytes(file, "[]");
            setMode(file, 0644);
        }
        qputenv("PELWICK_DATA_DIR", data.toUtf8());
        prepareDataFolder();
        QCOMPARE(modeOf(data), 0700);
        QCOMPARE(modeOf(documents), 0700);
        for (const QString& file : ours) QCOMPARE(modeOf(file), 0600);

        qputenv("PELWICK_DATA_DIR", root.filePath("fresh").toUtf8());
        prepareDataFolder();
        QCOMPARE(modeOf(dataDir()), 0700);
        QCOMPARE(modeOf(documentsDir()), 0700);
        {
            PreferencesStore prefs(settingsFilePath());
            QVERIFY(prefs.setString("phone", "79990000001"));
        }
        QCOMPARE(modeOf(settingsFilePath()), 0600);
        MarksDataBaseService marks;
        QVERIFY(marks.loadDB().ok);
        QVERIFY(marks.addRequest(mark("e1", 1)).ok);
        QCOMPARE(modeOf(marks.filePath()), 0600);
        QVERIFY(writeFileAtomically(documentsDir() + "/qr_e1", "png").ok);
        QCOMPARE(modeOf(documentsDir() + "/qr_e1"), 0600);
        // A write into a folder that is not there yet makes it private too.
        QVERIFY(writeFileAtomically(root.filePath("later/documents/emb.json"), "{}").ok);
        QCOMPARE(modeOf(root.filePath("later")), 0700);
        QCOMPARE(modeOf(root.filePath("later/documents")), 0700);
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
        QVERIFY(store.addRequest("e1", now).ok);
        QVERIFY(store.addRequest("e2", now).ok);
        now += age;
        QCOMPARE(store.checkCanMakeMarkNow("e1", now), canMark);
        QCOMPARE(store.checkCanMakeMarkNow("nobody", now), true);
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
        recent.addRequest("e1", now);
        recent.addRequest("e2", now);
        now = 200;
        recent.addRequest("e1", now);
        QCOMPARE(readBytes(dir.filePath("recent_marks.json")),
                 QByteArray(R"([{"uid":"e2","time":100},{"uid":"e1","time":200}])"));

        SeenDemandsDataBaseService seen(dir.path());
        QVERIFY(!seen.addSeen("d1", now).ok);  // needs init first
        QVERIFY(seen.init().ok);
        QVERIFY(!seen.checkSeen("d1"));
        seen.addSeen("d1", now);
        seen.addSeen("d2", now);
        now = 300;
        seen.addSeen("d1", now);
        QVERIFY(seen.checkSeen("d1"));
        QCOMPARE(readBytes(dir.filePath("seen_demands.json")),
                 QByteArray(R"([{"uid":"d2","time":200},{"uid":"d1","time":300}])"));
    }
};

QTEST_GUILESS_MAIN(TestLocalStores)
#include "tst_local_stores.moc"
