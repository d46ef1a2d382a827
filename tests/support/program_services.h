#pragma once
// The services of the program running in a test's view: its engine's own repository, holders and the rest,
// as the shell's runtime made them for that engine.
#include <QQmlEngine>

#include "pelwick/engine.h"
#include "shell/app_services.h"

namespace darnovi::test {

inline AppServices& programServices(pelwick::ViewController& view) {
    return *AppServices::of(&view.engine()->qmlEngine());
}

}  // namespace darnovi::test
