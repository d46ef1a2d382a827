// The application's entry, called by the engine with the program's arguments.
#include "shell/app_runtime.h"

#include "pelwick/engine.h"

#include <QStringList>

extern "C" Q_DECL_EXPORT int pelwick_app_main(pelwick::Engine* engine, int argc, const char* const* argv) {
    if (!engine) return 1;
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
    return darnovi::AppRuntime::start(*engine, arguments);
}
