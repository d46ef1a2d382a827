#pragma once
// The four local JSON stores in the application documents folder (storage/app_paths.h):
//
//   emb.json            DataBaseService              {"<employee uuid>": [192 numbers], ...} in save order
//   marks.json          MarksDataBaseService         [<mark request>, ...] oldest first, each with the mark
//                                                    request's own keys ("employee_uuid", "track_time", ...)
//   recent_marks.json   RecentMarksDataBaseService   [{"uid": text, "time": ms since the epoch}, ...]
//   seen_demands.json   SeenDemandsDataBaseService   [{"uid": text, "time": ms since the epoch}, ...]
//
// Each store keeps its whole content in memory, reads its file once (loadDB) and rewrites the whole file
// after every change (the mark queue notes a removal in a journal instead, see MarksDataBaseService). A write
// goes to a temporary file in the same folder that is synced and renamed over the old file, so a crash never
// leaves a cut file (storage/data_folder.h removes the temporary files of writes that were killed). A file
// that cannot be read (not JSON, nested deeper than kMaxJsonDepth, cut short, the wrong shape) is moved aside
// as "<name>.corrupt-<time>" with a console line, and the store starts empty; it is never overwritten. Should
// the move fail, the store refuses to write rather than destroy the file. The nesting is checked on the bytes
// before they are parsed, so no depth of nesting reaches the parser.
//
// In the mark queue one record that cannot be read does not cost the others: the file is split into its
// records on its bytes and each is read on its own, so a record that is not JSON, nests too deep or is no
// mark request is set aside on its own in "marks.json.unreadable-<time>" (a JSON array of such records, as
// their bytes stood) with one console line, and the readable marks stay queued in their order.
//
// Times are the device clock's (platform/device_clock.h). Everything runs on the UI thread but the mark
// queue's writes; the results say whether the file was written.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace darnovi {

struct StoreResult {
    bool ok = true;
    QString error;
};

// The names of the four files in the documents folder.
QStringList localStoreFileNames();

// The digest the mark queue's journal names a file's bytes and a record's text by (hex).
QByteArray fileDigest(const QByteArray& bytes);

// Whether a JSON value is a mark request the queue can hold: what MarkRequest reads (an object whose known
// keys have their kinds: texts, an integer "track_time", a boolean "is_on_object", "geo_data" an object of
// numbers, whole or not); null counts as unset, unknown keys are kept and not looked at.
bool isReadableMarkRequest(const nlohmann::ordered_json& value);

class JsonFileStore {
public:
    // The store's file; empty until the first load.
    QString filePath() const { return _path; }
    bool isLoaded() const { return !_path.isEmpty(); }
    // Where an unreadable file was moved at load, if it was.
    QString movedAsidePath() const { return _movedAside; }
    // Where unreadable records of the file were set aside at load, if some were.
    QString setAsidePath() const { return _setAside; }

protected:
    // folder: the documents folder when empty.
    JsonFileStore(QString fileName, QString folder);
    ~JsonFileStore() = default;

    // Sets the file and reads it. None: no file, or an unreadable one (moved aside; _lastLoad says why).
    // validate gives the reason a value is unreadable, or an empty text.
    std::optional<nlohmann::ordered_json> _load(
        const std::function<QString(const nlohmann::ordered_json&)>& validate);
    // A file that is a JSON array, read one record at a time: each element is parsed on its own, with the
    // depth limit, and sorted by `readable`; an unreadable element is kept as its text in the file. None: no
    // file, or one that is not a whole array (moved aside as _load does).
    struct Records {
        std::vector<nlohmann::ordered_json> readable;
        std::vector<std::string> unreadable;
        std::size_t total = 0;
        QByteArray digest;  // of the file's bytes (fileDigest)
    };
    // The read of such a file in two halves, so that the reading and parsing may run on a worker thread:
    // _readRecords touches nothing of the store; _takeRecords, on the store's own thread, sets the file and
    // moves an unreadable one aside.
    struct RecordsRead {
        QString path;
        std::optional<Records> records;  // none: no file, or an unreadable one
        QString refusal;  // why the file cannot be read; empty when it can, or when there is none
    };
    // The path the first load reads.
    QString _pathToLoad() const;
    static RecordsRead _readRecords(const QString& path,
                                    const std::function<bool(const nlohmann::ordered_json&)>& readable);
    std::optional<Records> _takeRecords(RecordsRead read);
    StoreResult _write(const nlohmann::ordered_json& content);
    // Whether the file may be written now: loaded, and an unreadable file no longer in its place.
    StoreResult _readyToWrite();
    // Keeps the unreadable records of a loaded file (their texts) in a side file and writes the readable
    // content in place of the file; when the side file cannot be written the whole file is moved aside
    // instead. One console line says what was done.
    void _setRecordsAside(const std::vector<std::string>& records, std::size_t total,
                          const nlohmann::ordered_json& readable);
    StoreResult _lastLoad;

private:
    // The file's bytes; none when there is no file, or when it cannot be opened or is empty (`refusal` then
    // says why). Touches nothing of the store.
    static std::optional<QByteArray> _readBytes(const QString& path, QString& refusal);
    // Sets the path and reads the file's bytes; none when there is no file, or when it cannot be opened or
    // is empty (then it is refused).
    std::optional<QByteArray> _readFile();
    // Moves the unreadable file aside (or blocks writes when it cannot be moved) with one console line.
    void _refuse(const QString& reason);

