// Emptying the offline mark queue: what one resent mark costs with 10, 1,000 and 10,000 marks queued (each
// with a 2 KB Base64 photo), against the simulator over real HTTPS. The queue's resend run (one journal line
// written and synced on the store's worker per delivered mark) is measured against the reference of the same
// sends with the whole of marks.json rewritten on the UI thread after each delivered mark, which is what
// the queue did before its journal. For each: wall time per mark and the longest the UI thread was held
// (the latest tick of a 2 ms timer). Aim: the cost per mark does not grow with the queue, and no stall
// over 50 ms.
//
// Then a kill loop: a child process resends a 30-mark queue and is killed (SIGKILL) at a random moment of
// the run; the rest is then resent to the end, and the simulator's journal says how many marks it got twice
// and how many never. The same loop runs with a child that rewrites the whole marks.json after each
// delivered mark (the queue before its journal), as the reference.
// Usage: bench_mark_resend [marks resent per size=100] [kills per loop=100]
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app_test_env.h"
#include "bench_output.h"
#include "marks/mark_queue.h"
#include "storage/atomic_file.h"
#include "storage/backend_pathway.h"
#include "storage/local_stores.h"
#include "storage/secure_store.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {

const QString kTrack = QStringLiteral("/quarnApi/mobile-track");

MarkRequest queuedMark(int n) {
    MarkRequest m = testMark(n);
    m.photo_content_encoded = QString(2048, QLatin1Char('A'));
    return m;
}

// marks.json with `count` marks, written as the queue writes it.
void writeQueue(const QString& folder, int count) {
    QByteArray bytes = "[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1) bytes += ',';
        bytes += QByteArray::fromStdString(queuedMark(i).toJson().dump());
    }
    bytes += ']';
    QFile f(folder + QStringLiteral("/marks.json"));
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// The longest gap between the ticks of a 2 ms timer while it runs.
class StallWatch {
public:
    StallWatch() {
        _timer.setInterval(2);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            _longest = std::max(_longest, _since.nsecsElapsed());
            _since.restart();
        });
        _since.start();
        _timer.start();
    }
    double longestMs() const { return double(_longest) / 1e6; }

private:
    QTimer _timer;
    QElapsedTimer _since;
    qint64 _longest = 0;
};

struct Figure {
    double msPerMark = 0;
    double longestStallMs = 0;
};

// The queue's resend run until `resent` marks were delivered.
Figure journalled(AppTestEnv& env, int queued, int resent) {
    QTemporaryDir folder;
    writeQueue(folder.path(), queued);
    MarksDataBaseService store(folder.path());
    MarkQueue queue(store);
    queue.load();
    env.answer("POST", kTrack, 200, Json::object(), resent);
    auto owner = std::make_unique<QObject>();
    QObject::connect(&queue, &MarkQueue::countChanged, [&] {
        if (queue.count() <= queued - resent) owner.reset();
    });
    MarkQueue::ResendOptions options;
    options.owner = owner.get();
    ApiRepoProvider repo(env.storage, env.clocks);
    StallWatch watch;
    QElapsedTimer timer;
    timer.start();
    const MarkQueue::ResendResult result = QCoro::waitFor(queue.resend(repo, options));
    Figure figure{double(timer.nsecsElapsed()) / 1e6 / std::max<std::size_t>(1, result.delivered),
                  watch.longestMs()};
    if (int(result.delivered) != resent)
        std::fprintf(stderr, "delivered %zu of %d\n", result.delivered, resent);
    return figure;
}

// The reference: the same sends, each delivered mark followed by the whole queue written again on the UI
// thread.
Figure wholeFile(AppTestEnv& env, int queued, int resent) {
    QTemporaryDir folder;
    writeQueue(folder.path(), queued);
    std::vector<std::string> texts;
    for (int i = 1; i <= queued; ++i) texts.push_back(queuedMark(i).toJson().dump());
    env.answer("POST", kTrack, 200, Json::object(), resent);
    ApiRepoProvider repo(env.storage, env.clocks);
    StallWatch watch;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < resent; ++i) {
        const int status = QCoro::waitFor(repo.sendMark(queuedMark(i + 1)));
        if (status != 200) std::fprintf(stderr, "answered %d\n", status);
        QByteArray bytes = "[";
        for (std::size_t k = std::size_t(i) + 1; k < texts.size(); ++k) {
            if (k > std::size_t(i) + 1) bytes += ',';
            bytes += QByteArray::fromStdString(texts[k]);
        }
        bytes += ']';
        writeFileAtomically(folder.path() + QStringLiteral("/marks.json"), bytes);
    }
    return {double(timer.nsecsElapsed()) / 1e6 / resent, watch.longestMs()};
}

// Lets the event loop (and the simulator in it) run for `ms`.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The child of the kill loop: resends the queue in `folder` with the given token, the queue's way or, with
// `rewrite`, rewriting the whole file after each delivered mark. Prints "ready" as it starts sending.
int child(const QString& folder, bool rewrite) {
    ensureNetworkSettings();
    qputenv("PELWICK_DATA_DIR", (folder + QStringLiteral("/data")).toUtf8());
    benchout::quietProgram();
    LocalStorage storage;
    storage.secure().setStore(std::make_unique<MemorySecureStore>(true));
    QCoro::waitFor(storage.session().initPrefs());
    QCoro::waitFor(storage.preferences().saveToken(qEnvironmentVariable("BENCH_MARK_TOKEN")));
    Clocks clocks;
    ApiRepoProvider repo(storage, clocks);
    MarksDataBaseService store(folder);
    MarkQueue queue(store);
    queue.load();
    std::fprintf(benchout::figures(), "ready\n");
    std::fflush(benchout::figures());
    if (!rewrite) {
        QCoro::waitFor(queue.resend(repo));
        return 0;
    }
    std::vector<MarkRequest> marks = queue.marks();
    while (!marks.empty()) {
        QCoro::waitFor(repo.sendMark(marks.front()));
        marks.erase(marks.begin());
        Json rest = Json::array();
        for (const MarkRequest& m : marks) rest.push_back(m.toJson());
        writeFileAtomically(folder + QStringLiteral("/marks.json"), QByteArray::fromStdString(rest.dump()));
    }
    return 0;
}

