// The marking road walked as a user of scripts/run walks it: the real program's QML from the start-up gate to
// the dashboard, the simulator behind it, the geolocation plug-in's fixed position (a scripted one for the
// time-out), the camera plug-in's fake playing the astronaut's photo and a colleague's QR code, the real face
// detector. Every step is a click on the screens' items: an own mark sent directly at the object, one outside
// the geofence, one after the 20 s position time-out and its retry, one with the webcam photo, two for a
// colleague by QR code (the second through the recent-mark question), a mark refused by a moved device clock,
// and one the server does not take, waiting on "/markqueue", whose result sheet's link to the queue takes one
// mouse tap whenever it comes, while the sheet opens or after. No warning of our QML on the way. Once the
// dashboard shows, the program's waits run on a manual clock: those up to the 3 s before a mark goes out pass
// by themselves, the position time-out when the walk moves the clock. With PELWICK_WALK_SHOTS=<dir> a picture
// of each step is saved there.
#include "app_test_env.h"
#include "camera_test_support.h"
#include "capture_test_support.h"
#include "demo_shop.h"
#include "fake_geolocation.h"
#include "held_animations.h"
#include "platform/clocks.h"
#include "program_view.h"
#include "walk.h"

#include "marks/mark_handler.h"
#include "pelwick/engine.h"
#include "pelwick_plugins/plugins.h"
#include "state/user_provider.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>

#include <optional>

using namespace darnovi;
using namespace darnovi::test;

namespace {

constexpr const char* kAwayFromShop = "55.77000,37.62000,15";               // about 1.2 km off
constexpr const char* kColleague = "9c4d2a30-0000-4000-8000-300000000002";  // Петров Илья Андреевич

// The organisation's mark rules: a position always; a photo with a position-only mark or not; another
// employee by QR code with a photo.
Json rules(bool photoWithPosition) {
    return Json::parse(R"({"app_reports_config":{
        "geoposition_config":{"required":true,"agreements_uuids":[],"send_photo":false},
        "photo_recognition_config":{"required":false,"agreements_uuids":[],"send_photo":false},
        "another_employee_report_config":{"send_photo":true,"recognition_type":"qr"}}})")
        .patch(
            Json::parse(photoWithPosition
                            ? R"([{"op":"replace","path":"/app_reports_config/geoposition_config/send_photo",
                                      "value":true}])"
                            : "[]"));
}

// Items anywhere in the window's visual tree (pages, the overlay's sheets, dialogs and drawers).
void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
    if (!root) return;
    if (root->objectName() == name) out << root;
    for (QQuickItem* child : root->childItems()) collect(child, name, out);
}

}  // namespace

