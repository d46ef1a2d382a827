#pragma once
// Shared state of the signed-in user: the user, the documents and the document types.
#include <QObject>
#include <QString>
#include <vector>

#include "common/shown_text.h"
#include "models/documents.h"
#include "models/user.h"

namespace darnovi {

class UserProvider : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString visibleName READ visibleName NOTIFY changed)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(bool docsError READ docsError WRITE setDocsError NOTIFY changed)

public:
    explicit UserProvider(QObject* parent = nullptr);

    const User& user() const { return _user; }
    const std::vector<DocumentSearch>& docs() const { return _docs; }
    const std::vector<DocumentType>& docTypes() const { return _docTypes; }
    // Copy of the access token the dashboard keeps; never printed.
    const QString& token() const { return _token; }
    bool refreshDocs() const { return _refreshDocs; }
    bool docsError() const { return _docsError; }

    QString visibleName() const { return shownText(_user.visible_name); }
    bool hasUser() const { return !_user.isEmpty(); }

    // Each setter takes the value as the holder's own and notifies when it differs from what is held.
    void setUser(User value);
    void setDocs(std::vector<DocumentSearch> list);  // also clears docsError
    // The list led by a placeholder type (id -1, "stub", the given "select a type" text).
    void setDocTypes(std::vector<DocumentType> list, const QString& selectTypeText);
    void setToken(QString value);
    void setRefreshDocs(bool value);
    void setDocsError(bool value);
    // Back to the defaults after a hard logout (docTypes stay); notifies once, when anything changed.
    void reinit();

signals:
    void changed();

private:
    User _user;
    std::vector<DocumentSearch> _docs;
    std::vector<DocumentType> _docTypes;
    QString _token = QStringLiteral("");
    bool _refreshDocs = true;
    bool _docsError = false;
};

}  // namespace darnovi