struct KillLoop {
    int sent = 0;
    int twice = 0;
    int lost = 0;
};

KillLoop killLoop(AppTestEnv& env, const QString& program, int kills, bool rewrite) {
    constexpr int kQueued = 30;
    KillLoop figures;
    for (int round = 0; round < kills; ++round) {
        QTemporaryDir folder;
        QByteArray bytes = "[";
        for (int n = 1; n <= kQueued; ++n) {
            MarkRequest m = queuedMark(n);
            m.object_uuid = QStringLiteral("k%1-%2").arg(round).arg(n);
            if (n > 1) bytes += ',';
            bytes += QByteArray::fromStdString(m.toJson().dump());
        }
        QFile file(folder.filePath(QStringLiteral("marks.json")));
        if (file.open(QIODevice::WriteOnly)) file.write(bytes + ']');
        file.close();
        env.sim.clearJournal();

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BENCH_MARK_TOKEN"), env.sim.tokenFor(QString(kDemoPhone)));
        process.setProcessEnvironment(environment);
        process.start(program, {rewrite ? QStringLiteral("--child-rewrite") : QStringLiteral("--child"),
                                folder.path()});
        QElapsedTimer waited;
        waited.start();
        while (!process.readAllStandardOutput().contains("ready") && waited.elapsed() < 30000) spin(2);
        spin(int(QRandomGenerator::global()->bounded(400)));
        process.kill();
        process.waitForFinished(10000);

        MarksDataBaseService store(folder.path());
        MarkQueue queue(store);
        queue.load();
        QCoro::waitFor(queue.resend(env.repo()));

        QHash<QString, int> times;
        for (const Json& call : env.sent("POST", kTrack)) {
            const Json body = Json::parse(call["body"].get<std::string>(), nullptr, false);
            if (body.is_object()) ++times[QString::fromStdString(body.value("object_uuid", std::string()))];
        }
        for (int n = 1; n <= kQueued; ++n) {
            const int got = times.value(QStringLiteral("k%1-%2").arg(round).arg(n));
            figures.sent += got;
            if (got > 1) figures.twice += got - 1;
            if (got == 0) ++figures.lost;
        }
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && (qstrcmp(argv[1], "--child") == 0 || qstrcmp(argv[1], "--child-rewrite") == 0)) {
        QGuiApplication app(argc, argv);
        return child(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[1], "--child-rewrite") == 0);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int perSize = argc > 1 ? std::max(5, std::atoi(argv[1])) : 100;
    const int kills = argc > 2 ? std::max(0, std::atoi(argv[2])) : 100;
    // Before the environment catches the console (its catch then passes the program's lines to /dev/null).
    benchout::quietProgram();
    AppTestEnv env;
    if (!env.start()) {
        std::fprintf(stderr, "the simulator did not start: %s\n", qPrintable(env.sim.error()));
        return 1;
    }
    if (!env.signInDemo()) {
        std::fprintf(stderr, "no sign-in at the simulator\n");
        return 1;
    }
    std::fprintf(benchout::figures(),
                 "Resending queued marks (2 KB photo each) to the simulator over HTTPS, %d marks per size\n",
                 perSize);
    std::fprintf(
        benchout::figures(),
        "reference: the same sends with marks.json rewritten whole on the UI thread after each mark\n");
    std::fprintf(benchout::figures(), "aim: ms per mark flat across sizes; longest UI stall under 50 ms\n\n");
    std::fprintf(benchout::figures(), "%8s | %14s %16s | %14s %16s | %6s\n", "queued", "journal ms/mk",
                 "longest stall ms", "rewrite ms/mk", "longest stall ms", "ratio");
    journalled(env, 10, 10);  // warm-up: the connection to the simulator, the first run of the worker
    for (const int queued : {10, 1000, 10000}) {
        const int resent = std::min(queued, perSize);
        env.sim.clearJournal();
        const Figure ours = journalled(env, queued, resent);
        env.sim.clearJournal();
        const Figure reference = wholeFile(env, queued, resent);
        std::fprintf(benchout::figures(), "%8d | %14.2f %16.1f | %14.2f %16.1f | %6.2f\n", queued,
                     ours.msPerMark, ours.longestStallMs, reference.msPerMark, reference.longestStallMs,
                     ours.msPerMark / reference.msPerMark);
        std::fflush(benchout::figures());
    }
    if (kills == 0) return 0;
    std::fprintf(
        benchout::figures(),
        "\nKill loop: %d kills, each at a random moment of the resend of a 30-mark queue, then the rest\n"
        "resent; what the simulator got (aim: none lost, twice only when the kill fell between the\n"
        "server's answer and the one journal line)\n\n",
        kills);
    std::fprintf(benchout::figures(), "%-34s | %6s %12s %6s\n", "queue", "sent", "sent twice", "lost");
    const QString program = QCoreApplication::applicationFilePath();
    for (const bool rewrite : {false, true}) {
        const KillLoop loop = killLoop(env, program, kills, rewrite);
        std::fprintf(benchout::figures(), "%-34s | %6d %12d %6d\n",
                     rewrite ? "reference: whole file per mark" : "journal line per mark", loop.sent,
                     loop.twice, loop.lost);
        std::fflush(benchout::figures());
    }
    return 0;
}
