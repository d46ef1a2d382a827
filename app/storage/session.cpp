#include "storage/session.h"

#include "platform/console.h"
#include "storage/data_folder.h"
#include "storage/local_storage.h"

namespace darnovi {

Session::Session(LocalStorage& storage) : _storage(storage) {}

Session::~Session() = default;

QCoro::Task<> Session::initPrefs() {
    // The start of every execution context: the data folder is made private and cleared of leftovers
    // before the preferences or a local file are opened.
    if (!_dataFolderPrepared) {
        prepareDataFolder();
        _dataFolderPrepared = true;
    }
    _storage.preferencesStore();
    co_return;
}

PreferencesStore& Session::preferences() const {
    return _storage.preferencesStore();
}

QCoro::Task<> Session::loadUpdateInfo() {
    co_return;
}

bool Session::isUpdateAvailable() const {
#ifdef Q_OS_ANDROID
    return updateInfo.has_value() && updateInfo->value(QStringLiteral("updateAvailable")).toBool();
#else
    return false;
#endif
}

QCoro::Task<> Session::update() {
    co_return;
}

QCoro::Task<QString> Session::loadVersionNumber() const {
    co_return QStringLiteral(PELWICK_APP_VERSION);
}

QCoro::Task<> Session::softLogout() {
    consoleLine(QStringLiteral("SOFT LOGOUT"));
    const UserPreferences prefs = _storage.preferences();
    auto removing = prefs.softLogout();
    co_await removing;
    emit _storage.loggedOut();
}

QCoro::Task<> Session::hardLogout(HardLogoutSteps steps) {
    consoleLine(QStringLiteral("HARD LOGOUT"));
    if (steps.beforeClearing) {
        auto serverSteps = steps.beforeClearing();
        co_await serverSteps;
    }
    const UserPreferences prefs = _storage.preferences();
    auto removing = prefs.removeUser();
    co_await removing;
    emit _storage.loggedOut();
    // Each secret is emptied on its own: a refusal for one must not leave the other in place. securitySet
    // prints a refusal (the key, never the value); the logout goes on.
    const QString empty = QStringLiteral("");
    const QString secretKeys[] = {QStringLiteral("pi"), QStringLiteral("secret")};
    for (const QString& key : secretKeys) {
        auto emptying = securitySet(_storage.secure(), key, empty);
        co_await emptying;
    }
    if (emptyMarkQueue) {
        auto emptying = emptyMarkQueue();
        co_await emptying;
    } else {
        consoleLine(QStringLiteral("HARD LOGOUT: no mark queue to empty"));
    }
    DataBaseService& embeddings = _storage.embeddings();
    embeddings.loadDB();
    if (const StoreResult cleaned = embeddings.cleanDB(); !cleaned.ok) consoleException(cleaned.error);
    if (steps.afterClearing) steps.afterClearing();
}

}  // namespace darnovi
