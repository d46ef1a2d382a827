#pragma once
// The map's settings, all empty unless set (run-time environment of the program):
//
//   PELWICK_TILE_URL           primary raster tile URL template, e.g.
//                              https://tiles.example/maps/dataviz/256/{z}/{x}/{y}.png?key={key}
//   PELWICK_TILE_FALLBACK_URL  the template tried once for a tile whose primary request failed, e.g.
//                              https://api.vendor.example/styles/v1/ACCOUNT/STYLE/tiles/256/{z}/{x}/{y}@2x?access_token={token}
//   PELWICK_TILE_KEY           the tile service's API key, put where a template says {key}
//   PELWICK_MAP_TOKEN          the map vendor's public access token, put where a template says {token}; also
//   the
//                              vector map's token
//   PELWICK_MAP_STYLE_URL      the vector map's style address (kept for the vector map; raster tiles do not
//   use it) PELWICK_TILE_USER_AGENT    the "User-Agent" of tile requests (Qt's own when empty)
//   PELWICK_MAP_FLIGHT_SCALE   the share of their duration that camera flights take (1 when unset or not a
//                              number of 0 or more; 0: the camera jumps to a flight's end, as tests want)
//
// {z}, {x} and {y} become the tile's zoom, column and row. Without a primary template the map draws no tiles.
#include <QString>

namespace darnovi::map {

struct MapSettings {
    QString tileUrl;
    QString fallbackTileUrl;
    QString tileKey;
    QString accessToken;
    QString styleUrl;
    QString userAgent;
    double flightTimeScale = 1.0;

    // A template with the tile's numbers, the key and the token filled in.
    QString tileAddress(const QString& urlTemplate, int z, int x, int y) const;
};

// The settings the environment gives.
MapSettings mapSettings();

// The address without its query and user part, for the console (keys and tokens stay out of it).
QString addressForLog(const QString& url);

}  // namespace darnovi::map
