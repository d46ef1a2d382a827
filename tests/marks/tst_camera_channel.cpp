// The camera channel: WebcamBridge against the camera plug-in's image player, and the player's own frames
// (A,R,G,B bytes of the reported size, one message per frame, shared rather than copied on the way).
#include "../support/console_lines.h"
#include "camera_test_support.h"
#include "platform/console.h"
#include "platform/webcam_bridge.h"

#include <QtTest>

#include <QCoro/QCoroTask>

using namespace darnovi;
using namespace camera_test;
using darnovi::test::scaledMs;

namespace {
void collect(WebcamBridge& bridge, int id, CameraEvent::Kind kind, QObject* context,
             std::vector<CameraSubscription>& keep, QList<CameraEvent>* into) {
    keep.push_back(bridge.listen(id, kind, context, [into](const CameraEvent& e) { into->append(e); }));
}
}  // namespace

class TstCameraChannel : public QObject {
    Q_OBJECT
    std::unique_ptr<PluginHost> _host;
    QTemporaryDir _dir;
    QString _red, _blue;
    ConsoleLines _console;

private slots:
    void initTestCase() {
        _red = save(_dir, "red.png", filled(64, 48, QColor(255, 0, 0)));
        _blue = save(_dir, "blue.png", filled(32, 24, QColor(0, 0, 255)));
    }
    void init() {
        _host = std::make_unique<PluginHost>();
        _console.clear();
    }

    void listsCamerasOrFailsOnAnUnknownLens_data() {
        QTest::addColumn<QVariantMap>("config");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("argumentError");
        QTest::newRow("two") << QVariantMap{{"cameras", QVariantList{camera("A", {_red}),
                                                                     camera("B", {_red}, "external")}}}
                             << QStringList{"A", "B"} << false;
        QTest::newRow("empty answer")
            << QVariantMap{{"replies",
                            QVariantMap{{"availableCameras", QVariantMap{{"success", QVariant()}}}}}}
            << QStringList{} << false;
        QTest::newRow("unknown lens")
            << QVariantMap{{"cameras", QVariantList{camera("A", {_red}), camera("B", {_red}, "sideways")}}}
            << QStringList{} << true;
    }
    void listsCamerasOrFailsOnAnUnknownLens() {
        QFETCH(QVariantMap, config);
        QFETCH(QStringList, names);
        QFETCH(bool, argumentError);
        _host->fakeCamera(config);
        WebcamBridge b(_host->messenger.get());
        const auto listed = QCoro::waitFor(b.availableCameras());
        if (argumentError) {
            QVERIFY(!listed.ok());
            QCOMPARE(listed.failure->kind, CameraFailure::Kind::ARGUMENT);
            QVERIFY(listed.failure->description.contains("sideways"));
            QVERIFY(_console.join('\n').contains("sideways"));
            return;
        }
        QVERIFY(listed.ok());
        QStringList got;
        for (const auto& c : *listed.value) got << c.name;
        QCOMPARE(got, names);
        if (!names.isEmpty()) {
            QCOMPARE(listed.value->at(0).lensDirection, CameraLensDirection::FRONT);
            QCOMPARE(listed.value->at(1).lensDirection, CameraLensDirection::EXTERNAL);
            QCOMPARE(listed.value->at(0).sensorOrientation, 90);
        }
    }

