// The reference window of the memory and start-up figures: Qt Quick Controls in the Material style, an
// ApplicationWindow of the program's size (720 x 980) with three controls (a button, a text field, a switch).
// Prints, as "key value" lines: the time to its first frame from the parent's clock reference ("--t0 NS",
// CLOCK_MONOTONIC) and from the engine's creation, then, `settle` ms later, the peak and the current resident
// set in kB. Built a second time as bench_qqc_https_reference (REFERENCE_HTTPS), linked with Qt Network: with
// --https URL it first makes one GET of URL (trusting the CA certificate --ca PATH besides the system's) and
// measures once the answer came: what any HTTPS client adds to the window (Qt Network, the TLS backend and
// OpenSSL), nothing of the program. (The plain reference does not link Qt Network at all.)
// Usage: bench_qqc_reference [--settle MS] [--t0 NS]
//        bench_qqc_https_reference --https URL [--ca PATH] [--settle MS] [--t0 NS]
#include <QFile>
#include <QGuiApplication>
#if defined(REFERENCE_HTTPS)
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#endif
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <cstdio>

#include "process_figures.h"

using namespace darnovi::bench;

namespace {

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

#if defined(REFERENCE_HTTPS)
constexpr const char* kSmapsName = "reference-https";
#else
constexpr const char* kSmapsName = "reference";
#endif

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 t0 = argumentValue(args, "--t0", monotonicNs());
    const int settle = int(argumentValue(args, "--settle", 3000));
#if defined(REFERENCE_HTTPS)
    const int httpsAt = int(args.indexOf(QStringLiteral("--https")));
    const QUrl httpsUrl = httpsAt > 0 ? QUrl(args.value(httpsAt + 1)) : QUrl();
    const int caAt = int(args.indexOf(QStringLiteral("--ca")));
    QNetworkAccessManager network;
#endif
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
            auto measure = [&] {
                std::printf("peak_kb %lld\n", static_cast<long long>(procStatusKb("VmHWM")));
                std::printf("rss_kb %lld\n", static_cast<long long>(procStatusKb("VmRSS")));
                printResidentByKind(stdout);
                std::fflush(stdout);
                saveSmaps(QString::fromLatin1(kSmapsName));
                app.quit();
            };
#if !defined(REFERENCE_HTTPS)
            QTimer::singleShot(settle, &app, measure);
#else
            if (httpsUrl.isEmpty()) return QTimer::singleShot(settle, &app, measure);
            QNetworkRequest request(httpsUrl);
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            if (caAt > 0) tls.addCaCertificates(QSslCertificate::fromPath(args.value(caAt + 1)));
            request.setSslConfiguration(tls);
            QNetworkReply* reply = network.get(request);
            // `measure` by value: this lambda runs after the one that made it has returned.
            QObject::connect(reply, &QNetworkReply::finished, &app, [&app, reply, settle, measure] {
                if (reply->error() != QNetworkReply::NoError &&
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0) {
                    std::fprintf(stderr, "the HTTPS request failed: %s\n", qPrintable(reply->errorString()));
                    app.exit(1);
                    return;
                }
                QTimer::singleShot(settle, &app, measure);
            });
#endif
        },
        Qt::QueuedConnection);
    return app.exec();
}
