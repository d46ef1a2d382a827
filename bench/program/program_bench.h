#pragma once
// What the program benchmarks share. The simulator runs as its own process (platform-sim on a loopback port,
// over real HTTPS and WSS) with a data set made for the run, so that its work never lands on the measured
// process; each scenario runs in a child process of the benchmark (its own memory, its own program state);
// the child opens the program's real window over the built data folder, signed in through the simulator as
// the tests do. A stall meter ticks on the UI thread every 10 ms and counts how late the ticks come.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "api/api_repo_provider.h"
#include "bench_output.h"
#include "pelwick/engine.h"
#include "platform/console.h"
#include "platform/device_clock.h"
#include "process_figures.h"
#include "shell/app_services.h"
#include "shell/navigator.h"
#include "sim_fixture.h"
#include "sim_state.h"
#include "state/user_provider.h"
#include "storage/app_paths.h"
#include "storage/backend_pathway.h"
#include "storage/local_storage.h"
#include "storage/secure_store.h"
#include "storage/session.h"
#include "storage/user_preferences.h"

namespace darnovi::bench {

using sim::Json;

inline constexpr const char* kDemoPhone = "79990000001";
inline constexpr const char* kDemoPassword = "Demo-2026!";
inline constexpr const char* kDemoEmployee = "9c4d2a30-0000-4000-8000-300000000001";

// ---------------------------------------------------------------------------------------------------------
// Data sets for the simulator: the built-in demo data with records added.

// The n-th copy of a seeded demand: a fresh uuid, serial number and shift ids, on day `day` from today at
// `hour` for `hours` hours (the simulator's relative date markers).
inline Json demandCopy(const Json& seed, int n, int day, int hour, int hours) {
    Json d = seed;
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "b7c8d9e0-0000-4000-8000-%012d", n);
    d["uuid"] = uuid;
    d["serial_number"] = std::to_string(5000000 + n);
    d["shift_id"] = 900000 + n;
    if (!d["shift_assignment_id"].is_null()) d["shift_assignment_id"] = 600000 + n;
    const std::string sign = day >= 0 ? "+" : "";
    char at[32];
    std::snprintf(at, sizeof at, "%s%d", sign.c_str(), day);
    d["date"] = std::string("@date:") + at;
    char begin[80], end[80];  // room for the longest day and hours an int can hold
    std::snprintf(begin, sizeof begin, "@datetime:%s %02d:%02d", at, hour, (n * 5) % 60);
    std::snprintf(end, sizeof end, "@datetime:%s %02d:%02d", at, std::min(23, hour + hours), (n * 5) % 60);
    d["begin"] = begin;
    d["end"] = end;
    return d;
}

inline const Json* seededDemand(const Json& data, const char* uuid) {
    for (const Json& d : data["demands"])
        if (d.value("uuid", "") == uuid) return &d;
    return nullptr;
}

// `count` more open demands on the demo's market (copies of its open day shift), over the next 14 days.
inline void addMarketDemands(Json& data, int count) {
    const Json* found = seededDemand(data, "d1e2f3a4-0000-4000-8000-700000000009");
    if (!found) return;
    const Json seed = *found;  // a copy: the list grows below
    for (int i = 0; i < count; ++i) data["demands"].push_back(demandCopy(seed, i, 1 + i % 14, 6 + i % 12, 6));
}

// `count` more shifts assigned to the demo user by the own organisation, over the next 14 days.
inline void addOwnShifts(Json& data, int count) {
    const Json* found = seededDemand(data, "d1e2f3a4-0000-4000-8000-700000000001");
    if (!found) return;
    const Json seed = *found;  // a copy: the list grows below
    for (int i = 0; i < count; ++i)
        data["demands"].push_back(demandCopy(seed, 100000 + i, i % 14, 6 + i % 10, 8));
}

// ---------------------------------------------------------------------------------------------------------
// The simulator process.

class SimProcess {
public:
    ~SimProcess() { stop(); }

    // Starts platform-sim on a free port with `data`; false with a message on stderr when it did not come up.
    bool start(const Json& data) {
        _data = std::make_unique<QTemporaryFile>();
        if (!_data->open()) return false;
        _data->write(QByteArray::fromStdString(data.dump()));
        _data->flush();
        _process.setProgram(QStringLiteral(PELWICK_BIN_DIR "/platform-sim"));
        _process.setArguments(
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), _data->fileName()});
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start();
        QElapsedTimer t;
        t.start();
        while (!_process.canReadLine() && t.elapsed() < 60000) _process.waitForReadyRead(1000);
        const QUrl base(QString::fromUtf8(_process.readLine().trimmed()));
        if (base.port() <= 0) {
            std::fprintf(stderr, "platform-sim did not start\n");
            return false;
        }
        _host = QStringLiteral("127.0.0.1:%1").arg(base.port());
        return true;
    }
    void stop() {
        if (_process.state() == QProcess::NotRunning) return;
        _process.terminate();
        if (!_process.waitForFinished(10000)) _process.kill();
        _process.waitForFinished(5000);
    }
    QString host() const { return _host; }

