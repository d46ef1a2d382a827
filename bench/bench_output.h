#pragma once
// Where a benchmark prints its figures. The program's console writes the process's standard output, and Qt's
// debug and information messages (the face pipeline's lines among them) go to the standard error; both would
// bury the figures. quietProgram() sends file descriptor 1 to /dev/null from then on and drops those
// messages (warnings and worse still reach the standard error), and figures() is the real standard output
// (stdout until then), where the benchmark prints.
//
// Call quietProgram() first, before anything catches file descriptor 1 (the tests' ConsoleLines, which
// AppTestEnv holds): a catch made before it would never see the closing line it writes there at its end,
// and would wait for it at exit. A catch made after it passes the program's lines on to /dev/null.
#include <QString>
#include <QtGlobal>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace benchout {

inline FILE*& figuresStream() {
    static FILE* out = stdout;
    return out;
}

inline FILE* figures() {
    return figuresStream();
}

inline void quietProgram() {
    if (figuresStream() != stdout) return;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    std::fflush(stdout);
    const int real = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    if (real < 0 || null < 0 || ::dup2(null, 1) < 0) {
        if (real >= 0) ::close(real);
        if (null >= 0) ::close(null);
        return;
    }
    ::close(null);
    FILE* out = ::fdopen(real, "w");
    if (!out) return;
    std::setvbuf(out, nullptr, _IOLBF, 0);
    figuresStream() = out;
}

}  // namespace benchout
