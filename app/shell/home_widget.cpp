#include "shell/home_widget.h"

#include "api/api_repo_provider.h"
#include "common/bounded_wait.h"
#include "common/time_source.h"
#include "common/wait_gate.h"
#include "common/while_alive.h"
#include "platform/clocks.h"
#include "platform/console.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace darnovi {

namespace {
// The gate's decisions apart from the waits (23 hours since the last start, a refused token, the confirmation
// by biometrics or PIN): plain functions the tests can read through the procedure's end states.
bool hoursPassed(const std::optional<QString>& lastText, qint64 t0) {
    bool ok = false;
    const qint64 last = lastText ? lastText->trimmed().toLongLong(&ok) : 0;
    if (!ok || last == 0) return false;
    return t0 - last >= HomeWidget::kConfirmAfterMs;
}

bool noAuthCodeOf(const std::optional<BaseModel<AuthData>>& perms) {
    if (!perms) return false;
    if (perms->error) return perms->error->code == 401;
    return !perms->data.has_value();
}

// The desktop has no biometric prompt: the platform reports an error (-1).
int biometricsAuth() {
    return -1;
}

// On the desktop the device counts as online.
bool checkConnection() {
    return true;
}

// The steps below hold what they use themselves: they may outlive the gate.
QCoro::Task<bool> removeStoredUser(UserPreferences prefs) {
    auto removing = prefs.removeUser();
    const bool removed = co_await removing;
    co_return removed;
}

QCoro::Task<> reported(WaitGate* gate) {
    if (gate->finished) co_return;
    auto done = qCoro(gate, &WaitGate::done);
    co_await done;
}
}  // namespace

HomeWidget::HomeWidget(QObject* parent) : QObject(parent) {}

HomeWidget::HomeWidget(AppServices& services, QObject* parent) : HomeWidget(parent) {
    setServices(&services);
}

HomeWidget::~HomeWidget() {
    // The wait for the PIN ends before its gate goes (the procedure itself stops with the gate).
    if (_pinWait) {
        _pinWait->finish();
        _pinWait->deleteLater();
    }
}

void HomeWidget::setServices(AppServices* services) {
    if (_started || _services == services) return;
    _services = services;
    emit servicesChanged();
}

void HomeWidget::setAutoStart(bool value) {
    if (_autoStart == value) return;
    _autoStart = value;
    emit autoStartChanged();
}

void HomeWidget::componentComplete() {
    if (_autoStart) start();
}

void HomeWidget::start() {
    if (_started) return;
    if (!_services) {
        consoleLine(QStringLiteral("Start-up gate: no services were handed in"));
        return;
    }
    _started = true;
    runWhileAlive(_startUp());
}

void HomeWidget::passcodeResult(int value) {
    _pinResult = value;
    if (_pinWait) _pinWait->finish();
}

void HomeWidget::_setState(StartingState state) {
    if (_state == state) return;
    _state = state;
    emit stateChanged();
}

QCoro::Task<int> HomeWidget::_pin() {
    _pinResult = -1;
    _pinWait = new WaitGate();
    _setState(PASSCODE);
    auto waiting = whileAlive(this, reported(_pinWait));
    co_await waiting;
    const int result = _pinResult;
    _pinWait->deleteLater();
    _pinWait = nullptr;
    co_return result;
}