private:
    std::unique_ptr<QTemporaryFile> _data;
    QProcess _process;
    QString _host;
};

// Runs this benchmark again as a child with `args` against the simulator at `host`, its clock reference
// passed as "--t0 NS"; answers the child's standard output (empty when it failed, with its reason on stderr).
// With PELWICK_BENCH_WRAP set (words split at spaces, "%s" replaced by the child's scenario, e.g. "valgrind
// --tool=callgrind --callgrind-out-file=/tmp/%s.out") the children of the scenarios "login", "dashboard",
// "open-market" and "open-dashboard" run under that command (tools/startup-order profiles the start that way;
// "heaptrack -o /tmp/%s" tells what the market's heap holds).
inline QString runChild(const QStringList& args, const QString& host, int timeoutMs = 600000,
                        const QString& program = QCoreApplication::applicationFilePath()) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!host.isEmpty()) {
        env.insert(QStringLiteral("PELWICK_SERVER_HOST"), host);
        env.insert(QStringLiteral("PELWICK_EXTRA_CA"), test::caPath());
    }
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The run-time blobs lie beside the built program, not beside the benchmark.
    env.insert(QStringLiteral("PELWICK_BLOBS_DIR"), QStringLiteral(PELWICK_BIN_DIR "/blobs"));
    static QTemporaryDir runtimeDir;
    if (!env.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 t0 = monotonicNs();
    const QString wrap = qEnvironmentVariable("PELWICK_BENCH_WRAP");
    const QString scenario = args.value(args.indexOf(QStringLiteral("--child")) + 1);
    if (!wrap.isEmpty() && args.contains(QStringLiteral("--child")) &&
        (scenario == QLatin1String("login") || scenario == QLatin1String("dashboard") ||
         scenario.startsWith(QLatin1String("open-")))) {
        QStringList words = wrap.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString& word : words) word.replace(QStringLiteral("%s"), scenario);
        const QString tool = words.takeFirst();
        child.start(tool, words << program << args << QStringLiteral("--t0") << QString::number(t0));
    } else {
        child.start(program, QStringList(args) << QStringLiteral("--t0") << QString::number(t0));
    }
    if (!child.waitForFinished(timeoutMs) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "%s %s: failed\n", qPrintable(program), qPrintable(args.join(' ')));
        child.kill();
        child.waitForFinished(5000);
        return {};
    }
    return QString::fromUtf8(child.readAllStandardOutput());
}

// The parent's clock when it started this child ("--t0 NS"), else now.
inline qint64 parentT0(const QStringList& args) {
    return argumentValue(args, "--t0", monotonicNs());
}

// What follows "--child" up to "--t0": the scenario of a child run; empty in the parent.
inline QStringList childArguments(const QStringList& args) {
    const int at = args.indexOf(QStringLiteral("--child"));
    if (at < 0) return {};
    const QStringList rest = args.mid(at + 1);
    const int t0 = rest.indexOf(QStringLiteral("--t0"));
    return t0 < 0 ? rest : rest.mid(0, t0);
}

// "key value" lines of a child's output, by key.
inline QMap<QString, QString> resultsOf(const QString& out) {
    QMap<QString, QString> r;
    for (const QString& line : out.split('\n')) {
        const int space = line.indexOf(' ');
        if (space > 0) r.insert(line.left(space), line.mid(space + 1).trimmed());
    }
    return r;
}

// ---------------------------------------------------------------------------------------------------------
// In the child: the program's device state and window.

class ProgramRun {
public:
    // A throwaway data folder, an in-memory credential store, the server set pointed at the simulator named
    // by PELWICK_SERVER_HOST (its CA taken in by the first call, as in the program); console lines dropped
    // (they would only fill the benchmark's output).
    bool prepare() {
        if (!_dir.isValid()) return false;
        qputenv("PELWICK_DATA_DIR", _dir.path().toUtf8());
        _storage.secure().setStore(std::make_unique<MemorySecureStore>(true));
        QCoro::waitFor(_storage.session().initPrefs());
        benchout::quietProgram();
        return true;
    }

    // The demo user signed in through the simulator, offered the PIN already, last started just now: the next
    // start goes from the splash to the dashboard.
    bool signIn() {
        Clocks clocks;
        ApiRepoProvider repo(_storage, clocks);
        const BaseModel<AuthData> r = QCoro::waitFor(repo.login(kDemoPhone, kDemoPassword));
        if (!r.data || !r.data->user) return false;
        _storage.preferences().saveLastTime(clocks.device.nowMs());
        return _storage.preferences().saveAskPin();
    }

