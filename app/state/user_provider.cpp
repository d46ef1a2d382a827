#include "state/user_provider.h"

namespace darnovi {

UserProvider::UserProvider(QObject* parent) : QObject(parent) {}

void UserProvider::setUser(User value) {
    user = std::move(value);
    emit changed();
}

void UserProvider::setDocs(std::vector<DocumentSearch> list) {
    docs = std::move(list);
    docsError = false;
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
    docTypes = std::move(list);
    emit changed();
}

void UserProvider::reinit() {
    setUser(User{});
    docsError = false;
    refreshDocs = true;
    token = QStringLiteral("");
    docs = {};
}

}  // namespace darnovi
