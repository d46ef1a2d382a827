// What the program's root hands the services of each engine it runs in: the plug-ins of that engine (the
// position, the phone camera, the desktop webcam and the file selector answer from its messenger, while a
// second engine comes and after it has gone) and the models of its assets folder.
#include "face/camera_service.h"
#include "face/face_detection_service.h"
#include "marks/mark_camera.h"
#include "platform/file_picker.h"
#include "platform/position.h"
#include "platform/webcam_bridge.h"
#include "shell/app_services.h"

#include "pelwick/channels.h"
#include "pelwick/engine.h"
#include "pelwick/method_channel.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace darnovi;

namespace {

pelwick::EngineProject programProject() {
    return pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
}

AppServices& servicesOf(pelwick::ViewController& view) {
    return *AppServices::of(&view.engine()->qmlEngine());
}

// The engine's geolocation, camera and file-selection plug-ins, each answering with `name`'s own values: the
// latitude, a front camera called `name` and a file called `name`.
void answerAs(pelwick::Engine& engine, const QString& name, double latitude) {
    pelwick::Messenger& m = engine.messenger();
    m.setMethodHandler(
        pelwick::channels::kGeolocation, [latitude](const pelwick::MethodCall&, pelwick::MethodResponder r) {
            r.success(QVariantMap{{"latitude", latitude}, {"longitude", 37.6}, {"accuracy", 5.0}});
        });
    m.setMethodHandler(
        pelwick::channels::kCamera, [name](const pelwick::MethodCall& call, pelwick::MethodResponder r) {
            if (call.method != QLatin1String("availableCameras")) return r.notImplemented();
            r.success(QVariantList{
                QVariantMap{{"name", name}, {"lensFacing", "front"}, {"sensorOrientation", 270}}});
        });
    m.setMethodHandler(pelwick::channels::kFileSelector,
                       [name](const pelwick::MethodCall&, pelwick::MethodResponder r) {
                           r.success(QStringLiteral("/tmp/%1.png").arg(name));
                       });
}

// Which engine's plug-ins the services reached, by the values they brought back.
struct Reached {
    double latitude = 0;
    QString phoneCamera;
    QString webcam;
    QString file;
};

Reached reach(AppServices& services) {
    Reached r;
    const PositionResult position = QCoro::waitFor(services.position().determinePosition());
    if (position.position) r.latitude = position.position->latitude;
    const std::optional<CameraDescription> phone =
        QCoro::waitFor(chooseMarkCamera(true, services.camera().messenger()));
    if (phone) r.phoneCamera = phone->name;
    const CameraResult<QList<WebcamDescription>> webcams =
        QCoro::waitFor(services.webcam().availableCameras());
    if (webcams.ok() && !webcams.value->isEmpty()) r.webcam = webcams.value->first().name;
    r.file = QCoro::waitFor(pickImageFile(services.messenger())).value_or(QString());
    return r;
}

void expectReached(AppServices& services, const QString& name, double latitude) {
    const Reached r = reach(services);
    QCOMPARE(r.latitude, latitude);
    QCOMPARE(r.phoneCamera, name);
    QCOMPARE(r.webcam, name);
    QCOMPARE(r.file, QStringLiteral("/tmp/%1.png").arg(name));
}

}  // namespace

class TestEngineRoot : public QObject {
    Q_OBJECT
private slots:
    void eachEngineReachesItsOwnPlugIns() {
        auto first = std::make_unique<pelwick::ViewController>(720, 980, programProject());
        QVERIFY2(first->engine(), qPrintable(first->lastError()));
        answerAs(*first->engine(), QStringLiteral("first"), 55.1);
        expectReached(servicesOf(*first), QStringLiteral("first"), 55.1);
        {
            // A second engine, started later, reaches its own; the first still reaches its own.
            pelwick::ViewController second(720, 980, programProject());
            QVERIFY2(second.engine(), qPrintable(second.lastError()));
            answerAs(*second.engine(), QStringLiteral("second"), 56.2);
            expectReached(servicesOf(second), QStringLiteral("second"), 56.2);
            expectReached(servicesOf(*first), QStringLiteral("first"), 55.1);
        }
        // The second engine is gone: the first one's services still reach the first engine.
        expectReached(servicesOf(*first), QStringLiteral("first"), 55.1);
    }

    // The face models are looked for in the assets folder of the engine the program runs in.
    void faceModelsComeFromTheEnginesAssets() {
        // The setting that moves the models elsewhere is off for this test.
        struct Unset {
            QByteArray moved = qgetenv("PELWICK_ASSETS_DIR");
            Unset() { qunsetenv("PELWICK_ASSETS_DIR"); }
            ~Unset() {
                if (!moved.isEmpty()) qputenv("PELWICK_ASSETS_DIR", moved);
            }
        } unset;
        QTemporaryDir assets;
        pelwick::EngineProject project = programProject();
        project.assetsPath = assets.path();
        pelwick::ViewController view(720, 980, project);
        QVERIFY2(view.engine(), qPrintable(view.lastError()));
        FaceDetectionService& detection = servicesOf(view).faceDetection();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("the face detector model is missing")));
        QCoro::waitFor(detection.initialize());
        QTRY_COMPARE(detection.detectorState(), DetectorState::UNAVAILABLE);
        QVERIFY2(detection.detectorError().contains(assets.path() + QStringLiteral("/assets/")),
                 qPrintable(detection.detectorError()));
    }
};

QTEST_MAIN(TestEngineRoot)
#include "tst_engine_root.moc"
