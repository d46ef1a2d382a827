#include "state/user_provider.h"

namespace darnovi {

UserProvider::UserProvider(QObject* parent) : QObject(parent) {}

void UserProvider::setUser(User value) {
    _user = std::move(value);
    emit changed();
}

void UserProvider::setDocs(std::vector<DocumentSearch> list) {
    _docs = std::move(list);
    _docsError = false;
    emit changed();
}

void UserProvider::setDocTypes(std::vector<DocumentType> list, const QString& selectTypeText) {
    DocumentType stub;
    stub.id = -1;
    stub.document_type = QStringLiteral("stub");
    stub.description = selectTypeText;
    stub.attach_is_required = false;
    stub.fields = Json::object();
    list.insert(list.begin(), std::move(stub));
    _docTypes = std::move(list);
    emit changed();
}

void UserProvider::setToken(QString value) {
    if (_token == value) return;
    _token = std::move(value);
    emit changed();
}

void UserProvider::setRefreshDocs(bool value) {
    if (_refreshDocs == value) return;
    _refreshDocs = value;
    emit changed();
}

void UserProvider::setDocsError(bool value) {
    if (_docsError == value) return;
    _docsError = value;
    emit changed();
}

void UserProvider::reinit() {
    setUser(User{});
    _docsError = false;
    _refreshDocs = true;
    _token = QStringLiteral("");
    _docs = {};
}

}  // namespace darnovi
