// The desktop webcam page over the camera plug-in's image player, the real barcode reader and the detection
// service with a generated detector: start-up outcomes, the photo taken once a face is seen, the first code
// read, camera errors and closing, bad frames, one frame in work at a time, and the page's opening API.
#include "../face/face_test_support.h"
#include "../support/console_lines.h"
#include "camera_test_support.h"

#include "face/face_detection_service.h"
#include "face/tflite_runtime.h"
#include "marks/mark_handler.h"
#include "marks/scanner_screen_windows_state.h"
#include "marks/webcam_page.h"
#include "platform/console.h"
#include "shell/navigator.h"
#include "storage/local_stores.h"

#include <QSignalSpy>
#include <QtTest>

#include <QCoro/QCoroTask>

using namespace darnovi;
using namespace camera_test;
using darnovi::test::scaledMs;

namespace {
QImage toQImage(const face_test::RgbImage& img) {
    QImage q(img.width, img.height, QImage::Format_RGB888);
    for (int y = 0; y < img.height; ++y) std::memcpy(q.scanLine(y), img.pixel(0, y), size_t(img.width) * 3);
    return q;
}
const QString kUuidCode = QStringLiteral("http://3f2b8c1e-9d4a-4e7b-a1c2-5d6e7f809a1b");
}  // namespace

class TstWebcamPage : public QObject {
    Q_OBJECT
    std::unique_ptr<PluginHost> _host;
    std::unique_ptr<WebcamBridge> _bridge;
    TfLiteLibrary _tflite;  // goes after the face services
    std::unique_ptr<FaceDetectionService> _faces;
    QTemporaryDir _dir;
    QString _black, _face, _qr;
    ConsoleLines _console;

    // Where the photo mode hands its photo.
    MarksDataBaseService _markStore{_dir.path()};
    MarkQueue _markQueue{_markStore};
    MarkHandler _marks{_markQueue, Platform::DESKTOP};

