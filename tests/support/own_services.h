#pragma once
// Services of a test's own, to hand to a screen's state in place of the running program's: a repository
// (pointed wherever the process's settings point, the simulator under AppTestEnv), fresh holders, a mark
// handler over its own queue file, a navigator, a toast, a PIN set-up host, connectivity, the position and the
// local stores.
// Nothing process-wide changes through them, except what the repository stores (token, preferences).
#include <QString>

#include "api/api_repo_provider.h"
#include "marks/mark_handler.h"
#include "marks/mark_queue.h"
#include "platform/connectivity.h"
#include "platform/position.h"
#include "shell/app_services.h"
#include "shell/navigator.h"
#include "shell/widgets/toast_utils.h"
#include "signin/lock_screen.h"
#include "state/auth_state.h"
#include "state/demands_provider.h"
#include "state/state_facade.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"
#include "storage/local_stores.h"

namespace darnovi::test {

struct OwnServices {
    // `folder` holds the mark handler's queue file (empty: the stores' default folder).
    explicit OwnServices(const QString& folder = QString()) : markStore(folder), markQueue(markStore), marks(markQueue) {}

    ApiRepoProvider repository;
    UserProvider users;
    DemandsProvider demands;
    AuthState auth;
    MarksDataBaseService markStore;
    MarkQueue markQueue;
    MarkHandler marks;
    PositionService position;
    Connectivity connectivity;
    Navigator navigator{nullptr};
    ToastUtils toast{nullptr};
    LockScreenHost lockScreen{nullptr};
    LocalStorage storage;
    AppServices services{AppServices::Parts{&repository, &users, &demands, &auth, &marks, &position,
                                            &connectivity, &navigator, &toast, &lockScreen, &storage}};

    operator AppServices&() { return services; }
};

// The running program's services as the shell builds them: StateFacade's repository and holders and the
// process's navigator, toast, mark handler and PIN set-up host, with a connectivity and a position of their
// own, over the local stores the test hands in (those it hands the program too).
struct ProgramServices {
    PositionService position;
    Connectivity connectivity;
    AppServices services;

    explicit ProgramServices(LocalStorage& storage)
        : services(AppServices::Parts{
              &StateFacade::_instance().repo(), &StateFacade::_instance().userProvider(),
              &StateFacade::_instance().demandsProvider(), &StateFacade::_instance().authState(),
              &MarkHandler::instance(), &position, &connectivity, &Navigator::instance(),
              &ToastUtils::instance(), &LockScreenHost::instance(), &storage}) {}

    operator AppServices&() { return services; }
};

}  // namespace darnovi::test
