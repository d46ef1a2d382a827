// Memory and start-up of the real program against a plain Qt Quick Controls window. Each figure comes from a
// fresh process: the program's window (its QML, offscreen) against the simulator in its own process, or the
// reference, bench_qqc_reference (an ApplicationWindow in the Material style, 720 x 980, with a button, a
// text field and a switch, nothing of the program). Printed: the time to the first frame from the process's
// start and from the window's creation, the time to the login's first frame (nobody signed in) and to the
// dashboard's (the demo user signed in and started within the day; the splash keeps its 2 s minimum), the
// longest UI-thread stall after the first frame, the peak resident set 3 s after the login and the dashboard
// showed against the reference's 3 s after its first frame (aim 1.2x), and the resident set over time with
// two screens left open, the market of 20,000 demands (a silent reload every 30 s) and the dashboard (which
// looks for queued marks to send every 5 s), each in its own child against its own simulator, both at once,
// for 30 minutes unless told: by 30 s windows with the heap in use and what the traffic inspector holds of
// it; the resident set, the heap in use and the heap taken from the system at 10, 20 and 30 minutes; the
// resident set's growth over the last 20 minutes (aim: at most 5 MB, judged on runs of 30 minutes or more);
// the trends in MB per 10 min of the resident set and of the heap less the inspector's calls.
// A second reference, the same window after one HTTPS request to the simulator, tells the part of the
// program's figures that any HTTPS client pays.
// Each figure's current resident set is also split by the kind of mapping (the program's own libraries, the
// executable, other shared libraries, other files, memory of no file: process_figures.h, residentByKind),
// each kind the median of its own: where the program's set differs from the references'.
// The start-up children run the program's window in the benchmark's own process (its stall meter and frame
// clock need it); the program as shipped, pelwick with its plug-ins, is also measured from outside on the
// login (nobody signed in, its own stores in a throwaway folder).
// With PELWICK_BENCH_SMAPS=DIR each start-up child and the references leave their /proc/self/smaps there
// (login.smaps, dashboard.smaps, reference.smaps, reference-https.smaps, pelwick-login.smaps) when they print
// their figures, and the screens left open theirs at the end (open-market.smaps, open-dashboard.smaps):
// where the difference lies, mapping by mapping.
// Usage: bench_memory_startup [runs=3] [open seconds=1800]
//        bench_memory_startup market|dashboard|open [seconds=1800]   one screen left open, or both at once
//        bench_memory_startup --child login|dashboard
//        bench_memory_startup --child open-market|open-dashboard SECONDS
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "api/http_traffic.h"
#include "bench_output.h"
#include "program_bench.h"
#include "storage/local_storage.h"
#include "storage/session.h"

using namespace darnovi;
using namespace darnovi::bench;

