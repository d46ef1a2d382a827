#include "shell/session_end.h"

#include "platform/console.h"
#include "shell/app_services.h"
#include "shell/navigator.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"
#include "storage/session.h"

namespace darnovi {

SessionEnd sessionEndOf(const std::optional<ServerError>& error) {
    if (!error) return SessionEnd::NONE;
    if (error->code == 401) return SessionEnd::REFUSED;
    if (error->code == 403 && error->message.contains(QLatin1String("expiration")))
        return SessionEnd::PASSWORD_EXPIRED;
    return SessionEnd::NONE;
}

void endRefusedSession(AppServices& services) {
    consoleLine(QStringLiteral("The access token was refused: back to the sign-in"));
    services.storage().session().softLogout();
    services.users().setUser(User{});
    services.navigator().closeSheet();
    services.navigator().pushAndClear(QStringLiteral("/auth"));
}

void leaveEndedSession(AppServices& services, SessionEnd end) {
    switch (end) {
        case SessionEnd::NONE:
            return;
        case SessionEnd::REFUSED:
            endRefusedSession(services);
            return;
        case SessionEnd::PASSWORD_EXPIRED:
            services.storage().session().isPasswordExpired = true;
            services.navigator().pushAndClear(QStringLiteral("/password"));
            return;
    }
}

}  // namespace darnovi
