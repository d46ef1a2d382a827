// The idle cost of the demand market against the dashboard's: the program's real window (its QML, offscreen)
// against the simulator on loopback, each screen left alone once it has loaded and settled, and the process's
// CPU time over that stretch, printed as CPU seconds per idle minute and as a share of one core. Nothing
// happens meanwhile but what the screen does by itself (the market's silent reload every 30 s included).
// Usage: bench_market_idle [seconds per screen=30]
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app_test_env.h"
#include "demands/demands_screen_state.h"
#include "program_view.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU seconds the process spends per minute while the event loop runs untouched for `seconds` (a plain
// event loop: QTest::qWait would poll every few milliseconds and count its own polling).
double idleCpuPerMinute(int seconds) {
    QElapsedTimer wall;
    const double before = processCpuSeconds();
    wall.start();
    QEventLoop idle;
    QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double cpu = processCpuSeconds() - before;
    return cpu * 60000.0 / double(wall.elapsed());
}

class Program : public ProgramWindow {
public:
    using ProgramWindow::find;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    AppTestEnv env;
    if (!env.start()) {
        std::fprintf(stderr, "the simulator did not start: %s\n", qPrintable(env.sim.error()));
        return 1;
    }
    Program program;
    if (!program.openProgram(env)) {
        std::fprintf(stderr, "the program did not open: %s\n", qPrintable(program.programError()));
        return 1;
    }
    if (!QTest::qWaitFor([&] { return program.find("dashboardState") != nullptr; }, 30000)) {
        std::fprintf(stderr, "the dashboard did not open\n");
        return 1;
    }
    QTest::qWait(3000);  // its start-up requests and first frames
    const double dashboard = idleCpuPerMinute(seconds);

    program.navigator().push(QStringLiteral("/demands"));
    if (!QTest::qWaitFor(
            [&] {
                auto* market = program.find<DemandsScreenState>("demandsState");
                return market && market->loaded() && !market->loading();
            },
            30000)) {
        std::fprintf(stderr, "the market did not load\n");
        return 1;
    }
    QTest::qWait(3000);  // the cards' entry transitions
    const double market = idleCpuPerMinute(seconds);

    std::printf("idle dashboard: %.3f CPU s per minute (%.2f %% of a core)\n", dashboard, dashboard / 0.6);
    std::printf("idle market:    %.3f CPU s per minute (%.2f %% of a core)\n", market, market / 0.6);
    std::printf("market / dashboard: %.2fx (aim: market under 1.2 s per minute, 2 %% of a core)\n",
                dashboard > 0 ? market / dashboard : 0.0);
    return 0;
}
