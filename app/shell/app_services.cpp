#include "shell/app_services.h"

#include "common/time_source.h"
#include "platform/clocks.h"
#include "platform/console.h"

#include <QVariant>

namespace darnovi {

namespace {
// The engine keeps its services under this dynamic property.
constexpr const char* kEngineProperty = "darnoviAppServices";
}  // namespace

AppServices::AppServices(const Parts& parts, QObject* parent)
    : QObject(parent), _parts(parts), _ownTime(std::make_unique<SystemTimeSource>()) {
    Q_ASSERT(parts.repository && parts.users && parts.demands && parts.auth && parts.marks &&
             parts.position && parts.connectivity && parts.navigator && parts.toast && parts.lockScreen &&
             parts.qr && parts.avatars && parts.channel && parts.traffic && parts.pushes && parts.storage);
    Q_ASSERT(parts.camera && parts.faceDetection && parts.faceNet && parts.webcam && parts.biometrics);
    Q_ASSERT(parts.clocks);
}

AppServices::~AppServices() = default;

TimeSource& AppServices::timeSource() const {
    return _timeSource ? *_timeSource : *_ownTime;
}

DeviceClock AppServices::deviceClockOf(const AppServices* services) {
    return services ? services->clocks().device : DeviceClock();
}

void AppServices::provide(QQmlEngine& engine, AppServices* services) {
    engine.setProperty(kEngineProperty, QVariant::fromValue<QObject*>(services));
    if (!services) return;
    QQmlEngine::setObjectOwnership(services, QQmlEngine::CppOwnership);
    // Services that go before the engine are no longer given out.
    QQmlEngine* target = &engine;
    connect(services, &QObject::destroyed, target, [target, services] {
        if (target->property(kEngineProperty).value<QObject*>() == services)
            target->setProperty(kEngineProperty, QVariant());
    });
}

AppServices* AppServices::of(QQmlEngine* engine) {
    if (!engine) return nullptr;
    return qobject_cast<AppServices*>(engine->property(kEngineProperty).value<QObject*>());
}

AppServices* AppServices::create(QQmlEngine* engine, QJSEngine*) {
    AppServices* services = of(engine);
    if (!services) consoleLine(QStringLiteral("AppServices: none were provided to this engine"));
    return services;
}

}  // namespace darnovi
