#pragma once
// Figures a process takes of itself, shared by the program benchmarks and their reference window: a clock
// that every process of the machine shares, and the resident set from /proc.
#include <QByteArray>
#include <QFile>
#include <QStringList>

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

// The value after `name` among the arguments, else `fallback`.
inline qint64 argumentValue(const QStringList& args, const char* name, qint64 fallback) {
    const int i = args.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toLongLong() : fallback;
}

}  // namespace darnovi::bench
