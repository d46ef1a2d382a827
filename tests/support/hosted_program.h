#pragma once
// For the tests that need the program's own window layout: the host's top-level window (EngineHostWindow, as
// pelwick opens it) with the engine's view attached as its child window, the program's QML over the built
// data folder on the test's local stores. Links host_core.
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QWindow>

#include <memory>

#include "app_test_env.h"
#include "engine_host_window.h"
#include "event_loop.h"
#include "pelwick/engine.h"
#include "program_services.h"
#include "shell/app_services.h"
#include "state/user_provider.h"
#include "test_time.h"

namespace darnovi::test {

class HostedProgram {
public:
    ~HostedProgram() { close(); }

    // Opens the window as pelwick does (720 x 980 at 380, 120), the program running as `platform`; a stored
    // user is known to the program at once, as after the start-up gate. Then waits until the top-level window
    // and the view inside it are exposed (under a window manager: mapped by it). False with the reason in
    // `error`.
    bool open(AppTestEnv& env, QString* error, Platform platform = runPlatform()) {
        pelwick::EngineProject project =
            pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
        project.hostObject = &env.host(platform);
        _host = std::make_unique<pelwick::host::EngineHostWindow>(_loop, project);
        if (!_host->OpenWindow(QStringLiteral("darnovi"), {380, 120}, {720, 980}) || !view().engine()) {
            *error = _host->viewController() ? _host->viewController()->lastError()
                                             : QStringLiteral("the host did not open its window");
            return false;
        }
        if (const std::optional<User> user = env.prefs().getUser())
            engineServices(view()).users().setUser(*user);
        if (!QTest::qWaitFor([this] { return top() && top()->isExposed() && quickWindow().isExposed(); },
                             scaledMs(20000))) {
            *error = QStringLiteral("the program's window was not exposed");
            return false;
        }
        return true;
    }
    void close() { _host.reset(); }

    QWindow* top() const { return _host ? _host->GetHandle() : nullptr; }
    pelwick::ViewController& view() const { return *_host->viewController(); }
    QQuickWindow& quickWindow() const { return view().engine()->window(); }

private:
    // The test's own event loop runs Qt's events; the host's loop has no messages and no time of its own.
    struct NullPump : pelwick::host::MessagePump {
        void WaitForInput(uint32_t) override {}
        bool TakeMessage(pelwick::host::Message*) override { return false; }
        void Dispatch(const pelwick::host::Message&) override {}
    };
    struct NullClock : pelwick::host::SteadyClock {
        int64_t NowNs() override { return 0; }
    };
    NullPump _pump;
    NullClock _clock;
    pelwick::host::EngineEventLoop _loop{_pump, _clock};
    std::unique_ptr<pelwick::host::EngineHostWindow> _host;
};

}  // namespace darnovi::test
