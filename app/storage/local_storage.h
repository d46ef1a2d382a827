#pragma once
// The device's local stores that one run of the program reads and writes, made once by the run's root (the
// shell's runtime, or a test) and handed to whoever needs them: through AppServices to the screens and their
// states, as a reference to deeper code. Nothing else opens these files.
//
// A host that runs the program inside a test hands the runtime the test's object (pelwick::Engine's
// hostObject), so that the program and the test see one set of stores and one session.
//
// The preferences file is opened on first use, in the data dir of that moment (storage/app_paths.h): a test
// makes its storage before it chooses its data folder.
#include <QObject>

#include <memory>

#include "storage/backend_pathway.h"
#include "storage/local_stores.h"
#include "storage/preferences_store.h"
#include "storage/secure_store.h"
#include "storage/session.h"
#include "storage/user_preferences.h"

namespace darnovi {

class LocalStorage : public QObject {
    Q_OBJECT
public:
    explicit LocalStorage(QObject* parent = nullptr);
    // Another view of `device`'s preferences and secrets (the device has one preferences file and one
    // credential store), with a session and local stores of its own. `device` outlives this object.
    explicit LocalStorage(LocalStorage& device, QObject* parent = nullptr);
    ~LocalStorage() override;

    // The run's session (storage/session.h): the hand-over values, the flags and the two logouts.
    Session& session() { return *_session; }
    // The reference face embeddings ("emb.json"), which the hard logout empties.
    DataBaseService& embeddings() { return _embeddings; }
    RecentMarksDataBaseService& recentMarks() { return _recentMarks; }
    SeenDemandsDataBaseService& seenDemands() { return _seenDemands; }
    // The preferences file ("settings.ini"), opened on first use; every write is synced.
    PreferencesStore& preferencesStore();
    // Typed access to the preferences (and the token among the secrets).
    UserPreferences preferences() { return UserPreferences(preferencesStore(), secure()); }
    // The secrets: the credential store and its memo (storage/secure_store.h).
    SecureKeys& secure() { return _device ? _device->secure() : *_secure; }
    // The server sets of the build (storage/backend_pathway.h): the one the preferences fall back to, and the
    // addresses of each.
    ServerSets servers() const { return {}; }

signals:
    // The session's logout (soft or hard) has removed the access token: what works with the token, the demand
    // channel, stops until a sign-in stores another one.
    void loggedOut();

private:
    LocalStorage* _device = nullptr;
    std::unique_ptr<PreferencesStore> _preferences;
    std::unique_ptr<SecureKeys> _secure;
    DataBaseService _embeddings;
    RecentMarksDataBaseService _recentMarks;
    SeenDemandsDataBaseService _seenDemands;
    std::unique_ptr<Session> _session;
};

}  // namespace darnovi
