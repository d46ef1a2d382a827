#pragma once
// The owner of the shared state of one engine's signed-in run: the sign-in notifier, the engine's one
// repository (its ApiClient, HTTP client and demand channel) and the user and demand holders. The shell's
// runtime makes one per engine, after Session::initPrefs (the repository reads the server bases when it is
// built), and builds the running program's services (shell/app_services.h) from it; screens are handed those
// and never reach this owner themselves. A test makes its own.
#include <QCoro/QCoroTask>
#include <QObject>

#include "storage/session.h"

namespace darnovi {

class ApiRepoProvider;
class LocalStorage;
class AuthState;
struct Clocks;
class DemandsProvider;
class UserProvider;

class StateFacade : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("api/api_repo_provider.h")
    Q_MOC_INCLUDE("state/auth_state.h")
    Q_MOC_INCLUDE("state/demands_provider.h")
    Q_MOC_INCLUDE("state/user_provider.h")
    Q_PROPERTY(darnovi::ApiRepoProvider* repo READ repoPointer CONSTANT)
    Q_PROPERTY(darnovi::UserProvider* userProvider READ userProviderPointer CONSTANT)
    Q_PROPERTY(darnovi::DemandsProvider* demandsProvider READ demandsProviderPointer CONSTANT)
    Q_PROPERTY(darnovi::AuthState* authState READ authStatePointer CONSTANT)

public:
    // `storage`: the run's stores and session, handed to the repository, which also reads `clocks`; both
    // outlive the facade.
    StateFacade(LocalStorage& storage, Clocks& clocks, QObject* parent = nullptr);

    AuthState& authState() { return *_authState; }
    ApiRepoProvider& repo() { return *_repo; }
    UserProvider& userProvider() { return *_userProvider; }
    DemandsProvider& demandsProvider() { return *_demandsProvider; }

    // The steps of a hard logout started from a screen (the settings' logout): the push token deleted at the
    // server and forgotten, then, after the stores are emptied, the demand channel's callback dropped, the
    // absences key forgotten and both holders reset.
    static HardLogoutSteps screenLogoutSteps(ApiRepoProvider& repo, UserProvider& users,
                                             DemandsProvider& demands);
    // What a user leaves in the holders goes: the demand channel's callback dropped, both holders reset (the
    // absences key forgotten). Run after a logout from a screen and when a sign-in replaces the user.
    static void resetHolders(ApiRepoProvider& repo, UserProvider& users, DemandsProvider& demands);
    // Session::hardLogout with the steps above on this facade's holders.
    QCoro::Task<> hardLogoutFromScreen();

private:
    ApiRepoProvider* repoPointer() { return _repo; }
    UserProvider* userProviderPointer() { return _userProvider; }
    DemandsProvider* demandsProviderPointer() { return _demandsProvider; }
    AuthState* authStatePointer() { return _authState; }

    AuthState* _authState;
    ApiRepoProvider* _repo;
    UserProvider* _userProvider;
    DemandsProvider* _demandsProvider;
};

}  // namespace darnovi
