#include "marks/objects_list_model.h"

#include "api/api_repo_provider.h"
#include "common/shown_text.h"
#include "common/while_alive.h"
#include "platform/console.h"
#include "shell/shell_services.h"
#include "state/demands_provider.h"

namespace darnovi {

namespace {
QCoro::Task<> flagObjectsNear(DemandsProvider* demands, ApiRepoProvider& repository, double latitude,
                              double longitude, std::function<void()> callback) {
    auto asking = whileAlive(demands, repository.objectDistance(latitude, longitude));
    const std::optional<std::vector<ObjectDistanceResponse>> answer = co_await asking;
    if (!answer || answer->empty()) co_return;
    if (demands->applyDistanceAnswer(*answer) && callback) callback();
}
}  // namespace

QCoro::Task<> updMiniObjectWithDistance(DemandsProvider& demands, ApiRepoProvider& repository,
                                        double latitude, double longitude, std::function<void()> callback) {
    return runWhileAlive(flagObjectsNear(&demands, repository, latitude, longitude, std::move(callback)));
}

ObjectsListModel::ObjectsListModel(QObject* parent) : QAbstractListModel(parent) {}

ObjectsListModel::~ObjectsListModel() = default;

void ObjectsListModel::setRepository(ApiRepoProvider* api) {
    _api = api;
}

void ObjectsListModel::setInitialObjects(std::vector<OObject> objects) {
    _initial = std::move(objects);
}

int ObjectsListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_objects.size());
}

QVariant ObjectsListModel::data(const QModelIndex& index, int role) const {
    const OObject* o = objectAt(index.row());
    if (!o || !index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
        case TITLE:
            return o->title && !o->title->isEmpty() ? shownText(*o->title) : trText("object");
        case ADDRESS:
            return shownText(o->full_address);
        case UUID:
            return o->uuid.value_or(QString());
        default:
            return {};
    }
}

QHash<int, QByteArray> ObjectsListModel::roleNames() const {
    return {{TITLE, "title"}, {ADDRESS, "fullAddress"}, {UUID, "uuid"}};
}

const OObject* ObjectsListModel::objectAt(int row) const {
    if (row < 0 || row >= int(_objects.size())) return nullptr;
    return &_objects[size_t(row)];
}

bool ObjectsListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !_finished && !_loading && _errorText.isEmpty();
}

void ObjectsListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    _loading = true;
    emit stateChanged();
    runWhileAlive(_fetchPage(_nextKey, _generation));
}

void ObjectsListModel::setSearchString(const QString& text) {
    const std::optional<QString> value = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    if (value == _searchText) return;
    _searchText = value;
    refresh();
}

void ObjectsListModel::updateInitial(std::vector<OObject> objects) {
    _initial = std::move(objects);
    refresh();
}

void ObjectsListModel::refresh() {
    ++_generation;
    beginResetModel();
    _objects.clear();
    _nextKey = 0;
    _finished = false;
    _loading = false;
    _errorText.clear();
    endResetModel();
    emit stateChanged();
    fetchMore();
}

QCoro::Task<> ObjectsListModel::_fetchPage(int key, int generation) {
    std::vector<OObject> page;
    try {
        if (key == 0 && !_searchText) {
            page = _initial;
        } else {
            if (!_api) throw std::runtime_error("no repository");
            auto request = whileAlive(this, _api->getObjects2(kPageSize, key, _searchText));
            BaseModel<std::vector<OObject>> answer = co_await request;
            if (answer.data) page = std::move(*answer.data);
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        if (generation != _generation) co_return;
        consoleException(QString::fromUtf8(e.what()));
        _loading = false;
        _errorText = shownText(QString::fromUtf8(e.what()));
        emit stateChanged();
        emit pageLoaded();
        co_return;
    }
    // A refresh came meanwhile: this page belongs to the list before it.
    if (generation != _generation) co_return;
    _append(std::move(page), key);
}

void ObjectsListModel::_append(std::vector<OObject> page, int key) {
    const int n = int(page.size());
    if (n > 0) {
        beginInsertRows({}, int(_objects.size()), int(_objects.size()) + n - 1);
        for (OObject& o : page) _objects.push_back(std::move(o));
        endInsertRows();
    }
    _loading = false;
    if (n >= kPageSize)
        _nextKey = key + n;
    else
        _finished = true;
    emit stateChanged();
    emit pageLoaded();
}

}  // namespace darnovi
