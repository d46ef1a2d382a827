// The phone marks screen ("/marks" when the program runs as a phone) through the real QML against the
// simulator, with a position the test decides and the camera plug-in playing two fake cameras: the own
// position and then the chosen object with its geofence circle appear on the vector map, the camera follows
// them, a tap on the object's marker selects it on the map without disturbing the mark, and the camera of the
// capture step is the front one for the own mark and the back one for another employee's; the QR dialog of
// another employee's mark by code in the style of each phone. With PELWICK_TEST_SHOTS set to a folder, a
// picture of the screen is saved there.
#include "app_test_env.h"
#include "fake_geolocation.h"
#include "program_view.h"

#include "face/camera_service.h"
#include "map/map_controller.h"
#include "map/map_item.h"
#include "marks/mark_argument.h"
#include "marks/mark_camera.h"
#include "marks/marks_screen_state.h"
#include "marks/sign_in_state.h"
#include "pelwick/plugin_registrar.h"
#include "pelwick_plugins/plugins.h"
#include "platform/platform.h"

#include <QFont>
#include <QImage>
#include <QJsonDocument>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace darnovi;
using namespace darnovi::test;

namespace {

OrganizationSettings rules(bool geoRequired, bool geoSendPhoto, bool friendByFace = false) {
    return OrganizationSettings::fromJson(
        Json::parse(QStringLiteral(R"({"app_reports_config":{
        "geoposition_config":{"required":%1,"agreements_uuids":[],"send_photo":%2},
        "photo_recognition_config":{"required":false,"agreements_uuids":[],"send_photo":false},
        "another_employee_report_config":{"send_photo":false,"recognition_type":"%3"}}})")
                        .arg(geoRequired ? "true" : "false", geoSendPhoto ? "true" : "false",
                             friendByFace ? "photo" : "qr")
                        .toStdString()));
}

QVariantMap fakeCamera(const QString& name, const QString& facing, const QString& picture) {
    return {{"name", name}, {"lensFacing", facing}, {"images", QStringList{picture}}, {"fps", 10}};
}

}  // namespace

