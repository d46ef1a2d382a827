#include "storage/local_stores.h"

#include "common/while_alive.h"
#include "models/decode.h"
#include "models/mark.h"
#include "platform/console.h"
#include "storage/app_paths.h"
#include "storage/atomic_file.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>

#include <map>

#include <string_view>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace darnovi {

using Json = nlohmann::ordered_json;

namespace {

bool _isInteger(const Json& value) {
    return value.is_number_integer();
}

const StoreResult kNotLoaded{false, QStringLiteral("the store is not loaded")};

QString _arrayOf(const Json& value, const std::function<bool(const Json&)>& readable) {
    if (!value.is_array()) return QStringLiteral("the root is not a JSON array");
    for (std::size_t i = 0; i < value.size(); ++i)
        if (!readable(value[i])) return QStringLiteral("element %1 cannot be read").arg(i);
    return {};
}

}  // namespace

QStringList localStoreFileNames() {
    return {QStringLiteral("emb.json"), QStringLiteral("marks.json"), QStringLiteral("recent_marks.json"),
            QStringLiteral("seen_demands.json")};
}

bool isReadableMarkRequest(const Json& value) {
    // The queue holds exactly what the resend can turn back into a MarkRequest.
    return decodeValue<MarkRequest>(value).value.has_value();
}

// ---- JsonFileStore

JsonFileStore::JsonFileStore(QString fileName, QString folder)
    : _fileName(std::move(fileName)), _folder(std::move(folder)) {}

QString JsonFileStore::_pathToLoad() const {
    return (_folder.isEmpty() ? documentsDir() : _folder) + QLatin1Char('/') + _fileName;
}

std::optional<QByteArray> JsonFileStore::_readBytes(const QString& path, QString& refusal) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refusal = QStringLiteral("cannot be opened: ") + file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) {
        refusal = QStringLiteral("the file is empty");
        return std::nullopt;
    }
    return bytes;
}

std::optional<QByteArray> JsonFileStore::_readFile() {
    _path = _pathToLoad();
    _lastLoad = {};
    QString refusal;
    std::optional<QByteArray> bytes = _readBytes(_path, refusal);
    if (!refusal.isEmpty()) _refuse(refusal);
    return bytes;
}

std::optional<Json> JsonFileStore::_load(const std::function<QString(const Json&)>& validate) {
    const std::optional<QByteArray> bytes = _readFile();
    if (!bytes) return std::nullopt;
    const std::string_view text(bytes->constData(), static_cast<std::size_t>(bytes->size()));
    QString reason;
    if (json::nestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) {
        // Checked before parsing: the parser, a copy and the destructor of a value all recurse.
        reason = QStringLiteral("nested deeper than %1 levels").arg(kMaxJsonDepth);
    } else {
        Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
        reason = parsed.is_discarded() ? QStringLiteral("not valid JSON") : validate(parsed);
        if (reason.isEmpty()) return parsed;
    }
    _refuse(reason);
    return std::nullopt;
}

JsonFileStore::RecordsRead JsonFileStore::_readRecords(const QString& path,
                                                       const std::function<bool(const Json&)>& readable) {
    RecordsRead read;
    read.path = path;
    const std::optional<QByteArray> bytes = _readBytes(path, read.refusal);
    if (!bytes) return read;
    const std::string_view text(bytes->constData(), static_cast<std::size_t>(bytes->size()));
    const std::optional<std::vector<std::string_view>> elements = json::arrayElements(text);
    if (!elements) {
        read.refusal = QStringLiteral("not a whole JSON array");
        return read;
    }
    // A record may nest one level less than the limit, so that the file written back stays within it.
    constexpr int kRecordDepth = kMaxJsonDepth - 1;
    Records records;
    records.total = elements->size();
    records.digest = fileDigest(*bytes);
    for (const std::string_view element : *elements) {
        Decoded<Json> parsed = json::nestingDepth(element, kRecordDepth) > kRecordDepth
                                   ? Decoded<Json>::failure(QStringLiteral("nested too deep"))
                                   : parseJson(element);
        if (parsed && readable(*parsed.value))
            records.readable.push_back(std::move(*parsed.value));
        else
            records.unreadable.emplace_back(element);
    }
    read.records = std::move(records);
    return read;
}

