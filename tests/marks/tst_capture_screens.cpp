// The capture step and the screens after it through the real QML, against the simulator: the step that has no
// capture here (another employee by face on the desktop) gives way to the error screen; the webcam page of an
// own photo mark where no face detector can run (the models kept out of reach) says so, and its back arrow
// leaves without a mark; the result sheet over
// the dashboard for a mark the server refused and for one that went to the queue, and its button to the queue
// screen with the waiting mark. No QML warning of these screens on the way. The program's waits run on a
// manual clock once its dashboard shows. With PELWICK_CAPTURE_SHOTS set to a folder, a picture of each screen
// is saved there, once its transitions are over.
#include "app_test_env.h"
#include "capture_test_support.h"
#include "platform/clocks.h"
#include "shell/app_services.h"

#include "face/face_detection_service.h"
#include "marks/mark_handler.h"
#include "marks/sign_in_state.h"
#include "pelwick/engine.h"
#include "pelwick_plugins/plugins.h"
#include "program_services.h"
#include "shell/app_services.h"
#include "state/user_provider.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace darnovi;
using namespace darnovi::test;

namespace {
QStringList g_warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << msg;
}

OObject demoObject() {
    OObject object;
    object.uuid = QStringLiteral("7a1b3c40-0000-4000-8000-400000000001");
    object.title = QStringLiteral("Магазин на Тверской");
    object.full_address = QStringLiteral("г. Москва, Тверская ул., д. 12");
    return object;
}
}  // namespace

