// The phone side of the capture step against the simulator, with the camera plug-in's image player as the
// phone camera (the astronaut's photograph, or a brick wall without a face), the real short-range detector
// and the real embedding model: the own mark verified and sent, a face never found, the seventh miss and the
// frames dropped meanwhile, the third failed server face search, a mark whose user leaves before the sheet,
// the QR scanner reading a colleague's code (and the 12 s limit standing down), and a camera that fails.
// The program runs as an iPhone here: its frames are examined as they come, without the Android turn.
#include "app_test_env.h"
#include "camera_test_support.h"
#include "capture_test_support.h"

#include "face/camera_service.h"
#include "face/face_detection_service.h"
#include "face/face_net_service.h"
#include "marks/mark_handler.h"
#include "marks/scanner_overlay.h"
#include "marks/sign_in_state.h"
#include "platform/platform.h"
#include "storage/local_stores.h"

#include <QSignalSpy>

#include <functional>

using namespace darnovi;
using namespace darnovi::test;
using namespace camera_test;
using namespace capture_test;

namespace {
const QString kSearch = QStringLiteral("/quarnApi/recognize/search-by-image");
const QString kImages = QStringLiteral(PELWICK_DEPS_DIR "/images/");

bool isJpeg(const Json& base64) {
    QImage photo;
    return base64.is_string() &&
           photo.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(base64.get<std::string>())),
                              "JPEG");
}
}  // namespace

class TestPhoneCapture : public QObject, capture_test::CaptureFixture {
    Q_OBJECT
    QTemporaryDir _pictures;
    std::unique_ptr<PluginHost> _host;

    // The phone camera: one front and one back camera playing `images` (30 frames a second, looping), and
    // the fake's scripted messages and replies.
    void playCamera(const QStringList& images, const QVariantList& script = {},
                    const QVariantMap& replies = {}) {
        _host = std::make_unique<PluginHost>();
        _host->fakeCamera({{"cameras", QVariantList{camera("Front", images, "front", 30),
                                                    camera("Back", images, "back", 30)}},
                           {"script", script},
                           {"replies", replies}});
        _host->barcodeReader();
        phoneCamera().setMessenger(_host->messenger.get());
    }

    CameraService& phoneCamera() { return _services->device.camera(); }

    // The short-range detector (the other model is not shipped) on the phones' worker, and the embedding
    // model, in this test's services.
    bool prepareFaces() {
        FaceDetectionService& detection = _services->device.faceDetection();
        detection.setModelPath(QStringLiteral("/nonexistent/ulffd_landmark.tflite"));
        QCoro::waitFor(detection.initialize());
        FaceNetService& faces = _services->device.faceNet();
        faces.loadModel();
        return faces.hasModel();
    }

    void prepareMark(bool isFriend) {
        capture_test::prepareMark(marks(), _services->clocks.device, isFriend);
    }

    // Opens the step in place of the marks screen (over the dashboard) and starts it.
    std::unique_ptr<SignInState> openStep(int timeLimitMs = 60000) {
        nav().push(QStringLiteral("/dashboard"));
        nav().push(QStringLiteral("/marks"));
        if (!SignInState::open(nav(), true)) return {};
        auto step = std::make_unique<SignInState>(*_services);
        step->setTimeLimitForTesting(timeLimitMs);
        step->start();
        return step;
    }

    // The reference embedding of the astronaut's face, stored for `uuid` (and for no one else).
    bool storeAstronautFor(const QString& uuid) {
        const std::optional<CameraFrame> frame =
            CameraService::frameOfArgb(argbOf(QImage(kImages + "astronaut.png")), 512, 512);
        if (!frame) return false;
        auto detecting = _services->device.faceDetection().getFacesFromImage(*frame);
        const DetectionResult found = QCoro::waitFor(std::move(detecting));
        if (!found.bbox) return false;
        FaceNetService& faces = _services->device.faceNet();
        if (!faces.setCurrentPrediction(*frame, *found.bbox).ok()) return false;
        if (!_services->storage.embeddings().cleanDB().ok) return false;
        faces.saveCurrentPrediction(uuid);
        return _services->storage.embeddings().contains(uuid);
    }

