// The camera service and the liveness query over the engine's method channels, with the native side played by
// handlers registered on the channels as a plug-in would.
#include "face/camera_service.h"
#include "pelwick/channels.h"
#include "pelwick/method_channel.h"
#include "pelwick/task_runner.h"

#include <QtTest>

#include <QCoro/QCoroTask>

using namespace darnovi;

// Plays the native side of the camera and liveness channels with lambdas on a real Messenger, then
// checks both the calls that arrived and the state the callers end up with. Before each test,
// init() puts a fresh messenger and an empty call log in place. The test then registers its
// handler, starts a coroutine and blocks on it with QCoro::waitFor. A test that registers no
// handler sees a channel without a native side. The runner is declared before the messenger built
// on it and so is destroyed after it.
class TstFaceCamera : public QObject {
    Q_OBJECT
    pelwick::TaskRunner _runner;
    std::unique_ptr<pelwick::Messenger> _messenger;
    QList<pelwick::MethodCall> _calls;

    void cameraPlugin(QVariantMap initializeAnswer, bool createFails = false) {
        // The handler runs after this function has returned, so it holds copies of both arguments;
        // the log is reached through `this`. Registering again replaces the previous behaviour.
        _messenger->setMethodHandler(pelwick::channels::kCamera,
                                     [=, this](const pelwick::MethodCall& call, pelwick::MethodResponder r) {
                                         // Logged before the method is looked at, so refused and
                                         // unknown calls count too.
                                         _calls << call;
                                         if (call.method == "create") {
                                             if (createFails)
                                                 return r.error("CameraAccessDenied", "no access");
                                             return r.success(QVariantMap{{"cameraId", 3}});
                                         }
                                         if (call.method == "initialize") return r.success(initializeAnswer);
                                         if (call.method == "dispose") return r.success();
                                         r.notImplemented();
                                     });
    }

private slots:
    // Qt Test runs this before every data row as well, so a liveness handler from one row cannot
    // answer in the next.
    void init() {
        _messenger = std::make_unique<pelwick::Messenger>(_runner);
        _calls.clear();
    }

    void startsTheCameraAndTurnsItsSize() {
        cameraPlugin({{"previewWidth", 1280.0}, {"previewHeight", 720.0}});
        CameraService camera;
        camera.setMessenger(_messenger.get());
        QVERIFY(!camera.getImageSize());
        // Nothing has been started yet, so there is no camera to dispose of and the call reports
        // failure.
        QVERIFY(!QCoro::waitFor(camera.dispose()).ok());

        QVERIFY(QCoro::waitFor(camera.startService({"front camera", "front", 270})).ok());
        // Exactly two also proves that the early dispose above sent nothing over the channel.
        QCOMPARE(_calls.size(), 2);
        QCOMPARE(_calls[0].method, QStringLiteral("create"));
        QCOMPARE(_calls[0].arguments.toMap(),
                 (QVariantMap{
                     {"cameraName", "front camera"}, {"resolutionPreset", "high"}, {"enableAudio", false}}));
        // The id from the answer to create has to be handed on to initialize.
        QCOMPARE(_calls[1].arguments.toMap(), (QVariantMap{{"cameraId", 3}}));
        // The plug-in reports 1280 × 720; the service gives the size with the sides swapped, 720 ×
        // 1280.
        QCOMPARE(*camera.getImageSize(), QSizeF(720, 1280));
        QCOMPARE(camera.cameraController()->cameraId, 3);

        QVERIFY(QCoro::waitFor(camera.dispose()).ok());
        QCOMPARE(_calls.last().method, QStringLiteral("dispose"));
        // The controller stays reachable after dispose and is only marked as disposed.
        QVERIFY(camera.cameraController()->disposed);
    }

    void failedStartReachesTheCaller() {
        CameraService camera;
        camera.setMessenger(_messenger.get());
        cameraPlugin({{"previewWidth", 640.0}}, false);  // no height
        QVERIFY(!QCoro::waitFor(camera.startService({"back", "back", 90})).ok());
        // A start that fails after create has succeeded must not leave a half-made controller
        // behind.
        QVERIFY(!camera.cameraController());
        cameraPlugin({}, true);
        const FaceStatus denied = QCoro::waitFor(camera.startService({"back", "back", 90}));
        QVERIFY(denied.error.contains("no access"));
        // An empty handler takes the native side away again, so create finds nobody to answer.
        _messenger->setMethodHandler(pelwick::channels::kCamera, {});
        QVERIFY(!QCoro::waitFor(camera.startService({"back", "back", 90})).ok());
    }

    void liveness_data() {
        QTest::addColumn<int>("answer");  // 0 false, 1 true, 2 platform error, 3 no native side, 4 not a bool
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("live");
        QTest::newRow("live") << 1 << true << true;
        QTest::newRow("not live") << 0 << true << false;
        // An error from the platform counts as a valid "not live" answer, while a silent channel
        // or a wrong type makes the query itself fail.
        QTest::newRow("platform error") << 2 << true << false;
        QTest::newRow("no native side") << 3 << false << false;
        QTest::newRow("not a boolean") << 4 << false << false;
    }
    void liveness() {
        QFETCH(int, answer);
        QFETCH(bool, ok);
        QFETCH(bool, live);
        if (answer != 3)
            _messenger->setMethodHandler(
                pelwick::channels::kLiveCheck,
                [answer](const pelwick::MethodCall& call, pelwick::MethodResponder r) {
                    if (call.method != "live_check") return r.notImplemented();
                    if (answer == 2) return r.error("LIVE", "sensor busy");
                    if (answer == 4) return r.success(QStringLiteral("yes"));
                    r.success(answer == 1);
                });
        // Has to be announced before the query runs; the test fails if the line is not logged.
        if (answer == 2) QTest::ignoreMessage(QtInfoMsg, "Failed to get livecheck level: 'sensor busy'.");
        const LiveCheckResult r = QCoro::waitFor(LiveCheck::getLiveCheck(_messenger.get()));
        QCOMPARE(r.ok(), ok);
        QCOMPARE(r.live, live);
    }
};

QTEST_GUILESS_MAIN(TstFaceCamera)
#include "tst_face_camera.moc"