    // Opens the program's window (720 x 980, shown); false with the reason on stderr.
    bool open() {
        // The program shares the run's stores and session.
        pelwick::EngineProject project =
            pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
        project.hostObject = &_storage;
        _view = std::make_unique<pelwick::ViewController>(720, 980, project);
        if (!_view->engine()) {
            std::fprintf(stderr, "the program did not open: %s\n", qPrintable(_view->lastError()));
            return false;
        }
        // The signed-in user known to the engine's user holder from the start.
        if (const std::optional<User> user = _storage.preferences().getUser())
            AppServices::of(&_view->engine()->qmlEngine())->users().setUser(*user);
        QObject::connect(
            &window(), &QQuickWindow::frameSwapped, &window(),
            [this] {
                _lastFrameNs.store(monotonicNs());
                _frames.fetch_add(1);
            },
            Qt::DirectConnection);
        window().show();
        return true;
    }

    QQuickWindow& window() const { return _view->engine()->window(); }
    // The program's navigator in the engine.
    Navigator& navigator() const { return services().navigator(); }
    AppServices& services() const { return *AppServices::of(&_view->engine()->qmlEngine()); }

    // The visible item of that name anywhere in the visual tree, else null.
    QQuickItem* shown(const QString& name) const { return find(window().contentItem(), name); }
    QObject* object(const char* name) const { return window().contentItem()->findChild<QObject*>(name); }

    // Waits in a plain event loop until the condition holds, checked every 20 ms (false after `ms`). Not
    // QTest::qWaitFor or qWait: they sleep 10 ms between their rounds of events, which the stall meter would
    // count as the program's.
    template <class Fn>
    static bool waitUntil(Fn&& condition, int ms) {
        if (condition()) return true;
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (condition()) loop.quit();
        });
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        poll.start();
        loop.exec();
        return condition();
    }
    // Lets the program run for `ms` in a plain event loop.
    static void pause(int ms) {
        QEventLoop loop;
        QTimer::singleShot(std::max(0, ms), &loop, &QEventLoop::quit);
        loop.exec();
    }

    // The monotonic time of the first frame swapped after the item of that name showed; -1 when it did not
    // show within `ms`.
    qint64 firstFrameShowing(const QString& name, int ms) {
        if (!waitUntil([&] { return shown(name) != nullptr; }, ms)) return -1;
        const int seen = _frames.load();
        if (!waitUntil([&] { return _frames.load() > seen; }, ms)) return -1;
        return _lastFrameNs.load();
    }
    int frames() const { return _frames.load(); }
    qint64 lastFrameNs() const { return _lastFrameNs.load(); }

    QString marksFile() const { return documentsDir() + QStringLiteral("/marks.json"); }

private:
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        if (!from || !from->isVisible()) return nullptr;
        if (from->objectName() == name && from->width() > 0 && from->height() > 0) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* f = find(child, name)) return f;
        return nullptr;
    }

    QTemporaryDir _dir;
    LocalStorage _storage;  // the run's stores, also the program's
    std::unique_ptr<pelwick::ViewController> _view;
    std::atomic<qint64> _lastFrameNs{0};
    std::atomic<int> _frames{0};
};

// ---------------------------------------------------------------------------------------------------------
// The stall meter: a precise 10 ms timer on the UI thread. A tick that comes more than 10 ms after the one
// before tells the thread was busy for the excess; excesses over 5 ms count as stalls (smaller ones are the
// timer's and the scheduler's jitter).

class StallMeter {
public:
    static constexpr qint64 kPeriodMs = 10;
    static constexpr double kJitterMs = 5.0;

    StallMeter() {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(int(kPeriodMs));
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
    }
    // The stretch begins now: whatever keeps the thread from its first tick (a blocking call right after)
    // counts too.
    void start() {
        _gaps.clear();
        _clock.start();
        _last = 0;
        _timer.start();
    }
    void stop() {
        tick();
        _timer.stop();
    }

    double longestMs() const {
        double m = 0;
        for (double g : _gaps) m = std::max(m, g);
        return m;
    }
    double blockedMs() const {
        double sum = 0;
        for (double g : _gaps) sum += g;
        return sum;
    }
    int over(double ms) const {
        return int(std::count_if(_gaps.begin(), _gaps.end(), [ms](double g) { return g > ms; }));
    }
    double spanMs() const { return double(_clock.nsecsElapsed()) / 1e6; }

    // "longest blocked over50 span" for a child's output line.
    QString line() const {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(longestMs(), 0, 'f', 1)
            .arg(blockedMs(), 0, 'f', 1)
            .arg(over(50))
            .arg(spanMs(), 0, 'f', 0);
    }

private:
    void tick() {
        const qint64 now = _clock.nsecsElapsed();
        const double excess = double(now - _last) / 1e6 - double(kPeriodMs);
        if (excess > kJitterMs) _gaps.push_back(excess);
        _last = now;
    }

    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    std::vector<double> _gaps;
};

}  // namespace darnovi::bench