std::optional<JsonFileStore::Records> JsonFileStore::_takeRecords(RecordsRead read) {
    _path = std::move(read.path);
    _lastLoad = {};
    if (!read.refusal.isEmpty()) _refuse(read.refusal);
    return std::move(read.records);
}

void JsonFileStore::_refuse(const QString& reason) {
    _movedAside = moveAside(_path);
    if (_movedAside.isEmpty()) {
        _blocked = true;
        _lastLoad = {false,
                     _fileName + QStringLiteral(" is unreadable (") + reason +
                         QStringLiteral(") and cannot be moved aside; it is left alone and not written")};
    } else {
        _lastLoad = {false, _fileName + QStringLiteral(" is unreadable (") + reason +
                                QStringLiteral("), moved to ") + _movedAside +
                                QStringLiteral("; the store starts empty")};
    }
    consoleLine(_lastLoad.error);
}

void JsonFileStore::_setRecordsAside(const std::vector<std::string>& records, std::size_t total,
                                     const Json& readable) {
    const QString counted =
        QStringLiteral("%1: %2 of %3 records cannot be read").arg(_fileName).arg(records.size()).arg(total);
    const QString side = sidePath(_path, QStringLiteral("unreadable"));
    // The records as they stood in the file, bytes unchanged, as one JSON array.
    QByteArray kept = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) kept += ',';
        kept += QByteArray::fromStdString(records[i]);
    }
    kept += ']';
    const FileResult written = writeFileAtomically(side, kept);
    if (written.ok) {
        _setAside = side;
        QString line = counted + QStringLiteral(", set aside in ") + side +
                       QStringLiteral("; the other records stay in their order");
        // Written now, so that the next start does not set the same records aside again.
        const StoreResult rewritten = _write(readable);
        if (!rewritten.ok)
            line += QStringLiteral(" (") + _fileName + QStringLiteral(" not rewritten yet: ") +
                    rewritten.error + QLatin1Char(')');
        consoleLine(line);
        return;
    }
    // No side file: the whole file is kept as it is instead, and the readable records stay in memory.
    _movedAside = moveAside(_path);
    if (!_movedAside.isEmpty()) {
        consoleLine(counted + QStringLiteral("; no side file (") + written.error +
                    QStringLiteral("), so the whole file was moved to ") + _movedAside +
                    QStringLiteral("; the other records stay in their order"));
        return;
    }
    _blocked = true;
    _lastLoad = {false,
                 counted + QStringLiteral(", and neither a side file (") + written.error +
                     QStringLiteral(") nor a move aside worked; the file is left alone and not written")};
    consoleLine(_lastLoad.error);
}

StoreResult JsonFileStore::_write(const Json& content) {
    const StoreResult ready = _readyToWrite();
    if (!ready.ok) return ready;
    const FileResult written = writeFileAtomically(_path, QByteArray::fromStdString(content.dump()));
    if (!written.ok) return {false, written.error};
    return {};
}

StoreResult JsonFileStore::_readyToWrite() {
    if (!isLoaded()) return kNotLoaded;
    if (_blocked) {
        // Try once more to get the unreadable file out of the way before writing over its name.
        _movedAside = moveAside(_path);
        if (_movedAside.isEmpty())
            return {false,
                    _fileName + QStringLiteral(" is unreadable and cannot be moved aside; not written")};
        _blocked = false;
        consoleLine(_fileName + QStringLiteral(" moved to ") + _movedAside);
    }
    return {};
}

// ---- DataBaseService

DataBaseService::DataBaseService(QString folder)
    : JsonFileStore(QStringLiteral("emb.json"), std::move(folder)) {}