    void createSendsTheNameAndPresetAndReadsItsAnswer_data() {
        QTest::addColumn<QVariant>("reply");  // the fake's answer to "create"; invalid: its own
        QTest::addColumn<QString>("code");    // empty: success
        QTest::newRow("created") << QVariant() << QString();
        QTest::newRow("empty answer")
            << QVariant(QVariantMap{{"success", QVariantMap{}}}) << QString("System");
        QTest::newRow("platform error")
            << QVariant(
                   QVariantMap{{"error", QVariantMap{{"code", "CameraAccessDenied"}, {"message", "busy"}}}})
            << QString("CameraAccessDenied");
        QTest::newRow("no id") << QVariant(QVariantMap{{"success", QVariantMap{{"texture", 3}}}})
                               << QString("-");
    }
    void createSendsTheNameAndPresetAndReadsItsAnswer() {
        QFETCH(QVariant, reply);
        QFETCH(QString, code);
        QVariantMap config{{"cameras", QVariantList{camera("Cam", {_red})}}};
        if (reply.isValid()) config["replies"] = QVariantMap{{"create", reply}};
        _host->fakeCamera(config);
        WebcamBridge b(_host->messenger.get());
        const auto created = QCoro::waitFor(
            b.createCamera({"Cam", CameraLensDirection::FRONT, 0}, ResolutionPreset::VERY_HIGH));
        if (code.isEmpty()) {
            QVERIFY(created.ok());
            QVERIFY(*created.value >= 0);
        } else if (code == "-") {
            QCOMPARE(created.failure->kind, CameraFailure::Kind::OTHER);
        } else {
            QVERIFY(created.failure->isCameraException());
            QCOMPARE(created.failure->code, code);
            if (code == "System")
                QCOMPARE(created.failure->description, QStringLiteral("Cannot create camera"));
        }
    }

    void createArgumentsOnTheWire() {
        QVariantMap seen;
        _host->messenger->setMethodHandler(pelwick::channels::kCamera,
                                           [&](const pelwick::MethodCall& call, pelwick::MethodResponder r) {
                                               seen = call.arguments.toMap();
                                               r.success(QVariantMap{{"cameraId", 7}});
                                           });
        WebcamBridge b(_host->messenger.get());
        QCOMPARE(*QCoro::waitFor(b.createCamera({"USB cam", CameraLensDirection::EXTERNAL, 0},
                                                ResolutionPreset::ULTRA_HIGH))
                      .value,
                 7);
        QCOMPARE(seen,
                 (QVariantMap{
                     {"cameraName", "USB cam"}, {"resolutionPreset", "ultraHigh"}, {"enableAudio", false}}));
        const QStringList presets = {serializeResolutionPreset(ResolutionPreset::MAX),
                                     serializeResolutionPreset(ResolutionPreset::VERY_HIGH),
                                     serializeResolutionPreset(ResolutionPreset::HIGH),
                                     serializeResolutionPreset(ResolutionPreset::MEDIUM),
                                     serializeResolutionPreset(ResolutionPreset::LOW)};
        QCOMPARE(presets, (QStringList{"max", "veryHigh", "high", "medium", "low"}));
    }

    // Frames of the player arrive as A,R,G,B bytes of the size "initialize" reported; the same picture played
    // again arrives in the same buffer (nothing on the way copies it).
    void framesArriveInArgbOrderUncopied() {
        _host->fakeCamera({{"cameras", QVariantList{camera("Cam", {_red, _blue})}}});
        WebcamBridge b(_host->messenger.get());
        const int id = *QCoro::waitFor(b.createCamera({"Cam", CameraLensDirection::FRONT, 0},
                                                      ResolutionPreset::VERY_HIGH))
                            .value;
        std::vector<CameraSubscription> keep;
        QList<CameraEvent> initialized, frames;
        collect(b, id, CameraEvent::Kind::INITIALIZED, this, keep, &initialized);
        collect(b, id, CameraEvent::Kind::FRAME_AVAILABLE, this, keep, &frames);
        QVERIFY(QCoro::waitFor(b.initializeCamera(id)).ok());
        QVERIFY(initialized.isEmpty());  // raised as a task of its own
        QTRY_COMPARE(initialized.size(), 1);
        QCOMPARE(initialized[0].previewWidth, 64.0);
        QCOMPARE(initialized[0].previewHeight, 48.0);
        QTRY_VERIFY(frames.size() >= 3);
        for (const auto& f : frames) QCOMPARE(f.bytes.size(), 64 * 48 * 4);
        QCOMPARE(QByteArray(frames[0].bytes.constData(), 4),
                 QByteArray("\xff\xff\x00\x00", 4));  // opaque red
        // The blue picture is fitted into 64 × 48 with its aspect kept: blue everywhere.
        QCOMPARE(QByteArray(frames[1].bytes.constData(), 4), QByteArray("\xff\x00\x00\xff", 4));
        QCOMPARE(frames[2].bytes.constData(), frames[0].bytes.constData());
    }

