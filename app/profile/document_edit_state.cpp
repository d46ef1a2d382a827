#include "profile/document_edit_state.h"

#include <QCoro/QCoroTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "api/api_repo_provider.h"
#include "common/shown_text.h"
#include "common/while_alive.h"
#include "models/dates.h"
#include "platform/console.h"
#include "platform/device_clock.h"
#include "platform/file_picker.h"
#include "profile/document_images.h"
#include "profile/document_texts.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"
#include "shell/widgets/toast_utils.h"
#include "state/user_provider.h"

namespace darnovi {

namespace {
QString typeIdText(const DocumentType& t) {
    return QString::number(t.id.value_or(0));
}
}  // namespace

QString FileOrNetAttach::toString() const {
    return QStringLiteral("FileOrNetAttach{image: %1, netImage: %2}")
        .arg(image.value_or(QStringLiteral("null")),
             netImage ? netImage->toString() : QStringLiteral("null"));
}

int DocumentPhotosModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_items.size());
}

QVariant DocumentPhotosModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const FileOrNetAttach& p = _items[std::size_t(index.row())];
    switch (role) {
        case SOURCE:
            if (p.image) return QUrl::fromLocalFile(*p.image).toString();
            if (p.netImage && p.netImage->id) return attachThumbnailUrl(*p.netImage->id);
            return QString();
        case LOCAL:
            return bool(p.image);
        default:
            return {};
    }
}

QHash<int, QByteArray> DocumentPhotosModel::roleNames() const {
    return {{SOURCE, "source"}, {LOCAL, "local"}};
}

void DocumentPhotosModel::append(FileOrNetAttach photo) {
    beginInsertRows({}, rowCount(), rowCount());
    _items.push_back(std::move(photo));
    endInsertRows();
}

void DocumentPhotosModel::removeAt(int row) {
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows({}, row, row);
    _items.erase(_items.begin() + row);
    endRemoveRows();
}

void DocumentPhotosModel::reset(std::vector<FileOrNetAttach> photos) {
    beginResetModel();
    _items = std::move(photos);
    endResetModel();
}

DocumentEditState::DocumentEditState(QObject* parent) : QObject(parent) {}
DocumentEditState::~DocumentEditState() = default;

void DocumentEditState::setServices(AppServices* services) {
    if (_services || !services) return;
    _services = services;
    connect(&services->repository(), &ApiRepoProvider::changed, this, &DocumentEditState::changed);
    emit servicesChanged();
}

void DocumentEditState::componentComplete() {
    if (!_services) return;
    installDocumentImages(this, _services);
    const QVariant argument = _services->navigator().currentArgument();
    if (argument.canConvert<DocumentSearch>()) setDocument(argument.value<DocumentSearch>());
    reload();
}

void DocumentEditState::setDocument(DocumentSearch document) {
    _document = std::move(document);
    _firstFill = true;
    emit changed();
}

bool DocumentEditState::isUploadingDocument() const {
    return _services && _services->repository().isUploadingDocument();
}

void DocumentEditState::_setPhase(QString phase, QString error) {
    _phase = std::move(phase);
    _loadError = shownText(error);
    emit changed();
}

QCoro::Task<bool> DocumentEditState::getDocsData() {
    if (!_services) co_return false;
    UserProvider& users = _services->users();
    if (users.docTypes().empty()) {
        auto asking = whileAlive(this, _services->repository().documentTypes());
        std::optional<std::vector<DocumentType>> types = co_await asking;
        if (types && !types->empty()) users.setDocTypes(std::move(*types), trText("selectType"));
    }
    const auto& types = users.docTypes();
    if (!types.empty() && _selectedTypeId.isEmpty()) _selectedTypeId = typeIdText(types.front());
    if (_document && _firstFill) {
        const QString wanted = QString::number(_document->document_type_id.value_or(-1));
        const bool known = std::any_of(types.begin(), types.end(),
                                       [&](const DocumentType& t) { return typeIdText(t) == wanted; });
        _selectedTypeId = known ? wanted : QStringLiteral("-1");
        if (!_startDate && _document->date_start && !_document->date_start->isEmpty())
            _startDate = dates::parseIso(*_document->date_start);
        if (!_endDate && _document->date_end && !_document->date_end->isEmpty())
            _endDate = dates::parseIso(*_document->date_end);
        std::vector<FileOrNetAttach> kept;
        if (_document->attaches)
            for (const auto& a : *_document->attaches)
                if (a) kept.push_back({std::nullopt, *a});
        _photos.reset(std::move(kept));
        _fieldValues.clear();
        if (_document->fields && _document->fields->is_object())
            for (const auto& [key, value] : _document->fields->items())
                _fieldValues.insert(QString::fromStdString(key), jsonFieldText(value));
        _keepShownValues();
        _firstFill = false;
    }
    co_return !types.empty();
}

