#pragma once
// Shared state of the signed-in user: the user, the documents and the document types.
#include <QObject>
#include <QString>
#include <vector>

#include "models/documents.h"
#include "models/user.h"

namespace darnovi {

class UserProvider : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString visibleName READ visibleName NOTIFY changed)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(bool docsError MEMBER docsError NOTIFY changed)

public:
    explicit UserProvider(QObject* parent = nullptr);

    User user;
    std::vector<DocumentSearch> docs;
    std::vector<DocumentType> docTypes;
    QString token = QStringLiteral("");  // copy of the access token the dashboard keeps; never printed
    bool refreshDocs = true;
    bool docsError = false;
    // The same two flags under the names the profile and document screens use.
    bool& docsFailed = docsError;
    bool& docsNeedReload = refreshDocs;

    QString visibleName() const { return user.visible_name.value_or(QString()); }
    bool hasUser() const { return !user.isEmpty(); }

    void setUser(User value);
    void setDocs(std::vector<DocumentSearch> list);
    // The list led by a placeholder type (id -1, "stub", the given "select a type" text).
    void setDocTypes(std::vector<DocumentType> list, const QString& selectTypeText);
    // Back to the defaults after a hard logout (docTypes stay); notifies once, through setUser.
    void reinit();

signals:
    void changed();
};

}  // namespace darnovi
