#pragma once
// What the capture step's tests share: the demo work object, the organisation's mark rules, a fresh set of
// services for each test, the device clock moved on between tests, and the marks the simulator received.
#include "app_test_env.h"
#include "manual_clock.h"

#include "marks/mark_handler.h"
#include "platform/platform.h"
#include "shell/navigator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace capture_test {

using namespace darnovi;
using namespace darnovi::test;

inline const QString kTrack = QStringLiteral("/quarnApi/mobile-track");
inline const QString kColleague = QStringLiteral("9c4d2a30-0000-4000-8000-300000000002");
inline const QString kColleagueName = QStringLiteral("Илья Петров Андреевич");
inline const QString kObjectUuid = QStringLiteral("7a1b3c40-0000-4000-8000-400000000001");

// The program's webcam becomes the fake camera playing one grey picture, saved into `dir`.
inline void greyWebcam(const QTemporaryDir& dir) {
    QImage grey(640, 480, QImage::Format_RGB32);
    grey.fill(Qt::gray);
    const QString path = dir.filePath(QStringLiteral("grey.png"));
    grey.save(path);
    qputenv("PELWICK_CAMERA", "fake");
    qputenv(
        "PELWICK_FAKE_CAMERA",
        QJsonDocument::fromVariant(
            QVariantMap{{"cameras", QVariantList{QVariantMap{
                                        {"name", "Webcam"}, {"images", QStringList{path}}, {"fps", 10}}}}})
            .toJson(QJsonDocument::Compact));
}

inline OObject demoObject() {
    OObject object;
    object.uuid = kObjectUuid;
    object.title = QStringLiteral("Магазин на Тверской");
    object.full_address = QStringLiteral("г. Москва, Тверская ул., д. 12");
    return object;
}

// The organisation's rules: how another employee is known ("qr" or "photo"), and whether a photo goes with
// another employee's mark and with a position mark.
inline OrganizationSettings settingsWith(const char* friendType, bool friendPhoto, bool geoPhoto = false) {
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    return OrganizationSettings::fromJson(Json::parse(
        QStringLiteral(R"({"app_reports_config":{"another_employee_report_config":{"recognition_type":"%1",)"
                       R"("send_photo":%2},"geoposition_config":{"send_photo":%3},)"
                       R"("photo_recognition_config":{"required":true,"agreements_uuids":[]}}})")
            .arg(QLatin1String(friendType), flag(friendPhoto), flag(geoPhoto))
            .toStdString()));
}

// The services of one test on `platform`: the mark queue in `folder`, the demo user, other employees known by
// QR code without a photo, face recognition on.
inline std::unique_ptr<OwnServices> captureServices(LocalStorage& device, const QString& folder,
                                                    Platform platform) {
    auto services = std::make_unique<OwnServices>(device, folder, platform);
    services->markQueue.load();
    User user;
    user.employee_uuid = QString(kEmployee1);
    user.visible_name = QStringLiteral("Иванова Анна Сергеевна");
    services->users.setUser(user);
    services->marks.setOrganizationSettings(settingsWith("qr", false));
    services->marks.setFaceRecognitionEnabled(true);
    return services;
}

// The mark in progress as the marks screen leaves it, made now by `clock`.
inline void prepareMark(MarkHandler& marks, const DeviceClock& clock, bool isFriend,
                        std::optional<bool> onObject = true) {
    MarkHandler::InProgress mark;
    mark.isArrival = true;
    mark.isFriend = isFriend;
    mark.position = Position{55.7652, 37.6050, 5, 0, 0};
    mark.markTimeMs = clock.nowMs();
    mark.object = demoObject();
    mark.onObject = onObject;
    marks.setInProgress(mark);
}

// Moves the device clock of a test's services 200 s further on than the one before (cumulatively), so that
// no recent mark of an earlier test is in the way.
inline void shiftClock(DeviceClock& clock) {
    static qint64 shift = 0;
    shift += 200000;
    clock.setForTesting({});
    clock.shiftForTesting(shift);
}

// The bodies of the marks the simulator received.
inline std::vector<Json> sentMarks(const AppTestEnv& env) {
    std::vector<Json> out;
    for (const Json& e : env.sent("POST", kTrack)) out.push_back(Json::parse(e["body"].get<std::string>()));
    return out;
}

// The capture tests' time: the program's waits run on a manual clock. The short ones (the step's pauses, the
// send's pauses before the sheet; up to `shortMs`) pass as soon as the event loop turns, unless `hold`
// answers true then; the limits pass only when a test moves the clock past them.
class CaptureClock : public QObject {
public:
    static constexpr int kShortMs = 500;
    ManualClock clock;
    int shortMs = kShortMs;
    std::function<bool()> hold;

    CaptureClock() {
        _tick.setInterval(1);
        QObject::connect(&_tick, &QTimer::timeout, this, [this] {
            if (_shortDue() && !(hold && hold())) clock.advance(clock.nextDueInMs());
        });
        _tick.start();
    }
    // Moves the clock `ms` on, firing what falls due, and lets the program run until no short wait is left.
    bool pass(int ms) {
        clock.advance(ms);
        return settle();
    }
    // Lets the program run until it has no short wait left (a limit may still wait).
    bool settle() {
        int idle = 0;
        return QTest::qWaitFor(
            [&] {
                QCoreApplication::processEvents();
                idle = _shortDue() ? 0 : idle + 1;
                return idle >= 3;
            },
            scaledMs(10000));
    }

private:
    bool _shortDue() const {
        const qint64 due = clock.nextDueInMs();
        return due >= 0 && due <= shortMs;
    }
    QTimer _tick;
};

// Each test's start and end: the simulator's queued answers dropped, the demo user signed in, a fresh set of
// services on the platform given, the clock moved on; at the end every screen closed.
class CaptureFixture {
protected:
    AppTestEnv _env;
    std::unique_ptr<QTemporaryDir> _folder;
    std::unique_ptr<CaptureClock> _time;  // outlives the services that wait on it
    std::unique_ptr<OwnServices> _services;

    Navigator& nav() { return _services->navigator; }
    MarkHandler& marks() { return _services->marks; }

    bool beginTest(Platform platform) {
        // Answers queued by an earlier test (a dropped connection is queued for the client's resends) go.
        _env.sim.request("POST", "/__sim/reset");
        if (!_env.signInDemo()) return false;
        _env.sim.clearJournal();
        _env.lines.clear();
        _folder = std::make_unique<QTemporaryDir>();
        makeServices(platform);
        return true;
    }
    // The test's services made again on `platform`, every screen of the earlier ones closed: a test that
    // tries a phone's branch starts with it.
    void runAs(Platform platform) {
        closeScreens();
        makeServices(platform);
    }
    void makeServices(Platform platform) {
        _services.reset();
        _time = std::make_unique<CaptureClock>();
        _services = captureServices(_env.storage, _folder->path(), platform);
        _services->services.setTimeSource(&_time->clock);
        // Each test runs 200 s after the one before, so that no recent mark of an earlier test is in the way.
        shiftClock(_services->clocks.device);
    }
    void closeScreens() {
        nav().closeSheet();
        while (nav().pop()) {
        }
        _services.reset();
    }
};

}  // namespace capture_test
