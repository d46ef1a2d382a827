#include "shell/state_facade.h"

#include "api/api_repo_provider.h"
#include "platform/console.h"
#include "state/auth_state.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"
#include "storage/user_preferences.h"

namespace darnovi {

StateFacade::StateFacade(LocalStorage& storage, Clocks& clocks, QObject* parent)
    : QObject(parent),
      _authState(new AuthState(this)),
      _repo(new ApiRepoProvider(storage, clocks, this)),
      _userProvider(new UserProvider(this)),
      _demandsProvider(new DemandsProvider(clocks.device, this)) {
    // A sign-in as another user starts from empty holders, as after a logout from the settings.
    connect(_repo, &ApiRepoProvider::userReplaced, this,
            [this] { resetHolders(*_repo, *_userProvider, *_demandsProvider); });
    // Whichever way a session ends (a token refused by any call, too many wrong PINs, a logout), what it
    // loaded goes: the next session's first calendar loads its own at once.
    connect(&storage, &LocalStorage::loggedOut, this, [this] { _demandsProvider->forgetLoaded(); });
}

void StateFacade::resetHolders(ApiRepoProvider& repo, UserProvider& users, DemandsProvider& demands) {
    repo.demandChannel().dropCallback();
    users.reinit();
    demands.reinit();
}

namespace {

QCoro::Task<> deletePushTokenAtServer(ApiRepoProvider* repo) {
    const UserPreferences prefs = repo->storage().preferences();
    const std::optional<QString> pushToken = prefs.getLastSentPushToken();
    if (pushToken && !pushToken->isEmpty()) {
        const bool deleted = co_await repo->deletePushToken(*pushToken);
        if (!deleted) consoleLine(QStringLiteral("Push token not deleted at the server"));
    }
    prefs.saveLastSentPushToken(QStringLiteral(""));
}

}  // namespace

HardLogoutSteps StateFacade::screenLogoutSteps(ApiRepoProvider& repo, UserProvider& users,
                                               DemandsProvider& demands) {
    HardLogoutSteps steps;
    ApiRepoProvider* r = &repo;
    steps.beforeClearing = [r]() { return deletePushTokenAtServer(r); };
    steps.afterClearing = [r, u = &users, d = &demands]() { resetHolders(*r, *u, *d); };
    return steps;
}

QCoro::Task<> StateFacade::hardLogoutFromScreen() {
    HardLogoutSteps steps = screenLogoutSteps(*_repo, *_userProvider, *_demandsProvider);
    co_await _repo->storage().session().hardLogout(std::move(steps));
}

}  // namespace darnovi