class TestCaptureScreens : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    capture_test::CaptureClock _time;  // outlives the program that waits on it
    std::unique_ptr<pelwick::ViewController> _view;
    QtMessageHandler _previous = nullptr;
    QTemporaryDir _pictures;

    QQuickItem* content() const { return _view->engine()->window().contentItem(); }
    // A visible item of that name anywhere in the window (pages, the sheet and dialogs).
    QObject* find(const char* name) const {
        for (QObject* o : content()->findChildren<QObject*>(name))
            if (!o->property("visible").isValid() || o->property("visible").toBool()) return o;
        return nullptr;
    }
    QString textOf(const char* name) const {
        QObject* o = find(name);
        return o ? o->property("text").toString() : QStringLiteral("<none>");
    }
    void shot(const QString& name, int settleMs = 400) {
        const QByteArray folder = qgetenv("PELWICK_CAPTURE_SHOTS");
        if (folder.isEmpty()) return;
        QTest::qWait(scaledMs(settleMs));
        QDir().mkpath(QString::fromUtf8(folder));
        _view->engine()->window().grabWindow().save(QString::fromUtf8(folder) + QLatin1Char('/') + name +
                                                    ".png");
    }
    QStringList ourWarnings() const {
        QStringList out;
        for (const QString& w : g_warnings)
            if (w.contains(QLatin1String("Darnovi/marks/")) ||
                w.contains(QLatin1String("Darnovi/shell/Main")))
                out << w;
        return out;
    }
    AppServices& program() const { return *AppServices::of(&_view->engine()->qmlEngine()); }
    MarkHandler& marks() const { return program().marks(); }
    Navigator& navigator() const { return program().navigator(); }

    // The mark in progress, then a real send of it (queued when it was not delivered).
    bool send(bool isFriend) {
        MarkHandler::InProgress mark;
        mark.isArrival = true;
        mark.isFriend = isFriend;
        mark.markTimeMs = program().clocks().device.nowMs();
        mark.object = demoObject();
        mark.onObject = false;
        MarkHandler& marks = this->marks();
        marks.setInProgress(mark);
        return QCoro::waitFor(marks.sendAndQueue(_env.repo(), QString(kEmployee1), std::nullopt)).delivered;
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.fresh();
        QVERIFY(_env.signInDemo());
        QVERIFY(_env.prefs().saveAskPin());
        // The webcam plays a grey picture.
        capture_test::greyWebcam(_pictures);
        _previous = qInstallMessageHandler(collectWarnings);
        // The program on the test's local stores: the preferences and secrets the test reads.
        pelwick::EngineProject project =
            pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
        project.hostObject = &_env.storage;
        _view = std::make_unique<pelwick::ViewController>(720, 980, project);
        QVERIFY2(_view->engine(), qPrintable(_view->lastError()));
        engineServices(*_view).users().setUser(*_env.prefs().getUser());
        // No face detector model can be loaded in this run.
        FaceDetectionService& faces = engineServices(*_view).faceDetection();
        faces.setModelPath(_pictures.filePath("absent/ulffd_landmark.tflite"));
        faces.setShortRangeModelPath(_pictures.filePath("absent/short_range.tflite"));
        CameraPluginRegisterWithRegistrar(_view->engine()->registrarForPlugin("CameraPlugin"));
        _view->engine()->window().show();
        QCoro::waitFor(marks().init());
        navigator().pushAndClear("/dashboard");
        QTRY_VERIFY_WITH_TIMEOUT(find("dashboardState") != nullptr, scaledMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!find("dashboardState")->property("isBusy").toBool(), scaledMs(20000));
        program().setTimeSource(&_time.clock);
    }
    void cleanupTestCase() {
        _view.reset();
        qInstallMessageHandler(_previous);
        qunsetenv("PELWICK_CAMERA");
        qunsetenv("PELWICK_FAKE_CAMERA");
    }

    // Another employee by face on the desktop: the step shows, then the error screen takes its place.
    void stepGivesWayToTheErrorScreen() {
        MarkHandler& marks = this->marks();
        marks.setOrganizationSettings(OrganizationSettings::fromJson(Json::parse(
            R"({"app_reports_config":{"another_employee_report_config":{"recognition_type":"photo"}}})")));
        MarkHandler::InProgress mark;
        mark.isArrival = true;
        mark.isFriend = true;
        mark.object = demoObject();
        mark.markTimeMs = program().clocks().device.nowMs();
        marks.setInProgress(mark);
        QVERIFY(SignInState::open(navigator(), false));
        QTRY_COMPARE_WITH_TIMEOUT(navigator().currentRoute(), QStringLiteral("/recerror"), scaledMs(5000));
        QTRY_COMPARE(textOf("recErrorText"), QStringLiteral("Верификация не пройдена"));
        QVERIFY(find("recErrorRetry"));
        shot(QStringLiteral("recerror"));
        navigator().pop();
        QVERIFY2(ourWarnings().isEmpty(), qPrintable(ourWarnings().join('\n')));
    }

    // An own photo mark on the desktop without a face detector: the webcam page opens the camera, finds that
    // nothing can be examined, says so and lets the camera go; a click on its back arrow leaves the step: no
    // "Верификация не пройдена", no mark.
    void noFaceDetectorIsSaidOnTheWebcamPage() {
        _env.sim.clearJournal();
        MarkHandler& marks = this->marks();
        MarkHandler::InProgress mark;
        mark.isArrival = true;
        mark.isFriend = false;
        mark.object = demoObject();
        mark.onObject = true;
        mark.markTimeMs = program().clocks().device.nowMs();
        marks.setInProgress(mark);
        marks.setPhoto(QStringLiteral("/9j/4AAQSkZJRgABAQ=="));  // left by an abandoned step
        QVERIFY(SignInState::open(navigator(), false));
        QTRY_COMPARE_WITH_TIMEOUT(navigator().currentRoute(), SignInState::kWebcamRoute, scaledMs(10000));
        QTRY_COMPARE_WITH_TIMEOUT(textOf("detectorUnavailableText"),
                                  QStringLiteral("Распознавание лиц недоступно"), scaledMs(15000));
        QTRY_COMPARE(find("scannerState")->property("cameraId").toInt(), -1);  // the camera is let go
        QVERIFY(find("cameraPlaceholder"));
        shot(QStringLiteral("webcam-no-detector"));
        auto* back = qobject_cast<QQuickItem*>(
            content()->findChild<QObject*>("scannerScreenWindows")->findChild<QObject*>("backButton"));
        QVERIFY(back);
        // The page has slid in: the arrow is where the user sees it.
        QObject* stack = content()->findChild<QObject*>(QStringLiteral("navigatorStack"));
        QVERIFY(stack);
        QTRY_VERIFY(!stack->property("busy").toBool());
        const QPoint centre = back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint();
        QTest::mouseClick(&_view->engine()->window(), Qt::LeftButton, Qt::NoModifier, centre);
        QTRY_COMPARE(navigator().currentRoute(), QStringLiteral("/dashboard"));
        QVERIFY(!navigator().routes().contains(QStringLiteral("/recerror")));
        QVERIFY(_env.sent("POST", QStringLiteral("/quarnApi/mobile-track")).isEmpty());
        QVERIFY2(ourWarnings().isEmpty(), qPrintable(ourWarnings().join('\n')));
    }

    // A mark the server refused for good (422): the sheet says so with the server's message and no queue
    // button.
    void refusedMarkOnTheSheet() {
        _env.answer(
            "POST", QStringLiteral("/quarnApi/mobile-track"), 422,
            Json{{"message", "время отметки вне допустимого диапазона"}, {"error", "invalid_track_time"}});
        QVERIFY(send(false));
        navigator().showSheet(QStringLiteral("/recsuccess"), QStringLiteral("Иванова Анна Сергеевна"));
        QTRY_COMPARE(textOf("resultTitle"), QStringLiteral("Сервер отклонил отметку"));
        QCOMPARE(textOf("resultSubtitle"), QStringLiteral("время отметки вне допустимого диапазона"));
        QCOMPARE(textOf("resultName"), QStringLiteral("Иванова Анна Сергеевна"));
        QVERIFY(!find("resultToQueue"));
        QVERIFY(find("resultPill"));
        shot(QStringLiteral("recsuccess-refused"));
        navigator().closeSheet();
        QTRY_VERIFY(!find("resultTitle"));
        QVERIFY2(ourWarnings().isEmpty(), qPrintable(ourWarnings().join('\n')));
    }

    // An unanswered mark: "Отметка сохранена", the no-signal line, and the button that shows the queue screen
    // with the waiting mark in place of the sheet.
    void queuedMarkLeadsToTheQueueScreen() {
        _env.rawAnswer("POST", "/quarnApi/mobile-track", 0, QString(), true);
        QVERIFY(!send(false));
        MarkHandler& marks = this->marks();
        QVERIFY(marks.marksStore().count() > 0);
        QVERIFY(marks.marksStore().marks().back().toJson() == marks.lastRequest()->toJson());
        navigator().showSheet(QStringLiteral("/recsuccess"), QString());
        QTRY_COMPARE(textOf("resultTitle"), QStringLiteral("Отметка сохранена"));
        QCOMPARE(textOf("resultSubtitle"), QStringLiteral("(Нет сигнала. Отметка будет отправлена позже)"));
        QVERIFY(!find("resultName"));
        shot(QStringLiteral("recsuccess-queued"));
        QVERIFY(QMetaObject::invokeMethod(find("recSuccessState"), "openQueue"));
        QTRY_COMPARE(navigator().currentRoute(), QStringLiteral("/markqueue"));
        QTRY_VERIFY(find("queueList"));
        QVERIFY(!find("queueEmpty"));
        shot(QStringLiteral("markqueue"), 600);
        QVERIFY2(ourWarnings().isEmpty(), qPrintable(ourWarnings().join('\n')));
    }
};

QTEST_MAIN(TestCaptureScreens)
#include "tst_capture_screens.moc"
