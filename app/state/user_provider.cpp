/*
 * Replaces a held value only when the new one differs, and emits changed() after the assignment,
 * so slots read the new state. The documents and their error flag are linked: a delivered list
 * clears the flag.
 */
#include "state/user_provider.h"

#include <algorithm>

namespace darnovi {

namespace {
// Records compare by their JSON form, which names every member.
template <class T>
bool sameJsonRecords(const std::vector<T>& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const T& x, const T& y) { return x.toJson() == y.toJson(); });
}
}  // namespace

UserProvider::UserProvider(QObject* parent) : QObject(parent) {}

void UserProvider::setUser(User value) {
    if (_user.toJson() == value.toJson()) return;
    _user = std::move(value);
    emit changed();
}

void UserProvider::setDocs(std::vector<DocumentSearch> list) {
    // While the error flag is up, even an identical list goes through, so that the flag is cleared
    // and observers are told.
    if (!_docsError && sameJsonRecords(_docs, list)) return;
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
    // The placeholder goes in before the comparison because the held list carries it too. A
    // different placeholder text therefore counts as a change.
    list.insert(list.begin(), std::move(stub));
    if (sameJsonRecords(_docTypes, list)) return;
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
    // Has to be worked out before the fields are overwritten; a second reset in a row finds only
    // defaults and stays silent.
    const bool changing =
        !_user.isEmpty() || _docsError || !_refreshDocs || !_token.isEmpty() || !_docs.empty();
    _user = User{};
    _docsError = false;
    _refreshDocs = true;
    _token = QStringLiteral("");
    _docs = {};
    if (changing) emit changed();
}

}  // namespace darnovi
