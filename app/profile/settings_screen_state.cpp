#include "profile/settings_screen_state.h"

#include "api/api_repo_provider.h"
#include "models/user_data.h"
#include "shell/navigator.h"
#include "shell/state_facade.h"
#include "storage/local_storage.h"

namespace darnovi {

SettingsScreenState::SettingsScreenState(AppServices& services, QObject* parent) : QObject(parent) {
    setServices(&services);
    takeArgument();
}

void SettingsScreenState::setServices(AppServices* services) {
    if (_services == services) return;
    _services = services;
    emit changed();
}

void SettingsScreenState::componentComplete() {
    takeArgument();
}

void SettingsScreenState::takeArgument() {
    if (!_services) return;
    const QVariant argument = _services->navigator().currentArgument();
    _userData = argument.canConvert<UserData>() ? argument : QVariant();
}

void SettingsScreenState::openDataChange() {
    if (_services) _services->navigator().push(QStringLiteral("/datachange"), _userData);
}

void SettingsScreenState::openPasswordChange() {
    if (_services) _services->navigator().push(QStringLiteral("/settings_password"));
}

void SettingsScreenState::openNotifications() {
    if (_services) _services->navigator().push(QStringLiteral("/settings_notifications"));
}

void SettingsScreenState::logout() {
    logoutTask();
}

QCoro::Task<> SettingsScreenState::logoutTask() {
    if (!_services || _loggingOut) co_return;
    _loggingOut = true;
    emit changed();
    // The services outlive the screen, which the logout itself removes from the stack.
    QPointer<AppServices> services = _services;
    QPointer<SettingsScreenState> self(this);
    auto steps =
        StateFacade::screenLogoutSteps(services->repository(), services->users(), services->demands());
    auto logout = services->storage().session().hardLogout(std::move(steps));
    co_await logout;
    if (services) services->navigator().pushAndClear(QStringLiteral("/auth"));
    if (self) {
        _loggingOut = false;
        emit changed();
        emit loggedOut();
    }
}

}  // namespace darnovi
