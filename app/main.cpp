// The application's entry, called by the engine with the program's arguments: with the shell's runtime, the
// root where the engine's services are made.
#include "api/api_repo_provider.h"
#include "marks/mark_handler.h"
#include "marks/mark_queue.h"
#include "platform/heap.h"
#include "platform/task_scheduler.h"
#include "profile/employee_fetchers.h"
#include "profile/pushes.h"
#include "shell/app_runtime.h"
#include "signin/lock_screen.h"
#include "storage/local_storage.h"
#include "storage/local_stores.h"
#include "storage/session.h"

#include "pelwick/engine.h"

#include <QPointer>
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
    UpperServices(Platform platform, QObject* parent)
        : QObject(parent), queue(store), marks(queue, platform), pushes(platform) {
        marks.setTaskScheduler(&scheduler);
    }
    ~UpperServices() override {
        if (_storage) _storage->session().emptyMarkQueue = std::move(_previousEmptier);
    }

    // The hard logout of the engine's session empties this queue while the services live.
    void attach(LocalStorage& storage) {
        _storage = &storage;
        Session& session = storage.session();
        _previousEmptier = std::move(session.emptyMarkQueue);
        session.emptyMarkQueue = [this] { return queue.emptyForLogout(); };
    }

    MarksDataBaseService store;
    MarkQueue queue;
    TaskScheduler scheduler;
    MarkHandler marks;
    LockScreenHost lockScreen{nullptr};
    Pushes pushes;

private:
    QPointer<LocalStorage> _storage;
    std::function<QCoro::Task<>()> _previousEmptier;
};

}  // namespace
}  // namespace darnovi

extern "C" Q_DECL_EXPORT int pelwick_app_main(pelwick::Engine* engine, int argc, const char* const* argv) {
    if (!engine) return 1;
    darnovi::setUpHeap();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
    // The platform the program runs as, handed to every service that branches on it.
    const darnovi::Platform platform = darnovi::AppRuntime::platformOf(*engine);
    auto* upper = new darnovi::UpperServices(platform, &engine->qmlEngine());
    // The services of the domains above the shell; the shell adds its own and the shared holders.
    darnovi::AppServices::Parts parts;
    parts.platform = platform;
    parts.marks = &upper->marks;
    parts.lockScreen = &upper->lockScreen;
    parts.pushes = &upper->pushes;
    // The queue is the one the engine's session empties at the hard logout. The employee pictures go through
    // the engine's repository; the photo's face through its face services.
    auto pictures = [upper](darnovi::AppServices::Parts& made, QObject* owner) {
        upper->attach(*made.storage);
        auto* fetchers = new darnovi::EmployeeImageFetchers(made.repository->apiClient(), *made.faceDetection,
                                                            *made.faceNet, made.platform, owner);
        made.qr = &fetchers->qr;
        made.avatars = &fetchers->avatars;
    };
    return darnovi::AppRuntime::start(*engine, arguments, parts, pictures);
}
