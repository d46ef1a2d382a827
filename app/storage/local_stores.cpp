#include "storage/local_stores.h"

#include "platform/console.h"
#include "storage/app_paths.h"
#include "storage/atomic_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace darnovi {

using Json = nlohmann::ordered_json;

namespace {

qint64 _now(const DeviceClock& clock) {
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

bool _isTextOrNull(const Json& value) {
    return value.is_string() || value.is_null();
}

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

bool isReadableMarkRequest(const Json& value) {
    if (!value.is_object()) return false;
    for (const char* key :
         {"employee_uuid", "track_type", "photo_content_encoded", "object_uuid", "object_address"})
        if (value.contains(key) && !_isTextOrNull(value[key])) return false;
    if (value.contains("track_time") && !value["track_time"].is_null() && !_isInteger(value["track_time"]))
        return false;
    if (value.contains("is_on_object") && !value["is_on_object"].is_null() &&
        !value["is_on_object"].is_boolean())
        return false;
    if (value.contains("geo_data") && !value["geo_data"].is_null()) {
        const Json& geo = value["geo_data"];
        if (!geo.is_object()) return false;
        for (const char* key : {"latitude", "longitude"})
            if (geo.contains(key) && !geo[key].is_null() && !geo[key].is_number_float()) return false;
    }
    return true;
}

// ---- JsonFileStore

JsonFileStore::JsonFileStore(QString fileName, QString folder)
    : _fileName(std::move(fileName)), _folder(std::move(folder)) {}

std::optional<Json> JsonFileStore::_load(const std::function<QString(const Json&)>& validate) {
    _path = (_folder.isEmpty() ? documentsDir() : _folder) + QLatin1Char('/') + _fileName;
    _lastLoad = {};
    if (!QFileInfo::exists(_path)) return std::nullopt;

    QString reason;
    std::optional<Json> value;
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("cannot be opened: ") + file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        file.close();
        Json parsed = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
        if (parsed.is_discarded())
            reason = bytes.isEmpty() ? QStringLiteral("the file is empty") : QStringLiteral("not valid JSON");
        else
            reason = validate(parsed);
        if (reason.isEmpty()) value = std::move(parsed);
    }
    if (value) return value;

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
    return std::nullopt;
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
    const std::optional<Json> value =
        _load([](const Json& json) { return _arrayOf(json, isReadableMarkRequest); });
    if (value) _requests.assign(value->begin(), value->end());
    return _lastLoad;
}

StoreResult MarksDataBaseService::addRequest(const Json& request) {
    if (!isLoaded()) return kNotLoaded;
    if (!isReadableMarkRequest(request)) return {false, QStringLiteral("not a mark request")};
    _requests.push_back(request);
    return saveData();
}

StoreResult MarksDataBaseService::removeRequest(const Json& request) {
    if (!isLoaded()) return kNotLoaded;
    const auto it = std::find(_requests.begin(), _requests.end(), request);
    if (it != _requests.end()) _requests.erase(it);
    return saveData();
}

StoreResult MarksDataBaseService::saveData() {
    if (!isLoaded()) return kNotLoaded;
    return _write(Json(_requests));
}

StoreResult MarksDataBaseService::cleanDB() {
    _requests.clear();
    return _write(Json::array());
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
    _records.push_back(RecentMark{uid, _now(_clock)});
    return _write(_listToJson(_records));
}

bool RecentMarksDataBaseService::checkCanMakeMarkNow(const QString& uid) {
    loadDB();
    const auto it = std::find_if(_records.begin(), _records.end(),
                                 [&](const RecentMark& record) { return record.uid == uid; });
    if (it == _records.end()) return true;
    if (_now(_clock) - it->time < kRepeatAfterMs) return false;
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
    _records.push_back(SeenDemand{uid, _now(_clock)});
    return _write(_listToJson(_records));
}

bool SeenDemandsDataBaseService::checkSeen(const QString& uid) const {
    return std::any_of(_records.begin(), _records.end(),
                       [&](const SeenDemand& record) { return record.uid == uid; });
}

}  // namespace darnovi
