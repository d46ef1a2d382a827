#pragma once
// The document editor ("/adddocument"): a new document, or the document handed in as the route argument. The
// form asks for a type from the service's list (a placeholder first), the values of the type's fields, a
// start date (required) and an end date, and photos. A save checks the form, uploads the picked photos one at
// a time, then creates or updates the document and closes the editor with the service's answer. While a save
// runs the repository's uploading flag is set and the form shows progress instead of its save button.
//
// What the form shows is what it saves: a value shown from the edited document is kept in fieldValues. A
// document whose type is not among the loaded types starts on the placeholder, and no save runs without a
// type. A save whose editor was closed meanwhile finishes quietly (flag cleared, no toast).
#include <QAbstractListModel>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

#include "models/documents.h"
#include "shell/app_services.h"

namespace darnovi {

// One photo of the form: a picked file not yet uploaded, or an attachment already on the service.
struct FileOrNetAttach {
    std::optional<QString> image;
    std::optional<Attach> netImage;
    QString toString() const;
};

// The form's photo strip, in order: each row's "source" (the local file's or the thumbnail's address) and
// "local" (a picked file). A photo added or removed is one row inserted or removed, so that the strip keeps
// its place; the other changes of the form leave the rows alone.
class DocumentPhotosModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Roles { SOURCE = Qt::UserRole + 1, LOCAL };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<FileOrNetAttach>& items() const { return _items; }
    void append(FileOrNetAttach photo);
    void removeAt(int row);
    void reset(std::vector<FileOrNetAttach> photos);

private:
    std::vector<FileOrNetAttach> _items;
};

class DocumentEditState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool isUploadingDocument READ isUploadingDocument NOTIFY changed)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY changed)
    // "loading", "failed" (the text in loadError), "empty" (no types) or "ready".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    // Each: {"id": text, "description"}.
    Q_PROPERTY(QVariantList types READ types NOTIFY changed)
    Q_PROPERTY(QString selectedTypeId READ selectedTypeId NOTIFY changed)
    Q_PROPERTY(int selectedTypeIndex READ selectedTypeIndex NOTIFY changed)
    Q_PROPERTY(bool typeChosen READ typeChosen NOTIFY changed)
    // Each: {"key", "label", "hint", "text"}.
    Q_PROPERTY(QVariantList fields READ fields NOTIFY changed)
    Q_PROPERTY(QString startDateText READ startDateText NOTIFY changed)
    Q_PROPERTY(QString endDateText READ endDateText NOTIFY changed)
    // The photo strip's rows: "source" (url) and "local" (bool).
    Q_PROPERTY(QAbstractItemModel* photos READ photoModel CONSTANT)

public:
    static constexpr int kPauseBeforeSendMs = 500;

    explicit DocumentEditState(QObject* parent = nullptr);
    ~DocumentEditState() override;

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    void classBegin() override {}
    // Takes the route argument and starts the loading step.
    void componentComplete() override;

    // Edit mode on that document (before the first load).
    void setDocument(DocumentSearch document);

    bool isUploadingDocument() const;
    bool isEditing() const { return _document.has_value(); }
    QString phase() const { return _phase; }
    QString loadError() const { return _loadError; }
    QVariantList types() const;
    QString selectedTypeId() const { return _selectedTypeId; }
    int selectedTypeIndex() const;
    bool typeChosen() const { return !_selectedTypeId.isEmpty() && _selectedTypeId != QLatin1String("-1"); }
    QVariantList fields() const;
    QString startDateText() const;
    QString endDateText() const;
    QAbstractItemModel* photoModel() { return &_photos; }

    const QMap<QString, QString>& fieldValues() const { return _fieldValues; }
    const std::vector<FileOrNetAttach>& photos() const { return _photos.items(); }
    std::optional<QDateTime> startDate() const { return _startDate; }
    std::optional<QDateTime> endDate() const { return _endDate; }

    // The loading step: the types (asked for while none are cached), the first type, the edited document
    // copied into the form once. True when the form can be shown.
    QCoro::Task<bool> getDocsData();
    Q_INVOKABLE void reload();

    // A choice in the type list (the current one included): clears fields, photos and dates.
    Q_INVOKABLE void selectType(const QString& id);
    Q_INVOKABLE void setFieldValue(const QString& key, const QString& text);
    // The date a sheet starts at (1 start, 2 end): the chosen one, else now.
    Q_INVOKABLE QDateTime pendingDate(int which) const;
    Q_INVOKABLE void setDate(int which, const QDateTime& date);
    // A picked file; a file that is gone or no image is refused with the toast "fileLoadingError".
    Q_INVOKABLE bool addPhotoFile(const QString& path);
    // Asks the file selector for one image and adds it.
    Q_INVOKABLE void addPhoto();
    Q_INVOKABLE void removePhoto(int index);

    // The save button. Ends with the editor closed on the saved document, or a toast and the form kept.
    Q_INVOKABLE void save();
    QCoro::Task<bool> runSave();
    // The close icon: the editor closes without a result.
    Q_INVOKABLE void close();

signals:
    void changed();
    void servicesChanged();

private:
    const DocumentType* _selectedType() const;
    // Puts the edited document's value of each field of the selected type that fieldValues lacks there.
    void _keepShownValues();
    void _setPhase(QString phase, QString error = {});

    AppServices* _services = nullptr;
    std::optional<DocumentSearch> _document;
    QString _selectedTypeId;
    QMap<QString, QString> _fieldValues;
    DocumentPhotosModel _photos{this};  // the form's photos, the strip's rows
    std::vector<Attach> _attaches;
    bool _firstFill = true;
    std::optional<QDateTime> _startDate;
    std::optional<QDateTime> _endDate;
    QString _phase = QStringLiteral("loading");
    QString _loadError;
    bool _loadRunning = false;
};

}  // namespace darnovi
