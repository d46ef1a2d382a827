// The application's entry, called by the engine with the program's arguments.
#include "marks/mark_handler.h"
#include "api/api_repo_provider.h"
#include "profile/employee_fetchers.h"
#include "shell/app_runtime.h"
#include "signin/lock_screen.h"

#include "pelwick/engine.h"

#include <QStringList>

extern "C" Q_DECL_EXPORT int pelwick_app_main(pelwick::Engine* engine, int argc, const char* const* argv) {
    if (!engine) return 1;
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
    // The services of the domains above the shell; the shell adds its own and the shared holders.
    darnovi::AppServices::Parts upper;
    upper.marks = &darnovi::MarkHandler::instance();
    upper.lockScreen = &darnovi::LockScreenHost::instance();
    // The employee pictures go through the engine's repository.
    auto pictures = [](darnovi::AppServices::Parts& parts, QObject* owner) {
        auto* fetchers = new darnovi::EmployeeImageFetchers(parts.repository->apiClient(), owner);
        parts.qr = &fetchers->qr;
        parts.avatars = &fetchers->avatars;
    };
    return darnovi::AppRuntime::start(*engine, arguments, upper, pictures);
}
