#pragma once
// The document view ("/document"): one document read-only, its type's fields, dates, verification state and
// photos. The pencil opens the editor on it; a document the editor saved replaces the shown one and, by
// uuid, the one the user holder lists.
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>

#include "models/documents.h"
#include "shell/app_services.h"

namespace darnovi {

class DocumentScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QVariantList fields READ fields NOTIFY changed)
    Q_PROPERTY(QString startDate READ startDate NOTIFY changed)
    Q_PROPERTY(QString endDate READ endDate NOTIFY changed)
    Q_PROPERTY(QString verification READ verification NOTIFY changed)
    Q_PROPERTY(QString stateIcon READ stateIcon NOTIFY changed)
    Q_PROPERTY(QStringList photos READ photos NOTIFY changed)

public:
    explicit DocumentScreenState(QObject* parent = nullptr);

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    void classBegin() override {}
    // Takes the route argument when the view is made.
    void componentComplete() override;

    const DocumentSearch& document() const { return _document; }
    void setDocument(DocumentSearch document);

    QString title() const;
    QVariantList fields() const;
    QString startDate() const;
    QString endDate() const;
    QString verification() const;
    QString stateIcon() const;
    QStringList photos() const;

    // Opens the editor on the shown document; its saved document comes back through takeEdited.
    Q_INVOKABLE void edit();
    // A document the editor returned: copied into the listed one of the same uuid, then shown.
    void takeEdited(const DocumentSearch& saved);

signals:
    void changed();
    void servicesChanged();

private:
    AppServices* _services = nullptr;
    DocumentSearch _document;
    QVariantList _fields;  // documentFieldRows of the document
    bool _editing = false;
};

}  // namespace darnovi