    static QByteArray argbOf(const QImage& picture) {
        const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
        QByteArray bytes(qsizetype(image.width()) * image.height() * 4, Qt::Uninitialized);
        char* out = bytes.data();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                *out++ = char(qAlpha(p));
                *out++ = char(qRed(p));
                *out++ = char(qGreen(p));
                *out++ = char(qBlue(p));
            }
        return bytes;
    }

    std::vector<Json> sentMarks() const { return capture_test::sentMarks(_env); }

    int linesWith(const QString& text) const {
        int n = 0;
        for (const QString& line : _env.lines.all()) n += line.startsWith(text) ? 1 : 0;
        return n;
    }

    // Waits until the step has left its page (to the dashboard under the result sheet, to an error page, to
    // the server's choice), or `alsoEnds` holds: only that ends the wait, as the frames examined before it
    // (real inference) take what the machine takes, seven of them far longer on a busy machine than alone.
    bool waitStepEnds(const std::function<bool()>& alsoEnds = {}) {
        return QTest::qWaitFor(
            [&] { return nav().currentRoute() != SignInState::kPageName || (alsoEnds && alsoEnds()); },
            kNoBoundMs);
    }
    // The step ended on that page.
    bool waitRoute(const QString& route) { return waitStepEnds() && nav().currentRoute() == route; }
    // The step ended with the result sheet.
    bool waitResultSheet() {
        if (!waitStepEnds()) return false;
        return QTest::qWaitFor([&] { return nav().sheetRoute() == QLatin1String("/recsuccess"); },
                               scaledMs(5000));
    }

