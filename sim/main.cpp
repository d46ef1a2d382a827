// platform-sim: runs the simulator until SIGTERM or SIGINT.
//   platform-sim [--port N] [--data FILE] [--cert FILE --key FILE]
// The first line on stdout is the base URL, e.g. "https://127.0.0.1:41234/".
#include "platform_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace {

// The handler writes to [1] and the notifier watches [0]; both are -1 until quitOnSignals() has
// made the pair.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed, so Qt is
// not called here. One byte is enough to make the other end readable.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
}

// Turns SIGTERM and SIGINT into a clean quit of the event loop.
bool quitOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) return false;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // The byte is never read, so the socket stays readable and the notifier would fire again
        // and again if it stayed enabled.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("platform-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in of the server platform (HTTPS and WSS)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1 (0: a free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Data set (JSON); default: built in."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption certOption(QStringLiteral("cert"), QStringLiteral("Server certificate (PEM)."),
                                        QStringLiteral("FILE"), darnovi::sim::SimOptions::defaultCertFile());
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("Server key (PEM)."),
                                       QStringLiteral("FILE"), darnovi::sim::SimOptions::defaultKeyFile());
    parser.addOptions({portOption, dataOption, certOption, keyOption});
    // Ends the process itself on --help or an unknown option.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // Checked before the cast to quint16 below: 65536 would wrap to 0 and silently mean a free
    // port. Text and negative numbers already fail in toUInt().
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "platform-sim: --port must be a number from 0 to 65535\n");
        return 2;
    }
    // Done before start(), so a signal that comes during startup leaves its byte in the socket and
    // ends the loop as soon as exec() runs.
    if (!quitOnSignals(app)) {
        std::fprintf(stderr, "platform-sim: cannot install the signal handlers\n");
        return 1;
    }

    darnovi::sim::PlatformSim sim(
        {parser.value(certOption), parser.value(keyOption), parser.value(dataOption)});
    if (sim.start(quint16(port)) == 0) {
        std::fprintf(stderr, "platform-sim: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(sim.baseUrl().toString()));
    // Stdout is fully buffered when it is a pipe, so without the flush a parent process waiting
    // for the URL would see nothing while the loop runs.
    std::fflush(stdout);
    return app.exec();
}