StoreResult DataBaseService::loadDB() {
    if (isLoaded()) return {};
    const std::optional<Json> value = _load([](const Json& json) -> QString {
        if (!json.is_object()) return QStringLiteral("the root is not a JSON object");
        for (const auto& [key, list] : json.items()) {
            if (!list.is_array()) return QStringLiteral("the value of a member is not a list");
            for (const Json& number : list)
                if (!number.is_number()) return QStringLiteral("a list holds something other than numbers");
        }
        return {};
    });
    if (value) _embeddings = *value;
    return _lastLoad;
}

StoreResult DataBaseService::saveData(const QString& employeeUuid, const std::vector<double>& embedding) {
    if (!isLoaded()) return kNotLoaded;
    const std::string key = employeeUuid.toStdString();
    _embeddings.erase(key);
    _embeddings[key] = embedding;
    return _write(_embeddings);
}

StoreResult DataBaseService::cleanDB() {
    _embeddings = Json::object();
    return _write(_embeddings);
}

bool DataBaseService::contains(const QString& employeeUuid) const {
    return _embeddings.contains(employeeUuid.toStdString());
}

std::optional<std::vector<double>> DataBaseService::embedding(const QString& employeeUuid) const {
    const auto it = _embeddings.find(employeeUuid.toStdString());
    if (it == _embeddings.end()) return std::nullopt;
    std::vector<double> values;
    values.reserve(it->size());
    for (const Json& number : *it) values.push_back(number.get<double>());
    return values;
}

// ---- MarksDataBaseService

// What the worker knows of the files. Set at load on the UI thread before any write is queued; after that
// only the worker's tasks, which run one at a time, touch it.
struct MarksDataBaseService::Disk {
    QString file;
    QString journal;
    QByteArray fileSum;        // the digest of marks.json as it stands on disk; empty when there is none
    bool journalOpen = false;  // the journal on disk names marks.json as it stands

    StoreResult rewrite(const std::vector<Text>& texts) {
        QByteArray bytes = "[";
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i > 0) bytes += ',';
            bytes.append(texts[i]->data(), static_cast<qsizetype>(texts[i]->size()));
        }
        bytes += ']';
        const FileResult written = writeFileAtomically(file, bytes);
        if (!written.ok) return {false, written.error};
        fileSum = darnovi::fileDigest(bytes);
        // A journal left behind by a kill here names the old file and is dropped at the next load.
        QFile::remove(journal);
        journalOpen = false;
        return {};
    }

    StoreResult noteRemoved(const Text& text) {
        const QByteArray line =
            darnovi::fileDigest(QByteArray::fromRawData(text->data(), static_cast<qsizetype>(text->size()))) +
            '\n';
        // The first removal after a rewrite starts the journal with its first line (a journal of an older
        // file in its place goes); a journal removed by another reader of the file starts again too. Either
        // way one write and one sync, as for any later line: cut short by a kill, the line does not count.
        const bool starting = !journalOpen || !QFileInfo::exists(journal);
        QFile out(journal);
        const QIODevice::OpenMode mode =
            starting ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::WriteOnly | QIODevice::Append;
        const QByteArray bytes = starting ? fileSum + '\n' + line : line;
        if (!out.open(mode) ||
            (starting && !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) ||
            out.write(bytes) != bytes.size() || !out.flush())
            return {false, QStringLiteral("cannot write %1: %2").arg(journal, out.errorString())};
#ifdef Q_OS_UNIX
        if (::fsync(out.handle()) != 0) return {false, QStringLiteral("cannot sync %1").arg(journal)};
#endif
        journalOpen = true;
        return {};
    }
};

QByteArray fileDigest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

QString MarksDataBaseService::journalFileName() {
    return QStringLiteral("marks.json.sent");
}

// The store's tasks on the worker that are not done yet. A wait covers these alone: the worker may be shared,
// and QThreadPool::waitForDone would also end its thread, which the next task would have to start again.
struct MarksDataBaseService::Tasks {
    QMutex mutex;
    QWaitCondition done;
    int pending = 0;