    void initializeTwiceKeepsOneChannelAndRaisesTwoEvents() {
        _host->fakeCamera({{"cameras", QVariantList{camera("Cam", {_red}, "front", 1)}}});
        WebcamBridge b(_host->messenger.get());
        const int id =
            *QCoro::waitFor(b.createCamera({"Cam", CameraLensDirection::FRONT, 0}, ResolutionPreset::HIGH))
                 .value;
        std::vector<CameraSubscription> keep;
        QList<CameraEvent> initialized;
        collect(b, id, CameraEvent::Kind::INITIALIZED, this, keep, &initialized);
        QVERIFY(QCoro::waitFor(b.initializeCamera(id)).ok());
        QVERIFY(QCoro::waitFor(b.initializeCamera(id)).ok());
        QVERIFY(b.hasCameraChannel(id));
        QTRY_COMPARE(initialized.size(), 2);
    }

    void initializeWithoutAPreviewSizeFailsWithoutAnEvent() {
        _host->fakeCamera(
            {{"cameras", QVariantList{camera("Cam", {_red})}},
             {"replies",
              QVariantMap{{"initialize", QVariantMap{{"success", QVariantMap{{"previewWidth", 640}}}}}}}});
        WebcamBridge b(_host->messenger.get());
        const int id =
            *QCoro::waitFor(b.createCamera({"Cam", CameraLensDirection::FRONT, 0}, ResolutionPreset::HIGH))
                 .value;
        std::vector<CameraSubscription> keep;
        QList<CameraEvent> initialized;
        collect(b, id, CameraEvent::Kind::INITIALIZED, this, keep, &initialized);
        const CameraDone done = QCoro::waitFor(b.initializeCamera(id));
        QVERIFY(!done.ok());
        QVERIFY(!done.failure->isCameraException());
        QTest::qWait(scaledMs(50));
        QVERIFY(initialized.isEmpty());
        QVERIFY(_console.join('\n').contains("preview size"));
    }

    // Events are routed by the channel they came on and by kind; messages without their required argument or
    // of an unknown kind raise nothing and the plug-in gets an error.
    void eventsStayWithTheirCameraAndKind() {
        const QVariantList script{
            QVariantMap{{"camera", 0},
                        {"afterFrames", 1},
                        {"method", "error"},
                        {"arguments", QVariantMap{{"description", "unplugged"}}}},
            QVariantMap{{"camera", 0}, {"afterFrames", 1}, {"method", "camera_closing"}},
            QVariantMap{{"camera", 0},
                        {"afterFrames", 2},
                        {"method", "video_recorded"},
                        {"arguments", QVariantMap{{"path", "/v.mp4"}, {"maxVideoDuration", 1500}}}},
            QVariantMap{{"camera", 0},
                        {"afterFrames", 2},
                        {"method", "video_recorded"},
                        {"arguments", QVariantMap{{"path", "/w.mp4"}}}},
            QVariantMap{{"camera", 0},
                        {"afterFrames", 2},
                        {"method", "video_recorded"},
                        {"arguments", QVariantMap{{"maxVideoDuration", 10}}}},
            QVariantMap{{"camera", 0}, {"afterFrames", 3}, {"method", "error"}},
            QVariantMap{{"camera", 0}, {"afterFrames", 3}, {"method", "frame_available"}},
            QVariantMap{{"camera", 0}, {"afterFrames", 3}, {"method", "zoom_changed"}},
        };
        _host->fakeCamera(
            {{"cameras", QVariantList{camera("A", {_red}), camera("B", {_blue})}}, {"script", script}});
        WebcamBridge b(_host->messenger.get());
        const int a =
            *QCoro::waitFor(b.createCamera({"A", CameraLensDirection::FRONT, 0}, ResolutionPreset::HIGH))
                 .value;
        const int c =
            *QCoro::waitFor(b.createCamera({"B", CameraLensDirection::FRONT, 0}, ResolutionPreset::HIGH))
                 .value;
        std::vector<CameraSubscription> keep;
        QList<CameraEvent> aErrors, aClosing, aVideos, aFrames, cErrors, cClosing, cFrames;
        collect(b, a, CameraEvent::Kind::ERROR, this, keep, &aErrors);
        collect(b, a, CameraEvent::Kind::CLOSING, this, keep, &aClosing);
        collect(b, a, CameraEvent::Kind::VIDEO_RECORDED, this, keep, &aVideos);
        collect(b, a, CameraEvent::Kind::FRAME_AVAILABLE, this, keep, &aFrames);
        collect(b, c, CameraEvent::Kind::ERROR, this, keep, &cErrors);
        collect(b, c, CameraEvent::Kind::CLOSING, this, keep, &cClosing);
        collect(b, c, CameraEvent::Kind::FRAME_AVAILABLE, this, keep, &cFrames);
        QVERIFY(QCoro::waitFor(b.initializeCamera(a)).ok());
        QVERIFY(QCoro::waitFor(b.initializeCamera(c)).ok());
        QTRY_VERIFY(aFrames.size() >= 4 && cFrames.size() >= 4);
        QTRY_VERIFY(_console.join('\n').contains("zoom_changed"));

        QCOMPARE(aErrors.size(), 1);
        QCOMPARE(aErrors[0].description, QStringLiteral("unplugged"));
        QCOMPARE(aErrors[0].cameraId, a);
        QCOMPARE(aClosing.size(), 1);
        QCOMPARE(aVideos.size(), 2);
        QCOMPARE(aVideos[0].path, QStringLiteral("/v.mp4"));
        QCOMPARE(*aVideos[0].maxVideoDurationMs, 1500);
        QVERIFY(!aVideos[1].maxVideoDurationMs);
        QVERIFY(cErrors.isEmpty() && cClosing.isEmpty());
        for (const auto& f : aFrames) QCOMPARE(f.bytes.size(), 64 * 48 * 4);
        for (const auto& f : cFrames) QCOMPARE(f.bytes.size(), 32 * 24 * 4);
        const QString log = _console.join('\n');
        QVERIFY(log.contains("\"frame_available\" from camera " + QString::number(a) + " lacks \"bytes\""));
        QVERIFY(log.contains("lacks \"description\""));
        QVERIFY(log.contains("lacks \"path\""));
    }

