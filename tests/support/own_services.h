#pragma once
// Services of a test's own, to hand to a screen's state in place of the running program's: a repository
// (pointed wherever the process's settings point, the simulator under AppTestEnv), fresh holders, a mark
// handler over its own queue file, a navigator, a toast, a PIN set-up host, the traffic inspector's page, the
// push messages, connectivity, the position, the local stores, the clocks and the device's camera, face and
// biometric services, all of them on the platform the test tries (the desktop unless it names another). What
// the repository stores goes to the preferences file of the data folder and to the secrets of their storage
// (or of the device storage they were handed).
#include <QString>

#include <functional>
#include <set>

#include <memory>

#include "api/api_repo_provider.h"
#include "common/time_source.h"
#include "marks/mark_handler.h"
#include "marks/mark_queue.h"
#include "platform/biometrics.h"
#include "platform/clocks.h"
#include "platform/connectivity.h"
#include "platform/position.h"
#include "profile/employee_fetchers.h"
#include "profile/pushes.h"
#include "shell/app_services.h"
#include "shell/device_services.h"
#include "shell/navigator.h"
#include "shell/state_facade.h"
#include "shell/traffic_launcher.h"
#include "shell/widgets/toast_utils.h"
#include "signin/lock_screen.h"
#include "state/auth_state.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"
#include "storage/local_stores.h"
#include "storage/session.h"

namespace darnovi::test {

// `parts` with the clocks of the test's root.
inline AppServices::Parts withClocks(AppServices::Parts parts, Clocks& clocks) {
    parts.clocks = &clocks;
    return parts;
}

struct OwnServices {
    // `folder` holds the mark handler's queue file (empty: the stores' default folder).
    explicit OwnServices(const QString& folder = QString(), Platform platform = Platform::DESKTOP)
        : platform(platform), markStore(folder), markQueue(markStore), marks(markQueue, platform) {}
    // Over the preferences and secrets of `device` (the test root's storage, AppTestEnv::storage), as the
    // services of a second program on the same device; the session and the local stores stay its own.
    explicit OwnServices(LocalStorage& device, const QString& folder = QString(),
                         Platform platform = Platform::DESKTOP)
        : platform(platform),
          storage(device),
          markStore(folder),
          markQueue(markStore),
          marks(markQueue, platform) {}
    // Calls still on their way end while the fetchers their callers go on in are whole.
    ~OwnServices() { repository.httpClient().endCalls(); }

    const Platform platform;
    // The stores and session come first: everything below refers to them.
    LocalStorage storage;
    // The device's services outlive the avatar fetcher that uses the face services.
    Clocks clocks;
    DeviceServices device{storage.embeddings(), platform};
    ApiRepoProvider repository{storage, clocks};
    QrFetcher qr{repository.apiClient()};
    AvatarFetcher avatars{repository.apiClient(), device.faceDetection(), device.faceNet(), platform};
    UserProvider users;
    DemandsProvider demands{clocks.device};
    AuthState auth;
    MarksDataBaseService markStore;
    MarkQueue markQueue;
    MarkHandler marks;
    PositionService position;
    Connectivity connectivity;
    Navigator navigator{platform, nullptr};
    SystemTimeSource toastTime;
    ToastUtils toast{nullptr, toastTime};
    LockScreenHost lockScreen{nullptr};
    TrafficLauncher traffic{storage.session().inspector(), nullptr};
    Pushes pushes{platform};
    AppServices services{withClocks(
        device.complete(AppServices::Parts{&repository, &users, &demands, &auth, &marks, &position,
                                           &connectivity, &navigator, &toast, &lockScreen, &qr, &avatars,
                                           &repository.demandChannel(), &traffic, &pushes, &storage}),
        clocks)};

