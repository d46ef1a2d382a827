// The device position for the application, over the geolocation channel.
//   "checkPermission", "requestPermission" -> "denied" | "deniedForever" | "whileInUse" | "always"
//   "isLocationServiceEnabled"            -> bool
//   "getCurrentPosition"                  -> {"latitude","longitude","accuracy","altitude","timestamp"(ms)}
// A desktop has no per-application location permission: it is "whileInUse" unless PELWICK_GEO_PERMISSION says
// otherwise. The fix comes from PELWICK_FIXED_POSITION ("lat,lon[,accuracy]") when set, else from the
// system's positioning source (an NMEA log named by PELWICK_NMEA_FILE, or the default source).
#include "pelwick_plugins/plugins.h"

#include "pelwick/channels.h"
#include "pelwick/method_channel.h"
#include "pelwick/plugin_registrar.h"

#include <QDateTime>
#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// Handed to requestUpdate() in currentPosition(), which counts in milliseconds, so a source has 30
// seconds to answer.
constexpr int kFixTimeoutMs = 30000;  // a source that never answers must not leave the caller waiting forever

// Answers both permission calls, so asking for permission shows no prompt. The variable's text
// goes back to the caller unchanged and unchecked; unset and empty both give "whileInUse".
QString permission() {
    const QString forced = qEnvironmentVariable("PELWICK_GEO_PERMISSION");
    return forced.isEmpty() ? QStringLiteral("whileInUse") : forced;
}

// Parses the override anew on each call. "52.5, 13.4" gives latitude 52.5, longitude 13.4 and the
// default accuracy of 10. An unset variable, a single number or "95,10" (latitude out of range)
// gives nullopt, and the callers then turn to the system's source without reporting the bad text.
std::optional<QVariantMap> fixedPosition() {
    const QStringList parts = qEnvironmentVariable("PELWICK_FIXED_POSITION").split(',', Qt::SkipEmptyParts);
    if (parts.size() < 2) return std::nullopt;
    // okAcc starts true because the third number is optional: without it no conversion runs that
    // could set the flag.
    bool okLat = false, okLon = false, okAcc = true;
    const double lat = parts[0].trimmed().toDouble(&okLat);
    const double lon = parts[1].trimmed().toDouble(&okLon);
    const double acc = parts.size() > 2 ? parts[2].trimmed().toDouble(&okAcc) : 10.0;
    if (!okLat || !okLon || !okAcc || lat < -90 || lat > 90 || lon < -180 || lon > 180) return std::nullopt;
    // The time is that of the call, so a fixed position looks fresh each time it is asked for.
    return QVariantMap{{"latitude", lat},
                       {"longitude", lon},
                       {"accuracy", acc},
                       {"altitude", 0.0},
                       {"timestamp", QDateTime::currentMSecsSinceEpoch()}};
}

// May return null when no matching source can be created. A named log that yields no source does
// not fall back to the default one. With a null parent the caller owns the result.
QGeoPositionInfoSource* createSource(QObject* parent) {
    const QString nmea = qEnvironmentVariable("PELWICK_NMEA_FILE");
    if (!nmea.isEmpty()) {
        return QGeoPositionInfoSource::createSource(
            QStringLiteral("nmea"), {{QStringLiteral("nmea.source"), QUrl::fromLocalFile(nmea).toString()}},
            parent);
    }
    return QGeoPositionInfoSource::createDefaultSource(parent);
}

// Creates a source as a probe and destroys it on return. True means that a source can be had, not
// that it has a fix.
bool serviceEnabled() {
    if (fixedPosition()) return true;
    std::unique_ptr<QGeoPositionInfoSource> source(createSource(nullptr));
    return source != nullptr;
}

// Answers at once from the fixed position or with an error when there is no source; otherwise the
// answer comes later, from one of the two signal handlers.
void currentPosition(pelwick::MethodResponder responder) {
    if (auto fixed = fixedPosition()) {
        responder.success(*fixed);
        return;
    }
    // Nothing owns this source: it lives past the function's end and is released by the handlers
    // below.
    QGeoPositionInfoSource* source = createSource(nullptr);
    if (!source) {
        responder.error(QStringLiteral("LOCATION_SERVICES_DISABLED"),
                        QStringLiteral("Location services are disabled."));
        return;
    }
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    // Either handler may be the one to answer, so both share one responder, which lives as long as
    // the connections that hold it.
    auto shared = std::make_shared<pelwick::MethodResponder>(std::move(responder));
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, source,
                     [source, shared](const QGeoPositionInfo& info) {
                         const QGeoCoordinate c = info.coordinate();
                         // A source may give no accuracy or only a two-dimensional position; 0.0
                         // then fills the field, so a zero can mean "not reported".
                         shared->success(QVariantMap{
                             {"latitude", c.latitude()},
                             {"longitude", c.longitude()},
                             {"accuracy", info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                                              ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                                              : 0.0},
                             {"altitude", c.type() == QGeoCoordinate::Coordinate3D ? c.altitude() : 0.0},
                             {"timestamp", info.timestamp().toMSecsSinceEpoch()}});
                         // Deferred because the source is still emitting the signal that led here;
                         // deleting it directly would destroy it under its own call.
                         source->deleteLater();
                     });
    // The timeout of requestUpdate() arrives here too, as an error code.
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, source,
                     [source, shared](QGeoPositionInfoSource::Error e) {
                         shared->error(
                             QStringLiteral("POSITION_UNAVAILABLE"),
                             QStringLiteral("The position could not be determined (error %1)").arg(int(e)));
                         source->deleteLater();
                     });
    // Comes after both connections, so that an answer or error emitted during this call still
    // finds its handler.
    source->requestUpdate(kFixTimeoutMs);
}

}  // namespace

// Binds the channel's handler. Only getCurrentPosition takes the responder over by move, since its
// answer may come after the handler has returned; the other branches answer on the spot.
void GeolocationPluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar) {
    registrar->messenger().setMethodHandler(
        pelwick::channels::kGeolocation, [](const pelwick::MethodCall& call, pelwick::MethodResponder r) {
            if (call.method == QLatin1String("checkPermission") ||
                call.method == QLatin1String("requestPermission"))
                r.success(permission());
            else if (call.method == QLatin1String("isLocationServiceEnabled"))
                r.success(serviceEnabled());
            else if (call.method == QLatin1String("getCurrentPosition"))
                currentPosition(std::move(r));
            else
                r.notImplemented();
        });
}
