// The reference window of the memory and start-up figures: Qt Quick Controls in the Material style, an
// ApplicationWindow of the program's size (720 x 980) with three controls (a button, a text field, a switch).
// Prints, as "key value" lines: the time to its first frame from the parent's clock reference ("--t0 NS",
// CLOCK_MONOTONIC) and from the engine's creation, then, `settle` ms later, the peak and the current resident
// set in kB.
// Usage: bench_qqc_reference [--settle MS] [--t0 NS]
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

qint64 monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

qint64 statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

const char* kQml = R"(
import QtQuick
import QtQuick.Controls.Material
ApplicationWindow {
    width: 720; height: 980; visible: true
    Material.theme: Material.Light
    Column {
        anchors.centerIn: parent
        spacing: 16
        Button { text: "Войти" }
        TextField { placeholderText: "Телефон"; width: 320 }
        Switch { text: "Запомнить" }
    }
}
)";

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto arg = [&](const char* name, qint64 fallback) {
        const int i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toLongLong() : fallback;
    };
    const qint64 t0 = arg("--t0", monotonicNs());
    const int settle = int(arg("--settle", 3000));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const qint64 engineAt = monotonicNs();
    QQmlApplicationEngine engine;
    engine.loadData(kQml);
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;
    // The swap's time is taken where the frame is swapped (the render thread with a threaded render loop).
    std::atomic<qint64> swappedAt{0};
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            qint64 none = 0;
            swappedAt.compare_exchange_strong(none, monotonicNs());
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&] {
            static bool first = true;
            if (!first) return;
            first = false;
            const qint64 at = swappedAt.load();
            std::printf("first_frame_ms %.1f\n", double(at - t0) / 1e6);
            std::printf("first_frame_from_engine_ms %.1f\n", double(at - engineAt) / 1e6);
            QTimer::singleShot(settle, &app, [&] {
                std::printf("peak_kb %lld\n", static_cast<long long>(statusKb("VmHWM")));
                std::printf("rss_kb %lld\n", static_cast<long long>(statusKb("VmRSS")));
                std::fflush(stdout);
                app.quit();
            });
        },
        Qt::QueuedConnection);
    return app.exec();
}
