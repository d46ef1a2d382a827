#pragma once
// A geolocation channel whose answers a test decides, installed in a position service (a test's own, or the
// program's engine's) while it lives: a fix at once or after
// a delay, never a fix, a failed fix, the permission denied, the position service off; the permission and
// service checks held back until the test answers them. The position can be changed between requests; every
// request is counted. A delay runs on Qt's timers, or on `time` when a test hands it one.
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <utility>
#include <vector>

#include "common/time_source.h"
#include "pelwick/channels.h"
#include "pelwick/method_channel.h"
#include "pelwick/task_runner.h"
#include "platform/position.h"

namespace darnovi::test {

struct FakeGeolocation {
    enum class Mode { FIX, NEVER, FIX_FAILS, DENIED, SERVICE_OFF };

    Mode mode = Mode::FIX;
    double latitude = 55.761577;
    double longitude = 37.609079;
    int delayMs = 0;
    int fixRequests = 0;
    bool holdChecks = false;  // the permission and service checks wait for answerHeldChecks()
    TimeSource* time = nullptr;

    pelwick::TaskRunner runner;
    pelwick::Messenger messenger{runner};
    std::vector<std::shared_ptr<pelwick::MethodResponder>> unanswered;  // kept: "never" answers nothing
    std::vector<std::pair<pelwick::MethodCall, pelwick::MethodResponder>> heldChecks;
    std::vector<std::unique_ptr<TimeSource::Pending>> delayed;  // fixes on `time`

    QPointer<PositionService> position;
    pelwick::Messenger* previous = nullptr;  // the service's own, back in place when the fake goes

    explicit FakeGeolocation(PositionService& service) : position(&service), previous(service.messenger()) {
        messenger.setMethodHandler(
            pelwick::channels::kGeolocation,
            [this](const pelwick::MethodCall& c, pelwick::MethodResponder r) { handle(c, std::move(r)); });
        service.setMessenger(&messenger);
    }
    ~FakeGeolocation() {
        if (position) position->setMessenger(previous);
    }

    // Stops holding the checks back and answers the ones held.
    void answerHeldChecks() {
        holdChecks = false;
        auto held = std::move(heldChecks);
        heldChecks.clear();
        for (auto& [call, responder] : held) handle(call, std::move(responder));
    }

    void handle(const pelwick::MethodCall& c, pelwick::MethodResponder r) {
        if (holdChecks && c.method != QLatin1String("getCurrentPosition")) {
            heldChecks.emplace_back(c, std::move(r));
        } else if (c.method == QLatin1String("checkPermission") ||
                   c.method == QLatin1String("requestPermission")) {
            r.success(mode == Mode::DENIED ? QStringLiteral("deniedForever") : QStringLiteral("whileInUse"));
        } else if (c.method == QLatin1String("isLocationServiceEnabled")) {
            r.success(mode != Mode::SERVICE_OFF);
        } else if (c.method == QLatin1String("getCurrentPosition")) {
            ++fixRequests;
            auto kept = std::make_shared<pelwick::MethodResponder>(std::move(r));
            if (mode == Mode::NEVER) {
                unanswered.push_back(kept);
            } else if (mode == Mode::FIX_FAILS) {
                kept->error(QStringLiteral("POSITION_UNAVAILABLE"), QStringLiteral("no fix"));
            } else {
                const QVariantMap fix{{"latitude", latitude}, {"longitude", longitude}, {"accuracy", 5.0}};
                if (delayMs <= 0)
                    kept->success(fix);
                else if (time)
                    delayed.push_back(time->callAfter(delayMs, [kept, fix] { kept->success(fix); }));
                else
                    QTimer::singleShot(delayMs, [kept, fix] { kept->success(fix); });
            }
        } else {
            r.notImplemented();
        }
    }
};

}  // namespace darnovi::test
