#pragma once
// What a test shows of a copy of a program it ran that ended otherwise than it should (crashed, ran past its
// time, or ended without a failure line): how it ended; the crash's report from where it starts (Qt's test
// framework prints "Received signal ..." and a stack trace of every thread, the crashing thread's frames
// after its "<signal handler called>"; a sanitizer prints its "ERROR:" line and the frames below it); and the
// last lines of the output. Whatever comes from the copy is bounded: so many lines, each cut to so many
// characters.
#include <QByteArray>
#include <QByteArrayList>
#include <QProcess>

#include <utility>

namespace darnovi::test {

struct ChildOutput {
    static constexpr int kLineChars = 240;
    static constexpr int kReportLines = 40;
    static constexpr int kLastLines = 12;

    explicit ChildOutput(const QByteArray& output) : lines(output.trimmed().split('\n')) {}

    // Line `i`, cut, with its end.
    QByteArray line(qsizetype i) const {
        const QByteArray& l = lines.at(i);
        return l.left(kLineChars) + (l.size() > kLineChars ? " [cut]\n" : "\n");
    }
    // At most `count` lines from `from` on.
    QByteArray shown(qsizetype from, qsizetype count) const {
        QByteArray text;
        for (qsizetype i = qMax<qsizetype>(from, 0); i < lines.size() && i < from + count; ++i)
            text += line(i);
        return text;
    }
    // The first line at `from` or after it that holds `part`; -1 when none.
    qsizetype find(const char* part, qsizetype from = 0) const {
        for (qsizetype i = qMax<qsizetype>(from, 0); i < lines.size(); ++i)
            if (lines.at(i).contains(part)) return i;
        return -1;
    }

    // The crash's report, bounded, and the line after the last it shows; none and 0 when the output holds
    // no crash.
    std::pair<QByteArray, qsizetype> crash() const {
        qsizetype start = find("Received signal");
        if (start < 0) start = find("ERROR: ");
        if (start < 0) start = find("runtime error: ");
        if (start < 0) return {};
        const qsizetype handler = find("<signal handler called>", start);
        if (handler < 0) return {shown(start, kReportLines), start + kReportLines};
        qsizetype thread = handler;
        while (thread > start && !lines.at(thread).startsWith("Thread ")) --thread;
        // The signal with its times, the crashing thread's name, its frames from the crash down.
        return {shown(start, 2) + "...\n" + (thread > start + 1 ? line(thread) : QByteArray()) +
                    shown(handler + 1, kReportLines),
                handler + 1 + kReportLines};
    }

    QByteArrayList lines;
};

// How `child` ended (`finished` false: it ran past the test's time and was killed), with its crash's report
// and the last lines of `output`.
inline QByteArray childEnding(const QProcess& child, bool finished, const QByteArray& output) {
    const ChildOutput out(output);
    QByteArray text = !finished ? QByteArray("ran past its time and was killed")
                      : child.exitStatus() == QProcess::CrashExit
                          ? "crashed (signal " + QByteArray::number(child.exitCode()) + ")"
                          : "ended with exit code " + QByteArray::number(child.exitCode());
    const auto [crash, after] = out.crash();
    if (!crash.isEmpty()) text += "; its crash:\n" + crash;
    const qsizetype last = qMax(after, out.lines.size() - ChildOutput::kLastLines);
    if (last < out.lines.size())
        text += "; its output's last lines:\n" + out.shown(last, ChildOutput::kLastLines);
    return text;
}

}  // namespace darnovi::test
