#pragma once
// The services of the program running in a test's view: its engine's own repository, holders, navigator,
// mark handler and the rest, as the program's root made them for that engine.
#include <QQmlEngine>

#include "pelwick/engine.h"
#include "shell/app_services.h"

namespace darnovi::test {

inline AppServices& engineServices(pelwick::Engine& engine) {
    AppServices* services = AppServices::of(&engine.qmlEngine());
    Q_ASSERT(services);
    return *services;
}
inline AppServices& engineServices(pelwick::ViewController& view) {
    return engineServices(*view.engine());
}

}  // namespace darnovi::test
