#pragma once
// What the application keeps for its run inside the engine: the engine it runs in and the services its
// screens are handed.
#include <QObject>
#include <QPointer>

#include <functional>

#include "common/time_source.h"
#include "platform/clocks.h"
#include "platform/platform.h"
#include "shell/app_services.h"

namespace pelwick {
class Engine;
}

namespace darnovi {

namespace map {
class TileLoader;
}
class StateFacade;

class AppRuntime : public QObject {
    Q_OBJECT
public:
    // `upper` brings the services of the domains above the shell, made for this engine by the entry (the mark
    // handler, the PIN set-up page, the push messages) on the platform it names (platformOf the engine),
    // which the shell hands to what it makes; the shell makes its own for the engine (the navigator, the
    // toast, the traffic inspector's page, the maps' tile loader, connectivity and the device position), adds
    // the repository and the holders (StateFacade's), and provides the whole to the engine before it loads
    // the root view; the local stores are those the host hands in (engine.hostObject(), see
    // shell/program_host.h) or its own. `onRepository` then adds the services above the shell that are built
    // on the shell's own (the picture fetchers on the repository's ApiClient and the device's face services),
    // made as children of `owner`. What the runtime made goes with it, with the engine's QML engine.
    using Completion = std::function<void(AppServices::Parts& parts, QObject* owner)>;
    static int start(pelwick::Engine& engine, const QStringList& arguments, AppServices::Parts upper,
                     const Completion& onRepository = {});
    ~AppRuntime() override;
    // The platform the program in `engine` runs as: the one its host hands in, else the process's.
    static Platform platformOf(pelwick::Engine& engine);

    pelwick::Engine& engine() { return _engine; }
    AppServices* services() const { return _services; }
    const QStringList& arguments() const { return _arguments; }

private:
    AppRuntime(pelwick::Engine& engine, QStringList arguments);
    pelwick::Engine& _engine;
    QStringList _arguments;
    AppServices* _services = nullptr;
    // The engine's repository and holders (a child).
    StateFacade* _facade = nullptr;
    // The maps' tile loader of the engine (the QML engine's child).
    QPointer<map::TileLoader> _tiles;
    // The engine's clocks, handed to the repository and the screens.
    Clocks _clocks;
    // The system time source the screens' waits and the toast run on.
    SystemTimeSource _time;
};

}  // namespace darnovi
