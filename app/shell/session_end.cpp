#include "shell/session_end.h"

#include "platform/console.h"
#include "shell/app_services.h"
#include "shell/navigator.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"
#include "storage/session.h"

namespace darnovi {

void endRefusedSession(AppServices& services) {
    consoleLine(QStringLiteral("The access token was refused: back to the sign-in"));
    services.storage().session().softLogout();
    services.users().setUser(User{});
    services.navigator().closeSheet();
    services.navigator().pushAndClear(QStringLiteral("/auth"));
}

}  // namespace darnovi