private slots:
    void initTestCase() {
        if (!QFile::exists(kImages + "astronaut.png") || !QFile::exists(kImages + "brick.png"))
            QSKIP("scripts/setup has not fetched the test photographs");
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        QVERIFY(_env.signInDemo());
    }

    void init() {
        QVERIFY(beginTest(Platform::IOS));
        QVERIFY(_services->storage.embeddings().loadDB().ok);
        QVERIFY(prepareFaces());
    }

    void cleanup() {
        // The step released its camera; the player stops before the next test's starts.
        if (_services)
            QTRY_VERIFY(!phoneCamera().cameraController() || phoneCamera().cameraController()->disposed);
        closeScreens();
        _host.reset();
    }

    // The own mark: the user's face is found in the front camera's frames, matched with the stored
    // reference and sent with the frame's photo; the result sheet names the user, the recent mark is kept,
    // and the camera is released when the step has gone.
    void ownMarkVerifiedAndSent() {
        playCamera({kImages + "astronaut.png"});
        QVERIFY(storeAstronautFor(kEmployee1));
        prepareMark(false);
        auto step = openStep();
        QCOMPARE(step->mode(), SignInState::Mode::FACE);
        QVERIFY(waitResultSheet());
        QCOMPARE(nav().sheetArgument().toString(), QStringLiteral("Иванова Анна Сергеевна"));
        QCOMPARE(nav().currentRoute(), QStringLiteral("/dashboard"));
        QCOMPARE(phoneCamera().cameraController()->description.lensDirection, QStringLiteral("front"));
        QVERIFY(step->frameCount() > SignInState::kSkipFrames);
        QVERIFY(step->isDone());
        QCOMPARE(step->failCount(), 0);
        const std::vector<Json> sent = sentMarks();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(js(sent[0]["employee_uuid"]), QString(kEmployee1));
        QVERIFY(sent[0]["is_on_object"] == Json(true));
        QImage photo;
        QVERIFY(photo.loadFromData(QByteArray::fromBase64(js(sent[0]["photo_content_encoded"]).toLatin1()),
                                   "JPEG"));
        QCOMPARE(photo.size(), QSize(480, 480));
        QVERIFY(!_services->storage.recentMarks().checkCanMakeMarkNow(kEmployee1,
                                                                      _services->clocks.device.nowMs()));
        QCOMPARE(_services->markQueue.count(), 0);
        step.reset();
        QTRY_VERIFY(phoneCamera().cameraController()->disposed);
    }

    // The organisation wants a photo with a position mark: the first face seen is photographed and sent
    // without any matching, even with no reference stored.
    void ownPositionMarkSendsThePhotoWithoutMatching() {
        marks().setOrganizationSettings(settingsWith("qr", false, true));
        playCamera({kImages + "astronaut.png"});
        QVERIFY(_services->storage.embeddings().cleanDB().ok);
        prepareMark(false);
        auto step = openStep();
        QVERIFY(waitResultSheet());
        const std::vector<Json> sent = sentMarks();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(js(sent[0]["employee_uuid"]), QString(kEmployee1));
        QVERIFY(isJpeg(sent[0]["photo_content_encoded"]));
        QCOMPARE(linesWith(QStringLiteral("preparing for local recognition")), 0);
        QVERIFY(!step->isDone());
    }

    // A colleague by QR code with the photo wanted: the scanner reads the code, the step switches to the back
    // camera's picture and sends the colleague's mark with the photo of the first face seen.
    void colleagueByQrThenPhoto() {
        marks().setOrganizationSettings(settingsWith("qr", true));
        const QString qr = save(_pictures, "qr-colleague.png",
                                qrPicture(640, 480, (QStringLiteral("http://") + kColleague).toStdString()));
        playCamera({qr, kImages + "astronaut.png"});
        prepareMark(true);
        auto step = openStep();
        QCOMPARE(step->mode(), SignInState::Mode::QR_SCANNER);
        QVERIFY(waitStepEnds([&] { return step->friendPhotoMode(); }));
        QVERIFY(step->friendPhotoMode());
        QVERIFY(waitResultSheet());
        QCOMPARE(nav().sheetArgument().toString(), kColleagueName);
        QCOMPARE(phoneCamera().cameraController()->description.lensDirection, QStringLiteral("back"));
        QVERIFY(!step->qrDialog());
        const std::vector<Json> sent = sentMarks();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(js(sent[0]["employee_uuid"]), kColleague);
        QVERIFY(isJpeg(sent[0]["photo_content_encoded"]));
    }

    // No face in the frames: nothing counts as a miss, and the 12 s limit (shortened) ends the step on
    // "/recerror" 1 with nothing sent.
    void faceNeverFoundEndsByTheLimit() {
        playCamera({kImages + "brick.png"});
        QVERIFY(storeAstronautFor(kEmployee1));
        prepareMark(false);
        const int limitMs = 2500;
        auto step = openStep(limitMs);
        QTRY_VERIFY_WITH_TIMEOUT(step->frameCount() > SignInState::kSkipFrames, scaledMs(20000));
        QVERIFY(_time->settle());
        QCOMPARE(nav().currentRoute(), SignInState::kPageName);
        QVERIFY(_time->pass(limitMs));
        QVERIFY(waitRoute(QStringLiteral("/recerror")));
        QCOMPARE(nav().currentArgument().toInt(), 1);
        QVERIFY(step->frameCount() > SignInState::kSkipFrames);
        QCOMPARE(step->failCount(), 0);
        QVERIFY(!step->isDone());
        QCOMPARE(linesWith(QStringLiteral("Faces = ")), 0);
        QCOMPARE(sentMarks().size(), size_t(0));
    }

    // A face that is someone else's: each verified frame is a miss, the frames that arrive during the work
    // and the 350 ms pause are dropped, and the seventh miss ends the step on "/recerror" 1.
    void seventhMissEndsTheOwnMark() {
        playCamera({kImages + "astronaut.png"});
        QVERIFY(storeAstronautFor(kColleague));
        prepareMark(false);
        auto step = openStep();
        // The first miss's pause lasts until a frame has come in it: that frame is dropped, not queued.
        _time->hold = [step = QPointer<SignInState>(step.get())] {
            return step && step->failCount() > 0 && step->framesDropped() == 0;
        };
        QVERIFY(waitRoute(QStringLiteral("/recerror")));
        QCOMPARE(nav().currentArgument().toInt(), 1);
        QCOMPARE(step->failCount(), qint64(SignInState::kMaxMisses));
        QVERIFY(step->isDone());
        QCOMPARE(linesWith(QStringLiteral("failed to recognize")), 1);
        // One frame examined per miss; the rest were dropped, not queued behind it.
        QCOMPARE(linesWith(QStringLiteral("Faces = ")), SignInState::kMaxMisses);
        QVERIFY(step->framesDropped() > 0);
        QCOMPARE(step->frameCount(),
                 SignInState::kSkipFrames + SignInState::kMaxMisses + step->framesDropped());
        QCOMPARE(sentMarks().size(), size_t(0));
        QVERIFY(_services->storage.recentMarks().checkCanMakeMarkNow(kEmployee1,
                                                                     _services->clocks.device.nowMs()));
    }

    // Another employee by face: each face goes to the server's search; a search that finds no one is a
    // failure, the third ends the step on "/recerror" 1, and a later success opens the choice with the
    // candidates, the on-object flag and the frame's photo kept.
    void serverFaceSearch_data() {
        QTest::addColumn<int>("failures");
        QTest::newRow("two failures, then found") << 2;
        QTest::newRow("the third failure") << 3;
    }
    void serverFaceSearch() {
        QFETCH(int, failures);
        _env.answer("POST", kSearch, 422, Json{{"message", "no faces"}, {"error", "no_faces"}}, failures);
        marks().setOrganizationSettings(settingsWith("photo", false));
        playCamera({kImages + "astronaut.png"});
        prepareMark(true);
        auto step = openStep();
        QCOMPARE(step->mode(), SignInState::Mode::FACE);
        const QString route = failures >= SignInState::kMaxSearchFailures ? QStringLiteral("/recerror")
                                                                          : QStringLiteral("/globalsearch");
        QVERIFY(waitRoute(route));
        QCOMPARE(phoneCamera().cameraController()->description.lensDirection, QStringLiteral("back"));
        QCOMPARE(int(_env.sent("POST", kSearch).size()), qMin(failures + 1, SignInState::kMaxSearchFailures));
        QCOMPARE(step->failCount(), qint64(failures));
        if (route == QLatin1String("/recerror")) {
            QCOMPARE(nav().currentArgument().toInt(), 1);
        } else {
            const QVariantMap argument = nav().currentArgument().toMap();
            QVERIFY(argument.value("onObject").toBool());
            const Json search = Json::parse(argument.value("search").toString().toStdString());
            QVERIFY(!search["employees"].empty());
            QVERIFY(marks().photo() && !marks().photo()->isEmpty());
        }
        QCOMPARE(sentMarks().size(), size_t(0));
    }

    // The user leaves in the 300 ms between an unanswered send and the sheet: no sheet opens, and the
    // verified mark still waits in the offline queue.
    void leavingBeforeTheSheetStillQueues() {
        _env.rawAnswer("POST", "/quarnApi/mobile-track", 0, QString(), true);
        playCamera({kImages + "astronaut.png"});
        QVERIFY(storeAstronautFor(kEmployee1));
        prepareMark(false);
        auto step = openStep();
        // The user leaves as soon as the sending dialog has gone.
        bool wasSending = false, left = false;
        SignInState* raw = step.get();
        connect(raw, &SignInState::changed, this, [&] {
            if (raw->sending()) wasSending = true;
            if (wasSending && !raw->sending() && !left) {
                left = true;
                raw->back();
            }
        });
        QVERIFY(waitStepEnds([&] { return left; }));
        QVERIFY(left);
        step.reset();
        QCOMPARE(nav().currentRoute(), QStringLiteral("/dashboard"));
        QTRY_COMPARE(_services->markQueue.count(), 1);
        QVERIFY(_time->pass(SignInState::kCloseDelayMs + SignInState::kSheetDelayMs));
        QVERIFY(nav().sheetRoute().isEmpty());
        QCOMPARE(nav().currentRoute(), QStringLiteral("/dashboard"));
    }

    // A colleague's code read by the phone scanner from the back camera's frames: the look-up and the send
    // run past the 12 s limit (shortened here; the recent-mark question is open when it would fire), and the
    // limit's dialog does not cover them.
    void scannedCodeStandsTheLimitDown() {
        const QString qr = save(_pictures, "qr.png",
                                qrPicture(640, 480, (QStringLiteral("http://") + kColleague).toStdString()));
        playCamera({qr});
        _services->storage.recentMarks().addRequest(kColleague, _services->clocks.device.nowMs());
        prepareMark(true);
        const int limitMs = 4000;
        auto step = openStep(limitMs);
        QCOMPARE(step->mode(), SignInState::Mode::QR_SCANNER);
        QVERIFY(waitStepEnds([&] { return step->recentDialog(); }));
        QVERIFY(step->recentDialog());
        QVERIFY(_time->settle());
        QVERIFY2(_time->clock.nextDueInMs() > 0, "the limit is still ahead when the question is open");
        QVERIFY(_time->pass(limitMs + SignInState::kCloseDelayMs));
        QVERIFY(!step->qrDialog());
        QCOMPARE(int(_env.sent("GET", QStringLiteral("/quarnApi/employees/") + kColleague).size()), 1);
        step->answerRecent(SignInState::RECENT_PROCEED);
        QVERIFY(waitResultSheet());
        const std::vector<Json> sent = sentMarks();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(js(sent[0]["employee_uuid"]), kColleague);
        QVERIFY(!sent[0].contains("photo_content_encoded"));
    }

    // Camera failures: a camera that cannot be started leaves the face mode without frames and with the
    // reason shown (the limit then does nothing); an "error" message of a running camera is shown; the
    // scanner shows its error view with the reason ("Permission denied" for a refused access).
    void cameraFailures_data() {
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<QVariantList>("script");
        QTest::addColumn<QVariantMap>("replies");
        QTest::addColumn<QString>("error");
        const QVariantMap refused{
            {"initialize",
             QVariantMap{{"error", QVariantMap{{"code", "CameraAccessDenied"}, {"message", "no access"}}}}}};
        const QVariantList lost{QVariantMap{
            {"afterFrames", 3}, {"method", "error"}, {"arguments", QVariantMap{{"description", "lost"}}}}};
        QTest::newRow("face, start refused")
            << false << QVariantList() << refused << QStringLiteral("CameraAccessDenied: no access");
        QTest::newRow("face, error message") << false << lost << QVariantMap() << QStringLiteral("lost");
        QTest::newRow("scanner, start refused")
            << true << QVariantList() << refused << QStringLiteral("CameraAccessDenied: no access");
        QTest::newRow("scanner, error message") << true << lost << QVariantMap() << QStringLiteral("lost");
    }
    void cameraFailures() {
        QFETCH(bool, isFriend);
        QFETCH(QVariantList, script);
        QFETCH(QVariantMap, replies);
        QFETCH(QString, error);
        playCamera({kImages + "brick.png"}, script, replies);
        prepareMark(isFriend);
        auto step = openStep(1500);
        QTRY_COMPARE_WITH_TIMEOUT(step->cameraError(), error, scaledMs(20000));
        const int code =
            replies.isEmpty() ? ScannerErrorState::GENERIC_ERROR : ScannerErrorState::PERMISSION_DENIED;
        QCOMPARE(step->cameraErrorCode(), code);
        if (isFriend) {
            QCOMPARE(step->scannerErrorCode(), code);
            QCOMPARE(step->scannerErrorDetails().toMap().value("message").toString(), error);
        }
        if (replies.isEmpty()) return;
        // Nothing streams: the limit finds no stream to stop and the step stays until the user leaves.
        QVERIFY(_time->settle());
        QVERIFY(_time->pass(1500 + SignInState::kCloseDelayMs));
        QCOMPARE(nav().currentRoute(), SignInState::kPageName);
        QCOMPARE(step->frameCount(), 0);
        step->back();
        QCOMPARE(nav().currentRoute(), QStringLiteral("/dashboard"));
    }
};

QTEST_MAIN(TestPhoneCapture)
#include "tst_phone_capture.moc"
