#include "platform/position.h"

#include "pelwick/channels.h"
#include "pelwick/method_channel.h"

namespace darnovi {

namespace {

QCoro::Task<pelwick::MethodReply> call(pelwick::Messenger* m, QString method) {
    if (!m)
        co_return pelwick::MethodReply::error(QStringLiteral("NO_ENGINE"),
                                              QStringLiteral("No geolocation service"));
    pelwick::MethodChannel channel(*m, QString::fromLatin1(pelwick::channels::kGeolocation));
    pelwick::MethodReply reply = co_await channel.invokeMethod(method);
    co_return reply;
}

QString failureText(const pelwick::MethodReply& reply) {
    if (reply.kind == pelwick::MethodReply::Kind::NOT_IMPLEMENTED)
        return QStringLiteral("No geolocation service");
    return reply.errorMessage.isEmpty() ? reply.errorCode : reply.errorMessage;
}

std::optional<Position> positionOf(const QVariant& value) {
    const QVariantMap map = value.toMap();
    bool okLat = false, okLon = false;
    Position p;
    p.latitude = map.value(QStringLiteral("latitude")).toDouble(&okLat);
    p.longitude = map.value(QStringLiteral("longitude")).toDouble(&okLon);
    if (!okLat || !okLon) return std::nullopt;
    p.accuracy = map.value(QStringLiteral("accuracy")).toDouble();
    p.altitude = map.value(QStringLiteral("altitude")).toDouble();
    p.timestamp = map.value(QStringLiteral("timestamp")).toLongLong();
    return p;
}

bool isDenied(const QString& permission) {
    return permission == QLatin1String("denied") || permission == QLatin1String("deniedForever");
}

QCoro::Task<PositionResult> positionVia(pelwick::Messenger* given) {
    const QString method = QStringLiteral("getCurrentPosition");
    const pelwick::MethodReply reply = co_await call(given, method);
    PositionResult result;
    if (!reply.ok()) {
        result.error = failureText(reply);
        co_return result;
    }
    result.position = positionOf(reply.value);
    if (!result.position) result.error = QStringLiteral("The position answer could not be read");
    co_return result;
}

QCoro::Task<std::optional<Position>> checkedPositionVia(pelwick::Messenger* given) {
    const QString checkMethod = QStringLiteral("checkPermission");
    const pelwick::MethodReply permission = co_await call(given, checkMethod);
    if (!permission.ok() || isDenied(permission.value.toString())) co_return std::nullopt;
    const QString serviceMethod = QStringLiteral("isLocationServiceEnabled");
    const pelwick::MethodReply service = co_await call(given, serviceMethod);
    if (!service.ok() || !service.value.toBool()) co_return std::nullopt;
    auto fixing = positionVia(given);
    const PositionResult fix = co_await fixing;
    co_return fix.position;
}

QCoro::Task<GpsReady> prepareVia(pelwick::Messenger* given) {
    const QString checkMethod = QStringLiteral("checkPermission");
    pelwick::MethodReply permission = co_await call(given, checkMethod);
    if (!permission.ok()) co_return GpsReady{false, failureText(permission)};
    QString state = permission.value.toString();
    if (state == QLatin1String("denied")) {
        const QString requestMethod = QStringLiteral("requestPermission");
        permission = co_await call(given, requestMethod);
        if (!permission.ok()) co_return GpsReady{false, failureText(permission)};
        state = permission.value.toString();
        if (state == QLatin1String("denied"))
            co_return GpsReady{false, QStringLiteral("Location permissions are denied")};
    }
    if (state == QLatin1String("deniedForever"))
        co_return GpsReady{
            false,
            QStringLiteral("Location permissions are permanently denied, we cannot request permissions.")};
    const QString serviceMethod = QStringLiteral("isLocationServiceEnabled");
    const pelwick::MethodReply service = co_await call(given, serviceMethod);
    if (!service.ok() || !service.value.toBool())
        co_return GpsReady{false, QStringLiteral("Location services are disabled.")};
    co_return GpsReady{true, {}};
}

}  // namespace

PositionService::PositionService(pelwick::Messenger* messenger, QObject* parent)
    : QObject(parent), _messenger(messenger) {}

QCoro::Task<PositionResult> PositionService::determinePosition() const {
    return positionVia(_messenger);
}
QCoro::Task<std::optional<Position>> PositionService::determitePositionWithCheck() const {
    return checkedPositionVia(_messenger);
}
QCoro::Task<GpsReady> PositionService::prepareGps() const {
    return prepareVia(_messenger);
}

}  // namespace darnovi
