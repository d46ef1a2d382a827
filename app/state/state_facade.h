#pragma once
// The process-wide owner of the shared state of the signed-in run: the sign-in notifier, the app-wide
// repository and the user holder, plus the demand holder the root view provides. Created on first use, after
// Session::initPrefs (the repository reads the server bases when it is built), and kept to the end. The shell
// builds the running program's services (shell/app_services.h) from it; screens are handed those and never
// reach this owner themselves.
#include <QCoro/QCoroTask>
#include <QObject>

#include "storage/session.h"

namespace darnovi {

class ApiRepoProvider;
class AuthState;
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
    static StateFacade& _instance();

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
    StateFacade();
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