class TestMarksWalk : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    capture_test::CaptureClock _time;  // outlives the program that waits on it
    std::unique_ptr<pelwick::ViewController> _view;
    QtMessageHandler _previous = nullptr;
    // Where the last frame drew the result sheet's link to the queue, noted just before each frame's sync
    // while a step follows it: a tap aims where the user sees the link, not where the item has got to since.
    struct DrawnLink {
        QRectF rect;
        qint64 atMs = -1;  // since the sheet began to open (on the held animation clock while one is)
    };
    bool _followLink = false;
    DrawnLink _drawn;
    QElapsedTimer _sheetBegan;
    HeldAnimations* _held = nullptr;  // the animations' clock while a step holds it
    QTemporaryDir _pictures;
    QString _shots;
    QString _home;
    QStringList _allWarnings;
    int _shotCount = 0;

    QQuickWindow& window() const { return _view->engine()->window(); }
    QQuickItem* root() const { return window().contentItem(); }

    // The first visible item of that name with a size.
    QQuickItem* shown(const QString& name) const {
        QList<QQuickItem*> items;
        collect(root(), name, items);
        for (QQuickItem* item : items)
            if (item->isVisible() && item->width() > 0 && item->height() > 0) return item;
        return nullptr;
    }
    // A popup (drawer, dialog, sheet) of that name, open and done opening.
    bool popupOpen(const QString& name) const {
        for (QObject* o : root()->findChildren<QObject*>(name))
            if (o->property("opened").toBool()) return true;
        return false;
    }
    bool popupVisible(const QString& name) const {
        for (QObject* o : root()->findChildren<QObject*>(name))
            if (o->property("visible").toBool()) return true;
        return false;
    }
    QString textOf(const QString& name) const {
        QQuickItem* item = shown(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    bool previewShowsAFrame() const {
        QQuickItem* preview = shown(QStringLiteral("cameraPreview"));
        return preview && preview->property("hasFrame").toBool();
    }
    AppServices& services() const { return engineServices(*_view); }
    QString route() const { return services().navigator().currentRoute(); }
    QString sheet() const { return services().navigator().sheetRoute(); }

    // Where the item lies in the window; it stands once two looks 50 ms apart agree. Those looks alone do not
    // tell a page that slides in: on a loaded machine no frame may come between them.
    static QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(item->boundingRect()); }
    // Waits, as a user does, until no page slides and no sheet or dialog opens or closes. False when
    // something still moves after `timeoutMs`.
    bool standStill(int timeoutMs = scaledMs(10000)) {
        QElapsedTimer t;
        t.start();
        while (transitionRuns(window())) {
            if (t.elapsed() >= timeoutMs) return false;
            QTest::qWait(50);
        }
        return true;
    }
    // A click in the middle of the visible item of that name, once it and the screens around it stand still.
    bool tap(const QString& name, int timeoutMs = scaledMs(10000)) {
        QQuickItem* item = nullptr;
        QRectF last;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            item = shown(name);
            if (item && item->isEnabled() && !transitionRuns(window())) {
                const QRectF now = sceneRect(item);
                if (now == last) break;
                last = now;
            }
            QTest::qWait(50);
        }
        if (!item || t.elapsed() >= timeoutMs) {
            qWarning("no item %s to tap", qPrintable(name));
            return false;
        }
        QTest::mouseClick(&window(), Qt::LeftButton, {}, last.center().toPoint());
        return true;
    }
    bool tapItem(QQuickItem* found) {
        QPointer<QQuickItem> item(found);
        if (!item || !standStill() || !item || !item->isVisible()) return false;
        QTest::mouseClick(&window(), Qt::LeftButton, {}, sceneRect(item).center().toPoint());
        return true;
    }
    void shot(const QString& name) {
        if (_shots.isEmpty()) return;
        QTest::qWait(scaledMs(300));  // the frame after the last change
        window().grabWindow().save(
            QStringLiteral("%1/%2-%3.png").arg(_shots).arg(++_shotCount, 2, 10, QChar('0')).arg(name));
    }
    QStringList ourWarnings() const {
        QStringList out;
        for (const QString& w : loggedWarnings())
            if (w.contains(QLatin1String("Darnovi/")) || w.contains(QLatin1String("no item"))) out << w;
        return out;
    }

    QList<Json> marksSent() const { return _env.sent("POST", "/quarnApi/mobile-track"); }
    static Json body(const Json& entry) { return Json::parse(entry.value("body", std::string("{}"))); }

    // Whether the rules the mark handler holds want a photo with a position mark.
    std::optional<bool> photoWithPositionHeld() const {
        const auto& settings = services().marks().organizationSettings();
        if (!settings) return std::nullopt;
        const Json j = settings->toJson();
        return j.contains("app_reports_config") && j["app_reports_config"].contains("geoposition_config") &&
               j["app_reports_config"]["geoposition_config"].value("send_photo", false);
    }

    // The server's rules change, the dashboard's refresh (F5) takes them up.
    void useRules(bool photoWithPosition) {
        _env.answer("GET", QStringLiteral("/quarnApi/organization-settings"), 200, rules(photoWithPosition));
        QQuickItem* dashboard = shown(QStringLiteral("dashboardScreen"));
        QVERIFY(dashboard);
        dashboard->forceActiveFocus();
        QTest::keyClick(&window(), Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(photoWithPositionHeld() == photoWithPosition, scaledMs(15000));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("dashboardProgress")), scaledMs(15000));
    }

    // The dashboard's make-a-mark button, then begin or end in the own or the other employee's sheet.
    void openMarks(bool isSelf, bool isArrival) {
        QCOMPARE(route(), _home);
        QVERIFY(tap(QStringLiteral("makeMarkButton")));
        QTRY_VERIFY(popupOpen(QStringLiteral("ownMarkSheet")));
        if (!isSelf) {
            QVERIFY(tap(QStringLiteral("markAnother")));
            QTRY_VERIFY(popupOpen(QStringLiteral("otherMarkSheet")));
            QTRY_VERIFY(!popupVisible(QStringLiteral("ownMarkSheet")));
        }
        shot(isSelf ? "own-mark-sheet" : "other-mark-sheet");
        QVERIFY(tap(QLatin1String(isArrival ? "markBegin" : "markEnd")));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/marks"), scaledMs(10000));
        QTRY_VERIFY(!popupVisible(QStringLiteral("ownMarkSheet")) &&
                    !popupVisible(QStringLiteral("otherMarkSheet")));
    }

    // The shop from the near-object list.
    void chooseShop() {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("nearList")) &&
                                     Walk::withText(shown(QStringLiteral("nearList")), kShopTitle),
                                 scaledMs(10000));
        QVERIFY(tapItem(Walk::withText(shown(QStringLiteral("nearList")), kShopTitle)));
        QTRY_VERIFY(shown(QStringLiteral("objectCard")));
        QCOMPARE(textOf(QStringLiteral("objectTitle")), QString::fromUtf8(kShopTitle));
    }

    // The result sheet over the dashboard: its title, then closed by a tap above it.
    void resultSheet(const QString& title, const QString& shotName) {
        QTRY_COMPARE_WITH_TIMEOUT(sheet(), QStringLiteral("/recsuccess"), scaledMs(15000));
        QCOMPARE(route(), _home);
        QTRY_COMPARE(textOf(QStringLiteral("resultTitle")), title);
        shot(shotName);
    }
    // A tap on the dimmed dashboard outside a sheet or dialog, on the profile card: it closes what is open
    // and does nothing else (no profile opens).
    void tapOutsideOnTheProfileCard() {
        QVERIFY(standStill());
        QQuickItem* card = shown(QStringLiteral("avatarCard"));
        QVERIFY(card);
        QSignalSpy pushed(&services().navigator(), &Navigator::pushed);
        QTest::mouseClick(&window(), Qt::LeftButton, {}, sceneRect(card).center().toPoint());
        QTest::qWait(scaledMs(100));
        QCOMPARE(pushed.size(), 0);
        QCOMPARE(route(), _home);
    }
    void closeResultSheet() {
        WALK(tapOutsideOnTheProfileCard());
        QTRY_VERIFY(sheet().isEmpty());
        QTRY_VERIFY(!shown(QStringLiteral("resultTitle")));
        QCOMPARE(route(), _home);
    }

    // The result sheet shows and has not finished opening.
    bool sheetOpening() const {
        QObject* popup = root()->findChild<QObject*>(QStringLiteral("navigatorSheet"));
        return popup && popup->property("visible").toBool() && !popup->property("opened").toBool();
    }
    // One mouse tap on the result sheet's link to the queue where the last frame drew it inside the window:
    // with `momentMs`, in the first frame drawn that far into the opening (or at once if it opened before),
    // or, on the held animation clock (_held), once the opening has been stepped that far and a frame has
    // drawn the link there; with no moment, once the sheet has opened. The mouse moves onto the link,
    // presses, stays `holdMs` (on the held clock, the opening moves on meanwhile) and lets go there; the
    // queue screen must show and the sheet go. `pressedWhileOpening` tells when the press came.
    void tapQueueLink(std::optional<int> momentMs, int holdMs, bool* pressedWhileOpening) {
        if (momentMs && _held) {
            _held->step(0);  // the opening starts
            _held->step(int(*momentMs));
        }
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QRectF inside(0, 0, window().width(), window().height());
                         if (_drawn.rect.isEmpty() || !inside.contains(_drawn.rect.center())) return false;
                         if (!momentMs) return popupOpen(QStringLiteral("navigatorSheet"));
                         if (!_held) return _drawn.atMs >= *momentMs || !sheetOpening();
                         // The frame of the moment the opening stands at.
                         QQuickItem* link = shown(QStringLiteral("resultToQueue"));
                         return _drawn.atMs >= *momentMs && link && sceneRect(link) == _drawn.rect;
                     },
                     scaledMs(15000)),
                 "no frame drew the result sheet's link to the queue");
        const DrawnLink drawn = _drawn;
        const QPoint at = drawn.rect.center().toPoint();
        QTest::mouseMove(&window(), at);
        *pressedWhileOpening = sheetOpening();
        QTest::mousePress(&window(), Qt::LeftButton, {}, at);
        if (holdMs > 0 && _held)
            _held->step(holdMs);
        else if (holdMs > 0)
            QTest::qWait(holdMs);
        QTest::mouseRelease(&window(), Qt::LeftButton, {}, at);
        if (_held) _held->release();  // the rest of the opening, and what the tap starts, on the real clock
        const QString tap =
            QStringLiteral("press at (%1, %2) in a frame %3 ms into the opening, %4, held %5 ms")
                .arg(at.x())
                .arg(at.y())
                .arg(drawn.atMs)
                .arg(*pressedWhileOpening ? QStringLiteral("still opening") : QStringLiteral("opened"))
                .arg(holdMs);
        const bool queue =
            QTest::qWaitFor([&] { return route() == QStringLiteral("/markqueue"); }, scaledMs(5000));
        QVERIFY2(queue, qPrintable(tap + (sheet().isEmpty() ? QStringLiteral(": only the sheet closed")
                                                            : QStringLiteral(": the sheet stayed"))));
        QTRY_VERIFY(sheet().isEmpty());
        QTRY_VERIFY(shown(QStringLiteral("queueList")));
    }

