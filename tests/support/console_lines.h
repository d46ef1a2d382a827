#pragma once
// The program's console lines as a test sees them. The console writes the process's standard output; while a
// ConsoleLines lives, file descriptor 1 goes into a pipe whose reader keeps every line and passes it on to
// the real output (all of it, or, when quiet, only the test framework's own log), and the descriptor is put
// back when it goes. The lines handed back are the program's: QTest's log lines, written to the same output,
// are left out. A line is what ended with a newline; a read first flushes standard output and waits until the
// reader has taken everything written before it.
//
// It reads like the QStringList the tests used to fill: lines.contains(...), lines.filter(...).size(),
// lines.join('\n'), lines.clear() (forgets what was caught so far), and all() for the list itself.
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include <unistd.h>

namespace darnovi::test {

class ConsoleLines {
public:
    enum class Echo { ALL, TEST_LOG };

    explicit ConsoleLines(Echo echo = Echo::ALL) : _echo(echo) {
        int ends[2];
        std::fflush(stdout);
        if (::pipe(ends) != 0) return;
        _saved = ::dup(1);
        if (_saved < 0 || ::dup2(ends[1], 1) < 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            if (_saved >= 0) ::close(_saved);
            _saved = -1;
            return;
        }
        ::close(ends[1]);
        _read = ends[0];
        _reader = std::thread([this] { _run(); });
    }

    // Catches nest: the inner one passes the outer one's sync lines on. They end in the reverse order.
    ~ConsoleLines() {
        if (_saved < 0) return;
        _sync(true);
        ::dup2(_saved, 1);  // the pipe's last writing end: the reader ends here at the latest
        _reader.join();
        ::close(_saved);
        ::close(_read);
    }

    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    // The program's lines caught since the start or the last clear().
    const QStringList& all() const {
        _sync(false);
        std::lock_guard lock(_mutex);
        _view = _lines;
        return _view;
    }
    void clear() {
        _sync(false);
        std::lock_guard lock(_mutex);
        _lines.clear();
    }

    template <class... A>
    bool contains(A&&... a) const {
        return all().contains(std::forward<A>(a)...);
    }
    template <class... A>
    QStringList filter(A&&... a) const {
        return all().filter(std::forward<A>(a)...);
    }
    template <class... A>
    QString join(A&&... a) const {
        return all().join(std::forward<A>(a)...);
    }
    qsizetype size() const { return all().size(); }
    bool isEmpty() const { return all().isEmpty(); }
    QString first() const { return all().value(0); }
    QString front() const { return first(); }
    QString last() const { return all().isEmpty() ? QString() : all().last(); }
    QString operator[](qsizetype i) const { return all().value(i); }

private:
    // A line no program writes, naming this catch: its reader answers it instead of keeping it, and passes on
    // another catch's.
    static constexpr const char* kSyncPrefix = "\x01console-lines-sync ";
    QByteArray _syncLine() const { return kSyncPrefix + QByteArray::number(quintptr(this), 16); }

    // QTest's plain log (results, its messages and their continuation lines, the headers and totals).
    static bool fromTestLog(const QByteArray& line) {
        static constexpr const char* kPrefixes[] = {
            "PASS   :",   "FAIL!  :",  "XFAIL  :",    "XPASS  :",    "SKIP   :",   "BPASS  :", "BFAIL  :",
            "BXPASS :",   "BXFAIL :",  "BLACKLISTED", "RESULT :",    "QDEBUG :",   "QINFO  :", "QWARN  :",
            "QCRITICAL:", "QFATAL :",  "QSYSTEM:",    "INFO   :",    "WARNING:",   "Totals:",  "Config:",
            "*********",  "   Loc: [", "   Actual",   "   Expected", "   Returned"};
        for (const char* prefix : kPrefixes)
            if (line.startsWith(prefix)) return true;
        return false;
    }

    // Writes a sync line and waits until the reader has met it; `last` makes it the reader's last line.
    void _sync(bool last) const {
        if (_saved < 0) return;
        std::fflush(stdout);
        std::unique_lock lock(_mutex);
        const quint64 wanted = ++_asked;
        if (last) _closing = true;
        lock.unlock();
        const QByteArray line = _syncLine() + '\n';
        for (qsizetype done = 0; done < line.size();) {
            const ssize_t n = ::write(1, line.constData() + done, size_t(line.size() - done));
            if (n <= 0) return;
            done += n;
        }
        lock.lock();
        _answered.wait(lock, [&] { return _met >= wanted || _ended; });
    }

    void _echoOut(const QByteArray& line) const {
        const QByteArray out = line + '\n';
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = ::write(_saved, out.constData() + done, size_t(out.size() - done));
            if (n <= 0) return;
            done += n;
        }
    }

    void _run() {
        const QByteArray own = _syncLine();
        QByteArray pending;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(_read, chunk, sizeof chunk);
            if (n <= 0) break;
            pending.append(chunk, n);
            qsizetype end;
            bool stop = false;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                std::lock_guard lock(_mutex);
                if (line == own) {
                    ++_met;
                    _answered.notify_all();
                    if (_closing && _met >= _asked) stop = true;
                    continue;
                }
                if (line.startsWith(kSyncPrefix)) {
                    _echoOut(line);
                    continue;
                }
                const bool testLog = fromTestLog(line);
                if (_echo == Echo::ALL || testLog) _echoOut(line);
                if (!testLog) _lines << QString::fromUtf8(line);
            }
            if (stop) break;
        }
        std::lock_guard lock(_mutex);
        if (!pending.isEmpty()) _echoOut(pending);
        _ended = true;
        _answered.notify_all();
    }

    const Echo _echo;
    int _saved = -1;
    int _read = -1;
    std::thread _reader;
    mutable std::mutex _mutex;
    mutable std::condition_variable _answered;
    mutable quint64 _asked = 0;
    mutable quint64 _met = 0;
    mutable bool _closing = false;
    bool _ended = false;
    QStringList _lines;
    mutable QStringList _view;
};

}  // namespace darnovi::test

namespace darnovi {
using test::ConsoleLines;
}  // namespace darnovi
