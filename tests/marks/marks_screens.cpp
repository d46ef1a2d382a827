// Takes a picture of the desktop webcam page as the program shows it:
//   marks_screens <scenario> <out.png>
// scenarios: webcam-qr (the fake camera plays a picture; the QR mode's scan line, "Enter Text" and "Cancel"),
// webcam-photo (photo mode over the same camera), webcam-searching (no webcam); and the phone capture step
// running as an iPhone: phone-face (the own mark's camera view with the face frame), phone-qr (the scanner
// view of a colleague's code), phone-camera-error (a camera that cannot be started).
// The picture is $PELWICK_DEPS_DIR/images/astronaut.png when it is there, else a drawn one.
#include "../support/console_lines.h"
#include "face/face_detection_service.h"
#include "marks/mark_handler.h"
#include "marks/sign_in_state.h"
#include "pelwick/engine.h"
#include "pelwick/plugin_registrar.h"
#include "pelwick_plugins/plugins.h"
#include "platform/clocks.h"
#include "platform/console.h"
#include "platform/device_clock.h"
#include "shell/app_services.h"
#include "shell/navigator.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <cstdio>

using namespace darnovi;

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: marks_screens <scenario> <out.png>\n");
        return 2;
    }
    const QString scenario = QString::fromUtf8(argv[1]);
    const QString out = QString::fromUtf8(argv[2]);
    QTemporaryDir dir;
    qputenv("PELWICK_DATA_DIR", dir.filePath("data").toUtf8());
    QString picture = qEnvironmentVariable("PELWICK_DEPS_DIR") + QStringLiteral("/images/astronaut.png");
    if (!QFileInfo::exists(picture)) {
        QImage drawn(640, 480, QImage::Format_RGB32);
        drawn.fill(QColor(70, 110, 150));
        QPainter(&drawn).fillRect(220, 120, 200, 240, QColor(230, 190, 160));
        picture = dir.filePath("drawn.png");
        drawn.save(picture);
    }
    const bool phone = scenario.startsWith(QLatin1String("phone-"));
    const QVariantList cameras =
        scenario == QLatin1String("webcam-searching") ? QVariantList{}
        : phone
            ? QVariantList{QVariantMap{
                               {"name", "Front"}, {"lensFacing", "front"}, {"images", QStringList{picture}}},
                           QVariantMap{
                               {"name", "Back"}, {"lensFacing", "back"}, {"images", QStringList{picture}}}}
            : QVariantList{QVariantMap{{"name", "Demo camera"},
                                       {"images", QStringList{picture}},
                                       {"width", 1280},
                                       {"height", 720}}};
    QVariantMap fake{{"cameras", cameras}};
    if (scenario == QLatin1String("phone-camera-error"))
        fake.insert("replies", QVariantMap{{"initialize",
                                            QVariantMap{{"error", QVariantMap{{"code", "CameraAccessDenied"},
                                                                              {"message", "no access"}}}}}});
    qputenv("PELWICK_CAMERA", "fake");
    qputenv("PELWICK_FAKE_CAMERA", QJsonDocument::fromVariant(fake).toJson(QJsonDocument::Compact));
    if (phone) qputenv("PELWICK_RUN_AS", "ios");
    ConsoleLines quiet(ConsoleLines::Echo::TEST_LOG);

    pelwick::ViewController view(720, 980,
                                 pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data")));
    if (!view.engine()) return 1;
    pelwick::PluginRegistrar camera(view.engine()->messenger(), QStringLiteral("CameraPlugin"));
    CameraPluginRegisterWithRegistrar(&camera);
    pelwick::PluginRegistrar barcode(view.engine()->messenger(), QStringLiteral("BarcodeReaderPlugin"));
    BarcodeReaderPluginRegisterWithRegistrar(&barcode);
    QQuickWindow& window = view.engine()->window();
    window.show();
    QTest::qWait(500);
    if (phone) {
        QCoro::waitFor(AppServices::of(&view.engine()->qmlEngine())->faceDetection().initialize());
        MarkHandler::InProgress mark;
        mark.isArrival = true;
        mark.isFriend = scenario == QLatin1String("phone-qr");
        mark.markTimeMs = AppServices::of(&view.engine()->qmlEngine())->clocks().device.nowMs();
        OObject object;
        object.uuid = QStringLiteral("7a1b3c40-0000-4000-8000-400000000001");
        mark.object = object;
        AppServices::of(&view.engine()->qmlEngine())->marks().setInProgress(mark);
        SignInState::open(AppServices::of(&view.engine()->qmlEngine())->navigator(), false);
    } else {
        AppServices::of(&view.engine()->qmlEngine())
            ->navigator()
            .push(QStringLiteral("/webcamera"),
                  QVariantMap{{"photo", scenario == QLatin1String("webcam-photo")}});
    }
    QTest::qWait(2500);
    const QImage image = window.grabWindow();
    if (image.isNull() || !image.save(out)) {
        std::fprintf(stderr, "could not save %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
