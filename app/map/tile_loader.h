#pragma once
// Raster tiles by HTTP, kept in memory and on disk (a disk copy older than 30 days is fetched again). A tile
// is asked of the primary template once; when that fails (a status other than 200, an empty body, a transport
// error, a body that is no image, such as a server's HTML page, or a download cut off below) it is asked of
// the fallback template once; when that fails too the tile stays empty until a map is opened again
// (forgetFailures). A server that answers something other than an image gets one console line (its host),
// not one per tile.
//
// Every download is bounded: a tile larger than kMaxTileBytes (by its Content-Length or by what arrived) or
// not complete kTileDeadlineMs after its request went out is cut off, which ends the request and frees its
// connection, so a server that trickles its tiles cannot hold the map's connections (six per host) for ever.
// A cut-off download gets one console line per host.
#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QQmlEngine>
#include <QSet>

#include <optional>

#include "map/map_settings.h"
#include "platform/device_clock.h"

namespace darnovi::map {

struct TileId {
    int z = 0;
    int x = 0;
    int y = 0;
    quint64 key() const { return (quint64(z) << 56) | (quint64(x) << 28) | quint64(y); }
};

class TileLoader : public QObject {
    Q_OBJECT
public:
    // `cacheDir` empty: no disk cache.
    TileLoader(MapSettings settings, QString cacheDir, QObject* parent = nullptr);

    static constexpr qint64 kMaxTileBytes = 2 * 1024 * 1024;  // a 512 × 512 tile is a few hundred KB
    static constexpr int kTileDeadlineMs = 30000;
    // Tests make the bounds small.
    void setLimits(qint64 maxBytes, int deadlineMs) {
        _maxBytes = maxBytes;
        _deadlineMs = deadlineMs;
    }
    // The clock a cached tile's age is taken by (the run's device clock, which outlives the loader); until
    // then a clock of the system's.
    void setClock(const DeviceClock& clock) { _clock = &clock; }
    // A map was opened: tiles that failed before are asked for again when it shows them (the server may
    // have recovered). Downloads under way go on.
    void forgetFailures() { _failed.clear(); }

    // The loader of the maps a QML engine shows: the one made as a child of that engine (the program makes
    // one per engine, over the environment's settings and the disk cache in the data folder), or null.
    static TileLoader* of(QQmlEngine* engine);

    // The tile when it is in memory or on disk; otherwise starts its download (once) and gives nothing:
    // tileReady follows when it arrives.
    std::optional<QImage> tile(const TileId& id);
    // The tile from memory or disk only (the item's drawing, which runs on the render thread while the
    // loader's thread waits), and whether it is worth asking for: neither under way nor failed.
    std::optional<QImage> cached(const TileId& id);
    bool wanted(const TileId& id) const {
        return !_failed.contains(id.key()) && !_pending.contains(id.key());
    }
    // Starts the downloads of these tiles that are wanted (on the loader's thread).
    void request(const QList<TileId>& ids);
    // Loads the tile (from memory, disk or the network) and gives it, or a null image when no server has it.
    QCoro::Task<QImage> load(TileId id);

    bool failed(const TileId& id) const { return _failed.contains(id.key()); }
    const MapSettings& settings() const { return _settings; }
    QString diskPath(const TileId& id) const;

signals:
    void tileReady(int z, int x, int y);

private:
    QCoro::Task<QByteArray> _fetch(QString url);
    QCoro::Task<> _download(TileId id);
    std::optional<QImage> _fromDisk(const TileId& id);

    MapSettings _settings;
    QString _cacheDir;
    DeviceClock _systemClock;
    const DeviceClock* _clock = &_systemClock;
    QNetworkAccessManager _network;
    QCache<quint64, QImage> _memory;
    QSet<quint64> _pending;
    QSet<quint64> _failed;
    QSet<QString> _reportedHosts;
    QSet<QString> _reportedCuts;  // hosts whose downloads were cut off
    qint64 _maxBytes = kMaxTileBytes;
    int _deadlineMs = kTileDeadlineMs;
    bool _reportedNoTemplate = false;
    bool _reportedCacheFailure = false;
};

}  // namespace darnovi::map
