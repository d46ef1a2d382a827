#include "storage/local_stores.h"

#include "models/decode.h"
#include "models/mark.h"
#include "platform/console.h"
#include "platform/device_clock.h"
#include "storage/app_paths.h"
#include "storage/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <string_view>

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

std::optional<QByteArray> JsonFileStore::_readFile() {
    _path = (_folder.isEmpty() ? documentsDir() : _folder) + QLatin1Char('/') + _fileName;
    _lastLoad = {};
    if (!QFileInfo::exists(_path)) return std::nullopt;
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly)) {
        _refuse(QStringLiteral("cannot be opened: ") + file.errorString());
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) {
        _refuse(QStringLiteral("the file is empty"));
        return std::nullopt;
    }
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

std::optional<JsonFileStore::Records> JsonFileStore::_loadRecords(
    const std::function<bool(const Json&)>& readable) {
    const std::optional<QByteArray> bytes = _readFile();
    if (!bytes) return std::nullopt;
    const std::string_view text(bytes->constData(), static_cast<std::size_t>(bytes->size()));
    const std::optional<std::vector<std::string_view>> elements = json::arrayElements(text);
    if (!elements) {
        _refuse(QStringLiteral("not a whole JSON array"));
        return std::nullopt;
    }
    // A record may nest one level less than the limit, so that the file written back stays within it.
    constexpr int kRecordDepth = kMaxJsonDepth - 1;
    Records records;
    records.total = elements->size();
    for (const std::string_view element : *elements) {
        Decoded<Json> parsed = json::nestingDepth(element, kRecordDepth) > kRecordDepth
                                   ? Decoded<Json>::failure(QStringLiteral("nested too deep"))
                                   : parseJson(element);
        if (parsed && readable(*parsed.value))
            records.readable.push_back(std::move(*parsed.value));
        else
            records.unreadable.emplace_back(element);
    }
    return records;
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
    const FileResult written = writeFileAtomically(_path, QByteArray::fromStdString(content.dump()));
    if (!written.ok) return {false, written.error};
    return {};
}

// ---- DataBaseService

DataBaseService& DataBaseService::instance() {
    static DataBaseService store;
    return store;
}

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

MarksDataBaseService& MarksDataBaseService::instance() {
    static MarksDataBaseService store;
    return store;
}

MarksDataBaseService::MarksDataBaseService(QString folder)
    : JsonFileStore(QStringLiteral("marks.json"), std::move(folder)) {}

StoreResult MarksDataBaseService::loadDB() {
    if (isLoaded()) return {};
    // Record by record: one that cannot be read, however deep it nests, costs only itself.
    if (std::optional<Records> records = _loadRecords(isReadableMarkRequest)) {
        _requests = std::move(records->readable);
        if (!records->unreadable.empty()) _setRecordsAside(records->unreadable, records->total, Json(_requests));
    }
    _changed();
    return _lastLoad;
}

StoreResult MarksDataBaseService::addRequest(const Json& request) {
    if (!isLoaded()) return kNotLoaded;
    if (!isReadableMarkRequest(request)) return {false, QStringLiteral("not a mark request")};
    _requests.push_back(request);
    const StoreResult written = saveData();
    _changed();
    return written;
}

StoreResult MarksDataBaseService::removeRequest(const Json& request) {
    if (!isLoaded()) return kNotLoaded;
    const auto it = std::find(_requests.begin(), _requests.end(), request);
    const bool found = it != _requests.end();
    if (found) _requests.erase(it);
    const StoreResult written = saveData();
    if (found) _changed();
    return written;
}

StoreResult MarksDataBaseService::saveData() {
    if (!isLoaded()) return kNotLoaded;
    return _write(Json(_requests));
}

StoreResult MarksDataBaseService::cleanDB() {
    _requests.clear();
    const StoreResult written = _write(Json::array());
    _changed();
    return written;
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

RecentMarksDataBaseService& RecentMarksDataBaseService::instance() {
    static RecentMarksDataBaseService store;
    return store;
}

RecentMarksDataBaseService::RecentMarksDataBaseService(QString folder)
    : JsonFileStore(QStringLiteral("recent_marks.json"), std::move(folder)) {}

StoreResult RecentMarksDataBaseService::loadDB() {
    if (isLoaded()) return {};
    const std::optional<Json> value = _load(_validateList<RecentMark>);
    if (value) _records = _listFromJson<RecentMark>(*value);
    return _lastLoad;
}

StoreResult RecentMarksDataBaseService::addRequest(const QString& uid) {
    loadDB();
    _dropUid(_records, uid);
    _records.push_back(RecentMark{uid, deviceNowMs()});
    return _write(_listToJson(_records));
}

bool RecentMarksDataBaseService::checkCanMakeMarkNow(const QString& uid) {
    loadDB();
    const auto it = std::find_if(_records.begin(), _records.end(),
                                 [&](const RecentMark& record) { return record.uid == uid; });
    if (it == _records.end()) return true;
    if (deviceNowMs() - it->time < kRepeatAfterMs) return false;
    _records.erase(it);
    if (const StoreResult written = _write(_listToJson(_records)); !written.ok) consoleLine(written.error);
    return true;
}

// ---- SeenDemandsDataBaseService

SeenDemandsDataBaseService& SeenDemandsDataBaseService::instance() {
    static SeenDemandsDataBaseService store;
    return store;
}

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

StoreResult SeenDemandsDataBaseService::addSeen(const QString& uid) {
    if (!isLoaded()) return kNotLoaded;
    _dropUid(_records, uid);
    _records.push_back(SeenDemand{uid, deviceNowMs()});
    return _write(_listToJson(_records));
}

bool SeenDemandsDataBaseService::checkSeen(const QString& uid) const {
    return std::any_of(_records.begin(), _records.end(),
                       [&](const SeenDemand& record) { return record.uid == uid; });
}

}  // namespace darnovi
