// The map's settings from the environment.
#include "map/map_settings.h"

#include <QUrl>

namespace darnovi::map {

QString MapSettings::tileAddress(const QString& urlTemplate, int z, int x, int y) const {
    QString url = urlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(z));
    url.replace(QLatin1String("{x}"), QString::number(x));
    url.replace(QLatin1String("{y}"), QString::number(y));
    url.replace(QLatin1String("{key}"), QString::fromLatin1(QUrl::toPercentEncoding(tileKey)));
    url.replace(QLatin1String("{token}"), QString::fromLatin1(QUrl::toPercentEncoding(accessToken)));
    return url;
}

MapSettings mapSettings() {
    MapSettings s;
    s.tileUrl = qEnvironmentVariable("PELWICK_TILE_URL").trimmed();
    s.fallbackTileUrl = qEnvironmentVariable("PELWICK_TILE_FALLBACK_URL").trimmed();
    s.tileKey = qEnvironmentVariable("PELWICK_TILE_KEY").trimmed();
    s.accessToken = qEnvironmentVariable("PELWICK_MAP_TOKEN").trimmed();
    s.styleUrl = qEnvironmentVariable("PELWICK_MAP_STYLE_URL").trimmed();
    s.userAgent = qEnvironmentVariable("PELWICK_TILE_USER_AGENT").trimmed();
    bool ok = false;
    const double scale = qEnvironmentVariable("PELWICK_MAP_FLIGHT_SCALE").trimmed().toDouble(&ok);
    if (ok && scale >= 0) s.flightTimeScale = scale;
    return s;
}

QString addressForLog(const QString& url) {
    const QUrl u(url);
    if (!u.isValid()) return QStringLiteral("(an invalid address)");
    return u.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

}  // namespace darnovi::map
