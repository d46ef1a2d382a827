// Writes the seed folder of each fuzz target from the fixtures (fuzz/seeds.h):
//   fuzz_seeds <tests/data> <output folder> <target>...
// gives <output folder>/<target>/seed-0001, ... (the folder is emptied first), the deep seeds last (nested
// kFolderDeepLevels deep; the smoke test takes them at kDeepLevels).
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

#include "seeds.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: fuzz_seeds <fixture folder> <output folder> <target>...\n");
        return 2;
    }
    const QString dataDir = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (int i = 3; i < argc; ++i) {
        const std::string target = argv[i];
        auto seeds = darnovi::fuzzing::seedsFor(target, dataDir);
        for (std::string& deep :
             darnovi::fuzzing::deepSeedsFor(target, dataDir, darnovi::fuzzing::kFolderDeepLevels))
            seeds.push_back(std::move(deep));
        if (seeds.empty()) {
            std::fprintf(stderr, "fuzz_seeds: no seeds for %s under %s\n", argv[i], argv[1]);
            return 1;
        }
        QDir folder(out.filePath(QString::fromStdString(target)));
        folder.removeRecursively();
        if (!QDir().mkpath(folder.path())) {
            std::fprintf(stderr, "fuzz_seeds: cannot create %s\n", qPrintable(folder.path()));
            return 1;
        }
        int n = 0;
        for (const std::string& seed : seeds) {
            QFile f(folder.filePath(QStringLiteral("seed-%1").arg(++n, 4, 10, QLatin1Char('0'))));
            if (!f.open(QIODevice::WriteOnly) ||
                f.write(seed.data(), qint64(seed.size())) != qint64(seed.size())) {
                std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", qPrintable(f.fileName()));
                return 1;
            }
        }
    }
    return 0;
}