QCoro::Task<> HomeWidget::_startUp() {
    const qint64 t0 = _services->clocks().device.nowMs();
    TimeSource& time = _services->timeSource();
    const qint64 splashFrom = time.nowMs();
    _services->storage().session().loadUpdateInfo();

    const UserPreferences prefs = _services->storage().preferences();
    bool renew = prefs.getPasswordRenew().value_or(false);
    // The engine's one repository; a call still on its way when it goes ends as cancelled.
    QPointer<ApiRepoProvider> repo = &_services->repository();
    std::optional<User> user = prefs.getUser();

    if (prefs.getIntermediateSetPasswordState()) {
        // A temporary sign-in that never got its permanent password: forget it.
        auto removing = whileAlive(this, removeStoredUser(prefs));
        co_await removing;
        user.reset();
        renew = false;
    }

    std::optional<BaseModel<AuthData>> perms;
    if (user) {
        auto permsTask = whileAlive(this, within(repo->loadPermissions(), kPermissionsWaitMs, time));
        perms = co_await permsTask;
        consoleLine(QStringLiteral("loaded permissions"));
    }

    bool manyHoursPassed = hoursPassed(prefs.getLastTime(), t0);
    if (manyHoursPassed) {
        consoleLine(QStringLiteral("checkConnection"));
        manyHoursPassed = checkConnection();
    }
    consoleLine(QStringLiteral("noAuthCode"));
    consoleLine(QStringLiteral("1 manyHoursPassed=%1").arg(manyHoursPassed ? "true" : "false"));
    const bool noAuthCode = noAuthCodeOf(perms);
    consoleLine(QStringLiteral("2 noAuthCode=%1").arg(noAuthCode ? "true" : "false"));

    if (user && perms && perms->data && !manyHoursPassed) prefs.saveLastTime(t0);

    // Timers may fire a little early: wait until the time has really passed.
    for (qint64 left = kSplashMs - (time.nowMs() - splashFrom); left > 0;
         left = kSplashMs - (time.nowMs() - splashFrom)) {
        auto splash = whileAlive(this, sleepWhileAlive(this, int(left), time));
        co_await splash;
    }

    bool needRelogin = false;
    if (manyHoursPassed || noAuthCode) {
        consoleLine(QStringLiteral("securityGet"));
        SecureKeys& secure = _services->storage().secure();
        auto secretTask = whileAlive(this, within(securityGet(secure, kSecretKey), kSecureWaitMs, time));
        const std::optional<std::optional<QString>> secret = co_await secretTask;
        auto pinTask = whileAlive(this, within(securityGet(secure, kPinKey), kSecureWaitMs, time));
        const std::optional<std::optional<QString>> pinHash = co_await pinTask;
        const bool pinSet = pinHash && *pinHash && !(*pinHash)->isEmpty();

        if (!secret || !*secret || (*secret)->isEmpty()) {
            needRelogin = true;
        } else {
            int r = 0;
            if (pinSet) {
                consoleLine(QStringLiteral("await biometricsAuth"));
                r = biometricsAuth();
                if (r != 1 && prefs.pinLockedOut()) {
                    // Too many wrong PINs earlier: only the password opens the session now.
                    consoleLine(QStringLiteral("PIN locked out: the password is needed"));
                    r = -1;
                } else if (r != 1) {
                    auto asked = _pin();
                    r = co_await asked;
                }
            } else {
                r = biometricsAuth();
                if (r == -1) r = 1;  // no prompt possible: only a refusal fails
            }
            needRelogin = true;
            const std::optional<QString> phone = r == 1 ? prefs.getPhone() : std::nullopt;
            if (phone && repo) {
                auto relogin = whileAlive(this, repo->login(*phone, **secret, true));
                const BaseModel<AuthData> result = co_await relogin;
                if (result.data && result.data->user) {
                    consoleLine(QStringLiteral("RELOGINED!!!!!!!!!"));
                    if ((!perms || !perms->data) && repo) {
                        auto again =
                            whileAlive(this, within(repo->loadPermissions(), kPermissionsWaitMs, time));
                        co_await again;
                    }
                    needRelogin = false;
                }
            }
        }
    }

    consoleLine(QStringLiteral("3 needRelogin=%1").arg(needRelogin ? "true" : "false"));
    if (needRelogin) {
        auto logout = whileAlive(this, _services->storage().session().softLogout());
        co_await logout;
        user.reset();
    }
    consoleLine(QStringLiteral("4 user=%1").arg(user ? user->toString() : QStringLiteral("null")));

    if (!user) {
        consoleLine(QStringLiteral("5 go to login"));
        _setState(LOGIN);
        co_return;
    }
    _services->users().setUser(*user);
    consoleLine(QStringLiteral("4.5 setUser %1").arg(renew ? "true" : "false"));
    if (renew) {
        consoleLine(QStringLiteral("5 go to password renew"));
        _setState(PASSWORD);
    } else {
        consoleLine(QStringLiteral("5 go to dashboard"));
        _setState(DASHBOARD);
    }
}

}  // namespace darnovi