namespace {

constexpr int kSettleMs = 3000;
// The market's resident set is taken every 5 s and shown by 30 s windows (one silent reload each): the
// least of a window is the set between reloads, the most the set while one runs.
constexpr int kSampleEvery = 5;
constexpr int kWindow = 30;

double msSince(qint64 t0, qint64 at) {
    return double(at - t0) / 1e6;
}

// The program starting on the login (nobody signed in) or on the dashboard (signed in before the window).
int startUp(const QString& screen, qint64 t0) {
    ProgramRun run;
    if (!run.prepare()) return 1;
    const bool dashboard = screen == QLatin1String("dashboard");
    if (dashboard && !run.signIn()) {
        std::fprintf(stderr, "the demo user did not sign in\n");
        return 1;
    }
    StallMeter meter;
    const qint64 created = monotonicNs();
    if (!run.open()) return 1;
    if (!ProgramRun::waitUntil([&] { return run.frames() > 0; }, 60000)) return 1;
    const qint64 firstFrame = run.lastFrameNs();
    meter.start();  // stalls after the first frame
    const qint64 splash = run.firstFrameShowing(QStringLiteral("splashScreen"), 60000);
    const qint64 shown = run.firstFrameShowing(
        dashboard ? QStringLiteral("dashboardContent") : QStringLiteral("loginScreen"), 120000);
    meter.stop();
    if (shown < 0) {
        std::fprintf(stderr, "the %s did not show\n", qPrintable(screen));
        return 1;
    }
    ProgramRun::pause(kSettleMs);
    std::fprintf(benchout::figures(), "first_frame_ms %.1f\n", msSince(t0, firstFrame));
    std::fprintf(benchout::figures(), "first_frame_from_window_ms %.1f\n", msSince(created, firstFrame));
    if (splash > 0) std::fprintf(benchout::figures(), "splash_ms %.1f\n", msSince(t0, splash));
    if (splash > 0)
        std::fprintf(benchout::figures(), "splash_from_window_ms %.1f\n", msSince(created, splash));
    std::fprintf(benchout::figures(), "screen_ms %.1f\n", msSince(t0, shown));
    std::fprintf(benchout::figures(), "screen_from_window_ms %.1f\n", msSince(created, shown));
    std::fprintf(benchout::figures(), "before_window_ms %.1f\n", msSince(t0, created));
    std::fprintf(benchout::figures(), "longest_stall_ms %.1f\n", meter.longestMs());
    std::fprintf(benchout::figures(), "peak_kb %lld\n", static_cast<long long>(procStatusKb("VmHWM")));
    std::fprintf(benchout::figures(), "rss_kb %lld\n", static_cast<long long>(procStatusKb("VmRSS")));
    printResidentByKind(benchout::figures());
    saveSmaps(screen);
    return 0;
}

// The mallinfo2() figures beside the resident set: what the heap took from the system (its arenas and the
// blocks mapped on their own) and how much of it is free space the allocator keeps, in kB; -1 unknown.
qint64 heapFromSystemKb() {
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return qint64((m.arena + m.hblkhd) / 1024);
#else
    return -1;
#endif
}

// A screen left open ("market": the market of 20,000 demands with its silent reload every 30 s; "dashboard":
// the dashboard, which looks for queued marks to send every 5 s): the resident set when it has loaded and
// every 5 s after, for `seconds`.
int openOverTime(const QString& screen, int seconds) {
    ProgramRun run;
    if (!run.prepare() || !run.signIn() || !run.open()) return 1;
    run.navigator().pushAndClear(QStringLiteral("/dashboard"));
    if (!ProgramRun::waitUntil([&] { return run.shown(QStringLiteral("dashboardContent")) != nullptr; },
                               120000))
        return 1;
    if (screen == QLatin1String("market")) {
        run.navigator().push(QStringLiteral("/demands"));
        if (!ProgramRun::waitUntil(
                [&] {
                    QObject* m = run.object("demandsState");
                    return m && m->property("loaded").toBool() && !m->property("loading").toBool();
                },
                300000))
            return 1;
    }
    // What the traffic inspector holds: its calls (at most its capacity) with their texts and cut bodies.
    const HttpTraffic& traffic = run.services().storage().session().inspector();
    auto inspectorKb = [&traffic] {
        qint64 bytes = 0;
        for (const TrafficCall& c : traffic.calls())
            bytes += qint64(sizeof(TrafficCall)) + c.requestBody.capacity() + c.responseBody.capacity() +
                     2 * (c.method.capacity() + c.url.capacity() + c.requestHeaders.capacity() +
                          c.responseHeaders.capacity() + c.failure.capacity());
        return bytes / 1024;
    };
    QElapsedTimer t;
    t.start();
    for (int at = 0;; at += kSampleEvery) {
        ProgramRun::pause(int(std::max<qint64>(0, at * 1000LL - t.elapsed())));
        std::fprintf(benchout::figures(), "rss_at_%d %lld\n", at,
                     static_cast<long long>(procStatusKb("VmRSS")));
        std::fprintf(benchout::figures(), "anon_at_%d %lld\n", at,
                     static_cast<long long>(procStatusKb("RssAnon")));
        std::fprintf(benchout::figures(), "live_at_%d %lld\n", at, static_cast<long long>(liveHeapKb()));
        std::fprintf(benchout::figures(), "system_at_%d %lld\n", at,
                     static_cast<long long>(heapFromSystemKb()));
        std::fprintf(benchout::figures(), "inspector_at_%d %lld\n", at,
                     static_cast<long long>(inspectorKb()));
        std::fprintf(benchout::figures(), "calls_at_%d %d\n", at, traffic.count());
        if (at == 0) std::fprintf(benchout::figures(), "capacity %d\n", traffic.capacity());
        std::fflush(benchout::figures());
        if (at >= seconds) break;
    }
    std::fprintf(benchout::figures(), "peak_kb %lld\n", static_cast<long long>(procStatusKb("VmHWM")));
    saveSmaps(QStringLiteral("open-") + screen);
    return 0;
}

// The median of each key's values over the runs.
std::map<QString, double> medians(const std::vector<QMap<QString, QString>>& runs) {
    std::map<QString, std::vector<double>> all;
    for (const auto& r : runs)
        for (auto it = r.begin(); it != r.end(); ++it) all[it.key()].push_back(it.value().toDouble());
    std::map<QString, double> out;
    for (auto& [key, values] : all) {
        std::sort(values.begin(), values.end());
        out[key] = values[values.size() / 2];
    }
    return out;
}

// The medians of `runs` fresh runs of `program` with `args`, each against its own simulator with `data` (none
// when null), "{host}" in an argument standing for the simulator's host and port.
std::map<QString, double> runTimes(int runs, const QStringList& args, const Json& data,
                                   const QString& program) {
    std::vector<QMap<QString, QString>> results;
    for (int i = 0; i < runs; ++i) {
        SimProcess sim;
        if (!data.is_null() && !sim.start(data)) continue;
        QStringList withHost = args;
        for (QString& arg : withHost) arg.replace(QStringLiteral("{host}"), sim.host());
        const QString out = runChild(withHost, data.is_null() ? QString() : sim.host(), 600000, program);
        if (!out.isEmpty()) results.push_back(resultsOf(out));
    }
    return results.empty() ? std::map<QString, double>{} : medians(results);
}

// pelwick itself on the login: its peak and current resident set read from outside 3 s after the login shows
// (the splash keeps 2 s: read 6 s after the start); the median of `runs`.
std::map<QString, double> shippedOnLogin(int runs, const Json& data) {
    std::vector<QMap<QString, QString>> results;
    for (int i = 0; i < runs; ++i) {
        SimProcess sim;
        QTemporaryDir stores;
        if (!sim.start(data) || !stores.isValid()) continue;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELWICK_SERVER_HOST"), sim.host());
        env.insert(QStringLiteral("PELWICK_EXTRA_CA"), test::caPath());
        env.insert(QStringLiteral("PELWICK_DATA_DIR"), stores.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), stores.path());
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        program.start(QStringLiteral(PELWICK_BIN_DIR "/pelwick"), {});
        if (!program.waitForStarted(10000)) continue;
        ProgramRun::pause(6000);
        if (program.state() == QProcess::Running) {
            const qint64 pid = program.processId();
            results.push_back({{QStringLiteral("peak_kb"), QString::number(procStatusKb("VmHWM", pid))},
                               {QStringLiteral("rss_kb"), QString::number(procStatusKb("VmRSS", pid))}});
            const QMap<QString, qint64> kinds = residentByKind(pid);
            for (auto it = kinds.begin(); it != kinds.end(); ++it)
                results.back().insert(QStringLiteral("rss_%1_kb").arg(it.key()), QString::number(it.value()));
            saveSmaps(QStringLiteral("pelwick-login"), pid);
        }
        program.kill();
        program.waitForFinished(5000);
    }
    return results.empty() ? std::map<QString, double>{} : medians(results);
}