    operator AppServices&() { return services; }
};

// Qt's timers, whose waiting calls a test can also make fall due at once.
class SkippableTime : public TimeSource {
public:
    ~SkippableTime() override {
        for (Call* call : _calls) call->owner = nullptr;
    }
    qint64 nowMs() override { return _system.nowMs(); }
    std::unique_ptr<Pending> callAfter(int ms, std::function<void()> fire) override {
        auto call = std::make_unique<Call>(this, std::move(fire));
        Call* made = call.get();
        made->timer = _system.callAfter(ms, [made] { made->fireNow(); });
        _calls.insert(made);
        return call;
    }
    // Fires every call still waiting, now.
    void skip() {
        while (!_calls.empty()) (*_calls.begin())->fireNow();
    }

private:
    struct Call : Pending {
        Call(SkippableTime* owner, std::function<void()> fire) : owner(owner), fire(std::move(fire)) {}
        ~Call() override {
            if (owner) owner->_calls.erase(this);
        }
        // The call may be dropped from inside `fire`.
        void fireNow() {
            if (owner) owner->_calls.erase(this);
            std::function<void()> firing = std::move(fire);
            fire = nullptr;
            if (firing) firing();
        }
        SkippableTime* owner;
        std::function<void()> fire;
        std::unique_ptr<Pending> timer;
    };
    SystemTimeSource _system;
    std::set<Call*> _calls;
};

// `services` with parts of the test's own put in by `change`, waiting on the same time source.
inline std::unique_ptr<AppServices> withParts(const AppServices& services,
                                              const std::function<void(AppServices::Parts&)>& change) {
    AppServices::Parts parts = services.parts();
    change(parts);
    auto variant = std::make_unique<AppServices>(parts);
    variant->setTimeSource(&services.timeSource());
    return variant;
}

// `services` with a biometric prompt of the test's in place of the device's.
inline std::unique_ptr<AppServices> withBiometrics(const AppServices& services, Biometrics& biometrics) {
    return withParts(services, [&](AppServices::Parts& parts) { parts.biometrics = &biometrics; });
}

// The services as the shell builds them for the running program: a repository and holders of their own (as
// the shell's runtime makes for its engine), a mark handler over the given queue (the test's program queue,
// see AppTestEnv::markQueue), and a navigator, toast, PIN set-up host, traffic page, push messages,
// connectivity and position of their own, over the local stores and the clocks the test hands in (those it
// hands the program too). The toast's time is Qt's, which a test can also end at once (AppTestEnv::fresh).
struct ProgramServices {
    ProgramServices(MarkQueue& queue, LocalStorage& storage, Clocks& clocks)
        : _storage(storage),
          _clocks(clocks),
          marks(queue, device.platform()),
          services(withClocks(
              device.complete(AppServices::Parts{
                  &facade.repo(), &facade.userProvider(), &facade.demandsProvider(), &facade.authState(),
                  &marks, &position, &connectivity, &navigator, &toast, &lockScreen, &qr, &avatars,
                  &facade.repo().demandChannel(), &traffic, &pushes, &_storage}),
              clocks)) {}
    ~ProgramServices() { facade.repo().httpClient().endCalls(); }

private:
    LocalStorage& _storage;
    Clocks& _clocks;

public:
    // The program's platform: the process's, as the runtime's without a host that names one.
    DeviceServices device{_storage.embeddings(), runPlatform()};  // outlives the avatar fetcher
    StateFacade facade{_storage, _clocks};
    QrFetcher qr{facade.repo().apiClient()};
    AvatarFetcher avatars{facade.repo().apiClient(), device.faceDetection(), device.faceNet(),
                          device.platform()};
    MarkHandler marks;
    PositionService position;
    Connectivity connectivity;
    Navigator navigator{device.platform(), nullptr};
    SkippableTime toastTime;
    ToastUtils toast{nullptr, toastTime};
    LockScreenHost lockScreen{nullptr};
    TrafficLauncher traffic{_storage.session().inspector(), nullptr};
    Pushes pushes{device.platform()};
    AppServices services;

    operator AppServices&() { return services; }
};

}  // namespace darnovi::test
