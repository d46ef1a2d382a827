#pragma once
// The holder of what belongs to no screen, one per run (the storage root, storage/local_storage.h, owns it):
// the traffic inspector, the update information (Android only; always empty on
// the desktop), the password-expired flag and the two values the password recovery hands to the login screen.
// Also the two logouts.
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace darnovi {

class PreferencesStore;
class HttpTraffic;
class LocalStorage;

// The parts of a hard logout that need the server and the state holders; only the logout started from the
// settings screen has them.
struct HardLogoutSteps {
    // Before anything is cleared: delete the push token at the server, then empty "push_token".
    std::function<QCoro::Task<>()> beforeClearing;
    // After the stores are emptied: drop the demand channel's callback, forget the absences key, reset the
    // user and demand holders.
    std::function<void()> afterClearing;
};

class Session {
public:
    // `storage`: the root that owns the session, whose preferences, secrets and reference embeddings the
    // logouts empty.
    explicit Session(LocalStorage& storage);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The storage root's preferences (opened on first use); read by UserPreferences::getCurrentServerSync /
    // getCurrentDocsServerSync.
    PreferencesStore& preferences() const;
    std::optional<QVariantMap> updateInfo;
    QString passTemp;   // the new password after a reset by SMS code; a secret, never printed
    QString phoneTemp;  // the phone number of the recovery flow
    bool isPasswordExpired = false;
    // Empties the offline mark queue and its file for the hard logout: set by whoever made the engine's
    // MarkQueue (the program's entry), the one object that writes "marks.json".
    std::function<QCoro::Task<>()> emptyMarkQueue;
    // The traffic inspector the run's repositories record into (api/http_traffic.h); made on first use.
    HttpTraffic& inspector();

    // Prepares the data folder (once per session) and opens the storage root's preferences.
    QCoro::Task<> initPrefs();

    QCoro::Task<> loadUpdateInfo();  // nothing to load on the desktop
    bool isUpdateAvailable() const;  // false on the desktop
    QCoro::Task<> update();          // nothing to do on the desktop
    QCoro::Task<QString> loadVersionNumber() const;

    // Removes the access token only; the stored user, flags, secure keys and files stay. Both logouts then
    // announce it (LocalStorage::loggedOut), which closes the demand channel.
    QCoro::Task<> softLogout();
    // Forgets the user on this device: the user's preferences (all but "push_token" and
    // "current_docs_server"), the token, the secure keys "pi" and "secret" (written as the empty text), the
    // offline mark queue and the reference embeddings. The recent-marks and seen-demands files stay.
    // The steps that need the server and the state holders come from the caller that has them.
    QCoro::Task<> hardLogout(HardLogoutSteps steps = {});

private:
    LocalStorage& _storage;
    std::shared_ptr<HttpTraffic> _inspector;  // made where the inspector is known (api/http_traffic.cpp)
    bool _dataFolderPrepared = false;
};

}  // namespace darnovi