    void begin() {
        const QMutexLocker lock(&mutex);
        ++pending;
    }
    void end() {
        const QMutexLocker lock(&mutex);
        if (--pending == 0) done.wakeAll();
    }
    void wait() {
        QMutexLocker lock(&mutex);
        while (pending > 0) done.wait(&mutex);
    }
};

MarksDataBaseService::MarksDataBaseService(QString folder, QThreadPool* worker)
    : JsonFileStore(QStringLiteral("marks.json"), std::move(folder)),
      _disk(std::make_shared<Disk>()),
      _ownWorker(worker ? nullptr : std::make_unique<QThreadPool>()),
      _worker(worker ? worker : _ownWorker.get()),
      _tasks(std::make_shared<Tasks>()) {
    if (_ownWorker) _ownWorker->setMaxThreadCount(1);  // one write after the other, in the order asked
}

MarksDataBaseService::~MarksDataBaseService() {
    _waitForTasks();
}

template <class Task>
auto MarksDataBaseService::_queue(Task task) {
    _tasks->begin();
    return QtConcurrent::run(_worker, [tasks = _tasks, task = std::move(task)] {
        struct Done {
            Tasks& tasks;
            ~Done() { tasks.end(); }
        } done{*tasks};
        return task();
    });
}

void MarksDataBaseService::_waitForTasks() {
    _tasks->wait();
}

