// The idle cost of the demand market: the program's real window (its QML, offscreen) against the simulator
// in its own process over loopback HTTPS, each screen left alone once it has loaded and settled, and the
// program's CPU time over that stretch (every thread of its process), printed as CPU seconds per idle minute
// and as a share of one core. Nothing happens meanwhile but what the screen does by itself (the market's
// silent reload every 30 s included). Three runs, each in a fresh child process: the dashboard (the
// reference of the demo market), the market of the demo data (the reference of the large one) and the market
// with 10,000 more open demands; the aim of both markets is under 1 % of a core. Only the figures are
// printed: the program's console goes nowhere (bench_output.h).
// Usage: bench_market_idle [seconds per screen=60]
//        bench_market_idle --child dashboard|market EXTRA_DEMANDS SECONDS
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bench_output.h"
#include "demands/demands_screen_state.h"
#include "program/program_bench.h"

using namespace darnovi;
using namespace darnovi::bench;

namespace {

constexpr int kSettleMs = 3000;
constexpr int kLargeMarket = 10000;
constexpr double kAimShareOfCore = 1.0;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// In the child: the program signed in on the dashboard, the market pushed over it when asked; once the screen
// has loaded and settled, its CPU seconds per minute over `seconds` of a plain event loop (QTest's waits
// would poll and count their own polling) and the silent reloads that ran meanwhile.
int idleChild(const QString& screen, int seconds) {
    ProgramRun run;
    if (!run.prepare() || !run.signIn() || !run.open()) return 1;
    run.navigator().pushAndClear(QStringLiteral("/dashboard"));
    if (!ProgramRun::waitUntil([&] { return run.shown(QStringLiteral("dashboardContent")) != nullptr; },
                               120000)) {
        std::fprintf(stderr, "the dashboard did not show\n");
        return 1;
    }
    int reloads = 0;
    if (screen == QLatin1String("market")) {
        run.navigator().push(QStringLiteral("/demands"));
        DemandsScreenState* market = nullptr;
        if (!ProgramRun::waitUntil(
                [&] {
                    market = run.window().contentItem()->findChild<DemandsScreenState*>("demandsState");
                    return market && market->loaded() && !market->loading();
                },
                300000)) {
            std::fprintf(stderr, "the market did not load\n");
            return 1;
        }
        QObject::connect(market, &DemandsScreenState::passFinished, market, [&reloads](bool full) {
            if (!full) ++reloads;
        });
    }
    ProgramRun::pause(kSettleMs);  // the start-up requests, the cards' entry transitions
    QElapsedTimer wall;
    const double before = processCpuSeconds();
    wall.start();
    ProgramRun::pause(seconds * 1000);
    const double cpu = processCpuSeconds() - before;
    std::fprintf(benchout::figures(), "cpu_per_minute %.4f\n", cpu * 60000.0 / double(wall.elapsed()));
    std::fprintf(benchout::figures(), "reloads %d\n", reloads);
    return 0;
}

struct Idle {
    double perMinute = -1;  // CPU seconds per idle minute
    int reloads = 0;
    double shareOfCore() const { return perMinute / 0.6; }
};

// One screen left alone in a child against its own simulator with `extraDemands` open demands added to the
// demo data.
Idle measure(const QString& screen, int extraDemands, int seconds) {
    Json data = sim::SimState::builtInData();
    if (extraDemands > 0) addMarketDemands(data, extraDemands);
    SimProcess sim;
    if (!sim.start(data)) return {};
    const auto r = resultsOf(
        runChild({QStringLiteral("--child"), screen, QString::number(extraDemands), QString::number(seconds)},
                 sim.host(), (seconds + 600) * 1000));
    Idle out;
    out.perMinute = r.value(QStringLiteral("cpu_per_minute"), QStringLiteral("-1")).toDouble();
    out.reloads = r.value(QStringLiteral("reloads"), QStringLiteral("0")).toInt();
    return out;
}

void printLine(const char* name, const Idle& idle, const char* referenceName, const Idle* reference,
               bool aimed) {
    std::fprintf(benchout::figures(), "  %-36s %.3f CPU s per minute, %.2f %% of a core", name,
                 idle.perMinute, idle.shareOfCore());
    if (reference && reference->perMinute > 0)
        std::fprintf(benchout::figures(), "; %.2fx %s", idle.perMinute / reference->perMinute, referenceName);
    if (aimed)
        std::fprintf(benchout::figures(), " (%d silent reloads; aim: under %.0f %% of a core)", idle.reloads,
                     kAimShareOfCore);
    std::fprintf(benchout::figures(), "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList child = childArguments(args);
    if (!child.isEmpty()) return idleChild(child.value(0), std::max(5, child.value(2).toInt()));
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;

    const Idle dashboard = measure(QStringLiteral("dashboard"), 0, seconds);
    const Idle demo = measure(QStringLiteral("market"), 0, seconds);
    const Idle large = measure(QStringLiteral("market"), kLargeMarket, seconds);
    if (dashboard.perMinute < 0 || demo.perMinute < 0 || large.perMinute < 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::fprintf(benchout::figures(),
                 "Idle CPU of the program, each screen left alone %d s after it loaded:\n", seconds);
    printLine("dashboard (reference)", dashboard, "", nullptr, false);
    printLine("market, demo data", demo, "the dashboard", &dashboard, true);
    printLine("market, 10,000 more demands", large, "the demo market", &demo, true);
    return 0;
}
