// The application's entry, called by the engine with the program's arguments: with the shell's runtime, the
// root where the engine's services are made.
#include "marks/mark_handler.h"
#include "api/api_repo_provider.h"
#include "marks/mark_queue.h"
#include "platform/task_scheduler.h"
#include "profile/employee_fetchers.h"
#include "profile/pushes.h"
#include "shell/app_runtime.h"
#include "signin/lock_screen.h"
#include "storage/local_stores.h"
#include "storage/session.h"

#include "pelwick/engine.h"

#include <QQmlEngine>
#include <QStringList>

#include <functional>

namespace darnovi {
namespace {

// The services of the domains above the shell, made for one engine and gone with its QML engine: the
// offline mark queue over marks.json in the documents folder (the one the hard logout empties while the
// engine lives), its mark handler with the task scheduler, the PIN set-up page and the push messages.
class UpperServices : public QObject {
public:
    // `session` is the one whose hard logout empties this queue; it outlives the engine.
    UpperServices(Session& session, QObject* parent)
        : QObject(parent), queue(store), marks(queue), _session(session) {
        marks.setTaskScheduler(&scheduler);
        _previousEmptier = std::move(_session.emptyMarkQueue);
        _session.emptyMarkQueue = [this] { return queue.emptyForLogout(); };
    }
    ~UpperServices() override { _session.emptyMarkQueue = std::move(_previousEmptier); }

    MarksDataBaseService store;
    MarkQueue queue;
    TaskScheduler scheduler;
    MarkHandler marks;
    LockScreenHost lockScreen{nullptr};
    Pushes pushes;

private:
    Session& _session;
    std::function<QCoro::Task<>()> _previousEmptier;
};

}  // namespace
}  // namespace darnovi

extern "C" Q_DECL_EXPORT int pelwick_app_main(pelwick::Engine* engine, int argc, const char* const* argv) {
    if (!engine) return 1;
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
    // The session is still the process's (see PROCESS_WIDE in tools/checks/source_rules.py): the root takes it
    // once and hands it on.
    auto* upper = new darnovi::UpperServices(darnovi::Session::instance(), &engine->qmlEngine());
    // The services of the domains above the shell; the shell adds its own and the shared holders.
    darnovi::AppServices::Parts parts;
    parts.marks = &upper->marks;
    parts.lockScreen = &upper->lockScreen;
    parts.pushes = &upper->pushes;
    // The employee pictures go through the engine's repository; the photo's face through its face services.
    auto pictures = [](darnovi::AppServices::Parts& made, QObject* owner) {
        auto* fetchers = new darnovi::EmployeeImageFetchers(made.repository->apiClient(), *made.faceDetection,
                                                            *made.faceNet, owner);
        made.qr = &fetchers->qr;
        made.avatars = &fetchers->avatars;
    };
    return darnovi::AppRuntime::start(*engine, arguments, parts, pictures);
}
