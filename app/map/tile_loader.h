#pragma once
// Raster tiles by HTTP, kept in memory and on disk (a disk copy older than 30 days is fetched again). Each
// time a tile is asked for, it is asked of the primary template once; when that fails (a status other than
// 200, an empty body, a transport error, a body that is no image, such as a server's HTML page, or a download
// cut off below) it is asked of the fallback template once; when that fails too the tile stays empty. A
// server that answers something other than an image gets one console line (its host), not one per tile.
//
// When a tile is asked again: a map takes a new asking (newAsking) when it opens and after each pan or zoom.
// A tile whose download failed at an earlier asking is asked again for a later one; one that failed at the
// map's own asking is not (no retries in a loop). A download under way holds its tile: a map does not ask it
// twice, and when the download ends without a tile, a map that shows it and took its asking after the
// download began asks it again at once (its own need was never answered).
//
// A download goes on while an open map shows its tile, or when a caller without a map asked for it. A map
// holds the downloads it asked for until its camera comes to rest on a view without their tiles (settle) or
// it closes (forget); one that no map holds any more is abandoned: its request ends, which frees its
// connection, and the tile is neither under way nor failed (a view that shows it again asks it anew); a tile
// whose answer had arrived by then is kept. So the view on screen is asked at once instead of waiting behind
// the requests that a stuck or slow server holds for a view that was left or a map that was closed.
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
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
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
    // Ends the downloads under way, while their requests and this loader still exist, without a tileReady.
    ~TileLoader() override;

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
    // A map was opened, panned or zoomed: the number of its asking, newer than every earlier one. Callers
    // without a map ask at the newest asking.
    int newAsking() { return ++_asking; }
    // The map's camera came to rest on a view of these tiles: the map holds the downloads under way of the
    // tiles it shows and lets go of the others; those that no map holds any more are abandoned.
    void settle(const QObject* map, const QList<TileId>& shown);
    // The map closed: the downloads under way that were asked for it alone are abandoned.
    void forget(const QObject* map) { settle(map, {}); }

    // The loader of the maps a QML engine shows: the one made as a child of that engine (the program makes
    // one per engine, over the environment's settings and the disk cache in the data folder), or null.
    static TileLoader* of(QQmlEngine* engine);

    // The tile when it is in memory or on disk; otherwise starts its download (once) and gives nothing:
    // tileReady follows when it arrives or fails.
    std::optional<QImage> tile(const TileId& id);
    // The tile from memory or disk only (the item's drawing, which runs on the render thread while the
    // loader's thread waits), and whether it is worth asking for at an asking: not under way and not failed
    // at that asking or a later one.
    std::optional<QImage> cached(const TileId& id);
    bool wanted(const TileId& id, int asking) const {
        const auto failedAt = _failed.constFind(id.key());
        return !_pending.contains(id.key()) && (failedAt == _failed.cend() || *failedAt < asking);
    }
    bool wanted(const TileId& id) const { return wanted(id, _asking); }
    bool underWay(const TileId& id) const { return _pending.contains(id.key()); }
    // Starts the downloads of these tiles that are wanted (on the loader's thread): for a map at its asking,
    // or for a caller without a map. A download of one of them already under way is held for the map too.
    void request(const QList<TileId>& ids, const QObject* map, int asking);
    void request(const QList<TileId>& ids) { request(ids, nullptr, _asking); }
    // Loads the tile (from memory, disk or the network) and gives it, or a null image when no server has it
    // or the loader goes first.
    QCoro::Task<QImage> load(TileId id);

    bool failed(const TileId& id) const { return _failed.contains(id.key()); }
    const MapSettings& settings() const { return _settings; }
    QString diskPath(const TileId& id) const;

signals:
    void tileReady(int z, int x, int y);

private:
    // A download under way.
    struct Download {
        int asking = 0;                 // the asking it was started at
        QSet<const QObject*> maps;      // the open maps that hold it
        bool kept = false;              // asked for by a caller without a map: never abandoned
        bool abandoned = false;         // no map holds it any more
        QPointer<QNetworkReply> reply;  // its request under way
    };

    QCoro::Task<QByteArray> _fetch(QString url, quint64 key);
    QCoro::Task<> _download(TileId id, const QObject* map, int asking);
    bool _abandoned(quint64 key) const;  // its download is under way and no map holds it
    std::optional<QImage> _fromDisk(const TileId& id);

    MapSettings _settings;
    QString _cacheDir;
    DeviceClock _systemClock;
    const DeviceClock* _clock = &_systemClock;
    QNetworkAccessManager _network;
    QCache<quint64, QImage> _memory;
    QHash<quint64, Download> _pending;
    QHash<quint64, int> _failed;  // the asking each failed download was started at
    int _asking = 0;
    QSet<QString> _reportedHosts;
    QSet<QString> _reportedCuts;  // hosts whose downloads were cut off
    qint64 _maxBytes = kMaxTileBytes;
    int _deadlineMs = kTileDeadlineMs;
    bool _closing = false;  // the destructor runs
    bool _reportedNoTemplate = false;
    bool _reportedCacheFailure = false;
};

}  // namespace darnovi::map
