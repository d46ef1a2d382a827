// The desktop marks screen's flow against the simulator over real HTTPS, with a scripted position: an own
// mark sent directly with the trusted time, the geofence inside and outside, the position that does not come
// (or fails) and its retry, the drift refusal, the hand-over to the capture step, and nothing made once the
// user has left. The screen's waits run on a manual clock that the tests move, with the program's own
// lengths; the clocks are the tests' own.
#include "app_test_env.h"
#include "capture_test_support.h"
#include "fake_geolocation.h"

#include "marks/marks_screen_state.h"
#include "marks/marks_screen_win_state.h"
#include "marks/sign_in_state.h"
#include "marks/trusted_time.h"
#include "platform/monotonic_clock.h"
#include "platform/platform.h"
#include "storage/app_paths.h"
#include "storage/preferences_store.h"

#include <QDir>
#include <QSignalSpy>

using namespace darnovi;
using namespace darnovi::test;
using capture_test::CaptureClock;

namespace {
const QString kTrack = QStringLiteral("/quarnApi/mobile-track");
// How far short of a wait a test stops to see that it still runs (the manual clock passes shorter rests
// by itself).
constexpr int kMarginMs = 1000;
static_assert(kMarginMs > CaptureClock::kShortMs);
constexpr qint64 kMonoAtSyncMs = 5000;

OrganizationSettings rules(bool geoRequired, bool geoSendPhoto) {
    return OrganizationSettings::fromJson(
        Json::parse(QStringLiteral(R"({"app_reports_config":{
        "geoposition_config":{"required":%1,"agreements_uuids":[],"send_photo":%2},
        "photo_recognition_config":{"required":false,"agreements_uuids":[],"send_photo":false},
        "another_employee_report_config":{"send_photo":true,"recognition_type":"qr"}}})")
                        .arg(geoRequired ? "true" : "false", geoSendPhoto ? "true" : "false")
                        .toStdString()));
}

// A device with a face enrolled whose prompt answers a platform error.
struct LockedFaceId : Biometrics {
    QList<Kind> enrolled() override { return {Kind::FACE}; }
    QCoro::Task<Answer> authenticate(QString) override {
        co_return Answer{false, QStringLiteral("LockedOut")};
    }
};

// A point `metres` north of the given one.
std::pair<double, double> north(double lat, double lon, double metres) {
    return {lat + metres / 111195.0, lon};
}
}  // namespace

