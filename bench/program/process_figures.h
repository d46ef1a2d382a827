#pragma once
// Figures a process takes of itself, shared by the program benchmarks and their reference window: a clock
// that every process of the machine shares, and the resident set from /proc.
#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QStringList>

#include <cstdio>
#include <ctime>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace darnovi::bench {

// CLOCK_MONOTONIC in nanoseconds: the same clock in every process of the machine, so a child can say how long
// after its parent started it something happened.
inline qint64 monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A field of /proc/self/status (or of process `pid`'s) in kB ("VmHWM" the peak resident set, "VmRSS" the
// current one); -1 unknown.
inline qint64 procStatusKb(const char* field, qint64 pid = 0) {
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The heap in use (allocated and not freed, all arenas) in kB; -1 unknown. Against the resident set it tells
// live data from freed space the allocator keeps.
inline qint64 liveHeapKb() {
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return qint64((m.uordblks + m.hblkhd) / 1024);
#else
    return -1;
#endif
}

// With PELWICK_BENCH_SMAPS=DIR set, /proc/self/smaps copied to DIR/<name>.smaps: the resident set by mapping,
// to tell where a figure's memory lies (scripts compare the program's and the reference's by mapping).
inline void saveSmaps(const QString& name, qint64 pid = 0) {
    const QString dir = qEnvironmentVariable("PELWICK_BENCH_SMAPS");
    if (dir.isEmpty()) return;
    QFile in(pid > 0 ? QStringLiteral("/proc/%1/smaps").arg(pid) : QStringLiteral("/proc/self/smaps"));
    QFile out(dir + QLatin1Char('/') + name + QStringLiteral(".smaps"));
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(in.readAll());
}

// The resident set by the kind of mapping, in kB, as "rss_<kind>_kb" keys: "own" the program's own libraries
// (the application library, the engine, the plug-ins and modules), "exe" the process's executable (the
// benchmark's or the reference's, not the program's), "libs" every other shared library (Qt, OpenSSL, the
// system's), "files" other mapped files (fonts, locale data), "heap" memory of no file (the heap and
// anonymous mappings: malloc's arenas, the JavaScript heap, the window's backing store, thread stacks).
inline QMap<QString, qint64> residentByKind(qint64 pid = 0) {
    QFile in(pid > 0 ? QStringLiteral("/proc/%1/smaps").arg(pid) : QStringLiteral("/proc/self/smaps"));
    QMap<QString, qint64> out{{QStringLiteral("own"), 0},
                              {QStringLiteral("exe"), 0},
                              {QStringLiteral("libs"), 0},
                              {QStringLiteral("files"), 0},
                              {QStringLiteral("heap"), 0}};
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray exe = QFile::symLinkTarget(pid > 0 ? QStringLiteral("/proc/%1/exe").arg(pid)
                                                        : QStringLiteral("/proc/self/exe"))
                               .toUtf8();
    QString kind = QStringLiteral("heap");
    for (const QByteArray& line : in.readAll().split('\n')) {
        // A mapping's line starts "start-end " (hex); its fields' lines start "Name:".
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && dash < space && !line.left(space).endsWith(':')) {
            // "start-end perms offset dev inode [path]": the path is what follows the fifth field.
            const QList<QByteArray> fields = line.simplified().split(' ');
            const QByteArray path = fields.size() > 5 ? fields.mid(5).join(' ') : QByteArray();
            const QByteArray file = path.mid(path.lastIndexOf('/') + 1);
            if (!path.startsWith('/'))
                kind = QStringLiteral("heap");
            else if (path == exe)
                kind = QStringLiteral("exe");
            else if (file == "libapp.so" || file.startsWith("libpelwick_"))
                kind = QStringLiteral("own");
            else if (file.contains(".so"))
                kind = QStringLiteral("libs");
            else
                kind = QStringLiteral("files");
        } else if (line.startsWith("Rss:")) {
            out[kind] += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return out;
}

// residentByKind() as "rss_<kind>_kb N" lines on `out`.
inline void printResidentByKind(FILE* out, qint64 pid = 0) {
    const QMap<QString, qint64> kinds = residentByKind(pid);
    for (auto it = kinds.begin(); it != kinds.end(); ++it)
        std::fprintf(out, "rss_%s_kb %lld\n", qPrintable(it.key()), static_cast<long long>(it.value()));
}

// The value after `name` among the arguments, else `fallback`.
inline qint64 argumentValue(const QStringList& args, const char* name, qint64 fallback) {
    const int i = args.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toLongLong() : fallback;
}

}  // namespace darnovi::bench