    QString _fileName;
    QString _folder;
    QString _path;
    QString _movedAside;
    QString _setAside;
    bool _blocked = false;  // an unreadable file is still in place
};

class DataBaseService final : public JsonFileStore {
public:
    explicit DataBaseService(QString folder = QString());

    // Reads emb.json once per process. Not ok when the file was unreadable (it was moved aside; the map is
    // empty and usable).
    StoreResult loadDB();
    // Puts the employee's embedding at the end of the map (an existing entry moves) and rewrites the file.
    StoreResult saveData(const QString& employeeUuid, const std::vector<double>& embedding);
    // Empties the map and writes "{}".
    StoreResult cleanDB();

    // The map in file order: employee uuid → array of numbers.
    const nlohmann::ordered_json& embeddings() const { return _embeddings; }
    bool contains(const QString& employeeUuid) const;
    std::optional<std::vector<double>> embedding(const QString& employeeUuid) const;

private:
    nlohmann::ordered_json _embeddings = nlohmann::ordered_json::object();
};

// The offline mark queue's file layer; its one user is MarkQueue (marks/mark_queue.h), which owns the queue.
//
// Besides "marks.json" it keeps a side journal "marks.json.sent": a line with the digest of marks.json as it
// stands on disk, then one line per mark removed since (the digest of the record's text). Removing a mark
// appends one line and syncs it, so that the cost of a removal does not grow with the queue; marks.json
// itself is rewritten (the journal then goes) when a mark is added, when the queue empties, when the journal
// has grown as long as the queue, and at load when the journal had lines. At load the journal's lines are
// replayed over marks.json (each removes the first record with that digest) when its first line names
// marks.json as it is; a journal written for an older marks.json (a rewrite was cut before the journal
// went) is dropped, and a line cut short by a kill counts as not written.
//
// The writes run on a worker thread, strictly in the order they were asked for: the store's own, or one its
// owner gives and keeps beyond the store (a pool of one thread, which several stores may share, all queuing
// from one thread; each then waits for its own tasks only). A wait does not end the thread. The
// in-memory queue changes at once; the ...Async forms complete when their write is on disk, the plain forms
// wait for it. The load reads, parses and replays the journal on that worker too, so that a long queue costs
// the UI thread nothing but taking the finished lists; the store counts as loaded from then on, and until
// then it writes nothing.
//
// The store is a QObject so that its load's wait for the read runs only while the store is there.
class MarksDataBaseService final : public QObject, public JsonFileStore {
    Q_OBJECT
public:
    explicit MarksDataBaseService(QString folder = QString(), QThreadPool* worker = nullptr);
    // Waits for the writes under way; it does not rewrite marks.json (a kill does not either).
    ~MarksDataBaseService();

    // Reads marks.json once per process. A file that cannot be read is moved aside and the queue starts
    // empty; the result then says so, for the console, but callers need not act on it. Records that cannot be
    // read are set aside one by one (setAsidePath()); the load is still ok. loadDB waits for the read on the
    // worker (also for one loadDBAsync began); loadDBAsync completes when the queue is loaded, by it or by a
    // loadDB meanwhile (it then gives an ok result), or throws OwnerGone when the store goes first. Later
    // calls do nothing.
    StoreResult loadDB();
    QCoro::Task<StoreResult> loadDBAsync();
    // A read of marks.json is under way: not loaded yet.
    bool isLoading() const { return _reading.has_value(); }
    // Appends the request (a JSON object, see isReadableMarkRequest) and rewrites the file.
    StoreResult addRequest(const nlohmann::ordered_json& request);
    QCoro::Task<StoreResult> addRequestAsync(nlohmann::ordered_json request);
    // Removes the first queued request equal to the given one and notes it in the journal.
    StoreResult removeRequest(const nlohmann::ordered_json& request);
    QCoro::Task<StoreResult> removeRequestAsync(nlohmann::ordered_json request);
    // Rewrites marks.json from the queue in memory.
    StoreResult saveData();
    // Empties the queue and writes "[]".
    StoreResult cleanDB();
    QCoro::Task<StoreResult> cleanDBAsync();