class TestMarksScreen : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::vector<OObject> _objects;  // the simulator's four work objects
    std::unique_ptr<QTemporaryDir> _queueDir;
    qint64 kServerMs = 0;                 // the simulator accepts marks within a day of its own clock
    std::unique_ptr<CaptureClock> _time;  // outlives the services that wait on it
    std::unique_ptr<OwnServices> _own;
    std::unique_ptr<FakeGeolocation> _geo;
    qint64 _deviceMs = 0;
    qint64 _monoMs = 0;

    const OObject& object(int i) const { return _objects[size_t(i)]; }

    // A screen on the own services, opened as "/marks" for an own arrival.
    std::unique_ptr<MarksScreenWinState> openScreen(bool isSelf = true) {
        return open<MarksScreenWinState>(isSelf);
    }

    // `services`: the own services unless given.
    template <class Screen>
    std::unique_ptr<Screen> open(bool isSelf, AppServices* services = nullptr) {
        Argument a;
        a.isArrival = true;
        a.isSelf = isSelf;
        _own->navigator.push(QStringLiteral("/dashboard"));
        _own->navigator.push(QStringLiteral("/marks"), QVariant::fromValue(a));
        auto screen = std::make_unique<Screen>();
        screen->setServices(services ? services : &_own->services);
        screen->setArgument(QVariant::fromValue(a));
        screen->start();
        return screen;
    }

    std::vector<Json> sentMarks() const {
        std::vector<Json> out;
        for (const Json& e : _env.sent("POST", kTrack))
            out.push_back(Json::parse(e["body"].get<std::string>()));
        return out;
    }

    // Waits for YOU_ON_OBJECT, then lets the 3 s after it pass.
    bool passContinuation(const MarksScreenBase& screen) {
        const bool onObject = QTest::qWaitFor(
            [&] { return screen.bottomState() == MarksScreenBase::BottomState::YOU_ON_OBJECT; },
            scaledMs(5000));
        return onObject && _time->pass(screen.timing().continueAfterMs);
    }

    void setClocks(qint64 deviceMs, qint64 monoMs) {
        _deviceMs = deviceMs;
        _monoMs = monoMs;
    }

    // The test's services (made again) on `platform`, with the demo user, one object, the position on it, the
    // organisation's rules and the clocks a minute after the last synchronisation.
    void runAs(Platform platform) {
        _geo.reset();
        _own.reset();
        _queueDir = std::make_unique<QTemporaryDir>();
        _time = std::make_unique<CaptureClock>();
        _own = std::make_unique<OwnServices>(_env.storage, _queueDir->path(), platform);
        _own->services.setTimeSource(&_time->clock);
        _own->clocks.monotonic.setForTesting([this] { return _monoMs * 1000; });
        _own->clocks.device.setForTesting([this] { return _deviceMs; });
        QCoro::waitFor(_own->marks.init());
        User user;
        user.employee_uuid = QString(kEmployee1);
        user.visible_name = QStringLiteral("Иванова Анна Сергеевна");
        _own->users.setUser(user);
        _own->demands.setObjects({object(0)});
        _own->marks.setOrganizationSettings(rules(true, false));
        _own->marks.setFaceRecognitionEnabled(false);
        _geo = std::make_unique<FakeGeolocation>(_own->position);
        _geo->time = &_time->clock;
        _geo->latitude = object(0).getLat();
        _geo->longitude = object(0).getLon();
        // Synchronised a minute ago: the server's clock is 500 ms behind the mark time below.
        _env.prefs().saveServerTime(kServerMs, kMonoAtSyncMs, kServerMs - 3000);
        setClocks(kServerMs - 3000 + 60000, kMonoAtSyncMs + 60000);
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        QVERIFY(_env.signInDemo());
        const BaseModel<std::vector<OObject>> objects = QCoro::waitFor(_env.repo().getObjects2(10, 0));
        QVERIFY(objects.data && objects.data->size() == 4);
        _objects = *objects.data;
        kServerMs = _env.clocks.device.nowMs();
        _env.clocks.device.setForTesting([this] { return _deviceMs; });
        _env.clocks.monotonic.setForTesting([this] { return _monoMs * 1000; });
    }

    void cleanupTestCase() {
        _env.clocks.device.setForTesting({});
        _env.clocks.monotonic.setForTesting({});
    }

    void init() {
        _env.sim.clearJournal();
        _env.lines.clear();
        runAs(Platform::DESKTOP);
    }

    void cleanup() {
        _geo.reset();
        _own.reset();
    }

    // The only work object is chosen by itself; the fix inside its geofence shows YOU_ON_OBJECT and the mark
    // goes out by itself with the trusted time, the position and the on-object flag; the screen closes and
    // the result sheet is asked for with the user's name.
    void ownMarkInsideIsSentDirectly() {
        auto screen = openScreen();
        QVERIFY(screen->loading() || screen->bottomState() == MarksScreenBase::BottomState::LOADING_GEO ||
                screen->bottomState() == MarksScreenBase::BottomState::YOU_ON_OBJECT);
        QTRY_COMPARE(screen->bottomState(), MarksScreenBase::BottomState::YOU_ON_OBJECT);
        QVERIFY(!screen->loading());
        QCOMPARE(screen->stepText(), QStringLiteral("ШАГ 2/2"));
        QCOMPARE(screen->markers().size(), 2);
        QCOMPARE(screen->circles().size(), 1);
        // The mark goes out 3 s after YOU_ON_OBJECT, not a second before.
        QVERIFY(_time->pass(screen->timing().continueAfterMs - kMarginMs));
        QVERIFY(!screen->sending());
        QVERIFY(_time->pass(kMarginMs));
        QTRY_COMPARE(_own->navigator.sheetRoute(), QStringLiteral("/recsuccess"));
        QCOMPARE(_own->navigator.sheetArgument().toString(), QStringLiteral("Иванова Анна Сергеевна"));
        const std::vector<Json> sent = sentMarks();
        QCOMPARE(sent.size(), size_t(1));
        const Json& m = sent.front();
        // t = m + S - M + 500 = (5000 + 60000) + S - 5000 + 500.
        QCOMPARE(m["track_time"].get<qint64>(), (kServerMs + 60500) / 1000);
        QVERIFY(m["track_type"] == "in");
        QCOMPARE(m["object_uuid"].get<std::string>(), object(0).uuid->toStdString());
        QVERIFY(m["is_on_object"] == true);
        QVERIFY(m.contains("geo_data"));
        QVERIFY(!m.contains("photo_content_encoded") || m["photo_content_encoded"] == "");
        QVERIFY(_own->marks.lastSendOk());
        QCOMPARE(_own->navigator.routes(), QStringList({"/dashboard"}));
        QCOMPARE(_own->markQueue.count(), 0);
    }

    // The geofence test of the chosen object: inside only when the distance is below the radius (the first
    // positive one, 200 m without any); an object whose coordinates are not numbers lies at 0,0 and is
    // outside. Outside, the mark waits for the "makeMark" box and then goes out flagged off the object.
    void geofence_data() {
        QTest::addColumn<int>("objectIndex");
        QTest::addColumn<double>("metres");
        QTest::addColumn<bool>("brokenCoordinates");
        QTest::addColumn<bool>("inside");
        QTest::newRow("radius 150, 100 m away") << 0 << 100.0 << false << true;
        QTest::newRow("radius 150, 200 m away") << 0 << 200.0 << false << false;
        QTest::newRow("radius 0 skipped for 300, 250 m away") << 1 << 250.0 << false << true;
        QTest::newRow("coordinates not numbers") << 2 << 10.0 << true << false;
    }
    void geofence() {
        QFETCH(int, objectIndex);
        QFETCH(double, metres);
        QFETCH(bool, brokenCoordinates);
        QFETCH(bool, inside);
        OObject chosen = object(objectIndex);
        const auto [lat, lon] = north(chosen.getLat(), chosen.getLon(), metres);
        if (brokenCoordinates) {
            chosen.latitude = QStringLiteral("n/a");
            chosen.longitude = QStringLiteral("{}");
        }
        _own->demands.setObjects(_objects);  // four objects: nothing is preselected
        _geo->latitude = lat;
        _geo->longitude = lon;
        auto screen = openScreen();
        QTRY_COMPARE(screen->bottomState(), MarksScreenBase::BottomState::TO_ALL);
        QVERIFY(!screen->hasObject());
        QCOMPARE(screen->stepText(), QStringLiteral("ШАГ 1/2"));
        QCOMPARE(screen->mapLatitude(), lat);
        screen->chooseObject(chosen);
        const auto expected = inside ? MarksScreenBase::BottomState::YOU_ON_OBJECT
                                     : MarksScreenBase::BottomState::YOU_NOT_ON_OBJECT;
        QCOMPARE(screen->bottomState(), expected);
        // Past the continuation: outside, nothing goes out by itself.
        QVERIFY(_time->pass(screen->timing().continueAfterMs));
        if (!inside) {
            QVERIFY(sentMarks().empty());
            screen->makeMarkOffObject();
        }
        QTRY_COMPARE(sentMarks().size(), size_t(1));
        QVERIFY(sentMarks().front()["is_on_object"] == inside);
    }

    // No fix within the time-out (or a fix that fails, a refused permission, a position service that is off):
    // FAIL_GEO with the start-up over; its "makeMark" box asks again, and a fix then continues the mark.
    void noFixThenRetry_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("never answers") << int(FakeGeolocation::Mode::NEVER);
        QTest::newRow("fix fails") << int(FakeGeolocation::Mode::FIX_FAILS);
        QTest::newRow("permission denied") << int(FakeGeolocation::Mode::DENIED);
        QTest::newRow("service off") << int(FakeGeolocation::Mode::SERVICE_OFF);
    }
    void noFixThenRetry() {
        QFETCH(int, mode);
        _geo->mode = static_cast<FakeGeolocation::Mode>(mode);
        auto screen = openScreen();
        QVERIFY(_time->settle());
        // A fix that does not come counts as none once its 20 s are over.
        if (_geo->mode == FakeGeolocation::Mode::NEVER) {
            QVERIFY(_time->pass(screen->timing().positionTimeoutMs - kMarginMs));
            QCOMPARE(screen->bottomState(), MarksScreenBase::BottomState::LOADING_GEO);
            QVERIFY(_time->pass(kMarginMs));
        }
        QTRY_COMPARE(screen->bottomState(), MarksScreenBase::BottomState::FAIL_GEO);
        QVERIFY(!screen->loading());
        QVERIFY(!screen->hasPosition());
        QVERIFY(sentMarks().empty());
        _geo->mode = FakeGeolocation::Mode::FIX;
        _geo->delayMs = 50;
        screen->failGeoMakeMark();
        QCOMPARE(screen->bottomState(), MarksScreenBase::BottomState::LOADING_GEO);
        QTRY_COMPARE(screen->bottomState(), MarksScreenBase::BottomState::YOU_ON_OBJECT);
        QVERIFY(_time->pass(screen->timing().continueAfterMs));
        QTRY_COMPARE(sentMarks().size(), size_t(1));
    }

    // The drift between the device clock and the monotonic clock since the sync: 120,000 ms passes, 120,001
    // refuses the mark with the toast, closes the screen and sends and queues nothing.
    void driftLimit_data() {
        QTest::addColumn<qint64>("driftMs");
        QTest::addColumn<bool>("refused");
        QTest::newRow("120000 forward") << qint64(120000) << false;
        QTest::newRow("120001 forward") << qint64(120001) << true;
        QTest::newRow("120001 back") << qint64(-120001) << true;
    }
    void driftLimit() {
        QFETCH(qint64, driftMs);
        QFETCH(bool, refused);
        setClocks(kServerMs - 3000 + 60000 + driftMs, kMonoAtSyncMs + 60000);
        auto screen = openScreen();
        QSignalSpy refusedSpy(screen.get(), &MarksScreenBase::markRefused);
        QSignalSpy sentSpy(screen.get(), &MarksScreenBase::directSendFinished);
        QVERIFY(passContinuation(*screen));
        QTRY_VERIFY(refusedSpy.size() + sentSpy.size() == 1);
        QCOMPARE(refusedSpy.size() == 1, refused);
        if (refused) {
            QCOMPARE(_own->toast.text(),
                     QStringLiteral("Необходимо подключение к интернету для синхронизации"));
            QCOMPARE(_own->navigator.routes(), QStringList({"/dashboard"}));
            QVERIFY(sentMarks().empty());
            QCOMPARE(_own->markQueue.count(), 0);
        } else {
            QCOMPARE(sentMarks().size(), size_t(1));
        }
    }

    // The mark time from the saved server time: the worked example, a value of two parts (corrected, no drift
    // test), and values that are not integers or are empty (the device time, without the 500 ms).
    void markTime_data() {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<qint64>("deviceMs");
        QTest::addColumn<qint64>("monoMs");
        QTest::addColumn<qint64>("markTimeMs");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("corrected");
        QTest::newRow("in step") << "1700000000000##5000##1699999990000" << qint64(1700000050000)
                                 << qint64(65000) << qint64(1700000060500) << false << true;
        QTest::newRow("clock 2 min 1 ms ahead")
            << "1700000000000##5000##1699999990000" << qint64(1700000170001) << qint64(65000)
            << qint64(1700000060500) << true << true;
        QTest::newRow("two parts") << "1700000000000##5000" << qint64(1800000000000) << qint64(65000)
                                   << qint64(1700000060500) << false << true;
        QTest::newRow("not integers") << "17e11##5000##x" << qint64(1700000050000) << qint64(65000)
                                      << qint64(1700000050000) << false << false;
        QTest::newRow("one part") << "1700000000000" << qint64(1700000050000) << qint64(65000)
                                  << qint64(1700000050000) << false << false;
        QTest::newRow("empty") << "" << qint64(1700000050000) << qint64(65000) << qint64(1700000050000)
                               << false << false;
    }
    void markTime() {
        QFETCH(QString, saved);
        QFETCH(qint64, deviceMs);
        QFETCH(qint64, monoMs);
        QFETCH(qint64, markTimeMs);
        QFETCH(bool, refused);
        QFETCH(bool, corrected);
        const MarkTime t = TrustedTime::compute(saved, deviceMs, monoMs, deviceMs);
        QCOMPARE(t.refused, refused);
        QCOMPARE(t.corrected, corrected);
        if (!refused) QCOMPARE(t.markTimeMs, markTimeMs);
    }

    // A "server_time" that does not read as integers is logged and the device time is used.
    void unreadableServerTimeIsLogged() {
        _env.prefs().saveServerTime(kServerMs, kMonoAtSyncMs, kServerMs);
        _env.storage.preferencesStore().setString(QStringLiteral("server_time"),
                                                  QStringLiteral("garbage##1##2"));
        const MarkTime t = TrustedTime::now(_own->clocks, _own->storage.preferences());
        QVERIFY(!t.corrected);
        QCOMPARE(t.markTimeMs, _deviceMs);
        const QStringList caught = _env.lines.all();
        QVERIFY(std::any_of(caught.begin(), caught.end(),
                            [](const QString& l) { return l.startsWith("server_time could not be read"); }));
    }

    // A profile look-up answering garbage keeps the trusted time it had: the next mark is still corrected.
    void garbageProfileKeepsTheTrustedTime() {
        _env.rawAnswer("GET", "/quarnApi/employees/9c4d2a30-0000-4000-8000-300000000001", 200, "<html>oops",
                       false);
        const BaseModel<UserData> profile = QCoro::waitFor(_env.repo().getUserData());
        QVERIFY(!profile.data && profile.error);
        const MarkTime t = TrustedTime::now(_own->clocks, _own->storage.preferences());
        QVERIFY(t.corrected && !t.refused);
        QCOMPARE(t.markTimeMs, kServerMs + 60500);
    }

    // The start-up's loads fail (the reference embeddings cannot be read): the start-up still ends, the
    // object list is usable again and the flow goes on.
    void failedStartUpClearsLoading() {
        QFile emb(documentsDir() + QStringLiteral("/emb.json"));
        QVERIFY(QDir().mkpath(documentsDir()));
        QVERIFY(emb.open(QIODevice::WriteOnly));
        emb.write("{\"9c4d2a30\": [1, 2,");
        emb.close();
        OrganizationSettings face = rules(true, false);
        face.app_reports_config->photo_recognition_config->required = true;
        _own->marks.setOrganizationSettings(face);
        _own->marks.setFaceRecognitionEnabled(true);
        auto screen = openScreen();
        QTRY_VERIFY(!screen->loading());
        const QStringList caught = _env.lines.all();
        QVERIFY(std::any_of(caught.begin(), caught.end(),
                            [](const QString& l) { return l.startsWith("Exception occured: "); }));
        QCOMPARE(screen->stepCount(), 3);
        QTRY_COMPARE(screen->bottomState(), MarksScreenBase::BottomState::YOU_ON_OBJECT);
    }

    // A photo with position-only marks: the screen stores the mark in progress (with the geofence result, so
    // that a retried capture step still sends it) and hands over to the capture step; nothing is sent here.
    void photoMarkGoesToTheCaptureStep() {
        _own->marks.setOrganizationSettings(rules(true, true));
        auto screen = openScreen();
        QSignalSpy handOver(screen.get(), &MarksScreenBase::captureStepRequested);
        QVERIFY(passContinuation(*screen));
        QTRY_COMPARE(handOver.size(), 1);
        const MarkHandler::InProgress& m = _own->marks.inProgress();
        QCOMPARE(m.isArrival, std::optional(true));
        QCOMPARE(m.isFriend, std::optional(false));
        QCOMPARE(m.onObject, std::optional(true));
        QCOMPARE(m.object->uuid, object(0).uuid);
        QCOMPARE(m.markTimeMs, std::optional(kServerMs + 60500));
        QVERIFY(m.position && !m.camera);
        QVERIFY(sentMarks().empty());
        QCOMPARE(_own->navigator.routes(), QStringList({"/dashboard", "SignIn"}));
    }

    // Without a position requirement the panel starts open at TO_ALL, nothing asks for a position, and
    // choosing an object sends the mark at once without a position and without an on-object value.
    void noPositionRequired() {
        _own->marks.setOrganizationSettings(rules(false, false));
        _own->demands.setObjects(_objects);
        auto screen = openScreen();
        QCOMPARE(screen->bottomState(), MarksScreenBase::BottomState::TO_ALL);
        QVERIFY(screen->panelOpen());
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(screen->objectList()->count(), 4);
        screen->chooseListed(3);
        QTRY_COMPARE(sentMarks().size(), size_t(1));
        const Json m = sentMarks().front();
        QVERIFY(!m.contains("is_on_object"));
        QVERIFY(!m.contains("geo_data"));
        QCOMPARE(m["object_uuid"].get<std::string>(), object(3).uuid->toStdString());
        QCOMPARE(_geo->fixRequests, 0);
    }

    // The user leaves during the 3 s after YOU_ON_OBJECT, or while the position is on its way: nothing is
    // made afterwards.
    void leavingStopsThePendingWork_data() {
        QTest::addColumn<bool>("duringContinuation");
        QTest::newRow("during the continuation") << true;
        QTest::newRow("before the fix") << false;
    }
    void leavingStopsThePendingWork() {
        QFETCH(bool, duringContinuation);
        _geo->delayMs = duringContinuation ? 0 : 100;
        auto screen = openScreen();
        if (duringContinuation)
            QTRY_COMPARE(screen->bottomState(), MarksScreenBase::BottomState::YOU_ON_OBJECT);
        screen->close();
        QVERIFY(_time->pass(screen->timing().continueAfterMs));  // the fix, then the continuation's time
        QVERIFY(sentMarks().empty());
        if (!duringContinuation) QCOMPARE(screen->bottomState(), MarksScreenBase::BottomState::LOADING_GEO);
        // The same with the state destroyed outright.
        auto second = openScreen();
        QTRY_VERIFY(second->hasPosition());
        if (!second->hasObject()) second->chooseObject(object(0));  // the near objects may have been added
        QCOMPARE(second->bottomState(), MarksScreenBase::BottomState::YOU_ON_OBJECT);
        const int continueAfterMs = second->timing().continueAfterMs;
        second.reset();
        QVERIFY(_time->pass(continueAfterMs));
        QVERIFY(sentMarks().empty());
    }

    // A direct send the simulator refuses: the mark is queued in marks.json. With 500 the sheet still comes,
    // telling the queued mark by lastSendOk; with 401 the session ends at once: no sheet saying the mark will
    // be sent later, the sign-in alone on the stack, no user and no token.
    void refusedSendIsQueued_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("401") << 401;
    }
    void refusedSendIsQueued() {
        QFETCH(int, status);
        _env.answer("POST", kTrack, status, Json{{"message", "boom"}});
        auto screen = openScreen();
        QVERIFY(passContinuation(*screen));
        QTRY_COMPARE(_own->markQueue.count(), 1);
        QVERIFY(!_own->marks.lastSendOk());
        QVERIFY(_own->markQueue.marks().front().toJson() == _own->marks.lastRequest()->toJson());
        if (status == 401) {
            QTRY_COMPARE(_own->navigator.routes(), QStringList{"/auth"});
            // Past the pauses after which a sheet would come.
            QVERIFY(_time->pass(screen->timing().closePauseMs + screen->timing().sheetPauseMs));
            QVERIFY(_own->navigator.sheetRoute().isEmpty());
            QCOMPARE(_own->navigator.routes(), QStringList{"/auth"});
            QVERIFY(!_own->users.hasUser());
            QTRY_VERIFY(!QCoro::waitFor(_env.prefs().getToken()).has_value());
            QVERIFY(_env.signInDemo());
        } else {
            QTRY_COMPARE(_own->navigator.sheetRoute(), QStringLiteral("/recsuccess"));
        }
    }

    // Phones, no fix and offline: the FAIL_GEO box makes the mark without a position at once, with the first
    // held object when none is chosen; with no object at all nothing is sent and the object list opens.
    void phoneOfflineWithoutFix_data() {
        QTest::addColumn<bool>("objectsHeld");
        QTest::newRow("first held object") << true;
        QTest::newRow("no object at all") << false;
    }
    void phoneOfflineWithoutFix() {
        QFETCH(bool, objectsHeld);
        runAs(Platform::ANDROID);
        _own->demands.setObjects(objectsHeld ? std::vector<OObject>{object(1), object(2)}
                                             : std::vector<OObject>{});
        _own->marks.setOnline(false);
        _geo->mode = FakeGeolocation::Mode::NEVER;
        auto screen = open<MarksScreenState>(true);
        QVERIFY(_time->pass(screen->timing().positionTimeoutMs));
        QTRY_COMPARE(screen->bottomState(), MarksScreenBase::BottomState::FAIL_GEO);
        QVERIFY(!screen->hasObject());  // phones preselect nothing
        QVERIFY(!screen->panelOpen());
        screen->failGeoMakeMark();
        if (objectsHeld) {
            QTRY_COMPARE(sentMarks().size(), size_t(1));
            const Json m = sentMarks().front();
            QCOMPARE(m["object_uuid"].get<std::string>(), object(1).uuid->toStdString());
            QVERIFY(!m.contains("geo_data"));
            QVERIFY(m["is_on_object"] == false);
        } else {
            QTRY_VERIFY(screen->panelOpen());
            QVERIFY(_time->settle());
            QVERIFY(sentMarks().empty());
            QCOMPARE(_geo->fixRequests, 1);
            QCOMPARE(_own->navigator.routes(), QStringList({"/dashboard", "/marks"}));
        }
    }

    // Phones online: the FAIL_GEO box asks for the position again; the fix without an object shows TO_ALL and
    // moves the map to the own position a moment later.
    void phoneRetryOnline() {
        runAs(Platform::IOS);
        _own->demands.setObjects(_objects);
        _geo->mode = FakeGeolocation::Mode::FIX_FAILS;
        auto screen = open<MarksScreenState>(true);
        QTRY_COMPARE(screen->bottomState(), MarksScreenBase::BottomState::FAIL_GEO);
        _geo->mode = FakeGeolocation::Mode::FIX;
        QSignalSpy shown(screen.get(), &MarksScreenState::myPositionShown);
        screen->failGeoMakeMark();
        QTRY_COMPARE(screen->bottomState(), MarksScreenBase::BottomState::TO_ALL);
        QVERIFY(_time->pass(screen->timing().myPositionPauseMs));
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(_geo->fixRequests, 2);
    }

    // Android, another employee identified by face: the liveness check comes first; without an answer from
    // the native side the mark is not verified and "/recerror" 0 replaces the screen.
    void phoneLivenessFailureOpensTheErrorScreen() {
        runAs(Platform::ANDROID);
        OrganizationSettings face = rules(true, false);
        face.app_reports_config->another_employee_report_config->recognition_type = QStringLiteral("photo");
        _own->marks.setOrganizationSettings(face);
        auto screen = open<MarksScreenState>(false);
        QSignalSpy handOver(screen.get(), &MarksScreenBase::captureStepRequested);
        QTRY_VERIFY(screen->hasPosition());
        screen->chooseObject(object(0));
        QVERIFY(passContinuation(*screen));
        QTRY_COMPARE(_own->navigator.routes(), QStringList({"/dashboard", "/recerror"}));
        QCOMPARE(_own->navigator.currentArgument().toInt(), 0);
        QCOMPARE(handOver.size(), 0);
        QVERIFY(sentMarks().empty());
    }

    // iOS, an own photo mark with Face ID locked out: its toast, then "/recerror" 0 in the screen's place.
    void phoneFaceIdLockedOut() {
        runAs(Platform::IOS);
        LockedFaceId faceId;
        const std::unique_ptr<AppServices> services = withBiometrics(_own->services, faceId);
        _own->marks.setOrganizationSettings(rules(true, true));
        _own->demands.setObjects(_objects);
        auto screen = open<MarksScreenState>(true, services.get());
        QTRY_VERIFY(screen->hasPosition());
        screen->chooseObject(object(0));
        QVERIFY(passContinuation(*screen));
        QTRY_COMPARE(_own->navigator.routes(), QStringList({"/dashboard", "/recerror"}));
        QCOMPARE(_own->toast.text(), QStringLiteral("faceId временно заблокирован"));
    }
};

QTEST_MAIN(TestMarksScreen)
#include "tst_marks_screen.moc"