double mb(double kb) {
    return kb / 1024.0;
}

// The slope of a least-squares line through (minutes, MB) points, in MB per 10 minutes.
double per10Min(const std::vector<std::pair<double, double>>& points) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = double(points.size());
    return 10 * (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// The aim of a screen left open: over the last 20 minutes of a 30-minute run the resident set grows by no
// more than this.
constexpr double kAimGrowthMb = 5.0;
constexpr int kAimRunSeconds = 30 * 60;
constexpr int kAimSpanSeconds = 20 * 60;

// The data a screen left open runs on: the demo's, with 20,000 more open demands for the market.
Json openData(const Json& demo, const QString& screen) {
    Json data = demo;
    if (screen == QLatin1String("market")) addMarketDemands(data, 20000);
    return data;
}

// Runs the child of a screen left open for `seconds` against its own simulator; its output, empty when it
// failed.
QString runOpen(const Json& demo, const QString& screen, int seconds) {
    SimProcess sim;
    if (!sim.start(openData(demo, screen))) return {};
    return runChild({QStringLiteral("--child"), QStringLiteral("open-") + screen, QString::number(seconds)},
                    sim.host(), (seconds + 600) * 1000);
}

// The report of a screen left open for `seconds` from its child's output `out`: the resident set by 30 s
// windows (their least is the set between reloads, their most the set while one runs), the resident set at
// 10, 20 and 30 minutes (each the least of the window that ends then) and its growth over the last 20
// minutes against the aim, the heap beside it (in use, and taken from the system: the difference is free
// space the allocator keeps), and the trend of the windows' least over the last 20 minutes. `refKb`: the
// reference window's resident set, or negative when it was not measured.
int openReport(const QString& screen, const QString& out, int seconds, double refKb) {
    const auto r = resultsOf(out);
    if (r.isEmpty()) {
        std::fprintf(stderr, "the %s run failed\n", qPrintable(screen));
        return 1;
    }
    const bool market = screen == QLatin1String("market");
    std::fprintf(
        benchout::figures(), "Resident set with %s left open (%s), a %d s run",
        market ? "the market of 20,000 demands" : "the dashboard",
        market ? "silent reload every 30 s" : "its look for queued marks to send every 5 s, none queued",
        seconds);
    if (refKb > 0) std::fprintf(benchout::figures(), " (the reference window: %.1f MB)", mb(refKb));
    std::fprintf(
        benchout::figures(),
        ",\nthe least and the most of each 30 s window (sampled every 5 s), in parentheses the heap in "
        "use and, of it,\nwhat the traffic inspector holds (its last %d calls, each body cut to a few "
        "KB):",
        r.value(QStringLiteral("capacity"), QStringLiteral("500")).toInt());
    auto value = [&r](const char* key, int at) {
        return r.value(QString::fromLatin1(key) + QString::number(at), QStringLiteral("-1")).toDouble();
    };
    // Each window's least resident set, its least heap in use, what the inspector held then and the heap
    // taken from the system then, by the window's end in seconds.
    struct Window {
        double low = -1, high = -1, anon = -1, live = -1, held = -1, system = -1;
    };
    std::map<int, Window> windows;
    std::vector<std::pair<double, double>> samples, heapSamples;
    // The trends' windows: those of the last 20 minutes, as the aim's; in a shorter run, those from the first
    // minute on (the first loads fill the caches and the heap).
    const int trendFrom = std::max(60, seconds - seconds % kWindow - kAimSpanSeconds);
    for (int from = 0; from < seconds; from += kWindow) {
        Window w;
        for (int at = from; at < from + kWindow && at <= seconds; at += kSampleEvery) {
            const double kb = value("rss_at_", at);
            const double heap = value("live_at_", at);
            if (kb <= 0) continue;
            w.low = w.low < 0 ? kb : std::min(w.low, kb);
            const double anon = value("anon_at_", at);
            if (anon > 0) w.anon = w.anon < 0 ? anon : std::min(w.anon, anon);
            w.high = std::max(w.high, kb);
            if (heap > 0 && (w.live < 0 || heap < w.live)) {
                w.live = heap;
                w.held = value("inspector_at_", at);
                w.system = value("system_at_", at);
            }
        }
        windows[from + kWindow] = w;
        std::fprintf(benchout::figures(), "%s %d-%ds %.0f..%.0f MB (%.0f, %.1f);",
                     (from / kWindow) % 4 == 0 ? "\n " : "", from, from + kWindow, mb(w.low), mb(w.high),
                     mb(w.live), mb(w.held));
        if (from >= trendFrom && w.low > 0) samples.emplace_back(from / 60.0, mb(w.low));
        if (from >= trendFrom && w.live > 0 && w.held >= 0)
            heapSamples.emplace_back(from / 60.0, mb(w.live - w.held));
    }
    std::fprintf(benchout::figures(), "\n  peak %.0f MB; the inspector's calls at the end: %.0f\n",
                 mb(r.value(QStringLiteral("peak_kb"), QStringLiteral("-1")).toDouble()),
                 value("calls_at_", seconds));
    // The windows that end at 10, 20 and 30 minutes (or at the run's end, when it is shorter).
    const int last = seconds - seconds % kWindow;
    if (last >= 600)
        std::fprintf(
            benchout::figures(),
            "  at (least of the 30 s window that ends then): resident set (of it anonymous, RssAnon) / "
            "heap in use / heap taken from the system\n");
    for (int minute = 10; minute * 60 <= last; minute += 10) {
        const Window& w = windows[minute * 60];
        std::fprintf(benchout::figures(), "    %2d min: %6.1f (%6.1f) / %6.1f / %6.1f MB\n", minute,
                     mb(w.low), mb(w.anon), mb(w.live), mb(w.system));
    }
    if (last >= kAimSpanSeconds + kWindow) {
        const Window& from = windows[last - kAimSpanSeconds];
        const Window& to = windows[last];
        std::fprintf(
            benchout::figures(),
            "  growth over the last 20 min (%d to %d s): resident set %+.1f MB (anonymous %+.1f MB), heap "
            "in use %+.1f MB, heap taken from the system %+.1f MB\n",
            last - kAimSpanSeconds, last, mb(to.low - from.low), mb(to.anon - from.anon),
            mb(to.live - from.live), mb(to.system - from.system));
        if (seconds >= kAimRunSeconds)
            std::fprintf(
                benchout::figures(),
                "  aim: the resident set grows by at most %.0f MB over the last 20 of 30 minutes or more: "
                "%s\n",
                kAimGrowthMb, mb(to.low - from.low) <= kAimGrowthMb ? "met" : "NOT MET");
    }
    if (seconds < kAimRunSeconds)
        std::fprintf(benchout::figures(),
                     "  the run is shorter than 30 min: the aim (at most %.0f MB of growth over the last 20 "
                     "minutes of 30) is not judged\n",
                     kAimGrowthMb);
    if (samples.size() >= 3) {
        std::fprintf(benchout::figures(), "  trend of the windows' least from %d s on: %+.1f MB per 10 min\n",
                     trendFrom, per10Min(samples));
        if (heapSamples.size() >= 3)
            std::fprintf(benchout::figures(),
                         "  trend of the heap in use less the inspector's calls (which grow to their bound): "
                         "%+.2f MB per 10 min\n",
                         per10Min(heapSamples));
    }
    return 0;
}

// The market and the dashboard left open for `seconds` at once, each in its own child against its own
// simulator (their memory is their own; they share the machine's cores), and their reports.
int openReports(const Json& demo, const QStringList& screens, int seconds, double refKb) {
    std::vector<QString> outs(size_t(screens.size()));
    std::vector<std::thread> runs;
    for (int i = 0; i < screens.size(); ++i)
        runs.emplace_back([&, i] { outs[size_t(i)] = runOpen(demo, screens[i], seconds); });
    for (std::thread& t : runs) t.join();
    int failed = 0;
    for (int i = 0; i < screens.size(); ++i)
        failed |= openReport(screens[i], outs[size_t(i)], seconds, refKb);
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList scenario = childArguments(args);
    if (scenario.value(0).startsWith(QLatin1String("open-")))
        return openOverTime(scenario[0].mid(5), scenario.value(1, QString::number(kAimRunSeconds)).toInt());
    if (!scenario.isEmpty()) return startUp(scenario[0], parentT0(args));
    // "market|dashboard|open [seconds]": a screen left open alone, or both at once.
    const QString mode = args.value(1);
    const bool openOnly = mode == QLatin1String("market") || mode == QLatin1String("dashboard") ||
                          mode == QLatin1String("open");
    const int runs = argc > 1 && !openOnly ? std::max(1, std::atoi(argv[1])) : 3;
    const int openSeconds = argc > 2 ? std::max(30, std::atoi(argv[2])) : kAimRunSeconds;
    const QStringList screens = mode == QLatin1String("open") || !openOnly
                                    ? QStringList{QStringLiteral("market"), QStringLiteral("dashboard")}
                                    : QStringList{mode};
    const QString self = QCoreApplication::applicationFilePath();
    const Json demo = sim::SimState::builtInData();
    if (openOnly) return openReports(demo, screens, openSeconds, -1);

    const auto ref = runTimes(runs, {QStringLiteral("--settle"), QString::number(kSettleMs)}, Json(),
                              QStringLiteral(QQC_REFERENCE));
    const auto login = runTimes(runs, {QStringLiteral("--child"), QStringLiteral("login")}, demo, self);
    const auto dash = runTimes(runs, {QStringLiteral("--child"), QStringLiteral("dashboard")}, demo, self);
    const auto shipped = shippedOnLogin(runs, demo);
    // The reference window after one HTTPS request to the simulator: the part of the program's resident set
    // that any HTTPS client pays.
    const auto refHttps =
        runTimes(runs,
                 {QStringLiteral("--settle"), QString::number(kSettleMs), QStringLiteral("--https"),
                  QStringLiteral("https://{host}/"), QStringLiteral("--ca"), test::caPath()},
                 demo, QStringLiteral(QQC_HTTPS_REFERENCE));
    if (ref.empty() || login.empty() || dash.empty() || shipped.empty() || refHttps.empty()) {
        std::fprintf(stderr, "a start-up run failed\n");
        return 1;
    }
    auto v = [](const std::map<QString, double>& m, const char* key) {
        const auto it = m.find(QString::fromLatin1(key));
        return it == m.end() ? -1.0 : it->second;
    };
    std::fprintf(benchout::figures(), "Start-up and memory, median of %d fresh processes each, offscreen.\n",
                 runs);
    std::fprintf(
        benchout::figures(),
        "Reference: bench_qqc_reference, a Qt Quick Controls ApplicationWindow (Material, 720x980) with a\n"
        "Button, a TextField and a Switch; times from its process's start and from its engine's creation.\n");
    std::fprintf(benchout::figures(), "  %-44s %10s %12s\n", "", "from start", "from window");
    std::fprintf(benchout::figures(), "  %-44s %7.0f ms %9.0f ms\n", "reference: first frame",
                 v(ref, "first_frame_ms"), v(ref, "first_frame_from_engine_ms"));
    std::fprintf(benchout::figures(), "  %-44s %7.0f ms %9.0f ms\n", "program: first frame, no user",
                 v(login, "first_frame_ms"), v(login, "first_frame_from_window_ms"));
    std::fprintf(benchout::figures(), "  %-44s %7.0f ms %9.0f ms\n", "program: the splash's first frame",
                 v(login, "splash_ms"), v(login, "splash_from_window_ms"));
    std::fprintf(benchout::figures(), "  %-44s %7.0f ms %9.0f ms  (splash minimum 2000 ms)\n",
                 "program: the login's first frame", v(login, "screen_ms"),
                 v(login, "screen_from_window_ms"));
    std::fprintf(benchout::figures(), "  %-44s %7.0f ms %9.0f ms  (sign-in before the window: %.0f ms)\n",
                 "program: the dashboard's first frame", v(dash, "screen_ms"),
                 v(dash, "screen_from_window_ms"), v(dash, "before_window_ms"));
    std::fprintf(
        benchout::figures(),
        "  longest UI-thread stall after the first frame: to the login %.0f ms, to the dashboard %.0f ms "
        "(aim: at most 200 ms)\n",
        v(login, "longest_stall_ms"), v(dash, "longest_stall_ms"));
    const double refPeak = v(ref, "peak_kb");
    std::fprintf(benchout::figures(), "Peak resident set (VmHWM), %d s after the screen showed:\n",
                 kSettleMs / 1000);
    std::fprintf(benchout::figures(), "  %-44s %7.1f MB\n", "reference window", mb(refPeak));
    const double httpsPeak = v(refHttps, "peak_kb");
    std::fprintf(benchout::figures(),
                 "  %-44s %7.1f MB  (what any HTTPS client adds: Qt Network, the TLS backend, OpenSSL)\n",
                 "reference window after one HTTPS request", mb(httpsPeak));
    std::fprintf(benchout::figures(), "  %-44s %7.1f MB  %.2fx (aim: at most 1.2x)\n", "program on the login",
                 mb(v(login, "peak_kb")), v(login, "peak_kb") / refPeak);
    std::fprintf(benchout::figures(), "  %-44s %7.1f MB  %.2fx (aim: at most 1.2x)\n",
                 "program on the dashboard", mb(v(dash, "peak_kb")), v(dash, "peak_kb") / refPeak);
    std::fprintf(benchout::figures(), "  %-44s %7.1f MB  %.2fx (aim: at most 1.2x)\n",
                 "pelwick with its plug-ins on the login", mb(v(shipped, "peak_kb")),
                 v(shipped, "peak_kb") / refPeak);
    std::fprintf(benchout::figures(),
                 "  against the window after one HTTPS request: login %.2fx, dashboard %.2fx\n",
                 v(login, "peak_kb") / httpsPeak, v(dash, "peak_kb") / httpsPeak);
    std::fprintf(benchout::figures(),
                 "  (current resident set then: reference %.1f MB, login %.1f MB, dashboard %.1f MB)\n",
                 mb(v(ref, "rss_kb")), mb(v(login, "rss_kb")), mb(v(dash, "rss_kb")));
    std::fprintf(
        benchout::figures(),
        "Where the current resident set lies, MB (own: the application library, the engine, the plug-ins;\n"
        "exe: the measuring process's executable, not the program; libs: Qt, OpenSSL and the system's\n"
        "libraries; files: fonts and other mapped files; heap: memory of no file, malloc's, the JavaScript\n"
        "heap's, the window's backing store, thread stacks):\n");
    std::fprintf(benchout::figures(), "  %-44s %6s %6s %6s %6s %6s\n", "", "own", "exe", "libs", "files",
                 "heap");
    const std::pair<const char*, const std::map<QString, double>*> rows[] = {
        {"reference window", &ref},
        {"reference window after one HTTPS request", &refHttps},
        {"program on the login", &login},
        {"program on the dashboard", &dash},
        {"pelwick with its plug-ins on the login", &shipped}};
    for (const auto& [name, figures] : rows) {
        std::fprintf(benchout::figures(), "  %-44s", name);
        for (const char* kind : {"own", "exe", "libs", "files", "heap"})
            std::fprintf(
                benchout::figures(), " %6.1f",
                mb(v(*figures, QStringLiteral("rss_%1_kb").arg(QLatin1String(kind)).toLatin1().constData())));
        std::fprintf(benchout::figures(), "\n");
    }
    return openReports(demo, screens, openSeconds, v(ref, "rss_kb"));
}