    std::unique_ptr<ScannerScreenWindowsState> page(bool photo) {
        return std::make_unique<ScannerScreenWindowsState>(*_bridge, *_faces, _host->messenger.get(), photo,
                                                           &_marks);
    }

private slots:
    void initTestCase() {
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtInfoMsg) fprintf(stderr, "%s\n", qPrintable(text));
        });
        _black = save(_dir, "black.png", filled(1280, 720, Qt::black));
        _face = save(_dir, "face.png", toQImage(face_test::patchImage(1280, 720, face_test::kProbeA)));
        _qr = save(_dir, "qr.png", qrPicture(1280, 720, kUuidCode.toStdString()));
    }
    void init() {
        _bridge.reset();  // it removes its handlers from the messenger it was made on: before that one goes
        _host = std::make_unique<PluginHost>();
        _bridge = std::make_unique<WebcamBridge>(_host->messenger.get());
        _faces = std::make_unique<FaceDetectionService>(_tflite, Platform::DESKTOP);
        _faces->setModelPath(face_test::model("detector_patch"));
        _console.clear();
    }
    void cleanup() {
        if (_faces) _faces->waitForIdle();
    }

    void startUpOutcomes_data() {
        QTest::addColumn<QVariantMap>("config");
        QTest::addColumn<int>("reader");  // 0 the real one, 1 a platform error on "init", 2 none
        QTest::addColumn<bool>("searching");
        QTest::addColumn<bool>("opened");
        const QVariantList one{camera("Webcam", {_black})};
        QTest::newRow("opened") << QVariantMap{{"cameras", one}} << 0 << false << true;
        QTest::newRow("no webcam") << QVariantMap{{"cameras", QVariantList{}}} << 0 << true << false;
        QTest::newRow("create refused")
            << QVariantMap{{"cameras", one},
                           {"replies",
                            QVariantMap{
                                {"create",
                                 QVariantMap{{"error", QVariantMap{{"code", "CameraAccessDenied"}}}}}}}}
            << 0 << false << false;
        QTest::newRow("initialize refused")
            << QVariantMap{{"cameras", one},
                           {"replies", QVariantMap{{"initialize",
                                                    QVariantMap{{"error", QVariantMap{{"code", "Busy"}}}}}}}}
            << 0 << false << false;
        QTest::newRow("reader platform error") << QVariantMap{{"cameras", one}} << 1 << false << false;
        QTest::newRow("no reader") << QVariantMap{{"cameras", one}} << 2 << true << false;
    }
    void startUpOutcomes() {
        QFETCH(QVariantMap, config);
        QFETCH(int, reader);
        QFETCH(bool, searching);
        QFETCH(bool, opened);
        _host->fakeCamera(config);
        if (reader == 0) _host->barcodeReader();
        if (reader == 1)
            _host->messenger->setMethodHandler(pelwick::channels::kBarcodeReader,
                                               [](const pelwick::MethodCall&, pelwick::MethodResponder r) {
                                                   r.error("LicenseError", "no licence");
                                               });
        auto p = page(false);
        QCoro::waitFor(p->initCamera());
        if (opened) QTRY_VERIFY(p->initialized());
        QTest::qWait(scaledMs(50));
        QCOMPARE(p->searching(), searching);
        QCOMPARE(p->initialized(), opened);
        QCOMPARE(p->cameraId() >= 0, opened);
        QCOMPARE(p->previewSize().has_value(), opened);
        if (opened) QCOMPARE(*p->previewSize(), QSizeF(1280, 720));
        QVERIFY(!p->finished());
    }

    void qrModeClosesWithTheFirstCodeRead() {
        _host->fakeCamera(
            {{"cameras", QVariantList{camera("Webcam", {_black, _black, _qr}), camera("Second", {_qr})}}});
        _host->barcodeReader();
        auto p = page(false);
        QSignalSpy closed(p.get(), &ScannerScreenWindowsState::closeRequested);
        QSignalSpy handled(p.get(), &ScannerScreenWindowsState::frameHandled);
        p->start();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, scaledMs(10000));
        QCOMPARE(closed[0][0].toString(), kUuidCode);
        QVERIFY(handled.size() >= 3);  // two frames without a code first: the first camera was opened
        QCOMPARE(p->cameraNames(), (QStringList{"Webcam", "Second"}));
        QCOMPARE(p->title(), QStringLiteral("Наведите камеру на QR-код сотрудника"));
        const int after = handled.size();
        QTest::qWait(scaledMs(100));
        QCOMPARE(handled.size(), after);  // closed: no frame is worked on any more
        QCOMPARE(closed.size(), 1);
    }

    void photoModeKeepsTheFirstFrameWithAFace() {
        _host->fakeCamera({{"cameras", QVariantList{camera("Webcam", {_black, _face})}}});
        auto p = page(true);
        QSignalSpy closed(p.get(), &ScannerScreenWindowsState::closeRequested);
        p->start();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, scaledMs(10000));
        QVERIFY(p->photoTaken());
        const QString base64 = closed[0][0].toMap().value("photo").toString();
        QCOMPARE(base64, p->photoBase64());
        QCOMPARE(_marks.photo(), std::optional<QString>(base64));
        QImage photo;
        QVERIFY(photo.loadFromData(QByteArray::fromBase64(base64.toLatin1()), "JPEG"));
        QCOMPARE(photo.size(), QSize(853, 480));
        QVERIFY(qGray(photo.pixel(0, 0)) < 30);  // the black corner of the face frame
        const QString log = _console.join('\n');
        QVERIFY(log.contains("Face detection: no face"));
        QVERIFY(log.contains("Face detection: face at"));
        QTest::qWait(scaledMs(100));
        QCOMPARE(closed.size(), 1);
        QCOMPARE(p->title(), QStringLiteral("Сделайте фото сотрудника"));
    }

    // Where no detector model can be loaded, the face frame is not taken for "no face": the page says so
    // once, works on no more frames, lets the camera go, and closes with the detector's absence, without a
    // photo.
    void noDetectorIsSaidAndNoPhotoIsTaken() {
        _faces->setModelPath(QStringLiteral("/nonexistent/ulffd_landmark.tflite"));
        _faces->setShortRangeModelPath(QStringLiteral("/nonexistent/face_detection_short_range.tflite"));
        _host->fakeCamera({{"cameras", QVariantList{camera("Webcam", {_face})}}});
        auto p = page(true);
        QSignalSpy closed(p.get(), &ScannerScreenWindowsState::closeRequested);
        QSignalSpy handled(p.get(), &ScannerScreenWindowsState::frameHandled);
        int id = -1;
        connect(p.get(), &ScannerScreenWindowsState::changed, this,
                [&] { id = std::max(id, p->cameraId()); });
        p->start();
        QTRY_VERIFY_WITH_TIMEOUT(p->detectorUnavailable(), scaledMs(10000));
        QVERIFY(id >= 0);  // the camera was open
        QTRY_VERIFY(!_bridge->hasCameraChannel(id));
        QTRY_COMPARE(p->cameraId(), -1);
        QTest::qWait(scaledMs(100));
        QCOMPARE(handled.size(), 1);
        QVERIFY(!p->photoTaken());
        QVERIFY(closed.isEmpty());
        QCOMPARE(p->unavailableText(), QStringLiteral("Распознавание лиц недоступно"));
        const QString log = _console.join('\n');
        QCOMPARE(log.count("face detector unavailable: the face detector model is missing"), 1);
        QVERIFY(!log.contains("Face detection: no face"));
        p->cancel();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed[0][0], QVariant(QVariantMap{{"detectorUnavailable", true}}));
        const WebcamPageResult result = webcamPageResult(WebcamPageMode::PHOTO, closed[0][0]);
        QVERIFY(result.detectorUnavailable && result.photo.isEmpty());
    }

    // The real detector on real photographs played as a 1280 × 720 webcam: the brick wall gives no face, the
    // astronaut's frame is kept.
    void theRealDetectorFindsTheFaceInThePlayedPhoto() {
        const QString images = QStringLiteral(PELWICK_DEPS_DIR "/images/");
        if (!QFile::exists(images + "astronaut.png") || !QFile::exists(images + "brick.png"))
            QSKIP("scripts/setup has not fetched the test photographs");
        _faces->setModelPath(
            QStringLiteral("/nonexistent/ulffd_landmark.tflite"));  // the short-range detector
        const QVariantMap cam{{"name", "Webcam"},
                              {"images", QStringList{images + "brick.png", images + "astronaut.png"}},
                              {"fps", 30},
                              {"width", 1280},
                              {"height", 720}};
        _host->fakeCamera({{"cameras", QVariantList{cam}}});
        auto p = page(true);
        QSignalSpy closed(p.get(), &ScannerScreenWindowsState::closeRequested);
        p->start();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, scaledMs(15000));
        QImage photo;
        QVERIFY(photo.loadFromData(QByteArray::fromBase64(p->photoBase64().toLatin1()), "JPEG"));
        QCOMPARE(photo.size(), QSize(853, 480));
        const QString log = _console.join('\n');
        QVERIFY2(log.indexOf("Face detection: no face") < log.indexOf("Face detection: face at"),
                 qPrintable(log.left(2000)));
    }

    // While the barcode reader works on a frame, the frames that arrive are dropped, not queued.
    void oneFrameInWorkAtATime() {
        _host->fakeCamera({{"cameras", QVariantList{camera("Webcam", {_black})}}});
        std::vector<pelwick::MethodResponder> held;
        int decodes = 0;
        _host->messenger->setMethodHandler(pelwick::channels::kBarcodeReader,
                                           [&](const pelwick::MethodCall& call, pelwick::MethodResponder r) {
                                               if (call.method != "decodeImageBuffer") return r.success();
                                               ++decodes;
                                               const QVariantMap args = call.arguments.toMap();
                                               QCOMPARE(args.value("stride").toInt(), 1280 * 4);
                                               QCOMPARE(args.value("format").toInt(), 7);
                                               held.push_back(std::move(r));
                                           });
        auto p = page(false);
        p->start();
        QTRY_COMPARE(decodes, 1);
        QTest::qWait(scaledMs(150));  // about nine more frames
        QCOMPARE(decodes, 1);
        held.back().success(QVariantList{});
        QTRY_COMPARE(decodes, 2);
        // Two codes: the first in the reader's order wins, whatever its size or bytes.
        const QString big = QString::fromLatin1(QByteArray(10 * 1024, '\xe9'));
        QSignalSpy closed(p.get(), &ScannerScreenWindowsState::closeRequested);
        held.back().success(
            QVariantList{QVariantMap{{"barcodeText", big}}, QVariantMap{{"barcodeText", "B"}}});
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed[0][0].toString(), big);
        held.clear();
    }

    void cameraErrorsReopenAndClosingIsShown() {
        const QVariantList script{QVariantMap{{"afterFrames", 2}, {"method", "camera_closing"}},
                                  QVariantMap{{"afterFrames", 3},
                                              {"method", "error"},
                                              {"arguments", QVariantMap{{"description", "unplugged"}}}}};
        _host->fakeCamera({{"cameras", QVariantList{camera("Webcam", {_black})}}, {"script", script}});
        auto p = page(true);
        QSignalSpy messages(p.get(), &ScannerScreenWindowsState::message);
        p->start();
        QTRY_VERIFY(p->initialized());
        const int first = p->cameraId();
        QTRY_VERIFY(messages.size() >= 2);
        QCOMPARE(messages[0][0].toString(), QStringLiteral("Camera is closing"));
        QCOMPARE(messages[0][1].toInt(), 1000);
        QCOMPARE(messages[1][0].toString(), QStringLiteral("Error: unplugged"));
        QTRY_VERIFY(p->initialized() && p->cameraId() > first);
        QTRY_VERIFY(!_bridge->hasCameraChannel(first));
    }

    void aFrameOfTheWrongLengthIsLoggedAndSkipped() {
        const QVariantList script{
            QVariantMap{{"afterFrames", 1},
                        {"method", "frame_available"},
                        {"arguments", QVariantMap{{"bytesLength", 1000}}}},
            QVariantMap{{"afterFrames", 1},
                        {"method", "frame_available"},
                        {"arguments", QVariantMap{{"bytesLength", 1280 * 720 * 4 + 4}}}}};
        _host->fakeCamera(
            {{"cameras", QVariantList{camera("Webcam", {_qr}, "front", 2)}}, {"script", script}});
        _host->barcodeReader();
        auto p = page(false);
        QSignalSpy closed(p.get(), &ScannerScreenWindowsState::closeRequested);
        p->start();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, scaledMs(10000));
        QCOMPARE(closed[0][0].toString(), kUuidCode);
        QTRY_VERIFY(
            _console.join('\n').contains("Camera frame of 1000 bytes does not hold 1280 × 720 pixels"));
    }

    void theViewClosesWithATypedCodeOrNothing_data() {
        QTest::addColumn<bool>("photo");
        QTest::addColumn<QString>("typed");  // "-": cancelled
        QTest::addColumn<QVariant>("result");
        QTest::newRow("typed") << false << "http://abc" << QVariant(QStringLiteral("http://abc"));
        QTest::newRow("empty") << false << "" << QVariant();
        QTest::newRow("cancel") << false << "-" << QVariant();
        QTest::newRow("photo cancel") << true << "-" << QVariant();
    }
    void theViewClosesWithATypedCodeOrNothing() {
        QFETCH(bool, photo);
        QFETCH(QString, typed);
        QFETCH(QVariant, result);
        _host->fakeCamera({{"cameras", QVariantList{}}});
        auto p = page(photo);
        QSignalSpy closed(p.get(), &ScannerScreenWindowsState::closeRequested);
        if (typed == "-")
            p->cancel();
        else
            p->submitText(typed);
        p->cancel();  // once only
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed[0][0], result);
    }

    // The page goes while its camera is being created, while it is being initialised, or once it is open:
    // the camera is disposed all the same, once (a created camera as soon as its id comes). The control
    // channel answers as the test says and holds back the answer of the step the page is at.
    void aClosedPageDisposesItsCamera_data() {
        QTest::addColumn<QString>("heldStep");  // the control method whose answer waits; "" none
        QTest::newRow("while creating") << "create";
        QTest::newRow("while initialising") << "initialize";
        QTest::newRow("open") << "";
    }
    void aClosedPageDisposesItsCamera() {
        QFETCH(QString, heldStep);
        constexpr int kId = 7;
        QStringList calls;
        QList<int> disposed;
        std::optional<pelwick::MethodResponder> held;
        const auto answer = [&](const QString& method, pelwick::MethodResponder& r) {
            if (method == "availableCameras")
                r.success(QVariantList{QVariantMap{{"name", "Webcam"}, {"lensFacing", "front"}}});
            else if (method == "create")
                r.success(QVariantMap{{"cameraId", kId}});
            else if (method == "initialize")
                r.success(QVariantMap{{"previewWidth", 640.0}, {"previewHeight", 480.0}});
            else
                r.success();
        };
        _host->messenger->setMethodHandler(
            pelwick::channels::kCamera, [&](const pelwick::MethodCall& call, pelwick::MethodResponder r) {
                calls << call.method;
                if (call.method == "dispose") disposed << call.arguments.toMap().value("cameraId").toInt();
                if (call.method == heldStep)
                    held.emplace(std::move(r));
                else
                    answer(call.method, r);
            });
        auto p = page(true);
        p->start();
        if (heldStep.isEmpty()) {
            QTRY_VERIFY(p->initialized());
            QCOMPARE(p->cameraId(), kId);
        } else {
            QTRY_VERIFY(held.has_value());
        }
        p.reset();
        if (held) answer(heldStep, *held);
        QTRY_COMPARE(disposed, QList<int>{kId});
        QTest::qWait(scaledMs(50));
        QCOMPARE(disposed, QList<int>{kId});
        QCOMPARE(calls.count("create"), 1);
        _host->messenger->setMethodHandler(pelwick::channels::kCamera, {});
    }

    // Over the image player: once disposed, the camera's channel is gone.
    void aClosedPageClosesThePlayersCamera() {
        _host->fakeCamera({{"cameras", QVariantList{camera("Webcam", {_black})}}});
        auto p = page(true);
        p->start();
        QTRY_VERIFY(p->initialized());
        const int id = p->cameraId();
        QVERIFY(_bridge->hasCameraChannel(id));
        p.reset();
        QTRY_VERIFY(!_bridge->hasCameraChannel(id));
    }

    void openingThePageWaitsForItsResult() {
        Navigator navigator(Platform::DESKTOP, nullptr);
        // The page closes by itself with a code.
        QObject::connect(&navigator, &Navigator::pushed, &navigator,
                         [&](const QString&, const QUrl&, const QVariant& argument) {
                             QMetaObject::invokeMethod(
                                 &navigator,
                                 [&navigator, argument] {
                                     navigator.pop(argument.toMap().value("photo").toBool()
                                                       ? QVariant(QVariantMap{{"photo", "QUJD"}})
                                                       : QVariant(QStringLiteral("http://x")));
                                 },
                                 Qt::QueuedConnection);
                         });
        const WebcamPageResult qr = QCoro::waitFor(openWebcamPage(navigator, WebcamPageMode::QR));
        QCOMPARE(qr.code, QStringLiteral("http://x"));
        QVERIFY(qr.photo.isEmpty());
        const WebcamPageResult photo = QCoro::waitFor(openWebcamPage(navigator, WebcamPageMode::PHOTO));
        QCOMPARE(photo.photo, QStringLiteral("QUJD"));
        QCOMPARE(navigator.depth(), 0);

        // A route that replaces everything ends the wait with nothing.
        Navigator other(Platform::DESKTOP, nullptr);
        QObject::connect(&other, &Navigator::pushed, &other, [&other](const QString& route) {
            if (route == "/webcamera")
                QMetaObject::invokeMethod(
                    &other, [&other] { other.pushAndClear("/auth"); }, Qt::QueuedConnection);
        });
        const WebcamPageResult gone = QCoro::waitFor(openWebcamPage(other, WebcamPageMode::QR));
        QVERIFY(gone.code.isEmpty() && gone.photo.isEmpty());
    }
};

QTEST_MAIN(TstWebcamPage)
#include "tst_webcam_page.moc"