private slots:
    void initTestCase() {
        const QString images = QStringLiteral(PELWICK_DEPS_DIR "/images/");
        if (!QFile::exists(images + "astronaut.png") || !QFile::exists(images + "brick.png"))
            QSKIP("scripts/setup has not fetched the test photographs");
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.fresh();
        _shots = qEnvironmentVariable("PELWICK_WALK_SHOTS");
        if (!_shots.isEmpty()) QDir().mkpath(_shots);

        // The program's settings as scripts/run makes them: the position at the shop, the simulator's tiles,
        // the face detector and its runtime beside the program, and the fake camera playing, two frames a
        // second, a brick wall, the face photo and, three seconds in, the colleague's QR code held up to the
        // same webcam: each page is seen before it closes, and "Cancel" comes before the code.
        qputenv("PELWICK_FIXED_POSITION", kAtTheShop);
        _env.sim.exportTileEnvironment();
        if (qEnvironmentVariableIsEmpty("PELWICK_BLOBS_DIR"))
            qputenv("PELWICK_BLOBS_DIR", PELWICK_BIN_DIR "/blobs");
        if (qEnvironmentVariableIsEmpty("PELWICK_ASSETS_DIR"))
            qputenv("PELWICK_ASSETS_DIR", PELWICK_BIN_DIR "/data/engine_assets/assets");
        QImage qr = camera_test::filled(1280, 720, QColor(60, 60, 60));
        camera_test::drawQr(qr, kColleague, 500, 220, 8);
        const QString qrPath = camera_test::save(_pictures, "colleague-qr.png", qr);
        const QVariantMap camera{
            {"name", "Demo camera"},
            {"lensFacing", "front"},
            {"images", QStringList{images + "brick.png", images + "astronaut.png", images + "brick.png",
                                   images + "brick.png", images + "brick.png", images + "brick.png", qrPath}},
            {"width", 1280},
            {"height", 720},
            {"fps", 2}};
        qputenv("PELWICK_CAMERA", "fake");
        qputenv("PELWICK_FAKE_CAMERA",
                QJsonDocument::fromVariant(QVariantMap{{"cameras", QVariantList{camera}}})
                    .toJson(QJsonDocument::Compact));

        // Signed in before, the PIN offer behind: the gate opens the dashboard, whose first refresh reads
        // rules without a photo.
        QVERIFY(signInPastPinOffer(_env));
        _env.answer("GET", QStringLiteral("/quarnApi/organization-settings"), 200, rules(false));
        _previous = qInstallMessageHandler(collectWarnings);
        _view = openProgramView(_env);
        QVERIFY2(_view->engine(), qPrintable(_view->lastError()));
        pelwick::Engine& engine = *_view->engine();
        GeolocationPluginRegisterWithRegistrar(engine.registrarForPlugin("GeolocationPlugin"));
        CameraPluginRegisterWithRegistrar(engine.registrarForPlugin("CameraPlugin"));
        BarcodeReaderPluginRegisterWithRegistrar(engine.registrarForPlugin("BarcodeReaderPlugin"));
        window().show();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("makeMarkButton")), scaledMs(20000));
        _home = route();  // the gate's page, with the dashboard as its body
        connect(
            &window(), &QQuickWindow::afterAnimating, this,
            [this] {
                if (!_followLink) return;
                if (QQuickItem* link = shown(QStringLiteral("resultToQueue")))
                    _drawn = {sceneRect(link), _held ? _held->elapsed() : _sheetBegan.elapsed()};
            },
            Qt::DirectConnection);
        connect(&services().navigator(), &Navigator::sheetChanged, this, [this] {
            _drawn = {};
            if (sheet() == QStringLiteral("/recsuccess")) _sheetBegan.start();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("dashboardProgress")), scaledMs(20000));
        QCOMPARE(photoWithPositionHeld(), std::optional<bool>(false));
        shot("dashboard");
        _time.shortMs = 3000;
        services().setTimeSource(&_time.clock);
    }
    void cleanupTestCase() {
        // With the pictures, the run's console and every warning logged, to read beside them.
        if (!_shots.isEmpty()) {
            QFile console(_shots + "/console.txt");
            if (console.open(QIODevice::WriteOnly)) console.write(_env.lines.join('\n').toUtf8());
            QFile warnings(_shots + "/warnings.txt");
            if (warnings.open(QIODevice::WriteOnly)) warnings.write(_allWarnings.join('\n').toUtf8());
        }
        _view.reset();
        qInstallMessageHandler(_previous);
        for (const char* name : {"PELWICK_FIXED_POSITION", "PELWICK_CAMERA", "PELWICK_FAKE_CAMERA"})
            qunsetenv(name);
    }
    void init() {
        // A step that failed leaves the next one at the dashboard all the same.
        services().navigator().closeSheet();
        while (route() != _home && services().navigator().pop()) {
        }
        qputenv("PELWICK_FIXED_POSITION", kAtTheShop);
        _env.sim.clearJournal();
        loggedWarnings().clear();
    }
    void cleanup() {
        _allWarnings << loggedWarnings();
        QVERIFY2(ourWarnings().isEmpty(), qPrintable(ourWarnings().join('\n')));
    }

    // At the shop: the near objects, the shop chosen, "Вы на объекте", and after 3 s the mark goes out by
    // itself without a capture step; the sheet says it was sent.
    void ownMarkSentDirectlyAtTheObject() {
        WALK(openMarks(true, true));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("toAllButton")), scaledMs(10000));
        QCOMPARE(textOf(QStringLiteral("stepText")), QStringLiteral("ШАГ 1/2"));
        QVERIFY(shown(QStringLiteral("myLocationButton")));
        shot("marks-near-objects");
        WALK(chooseShop());
        QTRY_VERIFY(shown(QStringLiteral("onObjectPill")));
        QCOMPARE(textOf(QStringLiteral("stepText")), QStringLiteral("ШАГ 2/2"));
        shot("marks-on-object");
        WALK(resultSheet(QStringLiteral("Отметка отправлена"), "sent-on-object"));
        QVERIFY(!shown(QStringLiteral("signInScreen")));
        QCOMPARE(textOf(QStringLiteral("resultName")), QStringLiteral("Иванова Анна Сергеевна"));
        QVERIFY(Walk::withText(shown(QStringLiteral("resultPill")), QStringLiteral("Вы на объекте")));
        QVERIFY(!shown(QStringLiteral("resultToQueue")));
        const QList<Json> sent = marksSent();
        QCOMPARE(sent.size(), 1);
        const Json mark = body(sent[0]);
        QCOMPARE(js(mark["employee_uuid"]), QString(kEmployee1));
        QCOMPARE(js(mark["object_uuid"]), QString(kShopUuid));
        QCOMPARE(js(mark["track_type"]), QStringLiteral("in"));
        QCOMPARE(mark.value("is_on_object", false), true);
        QVERIFY(js(mark.value("photo_content_encoded", Json())).isEmpty());
        WALK(closeResultSheet());
    }

    // 1.2 km away: "Вы не на объекте" waits for the user, whose tap sends the departure flagged off the
    // object; the sheet is left to close by itself.
    void departureOutsideTheGeofence() {
        qputenv("PELWICK_FIXED_POSITION", kAwayFromShop);
        WALK(openMarks(true, false));
        WALK(chooseShop());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("offObjectPanel")), scaledMs(10000));
        QCOMPARE(textOf(QStringLiteral("titleText")), QStringLiteral("Окончание смены"));
        shot("marks-off-object");
        QCOMPARE(marksSent().size(), 0);
        QVERIFY(tap(QStringLiteral("offObjectMakeMark")));
        WALK(resultSheet(QStringLiteral("Отметка отправлена"), "sent-off-object"));
        QVERIFY(Walk::withText(shown(QStringLiteral("resultPill")), QStringLiteral("Вы не на объекте")));
        const QList<Json> sent = marksSent();
        QCOMPARE(sent.size(), 1);
        const Json mark = body(sent[0]);
        QCOMPARE(js(mark["track_type"]), QStringLiteral("out"));
        QCOMPARE(mark.value("is_on_object", true), false);
        // Left alone, the sheet closes by itself after 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(sheet().isEmpty() && !popupVisible(QStringLiteral("navigatorSheet")),
                                 scaledMs(20000));
        QCOMPARE(route(), _home);
    }

    // No fix comes: after 20 s the screen gives up with its retry; the retry's fix leads on to the mark.
    void positionTimeOutAndRetry() {
        FakeGeolocation geo(engineServices(*_view).position());
        geo.mode = FakeGeolocation::Mode::NEVER;
        WALK(openMarks(true, true));
        QTRY_VERIFY(shown(QStringLiteral("loadingGeoPill")));
        shot("marks-getting-location");
        QVERIFY(_time.pass(20000));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("failGeoPanel")), scaledMs(30000));
        QCOMPARE(geo.fixRequests, 1);
        shot("marks-no-fix");
        geo.mode = FakeGeolocation::Mode::FIX;
        QVERIFY(tap(QStringLiteral("failGeoMakeMark")));
        QTRY_COMPARE(geo.fixRequests, 2);
        WALK(chooseShop());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("onObjectPill")), scaledMs(10000));
        WALK(resultSheet(QStringLiteral("Отметка отправлена"), "sent-after-retry"));
        const QList<Json> sent = marksSent();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(body(sent[0]).value("is_on_object", false), true);
        WALK(closeResultSheet());
    }

    // A photo with a position mark: the capture step opens the webcam, the real detector finds the face in
    // the fake camera's frames, the page closes and the mark goes out with the photo.
    void ownMarkWithTheWebcamPhoto() {
        WALK(useRules(true));
        WALK(openMarks(true, true));
        WALK(chooseShop());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("onObjectPill")), scaledMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("scannerScreenWindows")), scaledMs(15000));
        QCOMPARE(textOf(QStringLiteral("scannerTitle")), QStringLiteral("Сделайте фото сотрудника"));
        // The brick wall first: the page waits for the face.
        QTRY_VERIFY(previewShowsAFrame() || !sheet().isEmpty());
        shot("webcam-photo");
        WALK(resultSheet(QStringLiteral("Отметка отправлена"), "sent-with-photo"));
        QVERIFY(_env.lines.join('\n').contains(QLatin1String("Face detection: face at")));
        const QList<Json> sent = marksSent();
        QCOMPARE(sent.size(), 1);
        const Json mark = body(sent[0]);
        QCOMPARE(js(mark["employee_uuid"]), QString(kEmployee1));
        QImage photo;
        QVERIFY(
            photo.loadFromData(QByteArray::fromBase64(js(mark["photo_content_encoded"]).toLatin1()), "JPEG"));
        QCOMPARE(photo.height(), 480);
        WALK(closeResultSheet());
    }

    // The QR page of a colleague's mark: its scan line, "Enter Text" and "Cancel" as written; "Cancel" leaves
    // the step without a look-up or a mark.
    void colleagueMarkCancelledOnTheQrPage() {
        WALK(openMarks(false, true));
        WALK(chooseShop());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("scanLine")), scaledMs(15000));
        QCOMPARE(shown(QStringLiteral("enterTextField"))->property("placeholderText").toString(),
                 QStringLiteral("Enter Text"));
        QQuickItem* cancel = shown(QStringLiteral("cancelButton"));
        QVERIFY(cancel);
        QCOMPARE(cancel->property("text").toString(), QStringLiteral("Cancel"));
        QCOMPARE(cancel->property("font").value<QFont>().capitalization(), QFont::MixedCase);
        QVERIFY(tap(QStringLiteral("cancelButton")));
        QTRY_COMPARE(route(), _home);
        QTRY_VERIFY(!shown(QStringLiteral("signInScreen")));
        QCOMPARE(_env.calls(QStringLiteral("/quarnApi/employees/")).size(), size_t(0));
        QCOMPARE(marksSent().size(), 0);
    }

    // A colleague by QR code: the webcam page in QR mode reads the code, the colleague is looked up, the
    // photo is taken and the mark goes out in the colleague's name. A second mark for the same colleague asks
    // first.
    void colleagueByQrCodeAndTheRepeat() {
        for (int round = 0; round < 2; ++round) {
            WALK(openMarks(false, true));
            QTRY_VERIFY(textOf(QStringLiteral("stepText")).endsWith(QLatin1String("/3")));
            WALK(chooseShop());
            QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("scanLine")), scaledMs(15000));
            QCOMPARE(textOf(QStringLiteral("scannerTitle")),
                     QStringLiteral("Наведите камеру на QR-код сотрудника"));
            QVERIFY(shown(QStringLiteral("enterTextField")));
            if (round == 0) {
                QTRY_VERIFY(previewShowsAFrame() || !sheet().isEmpty());
                shot("webcam-qr");
            }
            QTRY_VERIFY_WITH_TIMEOUT(
                _env.sent("GET", QStringLiteral("/quarnApi/employees/") + kColleague).size() == round + 1,
                scaledMs(15000));
            if (round == 1) {
                QTRY_VERIFY_WITH_TIMEOUT(popupOpen(QStringLiteral("recentMarkDialog")), scaledMs(15000));
                QVERIFY(Walk::withText(root(), QStringLiteral("Отметка уже была совершена")));
                shot("recent-mark-question");
                QCOMPARE(marksSent().size(), 1);
                QVERIFY(tap(QStringLiteral("recentProceed")));
            }
            WALK(resultSheet(QStringLiteral("Отметка отправлена"),
                             round == 0 ? "sent-for-colleague" : "sent-again"));
            QCOMPARE(textOf(QStringLiteral("resultName")), QStringLiteral("Илья Петров Андреевич"));
            const QList<Json> sent = marksSent();
            QCOMPARE(sent.size(), round + 1);
            const Json mark = body(sent.back());
            QCOMPARE(js(mark["employee_uuid"]), QString(kColleague));
            QVERIFY(!js(mark["photo_content_encoded"]).isEmpty());
            WALK(closeResultSheet());
        }
    }

    // The device clock moved three minutes since the server time was taken: the mark is refused with the
    // toast, the marks screen closes and nothing is sent.
    void movedDeviceClockRefusesTheMark() {
        WALK(useRules(false));
        services().clocks().device.shiftForTesting(3 * 60 * 1000);
        WALK(openMarks(true, true));
        WALK(chooseShop());
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("toastText")),
                                  QStringLiteral("Необходимо подключение к интернету для синхронизации"),
                                  scaledMs(10000));
        QTRY_COMPARE(route(), _home);
        shot("drift-refused");
        services().clocks().device.setForTesting({});
        QCOMPARE(marksSent().size(), 0);
        QVERIFY(sheet().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!services().toast().showing(), scaledMs(5000));
    }

    // The server does not take the mark: "Отметка сохранена" with the way to the queue, where it waits. The
    // way is tapped in the sheet's first frame, as soon as the sheet begins to open.
    void undeliveredMarkWaitsInTheQueue() {
        _env.answer("POST", QStringLiteral("/quarnApi/mobile-track"), 503,
                    Json{{"message", "Service Unavailable"}, {"error", "unavailable"}}, 40);
        _followLink = true;
        const auto stopFollowing = qScopeGuard([this] { _followLink = false; });
        WALK(openMarks(true, true));
        WALK(chooseShop());
        QTRY_VERIFY_WITH_TIMEOUT(!_drawn.rect.isEmpty(), scaledMs(15000));
        QCOMPARE(sheet(), QStringLiteral("/recsuccess"));
        QCOMPARE(route(), _home);
        QCOMPARE(textOf(QStringLiteral("resultTitle")), QStringLiteral("Отметка сохранена"));
        QCOMPARE(textOf(QStringLiteral("resultSubtitle")),
                 QStringLiteral("(Нет сигнала. Отметка будет отправлена позже)"));
        bool pressedWhileOpening = false;
        WALK(tapQueueLink(0, 0, &pressedWhileOpening));
        QTRY_COMPARE(services().marks().marksStore().count(), 1);
        QCOMPARE(shown(QStringLiteral("queueList"))->property("count").toInt(), 1);
        QVERIFY(!shown(QStringLiteral("queueEmpty")));
        QVERIFY(Walk::withText(shown(QStringLiteral("queueList")), QStringLiteral("Вы на объекте")));
        shot("mark-queue");
        QVERIFY(tap(QStringLiteral("backButton")));
        QTRY_COMPARE(route(), _home);
        // The make-a-mark sheet counts it while the server keeps refusing.
        QVERIFY(tap(QStringLiteral("makeMarkButton")));
        QTRY_VERIFY_WITH_TIMEOUT(popupOpen(QStringLiteral("ownMarkSheet")), scaledMs(15000));
        QCOMPARE(textOf(QStringLiteral("queueLabel")), QStringLiteral("Отметки в очереди (1)"));
        shot("own-mark-sheet-queued");
        WALK(tapOutsideOnTheProfileCard());
        QTRY_VERIFY_WITH_TIMEOUT(!popupVisible(QStringLiteral("ownMarkSheet")), scaledMs(15000));
        QCOMPARE(route(), _home);
    }

    // The result sheet of the queued mark opens again as the end of a mark opens it, and its link to the
    // queue takes one mouse tap wherever the last frame drew it: twenty taps while the sheet is still
    // opening, in frames from its start to 190 ms into its 200 ms opening, and twenty once it has opened; the
    // press and the release come together or up to 90 ms apart. The opening runs on an animation clock the
    // test steps, so each tap meets the moment it aims at whatever frames a loaded machine draws.
    void queueLinkTakesOneTapWhileTheSheetOpensAndAfter() {
        QTRY_COMPARE(services().marks().marksStore().count(), 1);  // the step before left it there
        _env.answer("POST", QStringLiteral("/quarnApi/mobile-track"), 503,
                    Json{{"message", "Service Unavailable"}, {"error", "unavailable"}}, 200);
        const QString name = services().users().user().visible_name.value_or(QString());
        _followLink = true;
        const auto stopFollowing = qScopeGuard([this] { _followLink = false; });
        int whileOpening = 0;
        int afterOpening = 0;
        for (int tries = 1; whileOpening < 20 || afterOpening < 20; ++tries) {
            const bool aimAtOpening = whileOpening < 20;
            std::optional<HeldAnimations> held;
            if (aimAtOpening) held.emplace();
            _held = held ? &*held : nullptr;
            const auto letGo = qScopeGuard([this] { _held = nullptr; });
            QVERIFY(services().navigator().showSheet(QStringLiteral("/recsuccess"), name));
            if (!aimAtOpening && afterOpening == 0) {
                QTRY_VERIFY(popupOpen(QStringLiteral("navigatorSheet")));
                shot("saved-in-queue");
            }
            bool pressedWhileOpening = false;
            WALK(tapQueueLink(aimAtOpening ? std::optional<int>(whileOpening * 10) : std::nullopt,
                              (tries % 4) * 30, &pressedWhileOpening));
            QVERIFY2(pressedWhileOpening == aimAtOpening,
                     qPrintable(
                         QStringLiteral("tap %1 of 20 %2 the opening came %3")
                             .arg(aimAtOpening ? whileOpening + 1 : afterOpening + 1)
                             .arg(aimAtOpening ? QStringLiteral("aimed into") : QStringLiteral("after"))
                             .arg(aimAtOpening ? QStringLiteral("after it") : QStringLiteral("during it"))));
            if (aimAtOpening)
                ++whileOpening;
            else
                ++afterOpening;
            // Back on the dashboard, with nothing moving, for the next one.
            QVERIFY(services().navigator().pop());
            QVERIFY(standStill());
            QCOMPARE(route(), _home);
        }
    }

    // The session lapses at the server while the user looks at the queue: the dashboard's next resend is
    // refused (401) and the sign-in opens at once, alone on the stack; the mark stays queued for the next
    // sign-in. The last step: the user is signed out after it.
    void refusedTokenOnTheQueueScreenOpensTheSignIn() {
        QTRY_COMPARE(services().marks().marksStore().count(), 1);  // the step before left it there
        QVERIFY(tap(QStringLiteral("makeMarkButton")));
        QTRY_VERIFY(popupOpen(QStringLiteral("ownMarkSheet")));
        QVERIFY(tap(QStringLiteral("queueRow")));
        QTRY_COMPARE(route(), QStringLiteral("/markqueue"));
        QTRY_VERIFY(shown(QStringLiteral("queueList")));
        // The simulator back at its seed forgets every token (and the refusals queued before).
        QCOMPARE(_env.sim.request("POST", "/__sim/reset").status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(!marksSent().isEmpty(), scaledMs(15000));
        QTRY_COMPARE_WITH_TIMEOUT(services().navigator().routes(), QStringList{"/auth"}, scaledMs(5000));
        QTRY_VERIFY(shown(QStringLiteral("loginScreen")));
        QVERIFY(!shown(QStringLiteral("queueList")));
        shot("signed-out-from-the-queue");
        QCOMPARE(services().marks().marksStore().count(), 1);
        QVERIFY(!engineServices(*_view).users().hasUser());
    }
};

QTEST_MAIN(TestMarksWalk)
#include "tst_marks_walk.moc"
