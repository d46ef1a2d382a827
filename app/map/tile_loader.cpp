// Tile downloads with one fallback per tile, a memory cache and a disk cache.
#include "map/tile_loader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>

#include "common/reply_end.h"
#include "common/wait_gate.h"
#include "platform/console.h"
#include "storage/app_paths.h"
#include "storage/atomic_file.h"
#include "storage/backend_pathway.h"
#include "storage/peer_names.h"

namespace darnovi::map {
namespace {

constexpr int kMemoryBytes = 96 * 1024 * 1024;
constexpr int kTransferTimeoutMs = 20000;
constexpr qint64 kDiskCacheMaxAgeMs = 30LL * 24 * 3600 * 1000;

}  // namespace

TileLoader::TileLoader(MapSettings settings, QString cacheDir, QObject* parent)
    : QObject(parent), _settings(std::move(settings)), _cacheDir(std::move(cacheDir)) {
    _memory.setMaxCost(kMemoryBytes);
    _network.setTransferTimeout(kTransferTimeoutMs);
    checkPeerNames(_network);
}

TileLoader::~TileLoader() {
    // The downloads end here, while the loader is whole: its network manager, a member, would delete their
    // replies only after the loader's later members and without a signal that ends a fetch, whose frame would
    // stay suspended with its deadline armed at a request and a loader that are gone. A deleted reply ends
    // its fetch at once (_fetch), and its download ends without a word: nothing is kept, failed or announced
    // while the loader goes, so no listener of tileReady asks for a tile then and starts a download that
    // nobody would end. A caller waiting for its tile (load) gets none.
    _closing = true;
    const QList<quint64> keys = _pending.keys();
    for (const quint64 key : keys) {
        const QPointer<QNetworkReply> reply = _pending.value(key).reply;
        delete reply.data();
    }
}

TileLoader* TileLoader::of(QQmlEngine* engine) {
    return engine ? engine->findChild<TileLoader*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QString TileLoader::diskPath(const TileId& id) const {
    if (_cacheDir.isEmpty()) return {};
    return QStringLiteral("%1/%2/%3/%4.tile").arg(_cacheDir).arg(id.z).arg(id.x).arg(id.y);
}

std::optional<QImage> TileLoader::_fromDisk(const TileId& id) {
    const QString path = diskPath(id);
    if (path.isEmpty()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Tiles change now and then (streets, buildings): a cached one older than a month is fetched again.
    const qint64 age = _clock->nowMs() - QFileInfo(path).lastModified().toMSecsSinceEpoch();
    if (age > kDiskCacheMaxAgeMs) return std::nullopt;
    QImage image = QImage::fromData(file.readAll());
    if (image.isNull()) {
        file.close();
        QFile::remove(path);  // a damaged cache file is fetched again
        return std::nullopt;
    }
    _memory.insert(id.key(), new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), kMemoryBytes)));
    return image;
}

std::optional<QImage> TileLoader::cached(const TileId& id) {
    if (const QImage* image = _memory.object(id.key())) return *image;
    return _fromDisk(id);
}

std::optional<QImage> TileLoader::tile(const TileId& id) {
    if (std::optional<QImage> image = cached(id)) return image;
    request({id});
    return std::nullopt;
}

void TileLoader::request(const QList<TileId>& ids, const QObject* map, int asking) {
    for (const TileId& id : ids) {
        if (wanted(id, asking) && !_memory.contains(id.key())) {
            _download(id, map, asking);
        } else if (const auto pending = _pending.find(id.key()); pending != _pending.end()) {
            // Another map's download: this map holds it too; a caller without a map keeps it going.
            if (map)
                pending->maps.insert(map);
            else
                pending->kept = true;
        }
    }
}

void TileLoader::settle(const QObject* map, const QList<TileId>& shown) {
    QSet<quint64> showing;
    for (const TileId& id : shown) showing.insert(id.key());
    QList<quint64> orphans;
    for (auto it = _pending.begin(); it != _pending.end(); ++it) {
        if (it->abandoned) continue;
        if (showing.contains(it.key())) {
            it->maps.insert(map);
            continue;
        }
        if (!it->maps.remove(map) || !it->maps.isEmpty() || it->kept) continue;
        it->abandoned = true;
        orphans << it.key();
    }
    // Aborting ends the request at once, which frees its connection; its download ends from the event loop.
    // A request that has finished already keeps its answer: its tile is kept (_download).
    for (const quint64 key : orphans) {
        const QPointer<QNetworkReply> reply = _pending.value(key).reply;
        if (reply && !reply->isFinished()) reply->abort();
    }
}

QCoro::Task<QImage> TileLoader::load(TileId id) {
    const QPointer<TileLoader> self(this);
    // The download this caller waits for may end without the tile and without failing, when no map held it
    // any more (it was abandoned before this caller joined it): the tile is asked again.
    while (self) {
        if (std::optional<QImage> image = tile(id)) co_return *image;
        if (!_pending.contains(id.key())) break;  // failed at this asking
        const int failedAt = _failed.value(id.key(), -1);
        WaitGate gate;
        QObject::connect(this, &TileLoader::tileReady, &gate, [&gate, id](int z, int x, int y) {
            if (z == id.z && x == id.x && y == id.y) gate.finish();
        });
        // The loader announces nothing while it goes: its end ends the wait, without the tile.
        QObject::connect(this, &QObject::destroyed, &gate, [&gate] { gate.finishNow(); });
        auto ready = gate.ended();
        co_await ready;
        if (self && _failed.contains(id.key()) && _failed.value(id.key()) != failedAt) break;  // it failed
    }
    co_return QImage();
}