namespace {
// The journal's lines as written: its first line (the digest of the file it was written for) and one digest
// per removed record. A last line without its end was cut by a kill: it does not count.
struct JournalLines {
    QByteArray fileDigest;
    std::vector<QByteArray> removed;
};

std::optional<JournalLines> _readJournal(const QString& path) {
    QFile in(path);
    if (!in.exists() || !in.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = in.readAll();
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();  // empty after a whole last line, or a cut one
    if (lines.isEmpty()) return std::nullopt;
    JournalLines journal;
    journal.fileDigest = lines.takeFirst();
    for (QByteArray& line : lines) journal.removed.push_back(std::move(line));
    return journal;
}
}  // namespace

std::shared_ptr<MarksDataBaseService::Read> MarksDataBaseService::_read(const QString& path) {
    auto read = std::make_shared<Read>();
    // Record by record: one that cannot be read, however deep it nests, costs only itself.
    read->file = _readRecords(path, isReadableMarkRequest);
    const QString journalPath = path + QStringLiteral(".sent");
    const std::optional<JournalLines> journal = _readJournal(journalPath);
    read->journalFound = journal.has_value() || QFile::exists(journalPath);
    std::optional<Records>& records = read->file.records;
    if (!records) return read;
    std::vector<Text> texts;
    texts.reserve(records->readable.size());
    for (const Json& request : records->readable)
        texts.push_back(std::make_shared<const std::string>(request.dump()));
    std::vector<bool> gone(texts.size(), false);
    if (journal && journal->fileDigest == records->digest) {
        // Marks the server took before the last stop: each line removes the first record with its digest.
        std::multimap<QByteArray, std::size_t> byDigest;
        for (std::size_t i = 0; i < texts.size(); ++i)
            byDigest.emplace(fileDigest(QByteArray::fromStdString(*texts[i])), i);
        std::size_t replayed = 0;
        for (const QByteArray& line : journal->removed) {
            const auto found = byDigest.find(line);
            if (found == byDigest.end()) continue;
            gone[found->second] = true;
            byDigest.erase(found);
            ++replayed;
        }
        read->replayed = replayed;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (gone[i]) continue;
        read->requests.push_back(std::move(records->readable[i]));
        read->texts.push_back(std::move(texts[i]));
    }
    records->readable.clear();
    return read;
}

void MarksDataBaseService::_startRead() {
    if (isLoaded() || _reading) return;
    _reading = _queue([path = _pathToLoad()] { return _read(path); });
}

StoreResult MarksDataBaseService::_take(Read& read, std::optional<QFuture<StoreResult>>& compacting) {
    _reading.reset();
    std::optional<Records> records = _takeRecords(std::move(read.file));
    _disk->file = filePath();
    _disk->journal = filePath() + QStringLiteral(".sent");
    if (records) _disk->fileSum = records->digest;
    _requests = std::move(read.requests);
    _texts = std::move(read.texts);
    const std::size_t replayed = read.replayed.value_or(0);
    if (read.replayed)
        consoleLine(QStringLiteral("marks.json: %1 marks delivered before the last stop left the queue")
                        .arg(replayed));
    if (records && !records->unreadable.empty()) {
        _setRecordsAside(records->unreadable, records->total, Json(_requests));
        // Whatever the set-aside wrote (or moved) is what stands on disk now.
        QFile written(filePath());
        _disk->fileSum = written.open(QIODevice::ReadOnly) ? fileDigest(written.readAll()) : QByteArray();
        QFile::remove(_disk->journal);
    } else if (replayed > 0) {
        compacting = _rewrite();
    } else if (read.journalFound) {
        // Nothing in it for the file as it stands (or no file at all).
        QFile::remove(_disk->journal);
    }
    _changed();
    return _lastLoad;
}

StoreResult MarksDataBaseService::loadDB() {
    if (isLoaded()) return {};
    _startRead();
    // The read is the store's first task: nothing is written before the store is loaded.
    _waitForTasks();
    const std::shared_ptr<Read> read = _reading->result();
    std::optional<QFuture<StoreResult>> compacting;
    const StoreResult loaded = _take(*read, compacting);
    if (compacting) {
        const StoreResult compacted = _waitFor(*compacting);
        if (!compacted.ok) consoleLine(QStringLiteral("marks.json: ") + compacted.error);
    }
    return loaded;
}

namespace {
// The read's result once the worker has it; it uses nothing of the store.
template <class T>
QCoro::Task<T> resultOf(QFuture<T> future) {
    T result = co_await future;
    co_return result;
}
}  // namespace

QCoro::Task<StoreResult> MarksDataBaseService::loadDBAsync() {
    if (isLoaded()) co_return StoreResult{};
    _startRead();
    auto reading = whileAlive(this, resultOf(*_reading));
    const std::shared_ptr<Read> read = co_await reading;
    // A loadDB meanwhile took the read already.
    if (isLoaded()) co_return StoreResult{};
    std::optional<QFuture<StoreResult>> compacting;
    const StoreResult loaded = _take(*read, compacting);
    if (compacting) {
        // Later writes queue behind the rewrite; the load is complete before it is on disk.
        auto rewriting = *compacting;
        const StoreResult compacted = co_await rewriting;
        if (!compacted.ok) consoleLine(QStringLiteral("marks.json: ") + compacted.error);
    }
    co_return loaded;
}

std::vector<MarksDataBaseService::Text> MarksDataBaseService::_snapshot() const {
    return std::vector<Text>(_texts.begin(), _texts.end());
}

QFuture<StoreResult> MarksDataBaseService::_rewrite() {
    _journalLength = 0;
    const StoreResult ready = _readyToWrite();
    if (!ready.ok) return QtFuture::makeReadyFuture(ready);
    return _queue([disk = _disk, texts = _snapshot()] { return disk->rewrite(texts); });
}

QFuture<StoreResult> MarksDataBaseService::_noteRemoved(Text text) {
    ++_journalLength;
    const StoreResult ready = _readyToWrite();
    if (!ready.ok) return QtFuture::makeReadyFuture(ready);
    return _queue([disk = _disk, text = std::move(text)] { return disk->noteRemoved(text); });
}

StoreResult MarksDataBaseService::_waitFor(QFuture<StoreResult> future) {
    // Waits for the store's tasks, not for the future: waiting on the future itself could run a task that is
    // not yet started on this thread, ahead of the writes queued before it.
    _waitForTasks();
    return future.result();
}

StoreResult MarksDataBaseService::addRequest(const Json& request) {
    if (!isLoaded()) return kNotLoaded;
    if (!isReadableMarkRequest(request)) return {false, QStringLiteral("not a mark request")};
    _requests.push_back(request);
    _texts.push_back(std::make_shared<const std::string>(request.dump()));
    QFuture<StoreResult> writing = _rewrite();
    _changed();
    return _waitFor(std::move(writing));
}

QCoro::Task<StoreResult> MarksDataBaseService::addRequestAsync(Json request) {
    if (!isLoaded()) co_return kNotLoaded;
    if (!isReadableMarkRequest(request)) co_return StoreResult{false, QStringLiteral("not a mark request")};
    _texts.push_back(std::make_shared<const std::string>(request.dump()));
    _requests.push_back(std::move(request));
    QFuture<StoreResult> writing = _rewrite();
    _changed();
    const StoreResult written = co_await writing;
    co_return written;
}

MarksDataBaseService::Removal MarksDataBaseService::_remove(const Json& request) {
    Removal removal;
    if (!isLoaded()) {
        removal.noted = QtFuture::makeReadyFuture(kNotLoaded);
        return removal;
    }
    const auto it = std::find(_requests.begin(), _requests.end(), request);
    if (it == _requests.end()) {
        removal.noted = QtFuture::makeReadyFuture(StoreResult{});
        return removal;
    }
    const auto index = it - _requests.begin();
    Text text = _texts[static_cast<std::size_t>(index)];
    _requests.erase(it);
    _texts.erase(_texts.begin() + index);
    removal.noted = _noteRemoved(std::move(text));
    // marks.json is rewritten once the journal is as long as what is left, so that a removal costs the same
    // whatever the length of the queue; an empty queue is written at once.
    constexpr std::size_t kShortestJournal = 64;
    if (_requests.empty() || _journalLength >= std::max(kShortestJournal, _requests.size()))
        removal.rewritten = _rewrite();
    _changed();
    return removal;
}

namespace {
void _printFailedRewrite(const StoreResult& rewritten) {
    // The journal holds the removal even when the rewrite failed.
    if (!rewritten.ok) consoleLine(QStringLiteral("marks.json: ") + rewritten.error);
}
}  // namespace

QCoro::Task<StoreResult> MarksDataBaseService::removeRequestAsync(Json request) {
    Removal removal = _remove(request);
    const StoreResult noted = co_await removal.noted;
    if (removal.rewritten) {
        const StoreResult rewritten = co_await *removal.rewritten;
        _printFailedRewrite(rewritten);
    }
    co_return noted;
}

StoreResult MarksDataBaseService::removeRequest(const Json& request) {
    Removal removal = _remove(request);
    const StoreResult noted = _waitFor(removal.noted);
    if (removal.rewritten) _printFailedRewrite(removal.rewritten->result());
    return noted;
}

StoreResult MarksDataBaseService::saveData() {
    if (!isLoaded()) return kNotLoaded;
    return _waitFor(_rewrite());
}

QFuture<StoreResult> MarksDataBaseService::_clean() {
    _requests.clear();
    _texts.clear();
    QFuture<StoreResult> writing = isLoaded() ? _rewrite() : QtFuture::makeReadyFuture(kNotLoaded);
    _changed();
    return writing;
}

QCoro::Task<StoreResult> MarksDataBaseService::cleanDBAsync() {
    QFuture<StoreResult> writing = _clean();
    const StoreResult written = co_await writing;
    co_return written;
}

StoreResult MarksDataBaseService::cleanDB() {
    return _waitFor(_clean());
}

void MarksDataBaseService::_changed() const {
    if (_listener) _listener();
}

// ---- RecentMark, SeenDemand

namespace {
template <typename Record>
std::optional<Record> _recordFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto uid = json.find("uid");
    const auto time = json.find("time");
    if (uid == json.end() || !uid->is_string() || time == json.end() || !_isInteger(*time))
        return std::nullopt;
    return Record{QString::fromStdString(uid->get<std::string>()), time->get<qint64>()};
}

template <typename Record>
Json _recordToJson(const Record& record) {
    Json json = Json::object();
    json["uid"] = record.uid.toStdString();
    json["time"] = record.time;
    return json;
}

template <typename Record>
Json _listToJson(const std::vector<Record>& records) {
    Json json = Json::array();
    for (const Record& record : records) json.push_back(record.toJson());
    return json;
}

template <typename Record>
std::vector<Record> _listFromJson(const Json& json) {
    std::vector<Record> records;
    for (const Json& element : json) records.push_back(*Record::fromJson(element));
    return records;
}

template <typename Record>
QString _validateList(const Json& json) {
    return _arrayOf(json, [](const Json& element) { return Record::fromJson(element).has_value(); });
}

template <typename Record>
void _dropUid(std::vector<Record>& records, const QString& uid) {
    std::erase_if(records, [&](const Record& record) { return record.uid == uid; });
}
}  // namespace

