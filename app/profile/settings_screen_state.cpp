#include "profile/settings_screen_state.h"

#include "api/api_repo_provider.h"
#include "common/bounded_wait.h"
#include "marks/mark_handler.h"
#include "models/user_data.h"
#include "platform/console.h"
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
    disconnect(_queueCount);
    _services = services;
    if (_services) {
        MarkQueue& queue = _services->marks().marksStore();
        _queueCount =
            connect(&queue, &MarkQueue::countChanged, this, &SettingsScreenState::unsentMarksChanged);
        queue.loadAsync();  // the count shows once the queue is read (it normally is by now)
    }
    emit changed();
    emit unsentMarksChanged();
}

int SettingsScreenState::unsentMarks() const {
    return _services ? _services->marks().marksStore().count() : 0;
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
    MarkQueue& queue = services->marks().marksStore();
    auto loading = queue.loadAsync();
    co_await loading;
    // The program may end during the read: the queue then goes with the services, and so does this task.
    if (!services) co_return;
    if (queue.count() > 0) {
        if (self) {
            _sendingMarks = true;
            emit changed();
        }
        // The dashboard's resend rules; a run of the dashboard under way is waited for within the same time.
        // A 401 ends the try and nothing more: the hard logout follows anyway.
        MarkQueue::ResendOptions options;
        options.stopOnUnauthorized = true;
        options.withinMs = kLogoutResendMs;
        options.time = &services->timeSource();
        options.afterRunning = true;
        auto trying =
            within(queue.resend(services->repository(), options), kLogoutResendMs, services->timeSource());
        const std::optional<MarkQueue::ResendResult> tried = co_await trying;
        if (!tried || tried->outOfTime)
            consoleLine(QStringLiteral("Logout: the queued marks were not all tried in time"));
        if (self) {
            _sendingMarks = false;
            emit changed();
        }
        if (!services) co_return;
    }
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
