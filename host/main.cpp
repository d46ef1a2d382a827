// pelwick: opens the one window of Darnovi and runs the application library from the folder data beside it.
#include "display.h"
#include "engine_host_window.h"
#include "event_loop.h"
#include "qt_message_pump.h"
#include "qt_translations.h"
#include "utils.h"

#include "pelwick/engine.h"

#include <QGuiApplication>

#include <cstdio>

using namespace pelwick::host;

int main(int argc, char** argv) {
    // The program writes to the standard streams its parent gave it: a terminal, a log or nothing.
    const char* why = nullptr;
    if (!DisplayAvailable(&why)) {
        std::fprintf(stderr, "pelwick: %s\n", why);
        return 1;
    }
    // The arguments as the process received them, before Qt takes its own options out of argv.
    const std::vector<std::string> arguments = CommandLineArgumentsUtf8(argc, argv);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("darnovi"));
    QGuiApplication::setOrganizationName(QStringLiteral("darnovi"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Qt's own texts (its dialogs' buttons and labels) in the program's language, before any window shows.
    for (const QString& line : InstallQtTranslations(app, ProgramLocale()))
        std::fprintf(stderr, "pelwick: %s\n", qPrintable(line));

    // The loop, the engine project from the folder data, the arguments.
    QtMessagePump pump;
    SystemSteadyClock clock;
    EngineEventLoop loop(pump, clock);
    pelwick::EngineProject project = pelwick::EngineProject::fromFolder(QStringLiteral("data"));
    project.entrypointArguments = arguments;

    // The main window; opening it starts the engine.
    int exitCode = 0;
    {
        EngineHostWindow window(loop, project);
        if (!window.OpenWindow(QStringLiteral("darnovi"), Point{380, 120}, Size{720, 980})) {
            const pelwick::ViewController* vc = window.viewController();
            if (!vc || vc->lastError().isEmpty())
                std::fprintf(stderr, "pelwick: cannot create the main window\n");
            exitCode = 1;
        } else {
            // Run until the window is closed.
            window.SetQuitWhenClosed(true);
            // A close taken while the window was still being set up has ended it already.
            if (window.GetHandle()) loop.Run();
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return exitCode;
}
