// Emptying the offline mark queue: what one resent mark costs with 10, 1,000 and 10,000 marks queued (each
// with a 2 KB Base64 photo), against the simulator over real HTTPS. The queue's resend run (one journal line
// written and synced on the store's worker per delivered mark) is measured against the reference of the same
// sends with the whole of marks.json rewritten on the UI thread after each delivered mark, which is what
// the queue did before its journal. For each: wall time per mark and the longest the UI thread was held
// (the latest tick of a 2 ms timer). Aim: the cost per mark does not grow with the queue, and no stall
// over 50 ms.
// Usage: bench_mark_resend [marks resent per size=100]
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app_test_env.h"
#include "marks/mark_queue.h"
#include "storage/atomic_file.h"
#include "storage/local_stores.h"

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
    ApiRepoProvider repo;
    StallWatch watch;
    QElapsedTimer timer;
    timer.start();
    const MarkQueue::ResendResult result = QCoro::waitFor(queue.resend(repo, options));
    Figure figure{double(timer.nsecsElapsed()) / 1e6 / std::max<std::size_t>(1, result.delivered),
                  watch.longestMs()};
    if (int(result.delivered) != resent) std::fprintf(stderr, "delivered %zu of %d\n", result.delivered, resent);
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
    ApiRepoProvider repo;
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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int perSize = argc > 1 ? std::max(5, std::atoi(argv[1])) : 100;
    AppTestEnv env;
    if (!env.start()) {
        std::fprintf(stderr, "the simulator did not start: %s\n", qPrintable(env.sim.error()));
        return 1;
    }
    if (!env.signInDemo()) {
        std::fprintf(stderr, "no sign-in at the simulator\n");
        return 1;
    }
    setConsoleSink([](const QString&) {});
    std::printf("Resending queued marks (2 KB photo each) to the simulator over HTTPS, %d marks per size\n",
                perSize);
    std::printf("reference: the same sends with marks.json rewritten whole on the UI thread after each mark\n");
    std::printf("aim: ms per mark flat across sizes; longest UI stall under 50 ms\n\n");
    std::printf("%8s | %14s %16s | %14s %16s | %6s\n", "queued", "journal ms/mk", "longest stall ms",
                "rewrite ms/mk", "longest stall ms", "ratio");
    for (const int queued : {10, 1000, 10000}) {
        const int resent = std::min(queued, perSize);
        env.sim.clearJournal();
        const Figure ours = journalled(env, queued, resent);
        env.sim.clearJournal();
        const Figure reference = wholeFile(env, queued, resent);
        std::printf("%8d | %14.2f %16.1f | %14.2f %16.1f | %6.2f\n", queued, ours.msPerMark, ours.longestStallMs,
                    reference.msPerMark, reference.longestStallMs, ours.msPerMark / reference.msPerMark);
        std::fflush(stdout);
    }
    return 0;
}