class TestPhoneMarksScreen : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::unique_ptr<pelwick::ViewController> _view;
    Platform _platform = Platform::DESKTOP;  // the one the view runs as
    std::unique_ptr<FakeGeolocation> _geo;
    QTemporaryDir _pictures;
    QtMessageHandler _previous = nullptr;
    std::vector<OObject> _objects;

    QQuickItem* content() const { return _view->engine()->window().contentItem(); }
    MarkHandler& marks() const { return engineServices(*_view).marks(); }
    Navigator& navigator() const { return engineServices(*_view).navigator(); }
    MarksScreenState* state() const { return content()->findChild<MarksScreenState*>("marksState"); }
    map::MapItem* mapItem() const { return content()->findChild<map::MapItem*>("marksMap"); }
    map::MapController* controller() const { return state()->mapView()->controller(); }
    size_t marksSent() const { return size_t(_env.sent("POST", "/quarnApi/mobile-track").size()); }
    QStringList layerIds() const {
        QStringList ids;
        for (const map::MapLayer& l : controller()->layers()) ids << l.id;
        return ids;
    }
    // The features of a source as handed to the map ("" for a source that is not there).
    Json features(const char* source) const {
        const map::MapSource* s = controller()->source(QString::fromLatin1(source));
        Json out = Json::array();
        if (!s) return out;
        for (const map::MapSourceFeature& f : s->features) out.push_back(f.properties);
        return out;
    }
    bool cameraAt(double latitude, double longitude, double zoom) const {
        const map::CameraPosition c = controller()->camera();
        return qAbs(c.target.latitude - latitude) < 1e-6 && qAbs(c.target.longitude - longitude) < 1e-6 &&
               qAbs(c.zoom - zoom) < 1e-9;
    }
    void grab(const QString& name) { saveTestShot(_view->engine()->window(), name); }
    void open(bool isSelf) {
        QVERIFY(openMarksScreen(navigator(), isSelf, [this] { return state(); }));
    }
    // The program's window running as `platform` (opened again when it runs as another), on the dashboard
    // with the camera plug-in and the test's position (where the last window had it); the tests set the mark
    // rules of their own after.
    void runAs(Platform platform) {
        if (_view && _platform == platform) return;
        const std::optional<std::pair<double, double>> at =
            _geo ? std::optional(std::pair(_geo->latitude, _geo->longitude)) : std::nullopt;
        closeView();
        _platform = platform;
        _view = openProgramView(_env, platform);
        QVERIFY2(_view->engine(), qPrintable(_view->lastError()));
        _geo = std::make_unique<FakeGeolocation>(engineServices(*_view).position());
        if (at) std::tie(_geo->latitude, _geo->longitude) = *at;
        CameraPluginRegisterWithRegistrar(_view->engine()->registrarForPlugin("CameraPlugin"));
        _view->engine()->window().show();
        QCoro::waitFor(marks().init());
        // The start-up gate opens the dashboard, whose loads set the mark rules.
        QTRY_VERIFY_WITH_TIMEOUT(content()->findChild<QObject*>("dashboardState"), scaledMs(20000));
        QTRY_VERIFY_WITH_TIMEOUT(
            !content()->findChild<QObject*>("dashboardState")->property("isBusy").toBool(), scaledMs(20000));
        marks().setFaceRecognitionEnabled(false);
    }
    void closeView() {
        if (!_view) return;
        // A window whose engine did not start has no navigator.
        if (_view->engine())
            while (navigator().pop()) {
            }
        _view.reset();
        _geo.reset();
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.fresh();
        QVERIFY(signInPastPinOffer(_env));
        const BaseModel<std::vector<OObject>> objects = QCoro::waitFor(_env.repo().getObjects2(10, 0));
        QVERIFY(objects.data && objects.data->size() == 4);
        _objects = *objects.data;
        qputenv("PELWICK_MAP_FLIGHT_SCALE", "0");

        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor(120, 140, 160));
        const QString file = _pictures.filePath("frame.png");
        QVERIFY(picture.save(file));
        // A back camera listed before the front one: the own mark must still take the front one.
        const QVariantMap cameras{
            {"cameras", QVariantList{fakeCamera("Rear", "back", file), fakeCamera("Selfie", "front", file)}}};
        qputenv("PELWICK_CAMERA", "fake");
        qputenv("PELWICK_FAKE_CAMERA", QJsonDocument::fromVariant(cameras).toJson(QJsonDocument::Compact));

        _previous = qInstallMessageHandler(collectWarnings);
        runAs(Platform::ANDROID);
    }
    void cleanupTestCase() {
        closeView();
        qInstallMessageHandler(_previous);
        qunsetenv("PELWICK_MAP_FLIGHT_SCALE");
    }
    void init() {
        _env.sim.clearJournal();
        _env.lines.clear();
        loggedWarnings().clear();
    }
    void cleanup() {
        if (QTest::currentTestFailed()) fprintf(stderr, "%s\n", qPrintable(_env.lines.join('\n')));
    }

    // Own mark, 500 m north of the nearest object: the own position goes on the map and the camera flies to
    // it; choosing the object puts its point and geofence circle on the map and centres the camera on it;
    // a tap on its marker selects it on the map and flies closer, and the mark still waits for the user.
    void objectsOnTheMapAndATapOnOne() {
        const OObject& near = _objects[0];
        _geo->latitude = near.getLat() + 500 / 111195.0;
        _geo->longitude = near.getLon();
        engineServices(*_view).demands().setObjects(_objects);
        marks().setOrganizationSettings(rules(true, false));
        open(true);
        QCOMPARE(navigator().screenName("/marks"), QStringLiteral("MarksScreen"));
        QVERIFY(mapItem()->styleZoom());
        QVERIFY(state()->mapView()->controller() == mapItem()->controller());

        // The fix without an object: the own point alone, and the camera on it at zoom 16.
        QTRY_COMPARE_WITH_TIMEOUT(state()->bottomState(), MarksScreenBase::BottomState::TO_ALL,
                                  scaledMs(10000));
        QTRY_COMPARE_WITH_TIMEOUT(features("myearthquakes").size(), size_t(1), scaledMs(5000));
        QCOMPARE(features("earthquakes").size(), size_t(0));
        QTRY_VERIFY(cameraAt(_geo->latitude, _geo->longitude, 16));
        QVERIFY(content()->findChild<QQuickItem*>("myLocationButton")->isVisible());

        state()->chooseNear(0);
        QCOMPARE(state()->object()->uuid.value_or(QString()), *near.uuid);
        QCOMPARE(state()->bottomState(), MarksScreenBase::BottomState::YOU_NOT_ON_OBJECT);
        QTRY_COMPARE_WITH_TIMEOUT(features("earthquakes").size(), size_t(1), scaledMs(5000));
        QTRY_VERIFY(layerIds().contains("circlefill"));
        QCOMPARE(layerIds(),
                 QStringList({"my-point", "clusters", "cluster-count", "unclustered-point", "circlefill"}));
        QCOMPARE(QString::fromStdString(features("earthquakes")[0]["id"].get<std::string>()), *near.uuid);
        QCOMPARE(features("mmyearthquakes3")[0]["lat"].get<double>(), near.getLat());
        QCOMPARE(features("myearthquakes").size(), size_t(1));  // the own point stays
        QTRY_VERIFY(cameraAt(near.getLat(), near.getLon(), 16));
        grab("phone-marks-object");

        // A real click on the marker (drawn above its point).
        QSignalSpy selected(state(), &MarksScreenState::mapSelected);
        const QPointF point = mapItem()->pixelOf(near.getLat(), near.getLon());
        const QPointF marker(point.x(), point.y() - 20);
        QVERIFY(!controller()->featuresAt(marker, {"unclustered-point"}).empty());
        QTest::mouseClick(&_view->engine()->window(), Qt::LeftButton, {},
                          mapItem()->mapToScene(marker).toPoint());
        QTRY_COMPARE(selected.size(), 1);
        QCOMPARE(selected.front().front().toString(), *near.uuid);
        QTRY_VERIFY(cameraAt(near.getLat(), near.getLon(), 15));
        // A click beside the points selects nothing.
        QTest::mouseClick(&_view->engine()->window(), Qt::LeftButton, {},
                          mapItem()->mapToScene(QPointF(20, 20)).toPoint());
        QTRY_COMPARE(selected.size(), 2);
        QCOMPARE(selected.back().front().toString(), QString());

        // The my-location button takes the camera back to the own position.
        QQuickItem* myLocation = content()->findChild<QQuickItem*>("myLocationButton");
        QTest::mouseClick(&_view->engine()->window(), Qt::LeftButton, {},
                          myLocation->mapToScene(QPointF(28, 28)).toPoint());
        QTRY_VERIFY(cameraAt(_geo->latitude, _geo->longitude, 16));

        QCOMPARE(state()->object()->uuid.value_or(QString()), *near.uuid);
        QCOMPARE(state()->bottomState(), MarksScreenBase::BottomState::YOU_NOT_ON_OBJECT);
        QCOMPARE(marksSent(), size_t(0));
        QVERIFY2(loggedWarnings().filter("marks/").isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }

    // The camera chosen at the start goes with the mark to the capture step, which opens it: the front camera
    // for the own photo mark (Android, no pre-check), the back one for another employee identified by face
    // (iOS, where that mark has no pre-check).
    void cameraChoiceReachesTheCaptureStep_data() {
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<QString>("camera");
        QTest::newRow("own photo mark") << true << "Selfie";
        QTest::newRow("another employee by face") << false << "Rear";
    }
    void cameraChoiceReachesTheCaptureStep() {
        QFETCH(bool, isSelf);
        QFETCH(QString, camera);
        runAs(isSelf ? Platform::ANDROID : Platform::IOS);
        engineServices(*_view).demands().setObjects(_objects);
        marks().setOrganizationSettings(rules(false, true, !isSelf));
        open(isSelf);
        QTRY_VERIFY_WITH_TIMEOUT(!state()->loading(), scaledMs(10000));
        QVERIFY(state()->camera());
        QCOMPARE(state()->camera()->name, camera);
        QTRY_VERIFY(state()->objectList()->count() > 0);
        state()->chooseListed(0);
        QTRY_COMPARE_WITH_TIMEOUT(navigator().currentRoute(), QStringLiteral("SignIn"), scaledMs(10000));
        // The step's own time limit ends it here: it is not taken away while its camera starts.
        SignInState* step = content()->findChild<SignInState*>("signInState");
        QVERIFY(step);
        step->setTimeLimitForTesting(scaledMs(300));
        const std::optional<CameraDescription>& handed = marks().inProgress().camera;
        QVERIFY(handed);
        QCOMPARE(handed->name, camera);
        QCOMPARE(handed->lensDirection, isSelf ? QStringLiteral("front") : QStringLiteral("back"));
        CameraService& service = engineServices(*_view).camera();
        QTRY_VERIFY_WITH_TIMEOUT(
            service.cameraController().has_value() && service.cameraController()->description.name == camera,
            scaledMs(10000));
        QCOMPARE(marksSent(), size_t(0));
        // No face within the limit: the error screen takes the step's place.
        QTRY_COMPARE_WITH_TIMEOUT(navigator().currentRoute(), QStringLiteral("/recerror"), scaledMs(10000));
    }

    // Another employee by QR code: the scanner's time limit (shortened here) opens the dialog "QR-код не
    // распознан". On Android its title is the alarm icon before the bold text, and a tap outside closes it
    // and nothing more: no new step, no mark, the scanner left stopped. On iOS the title is the text alone
    // and a tap outside leaves the dialog open.
    void qrDialogOnAPhone_data() {
        QTest::addColumn<bool>("android");
        QTest::newRow("Android") << true;
        QTest::newRow("iOS") << false;
    }
    void qrDialogOnAPhone() {
        QFETCH(bool, android);
        runAs(android ? Platform::ANDROID : Platform::IOS);
        engineServices(*_view).demands().setObjects(_objects);
        marks().setOrganizationSettings(rules(false, false));
        open(false);
        QTRY_VERIFY_WITH_TIMEOUT(!state()->loading(), scaledMs(10000));
        QTRY_VERIFY(state()->objectList()->count() > 0);
        state()->chooseListed(0);
        QTRY_COMPARE_WITH_TIMEOUT(navigator().currentRoute(), QStringLiteral("SignIn"), scaledMs(10000));
        QPointer<SignInState> step = content()->findChild<SignInState*>("signInState");
        QVERIFY(step);
        step->setTimeLimitForTesting(300);
        QCOMPARE(step->mode(), SignInState::Mode::QR_SCANNER);
        QSignalSpy stops(step, &SignInState::stopScannerRequested);
        QTRY_VERIFY_WITH_TIMEOUT(step->qrDialog(), scaledMs(20000));
        auto* dialog = content()->findChild<QObject*>("qrNotRecognisedDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto* title = dialog->findChild<QQuickItem*>("qrDialogTitle");
        auto* icon = dialog->findChild<QQuickItem*>("qrDialogIcon");
        QVERIFY(title && icon);
        QCOMPARE(title->property("text").toString(), QStringLiteral("QR-код не распознан"));
        QVERIFY(title->property("font").value<QFont>().bold());
        QCOMPARE(icon->isVisible(), android);
        if (android) {
            QVERIFY(icon->property("source").toString().endsWith(QLatin1String("/dv_alarm.svg")));
            QTRY_COMPARE(icon->property("status").toInt(), 1 /* Image.Ready */);
            QVERIFY(icon->mapToScene(QPointF(0, 0)).x() < title->mapToScene(QPointF(0, 0)).x());
        }
        grab(android ? "phone-qr-dialog-android" : "phone-qr-dialog-ios");
        const int stopped = int(stops.size());

        QTest::mouseClick(&_view->engine()->window(), Qt::LeftButton, {}, QPoint(20, 960));
        if (android) {
            QTRY_VERIFY(!dialog->property("visible").toBool());
            QVERIFY(!step->qrDialog());
        } else {
            QTest::qWait(scaledMs(500));
            QVERIFY(dialog->property("visible").toBool());
            QVERIFY(step->qrDialog());
        }
        // Nothing more: the same step, no mark, the camera still streaming no frames.
        QTest::qWait(scaledMs(600));
        QCOMPARE(navigator().currentRoute(), QStringLiteral("SignIn"));
        QCOMPARE(content()->findChild<SignInState*>("signInState"), step.data());
        QCOMPARE(int(stops.size()), stopped);
        QVERIFY(!engineServices(*_view).camera().isStreaming());
        QCOMPARE(marksSent(), size_t(0));
        if (step->qrDialog())
            step->answerQrDialog(false);
        else
            step->back();
        QTRY_VERIFY(navigator().currentRoute() != QLatin1String("SignIn"));
        QVERIFY2(loggedWarnings().filter("marks/").isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }

    // The listing as the camera plug-in answers it: the first camera facing the mark's way; entries that are
    // not cameras are passed over; no fitting camera leaves none.
    void cameraFromTheListing_data() {
        QTest::addColumn<QVariantList>("listing");
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<QString>("chosen");
        const auto cam = [](const QString& name, const QString& facing) {
            return QVariantMap{{"name", name}, {"lensFacing", facing}, {"sensorOrientation", 90}};
        };
        const QVariantList two{cam("A", "back"), cam("B", "front"), cam("C", "front")};
        QTest::newRow("own: first front") << two << true << "B";
        QTest::newRow("another's: first back") << two << false << "A";
        QTest::newRow("no back camera") << QVariantList{cam("B", "front")} << false << "";
        QTest::newRow("external is neither") << QVariantList{cam("E", "external")} << true << "";
        QTest::newRow("unknown lens, no name, not a map passed over")
            << QVariantList{cam("X", "sideways"), cam("", "front"), QVariant(7), cam("F", "front")} << true
            << "F";
        QTest::newRow("empty") << QVariantList{} << true << "";
    }
    void cameraFromTheListing() {
        QFETCH(QVariantList, listing);
        QFETCH(bool, isSelf);
        QFETCH(QString, chosen);
        const std::optional<CameraDescription> camera = firstCameraFacing(listing, markCameraLens(isSelf));
        QCOMPARE(camera ? camera->name : QString(), chosen);
    }
};

QTEST_MAIN(TestPhoneMarksScreen)
#include "tst_phone_marks_screen.moc"