    // The queue, oldest first.
    const std::deque<nlohmann::ordered_json>& requests() const { return _requests; }
    const std::deque<nlohmann::ordered_json>& queue() const { return _requests; }

    // The journal's name beside marks.json, and the lines it has gained since marks.json was last written.
    static QString journalFileName();
    std::size_t journalLength() const { return _journalLength; }

    // Called after every change of the in-memory queue (load, add, remove, clean), so that the one service
    // over the queue (marks/mark_queue.h) follows it.
    void setChangeListener(std::function<void()> listener) { _listener = std::move(listener); }

private:
    struct Disk;
    struct Tasks;
    using Text = std::shared_ptr<const std::string>;
    // What the worker read at load: the file's records less those the journal says were delivered.
    struct Read {
        RecordsRead file;
        std::deque<nlohmann::ordered_json> requests;
        std::deque<Text> texts;
        bool journalFound = false;            // a journal lay beside the file
        std::optional<std::size_t> replayed;  // its lines that removed a record, when it named the file
    };
    static std::shared_ptr<Read> _read(const QString& path);
    // Starts the read on the worker unless it runs or the store is loaded.
    void _startRead();
    // Takes the finished read on the UI thread; the rewrite it asked for (the journal's lines folded in), if
    // any, is queued on the worker.
    StoreResult _take(Read& read, std::optional<QFuture<StoreResult>>& compacting);

    void _changed() const;
    // The queue's texts as they stand now, for a rewrite on the worker.
    std::vector<Text> _snapshot() const;
    // Queues a rewrite of marks.json with the queue as it is now; the journal starts again.
    QFuture<StoreResult> _rewrite();
    QFuture<StoreResult> _noteRemoved(Text text);
    struct Removal {
        QFuture<StoreResult> noted;                     // the journal's line
        std::optional<QFuture<StoreResult>> rewritten;  // a rewrite of marks.json that followed it
    };
    Removal _remove(const nlohmann::ordered_json& request);
    QFuture<StoreResult> _clean();
    StoreResult _waitFor(QFuture<StoreResult> future);
    // Queues a task on the worker, counted until it is done.
    template <class Task>
    auto _queue(Task task);
    // Waits until the store's tasks on the worker are done.
    void _waitForTasks();

    std::deque<nlohmann::ordered_json> _requests;
    std::deque<Text> _texts;  // each request's compact JSON text, as marks.json holds it
    std::size_t _journalLength = 0;
    std::shared_ptr<Disk> _disk;              // touched by the worker only, once loaded
    std::unique_ptr<QThreadPool> _ownWorker;  // when the owner gives none
    QThreadPool* _worker;
    std::shared_ptr<Tasks> _tasks;
    std::function<void()> _listener;
    std::optional<QFuture<std::shared_ptr<Read>>> _reading;  // the load's read while it runs
};

struct RecentMark {
    QString uid;
    qint64 time = 0;
    // None unless the object holds a text "uid" and an integer "time".
    static std::optional<RecentMark> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;  // {"uid", "time"} in that order
};

struct SeenDemand {
    QString uid;
    qint64 time = 0;
    static std::optional<SeenDemand> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
};

class RecentMarksDataBaseService final : public JsonFileStore {
public:
    static constexpr qint64 kRepeatAfterMs = 180000;

    explicit RecentMarksDataBaseService(QString folder = QString());

    StoreResult loadDB();
    // Loads when needed, drops the uid's record, appends {uid, nowMs} and rewrites the file. `nowMs`: the
    // device clock's time.
    StoreResult addRequest(const QString& uid, qint64 nowMs);
    // Loads when needed. False when a mark for the uid was made less than 180,000 ms before `nowMs` (also
    // when its time lies after it); an older record is removed (file rewritten) and the answer is true.
    bool checkCanMakeMarkNow(const QString& uid, qint64 nowMs);

    const std::vector<RecentMark>& records() const { return _records; }

private:
    std::vector<RecentMark> _records;
};

class SeenDemandsDataBaseService final : public JsonFileStore {
public:
    explicit SeenDemandsDataBaseService(QString folder = QString());

    // Loads when not loaded yet.
    StoreResult init();
    StoreResult loadDB();
    // Drops the uid's record, appends {uid, nowMs} (the device clock's time) and rewrites the file; needs a
    // loaded store.
    StoreResult addSeen(const QString& uid, qint64 nowMs);
    // From memory.
    bool checkSeen(const QString& uid) const;

    const std::vector<SeenDemand>& records() const { return _records; }

private:
    std::vector<SeenDemand> _records;
};

}  // namespace darnovi
