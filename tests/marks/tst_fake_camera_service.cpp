// The phone camera service over the camera plug-in's image player: the camera opens at the pictures' size,
// its frames reach the camera platform's stream and the service's own frame stream.
#include "camera_test_support.h"
#include "face/camera_service.h"
#include "platform/webcam_bridge.h"

#include <QtTest>

#include <QCoro/QCoroTask>

using namespace darnovi;
using namespace camera_test;

class TstFakeCameraService : public QObject {
    Q_OBJECT
private slots:
    void theServiceOpensThePlayerAndFramesFlow() {
        QTemporaryDir dir;
        PluginHost host;
        host.fakeCamera(
            {{"cameras",
              QVariantList{camera("Back", {save(dir, "a.png", filled(1280, 720, Qt::green))}, "back")}}});
        CameraService service;
        service.setMessenger(host.messenger.get());
        QVERIFY(QCoro::waitFor(service.startService({"Back", "back", 90})).ok());
        QCOMPARE(*service.getImageSize(), QSizeF(720, 1280));
        const int id = service.cameraController()->cameraId;

        WebcamBridge bridge(host.messenger.get());
        int frames = 0;
        auto subscription = bridge.onFrameAvailable(id, this, [&](const CameraEvent& e) {
            if (e.bytes.size() == 1280 * 720 * 4) ++frames;
        });
        QVERIFY(QCoro::waitFor(bridge.initializeCamera(id)).ok());  // opens the camera's channel
        QTRY_VERIFY(frames >= 2);
        QVERIFY(QCoro::waitFor(service.dispose()).ok());
        QVERIFY(
            !QCoro::waitFor(service.startService({"Front", "front", 270})).ok());  // not one of the fake's
    }

    // A disposal still waiting for the plug-in when the service goes (the engine's services go before its
    // messenger) ends with an error when the messenger ends the call, without touching the service.
    void aDisposalOutlivesItsService() {
        QTemporaryDir dir;
        PluginHost host;
        host.fakeCamera({{"cameras", QVariantList{camera(
                                         "Back", {save(dir, "a.png", filled(8, 8, Qt::green))}, "back")}}});
        auto service = std::make_unique<CameraService>();
        service->setMessenger(host.messenger.get());
        QVERIFY(QCoro::waitFor(service->startService({"Back", "back", 90})).ok());
        QCoro::Task<FaceStatus> disposal = service->dispose();
        QVERIFY(!disposal.isReady());
        service.reset();
        host.messenger.reset();
        QVERIFY(disposal.isReady());
        QCOMPARE(QCoro::waitFor(disposal).error, QStringLiteral("the camera service is gone"));
    }

    // The frame stream: the player's frames arrive as BGRA camera frames of the preview size (A,R,G,B read
    // backwards), a frame of another length is logged and skipped, and stopping fails once it has stopped.
    void theFrameStreamTurnsFramesAndSkipsBadOnes() {
        QTemporaryDir dir;
        PluginHost host;
        const QVariantList script{QVariantMap{{"afterFrames", 2},
                                              {"method", "frame_available"},
                                              {"arguments", QVariantMap{{"bytesLength", 12}}}}};
        host.fakeCamera({{"cameras", QVariantList{camera(
                                         "Front", {save(dir, "a.png", filled(4, 2, QColor(10, 20, 30)))})}},
                         {"script", script}});
        CameraService service;
        service.setMessenger(host.messenger.get());
        QVERIFY(!service.startImageStream(this, [](const CameraFrame&) {}).ok());  // no camera yet
        QVERIFY(QCoro::waitFor(service.startService({})).ok());  // no name: the first camera
        QCOMPARE(service.cameraController()->description.name, QStringLiteral("Front"));
        QStringList log;
        static QStringList* lines = &log;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines->append(text); });
        QList<CameraFrame> frames;
        QVERIFY(service.startImageStream(this, [&](const CameraFrame& f) { frames << f; }).ok());
        QVERIFY(!service.startImageStream(this, [](const CameraFrame&) {}).ok());  // one stream at a time
        QTRY_VERIFY(frames.size() >= 3);
        QTRY_VERIFY(log.join('\n').contains("frame skipped: 12 bytes for 4 x 2"));
        qInstallMessageHandler(previous);
        const CameraFrame& f = frames.first();
        QCOMPARE(f.format, FrameFormat::BGRA8888);
        QCOMPARE(f.width, 4);
        QCOMPARE(f.planes.at(0).bytes.left(4), QByteArray("\x1e\x14\x0a\xff", 4));
        QVERIFY(service.stopImageStream().ok());
        QVERIFY(!service.stopImageStream().ok());
        QVERIFY(QCoro::waitFor(service.dispose()).ok());
        QVERIFY(!service.startImageStream(this, [](const CameraFrame&) {}).ok());  // disposed
    }
};

QTEST_MAIN(TstFakeCameraService)
#include "tst_fake_camera_service.moc"
