// A document save of three 4 MB photos to the simulator, which runs in its own process: the peak memory of
// this process above the idle program, against the photos' total size. The photos are streamed from disk, so
// the figure should stay well under the photos' size (aim: at most 0.5×).
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>

#include "bench_output.h"
#include "own_services.h"
#include "profile/document_edit_state.h"
#include "sim_fixture.h"
#include "storage/app_paths.h"
#include "storage/backend_pathway.h"
#include "storage/local_storage.h"
#include "storage/secure_store.h"
#include "storage/session.h"
#include "storage/user_preferences.h"

using namespace darnovi;

namespace {

// A /proc/self/status value in KiB.
qint64 statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A JPEG-headed file of `bytes` bytes written in small pieces (never held whole).
bool writePhoto(const QString& path, qint64 bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QByteArray::fromHex("FFD8FFE000104A46494600010100000100010000"));
    QByteArray chunk(64 * 1024, '\0');
    auto* rng = QRandomGenerator::global();
    while (f.size() < bytes) {
        rng->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        f.write(chunk.left(int(std::min<qint64>(chunk.size(), bytes - f.size()))));
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    benchout::quietProgram();  // the sign-in, the documents' load and the save log every request
    QTemporaryDir dir;
    QProcess sim;
    sim.start(QStringLiteral(PELWICK_BIN_DIR "/platform-sim"),
              {QStringLiteral("--port"), QStringLiteral("0")});
    if (!sim.waitForReadyRead(20000)) {
        std::fprintf(stderr, "bench_documents: the simulator did not start\n");
        return 1;
    }
    const QUrl base(QString::fromUtf8(sim.readLine().trimmed()));
    qputenv("PELWICK_SERVER_HOST", QStringLiteral("%1:%2").arg(base.host()).arg(base.port()).toUtf8());
    qputenv("PELWICK_EXTRA_CA", QFile::encodeName(test::caPath()));
    ensureNetworkSettings();
    qputenv("PELWICK_DATA_DIR", dir.path().toUtf8());
    LocalStorage storage;
    storage.secure().setStore(std::make_unique<MemorySecureStore>(true));
    QCoro::waitFor(storage.session().initPrefs());

    const qint64 photoBytes = 4 * 1024 * 1024;
    QStringList photos;
    for (int i = 0; i < 3; ++i) {
        photos << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        if (!writePhoto(photos.last(), photoBytes)) return 1;
    }

    test::OwnServices own(storage);
    if (!QCoro::waitFor(own.repository.login(QStringLiteral("79990000001"), QStringLiteral("Demo-2026!")))
             .data) {
        std::fprintf(stderr, "bench_documents: sign-in failed\n");
        return 1;
    }
    own.users.setUser(*storage.preferences().getUser());
    DocumentEditState editor;
    editor.setServices(&own.services);
    if (!QCoro::waitFor(editor.getDocsData())) return 1;
    editor.selectType(QStringLiteral("4"));
    editor.setFieldValue(QStringLiteral("number"), QStringLiteral("77 01 123456"));
    editor.setDate(1, QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    for (const QString& p : photos) editor.addPhotoFile(p);

    // Idle: everything made, nothing sent. The peak is counted from here.
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly)) reset.write("5");
    reset.close();
    const qint64 idleKb = statusKb("VmRSS:");
    const bool saved = QCoro::waitFor(editor.runSave());
    const qint64 peakKb = statusKb("VmHWM:");
    sim.terminate();
    sim.waitForFinished(5000);
    if (!saved) {
        std::fprintf(stderr, "bench_documents: the save failed\n");
        return 1;
    }
    const double totalMb = 3.0 * photoBytes / (1024.0 * 1024.0);
    const double aboveMb = (peakKb - idleKb) / 1024.0;
    std::fprintf(
        benchout::figures(),
        "document save, 3 photos of 4 MB: peak %.1f MB above idle for %.1f MB of photos: %.2fx (aim <= "
        "0.5x)\n",
        aboveMb, totalMb, aboveMb / totalMb);
    return 0;
}
