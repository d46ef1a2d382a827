#include "profile/pushes.h"

#include "api/api_repo_provider.h"
#include "models/push.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "storage/local_storage.h"

#include <QSysInfo>

namespace darnovi {

QCoro::Task<void> Pushes::init() {
    // There is no push service on this machine: the permission is never given, so no token is held.
    if (!isPhone(_platform)) co_return;
    consoleLine(QStringLiteral("Push permission: notDetermined"));
    co_return;
}

namespace {
std::optional<TokenData> deviceDescription(Platform platform) {
    switch (platform) {
        case Platform::ANDROID:
            consoleLine(QStringLiteral("Android api ") + QSysInfo::productVersion());
            return TokenData{QStringLiteral("Android ") + QSysInfo::productVersion(),
                             QSysInfo::machineHostName()};
        case Platform::IOS:
            return TokenData{QStringLiteral("iOS ") + QSysInfo::productVersion(),
                             QSysInfo::currentCpuArchitecture()};
        case Platform::DESKTOP:
            return std::nullopt;
    }
    return std::nullopt;
}
}  // namespace

QCoro::Task<bool> Pushes::saveTokenIfNeeded(ApiRepoProvider& repository) {
    if (!_token || _token->isEmpty()) co_return false;
    const QString current = *_token;
    const UserPreferences prefs = repository.storage().preferences();
    const QString registered = prefs.getLastSentPushToken().value_or(QString());
    if (registered == current) co_return true;
    if (!registered.isEmpty()) {
        const bool deleted = co_await repository.deletePushToken(registered);
        if (!deleted) co_return true;  // the next full load tries again
        prefs.saveLastSentPushToken(QString());
    }
    PushTokenRequest request;
    request.token = current;
    request.tokenData = deviceDescription(_platform);
    const bool sent = co_await repository.sendPushToken(request);
    if (sent) prefs.saveLastSentPushToken(current);
    co_return true;
}

QCoro::Task<bool> Pushes::deleteToken(ApiRepoProvider& repository) {
    const UserPreferences prefs = repository.storage().preferences();
    const QString token = _token ? *_token : prefs.getLastSentPushToken().value_or(QString());
    if (token.isEmpty()) co_return false;
    const bool deleted = co_await repository.deletePushToken(token);
    co_return deleted;
}

}  // namespace darnovi