std::optional<RecentMark> RecentMark::fromJson(const Json& json) {
    return _recordFromJson<RecentMark>(json);
}
Json RecentMark::toJson() const {
    return _recordToJson(*this);
}
std::optional<SeenDemand> SeenDemand::fromJson(const Json& json) {
    return _recordFromJson<SeenDemand>(json);
}
Json SeenDemand::toJson() const {
    return _recordToJson(*this);
}

// ---- RecentMarksDataBaseService

RecentMarksDataBaseService::RecentMarksDataBaseService(QString folder)
    : JsonFileStore(QStringLiteral("recent_marks.json"), std::move(folder)) {}

StoreResult RecentMarksDataBaseService::loadDB() {
    if (isLoaded()) return {};
    const std::optional<Json> value = _load(_validateList<RecentMark>);
    if (value) _records = _listFromJson<RecentMark>(*value);
    return _lastLoad;
}

StoreResult RecentMarksDataBaseService::addRequest(const QString& uid, qint64 nowMs) {
    loadDB();
    _dropUid(_records, uid);
    _records.push_back(RecentMark{uid, nowMs});
    return _write(_listToJson(_records));
}

bool RecentMarksDataBaseService::checkCanMakeMarkNow(const QString& uid, qint64 nowMs) {
    loadDB();
    const auto it = std::find_if(_records.begin(), _records.end(),
                                 [&](const RecentMark& record) { return record.uid == uid; });
    if (it == _records.end()) return true;
    if (nowMs - it->time < kRepeatAfterMs) return false;
    _records.erase(it);
    if (const StoreResult written = _write(_listToJson(_records)); !written.ok) consoleLine(written.error);
    return true;
}

// ---- SeenDemandsDataBaseService

SeenDemandsDataBaseService::SeenDemandsDataBaseService(QString folder)
    : JsonFileStore(QStringLiteral("seen_demands.json"), std::move(folder)) {}

StoreResult SeenDemandsDataBaseService::init() {
    return loadDB();
}

StoreResult SeenDemandsDataBaseService::loadDB() {
    if (isLoaded()) return {};
    const std::optional<Json> value = _load(_validateList<SeenDemand>);
    if (value) _records = _listFromJson<SeenDemand>(*value);
    return _lastLoad;
}

StoreResult SeenDemandsDataBaseService::addSeen(const QString& uid, qint64 nowMs) {
    if (!isLoaded()) return kNotLoaded;
    _dropUid(_records, uid);
    _records.push_back(SeenDemand{uid, nowMs});
    return _write(_listToJson(_records));
}

bool SeenDemandsDataBaseService::checkSeen(const QString& uid) const {
    return std::any_of(_records.begin(), _records.end(),
                       [&](const SeenDemand& record) { return record.uid == uid; });
}

}  // namespace darnovi