QCoro::Task<QByteArray> TileLoader::_fetch(QString url, quint64 key) {
    ensureNetworkSettings();
    QNetworkRequest request{QUrl(url)};
    if (!_settings.userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, _settings.userAgent);
    QNetworkReply* reply = _network.get(request);
    if (const auto pending = _pending.find(key); pending != _pending.end()) pending->reply = reply;
    // Cut off when too large or too late: the abort ends the request and closes its connection.
    QString cut;
    const std::function<void(QString)> cutOff = [&cut, reply](QString why) {
        if (!cut.isEmpty() || reply->isFinished()) return;
        cut = std::move(why);
        reply->abort();
    };
    const qint64 maxBytes = _maxBytes;
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    QTimer deadline;
    deadline.setSingleShot(true);
    // The handlers below hold this frame's locals. Their context goes with the frame, before those locals: a
    // signal the network thread queued before the end (requestSent may come after finished) is then dropped
    // instead of reaching a frame that is gone, while the reply itself lives on until its deleteLater.
    QObject handlers;
    QObject::connect(&deadline, &QTimer::timeout, &handlers, [&cutOff, this] {
        cutOff(QStringLiteral("not complete within %1 ms").arg(_deadlineMs));
    });
    QObject::connect(
        reply, &QNetworkReply::metaDataChanged, &handlers, [&cutOff, &tooLarge, reply, maxBytes] {
            bool known = false;
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && length > maxBytes) cutOff(tooLarge);
        });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &handlers,
                     [&cutOff, &tooLarge, maxBytes](qint64 received, qint64) {
                         if (received > maxBytes) cutOff(tooLarge);
                     });
    // From the moment the request goes out: a wait for a free connection is no fault of the server (and is
    // bounded by the transfer time-out).
    QObject::connect(reply, &QNetworkReply::requestSent, &handlers,
                     [&deadline, this] { deadline.start(_deadlineMs); });
    const QPointer<QNetworkReply> guard(reply);
    // The answer goes on from the event loop; a reply deleted with the loader ends the fetch at once.
    auto ending = replyEnded(reply);
    co_await ending;
    deadline.stop();
    if (!guard) co_return QByteArray();
    reply->deleteLater();
    if (!cut.isEmpty()) {
        const QString host = QUrl(url).host();
        if (!_reportedCuts.contains(host)) {
            _reportedCuts.insert(host);
            consoleLine(QStringLiteral("Map tiles: a tile from %1 was cut off, %2").arg(host, cut));
        }
        co_return QByteArray();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) co_return QByteArray();
    const QByteArray body = reply->readAll();
    co_return body;
}

bool TileLoader::_abandoned(quint64 key) const {
    const auto pending = _pending.constFind(key);
    return pending != _pending.cend() && pending->abandoned;
}

QCoro::Task<> TileLoader::_download(TileId id, const QObject* map, int asking) {
    const quint64 key = id.key();
    Download& download = _pending[key];
    download.asking = asking;
    if (map)
        download.maps.insert(map);
    else
        download.kept = true;
    const QPointer<TileLoader> self(this);
    QImage image;
    QByteArray bytes;
    const QString templates[2] = {_settings.tileUrl, _settings.fallbackTileUrl};
    if (templates[0].isEmpty() && templates[1].isEmpty() && !_reportedNoTemplate) {
        _reportedNoTemplate = true;
        consoleLine(
            QStringLiteral("Map tiles: no tile address is set (PELWICK_TILE_URL); the map has no tiles"));
    }
    for (const QString& urlTemplate : templates) {
        if (urlTemplate.isEmpty()) continue;
        const QString url = _settings.tileAddress(urlTemplate, id.z, id.x, id.y);
        auto fetching = _fetch(url, key);
        bytes = co_await fetching;
        if (!self || _closing) co_return;  // the loader goes (see its destructor)
        // A tile whose bytes arrived is kept, even when no map has held it since they did (a camera that
        // came to rest elsewhere in the same turn of the event loop); an abandoned download does not go on to
        // the fallback.
        if (!bytes.isEmpty()) {
            image = QImage::fromData(bytes);
            if (!image.isNull()) break;
            const QString host = QUrl(url).host();
            if (!_reportedHosts.contains(host)) {
                _reportedHosts.insert(host);
                const bool html = bytes.left(512).toLower().contains("<html") ||
                                  bytes.left(512).toLower().contains("<!doctype");
                consoleLine(
                    QStringLiteral("Map tiles: %1 answered %2 instead of an image; its tiles stay empty")
                        .arg(host, html ? QStringLiteral("an HTML page") : QStringLiteral("something")));
            }
            bytes.clear();
        }
        if (_abandoned(key)) break;
    }
    const bool dropped = _abandoned(key);
    _pending.remove(key);
    if (image.isNull()) {
        // An abandoned download leaves no failure: a map that still shows the tile asks it anew.
        if (!dropped) _failed.insert(key, asking);
    } else {
        _failed.remove(key);
        _memory.insert(key, new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), kMemoryBytes)));
        const QString path = diskPath(id);
        if (!path.isEmpty()) {
            // A cache file needs no sync to disk: a damaged one is dropped when it is read.
            makePrivateFolder(QFileInfo(path).absolutePath());
            QFile part(path + QStringLiteral(".part"));
            const bool written = part.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                                 part.write(bytes) == bytes.size() && part.flush();
            part.close();
            QFile::remove(path);
            if (!written || !part.rename(path)) {
                part.remove();
                if (!_reportedCacheFailure) {
                    _reportedCacheFailure = true;
                    consoleLine(QStringLiteral("Map tiles: the disk cache cannot be written in ") +
                                _cacheDir);
                }
            }
        }
    }
    emit tileReady(id.z, id.x, id.y);
}

}  // namespace darnovi::map