void DocumentEditState::reload() {
    if (_loadRunning || !_services) return;
    _loadRunning = true;
    _setPhase(QStringLiteral("loading"));
    // The load ends with the editor: getDocsData waits through whileAlive.
    auto task = [](DocumentEditState* self) -> QCoro::Task<> {
        bool ready = false;
        QString error;
        try {
            auto loading = self->getDocsData();
            ready = co_await loading;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        self->_loadRunning = false;
        if (!error.isEmpty())
            self->_setPhase(QStringLiteral("failed"), error);
        else
            self->_setPhase(ready ? QStringLiteral("ready") : QStringLiteral("empty"));
    };
    runWhileAlive(task(this));
}

const DocumentType* DocumentEditState::_selectedType() const {
    if (!_services || _selectedTypeId.isEmpty()) return nullptr;
    for (const DocumentType& t : _services->users().docTypes())
        if (typeIdText(t) == _selectedTypeId) return &t;
    return nullptr;
}

QVariantList DocumentEditState::types() const {
    QVariantList out;
    if (!_services) return out;
    for (const DocumentType& t : _services->users().docTypes())
        out << QVariantMap{{QStringLiteral("id"), typeIdText(t)},
                           {QStringLiteral("description"), shownText(t.description)}};
    return out;
}

int DocumentEditState::selectedTypeIndex() const {
    if (!_services) return -1;
    const auto& types = _services->users().docTypes();
    for (std::size_t i = 0; i < types.size(); ++i)
        if (typeIdText(types[i]) == _selectedTypeId) return int(i);
    return -1;
}

void DocumentEditState::_keepShownValues() {
    const DocumentType* type = _selectedType();
    if (!type || !type->fields || !type->fields->is_object() || !_document || !_document->fields ||
        !_document->fields->is_object())
        return;
    for (const auto& [key, definition] : type->fields->items()) {
        const QString k = QString::fromStdString(key);
        if (_fieldValues.contains(k)) continue;
        const QString shown = jsonFieldText(_document->fields->value(key, Json()));
        if (!shown.isEmpty()) _fieldValues.insert(k, shown);
    }
}

void DocumentEditState::selectType(const QString& id) {
    _fieldValues.clear();
    _photos.reset({});
    _startDate.reset();
    _endDate.reset();
    _selectedTypeId = id;
    _keepShownValues();
    emit changed();
}

QVariantList DocumentEditState::fields() const {
    QVariantList out;
    const DocumentType* type = _selectedType();
    if (!type || !type->fields || !type->fields->is_object()) return out;
    consoleLine(QString::fromStdString(type->fields->dump()));
    for (const auto& [key, definition] : type->fields->items()) {
        const QString k = QString::fromStdString(key);
        const bool required = definition.is_object() && definition.value("is_required", Json()) == true;
        out << QVariantMap{
            {QStringLiteral("key"), k},
            {QStringLiteral("label"),
             definition.is_object() ? shownText(jsonFieldText(definition.value("field_description", Json())))
                                    : QString()},
            {QStringLiteral("hint"), required ? trText("mandatoryField") : trText("optionalField")},
            // An edit replaces the value with what the input shows.
            {QStringLiteral("text"), shownText(_fieldValues.value(k))}};
    }
    return out;
}

void DocumentEditState::setFieldValue(const QString& key, const QString& text) {
    _fieldValues.insert(key, text);
}

QString DocumentEditState::startDateText() const {
    return _startDate ? dates::formatRu(*_startDate, QStringLiteral("dd MMMM yyyy")) : QString();
}
QString DocumentEditState::endDateText() const {
    return _endDate ? dates::formatRu(*_endDate, QStringLiteral("dd MMMM yyyy")) : QString();
}

QDateTime DocumentEditState::pendingDate(int which) const {
    if (which == 1 && _startDate) return *_startDate;
    if (which == 2 && _endDate) return *_endDate;
    return AppServices::deviceClockOf(_services).now();
}

void DocumentEditState::setDate(int which, const QDateTime& date) {
    if (!date.isValid()) return;
    if (which == 1) _startDate = date;
    if (which == 2) _endDate = date;
    emit changed();
}

bool DocumentEditState::addPhotoFile(const QString& path) {
    QImageReader reader(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !reader.canRead()) {
        if (_services) _services->toast().show(trText("fileLoadingError"));
        return false;
    }
    _photos.append({path, std::nullopt});
    emit changed();
    return true;
}

void DocumentEditState::addPhoto() {
    pelwick::Messenger* messenger = _services ? _services->messenger() : nullptr;
    auto task = [](DocumentEditState* self, pelwick::Messenger* messenger) -> QCoro::Task<> {
        // The dialog's title says what the file is for.
        auto picking = whileAlive(self, pickImageFile(messenger, trText("documentPhoto")));
        const std::optional<QString> path = co_await picking;
        if (path) self->addPhotoFile(*path);
    };
    runWhileAlive(task(this, messenger));
}

void DocumentEditState::removePhoto(int index) {
    if (index < 0 || index >= _photos.rowCount()) return;
    _photos.removeAt(index);
    emit changed();
}

void DocumentEditState::save() {
    auto task = runSave();
    QCoro::connect(std::move(task), this, [](bool) {});
}

QCoro::Task<bool> DocumentEditState::runSave() {
    if (!_services) co_return false;
    const DocumentType* type = _selectedType();
    // Without a type there is nothing to save (the placeholder or a type that is gone).
    if (!type || !typeChosen()) co_return false;
    ToastUtils& toast = _services->toast();
    if (type->attach_is_required.value_or(false) && _photos.items().empty()) {
        toast.show(trText("needToAddDocumentPhotos"));
        co_return false;
    }
    if (!_startDate) {
        toast.show(trText("needToSpecifyDocumentDates"));
        co_return false;
    }
    QStringList missing;
    if (type->fields && type->fields->is_object())
        for (const auto& [key, definition] : type->fields->items()) {
            if (!definition.is_object() || definition.value("is_required", Json()) != true) continue;
            if (_fieldValues.value(QString::fromStdString(key)).isEmpty())
                missing << jsonFieldText(definition.value("field_description", Json()));
        }
    if (!missing.isEmpty()) {
        toast.show(trText("needToFillMandatoryFields", QStringList{missing.join(QLatin1Char(','))}));
        co_return false;
    }

    // From here the save runs to its end even when the editor closes: what it needs is copied first, and
    // the editor is looked at only through `self`.
    QPointer<DocumentEditState> self(this);
    ApiRepoProvider& repo = _services->repository();
    UserProvider& users = _services->users();
    Navigator& navigator = _services->navigator();
    const std::vector<FileOrNetAttach> photos = _photos.items();
    const QDate start = _startDate->date();
    const std::optional<QDate> end = _endDate ? std::optional<QDate>(_endDate->date()) : std::nullopt;
    const std::int64_t typeId = type->id.value_or(0);
    const QString employee = users.user().employee_uuid.value_or(QString());
    Json fields = Json::object();
    for (auto it = _fieldValues.cbegin(); it != _fieldValues.cend(); ++it)
        fields[it.key().toStdString()] = it.value().toStdString();
    const std::optional<QString> editedUuid = _document ? _document->uuid : std::nullopt;
    const bool editing = _document.has_value();

    repo.setUploadingDocument(true);
    std::vector<Attach> attaches;
    for (const FileOrNetAttach& photo : photos) {
        if (photo.netImage) {
            attaches.push_back(*photo.netImage);
            continue;
        }
        PickedFile file;
        file.path = *photo.image;
        auto uploading = repo.uploadFile(file);
        const std::optional<Attach> attach = co_await uploading;
        if (!attach) {
            repo.setUploadingDocument(false);
            if (self) toast.show(trText("fileLoadingError"));
            co_return false;
        }
        attaches.push_back(*attach);
    }
    if (self) self->_attaches = attaches;
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(kPauseBeforeSendMs);
    co_await pause;

    std::optional<DocumentSearch> saved;
    if (editing) {
        auto sending = repo.editDoc(editedUuid.value_or(QString()), start, end, typeId, employee,
                                    std::move(attaches), std::move(fields));
        saved = co_await sending;
    } else {
        auto sending = repo.createDoc(start, end, typeId, employee, std::move(attaches), std::move(fields));
        saved = co_await sending;
    }
    repo.setUploadingDocument(false);
    if (!saved) {
        if (self) toast.show(trText("error"));
        co_return false;
    }
    if (!editing) users.setRefreshDocs(true);
    if (self && navigator.currentRoute() == QLatin1String("/adddocument"))
        navigator.pop(QVariant::fromValue(*saved));
    co_return true;
}

void DocumentEditState::close() {
    if (_services) _services->navigator().pop();
}

}  // namespace darnovi
