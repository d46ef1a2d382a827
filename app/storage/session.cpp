#include "storage/session.h"

#include "platform/console.h"
#include "storage/data_folder.h"
#include "storage/local_stores.h"
#include "storage/preferences_store.h"
#include "storage/secure_store.h"
#include "storage/user_preferences.h"

namespace darnovi {

Session& Session::instance() {
    static Session session;
    return session;
}

QCoro::Task<> Session::initPrefs() {
    // The start of every execution context: the data folder is made private and cleared of leftovers
    // before the preferences or a local file are opened.
    static const bool prepared = [] {
        prepareDataFolder();
        return true;
    }();
    (void)prepared;
    prefs = &PreferencesStore::instance();
    co_return;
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
    co_await UserPreferences().softLogout();
}

QCoro::Task<> Session::hardLogout(HardLogoutSteps steps) {
    consoleLine(QStringLiteral("HARD LOGOUT"));
    if (steps.beforeClearing) co_await steps.beforeClearing();
    co_await UserPreferences().removeUser();
    // A failing secure store must not stop the logout.
    if (!co_await securitySet(QStringLiteral("pi"), QStringLiteral("")) ||
        !co_await securitySet(QStringLiteral("secret"), QStringLiteral("")))
        consoleException(QStringLiteral("the secure keys could not be emptied"));
    MarksDataBaseService& marks = MarksDataBaseService::instance();
    marks.loadDB();
    if (const StoreResult cleaned = marks.cleanDB(); !cleaned.ok) consoleException(cleaned.error);
    DataBaseService& embeddings = DataBaseService::instance();
    embeddings.loadDB();
    if (const StoreResult cleaned = embeddings.cleanDB(); !cleaned.ok) consoleException(cleaned.error);
    if (steps.afterClearing) steps.afterClearing();
}

}  // namespace darnovi
