#pragma once
// Push messages. Phones obtain a device token from their push service and keep its registration at the
// server current; a desktop has no push service, so no token is ever held and the calls that still reach
// Pushes find nothing to do.
#include <QCoro/QCoroTask>
#include <QString>

#include "platform/platform.h"

#include <optional>

namespace darnovi {

class ApiRepoProvider;

class Pushes {
public:
    // One per engine, in the shell's services (tests make their own), on the platform the run goes as.
    explicit Pushes(Platform platform) : _platform(platform) {}

    // Phones only: permission, token (at most 3 s), foreground messages. Never fails; does nothing here.
    QCoro::Task<void> init();
    // False when no token is held; otherwise brings the server's registration up to date.
    QCoro::Task<bool> saveTokenIfNeeded(ApiRepoProvider& repository);
    // Deletes the held token's registration (or the last registered one); whether the server confirmed.
    QCoro::Task<bool> deleteToken(ApiRepoProvider& repository);

    const std::optional<QString>& currentToken() const { return _token; }
    // The token a phone's push service handed over (tests play that service).
    void setCurrentToken(std::optional<QString> token) { _token = std::move(token); }

private:
    Platform _platform;
    std::optional<QString> _token;
};

}  // namespace darnovi