    void disposeDropsTheChannelOnlyAfterSuccess() {
        _host->fakeCamera({{"cameras", QVariantList{camera("Cam", {_red})}}});
        WebcamBridge b(_host->messenger.get());
        const int id =
            *QCoro::waitFor(b.createCamera({"Cam", CameraLensDirection::FRONT, 0}, ResolutionPreset::HIGH))
                 .value;
        QVERIFY(QCoro::waitFor(b.initializeCamera(id)).ok());
        QVERIFY(_host->messenger->hasMethodHandler(b.cameraChannelName(id)));
        QVERIFY(QCoro::waitFor(b.dispose(id)).ok());
        QVERIFY(!b.hasCameraChannel(id));
        QVERIFY(!_host->messenger->hasMethodHandler(b.cameraChannelName(id)));
        QVERIFY(QCoro::waitFor(b.dispose(99)).ok());  // no channel: only the plug-in is asked

        _host->fakeCamera(
            {{"cameras", QVariantList{camera("Cam", {_red})}},
             {"replies", QVariantMap{{"dispose", QVariantMap{{"error", QVariantMap{{"code", "Busy"}}}}}}}});
        const int other =
            *QCoro::waitFor(b.createCamera({"Cam", CameraLensDirection::FRONT, 0}, ResolutionPreset::HIGH))
                 .value;
        QVERIFY(QCoro::waitFor(b.initializeCamera(other)).ok());
        const CameraDone refused = QCoro::waitFor(b.dispose(other));
        QCOMPARE(refused.failure->code, QStringLiteral("Busy"));
        QVERIFY(b.hasCameraChannel(other));
    }

    void noPlugInIsAFailureNotAHang() {
        WebcamBridge b(_host->messenger.get());
        const auto listed = QCoro::waitFor(b.availableCameras());
        QVERIFY(!listed.ok());
        QCOMPARE(listed.failure->kind, CameraFailure::Kind::OTHER);
    }
};

QTEST_MAIN(TstCameraChannel)
#include "tst_camera_channel.moc"
