// Raster tiles from the simulator's two tile services: one request per tile and template, the fallback once,
// the memory and disk caches, the User-Agent and key sent, a server answering an HTML page, downloads cut
// off, and when a map asks a tile again (opened, panned, zoomed, closed while a stuck server holds its
// tiles, or come to rest on another view while a slow server trickles the tiles of the one it left, or just
// after a tile arrived), and a loader that goes while its tiles are under way.
#include <QNetworkReply>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app_test_env.h"
#include "map/map_item.h"
#include "map/map_settings.h"
#include "map/tile_loader.h"
#include "map/web_mercator.h"

using namespace darnovi;
using namespace darnovi::map;
using namespace darnovi::test;

namespace {

const char* kKey = "Tk3yTk3yTk3yTk3yTk3y";
const char* kToken = "pk.secretTokenValue.tail";
const char* kAgent = "pelwick-map (ru.darnovi.pelwick)";

// Runs `react` once, when the reply to a request for `path` has finished: in the same turn of the event loop,
// after the reply's own handlers (the application's event filter sees the reply before its first event).
class OnReplyFinished : public QObject {
public:
    OnReplyFinished(QString path, std::function<void()> react)
        : _path(std::move(path)), _react(std::move(react)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool fired = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* reply = qobject_cast<QNetworkReply*>(watched);
        if (reply && reply->url().path() == _path && !_seen.contains(reply)) {
            _seen.insert(reply);
            connect(reply, &QNetworkReply::finished, this, [this] {
                if (!std::exchange(fired, true)) _react();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString _path;
    std::function<void()> _react;
    QSet<QObject*> _seen;
};

}  // namespace

class TstMapTiles : public QObject {
    Q_OBJECT
    AppTestEnv env;

    MapSettings settings() const {
        MapSettings s;
        const QString base = QStringLiteral("https://") + env.sim.hostPort();
        s.tileUrl = base + QStringLiteral("/maps/dataviz/256/{z}/{x}/{y}.png?key={key}");
        s.fallbackTileUrl =
            base +
            QStringLiteral(
                "/styles/v1/demo/ck0style0000000000000000x/tiles/256/{z}/{x}/{y}@2x?access_token={token}");
        s.tileKey = QString::fromLatin1(kKey);
        s.accessToken = QString::fromLatin1(kToken);
        s.userAgent = QString::fromLatin1(kAgent);
        return s;
    }

    static QString primaryPath(const TileId& t) {
        return QStringLiteral("/maps/dataviz/256/%1/%2/%3.png").arg(t.z).arg(t.x).arg(t.y);
    }
    static QString fallbackPath(const TileId& t) {
        return QStringLiteral("/styles/v1/demo/ck0style0000000000000000x/tiles/256/%1/%2/%3@2x")
            .arg(t.z)
            .arg(t.x)
            .arg(t.y);
    }
    int requests(const QString& path) const { return int(env.sent(QStringLiteral("GET"), path).size()); }
    // Queues the answer of a tile service, e.g. {"status": 500} or a trickle.
    void queueTile(const QString& path, Json answer) {
        answer["method"] = "GET";
        answer["path"] = path.toStdString();
        env.queue(answer);
    }

    // The loader of an engine's maps, as the program makes it, with the given download deadline.
    TileLoader& engineLoader(QQmlEngine& engine, int deadlineMs) {
        engine.addImportPath(QStringLiteral("qrc:/"));
        auto* loader = new TileLoader(settings(), QString(), &engine);
        loader->setLimits(TileLoader::kMaxTileBytes, deadlineMs);
        return *loader;
    }

    // A map opened by the engine at zoom 16 on a world point (pixels at that zoom), filling a window of its
    // own; closing the window closes the map.
    static std::unique_ptr<QQuickWindow> openMap(QQmlEngine& engine, const QPointF& world,
                                                 const QSize& size) {
        const LatLng centre = unproject(world, 16);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Darnovi\nMapItem { objectName: 'map'; zoom: 16 }", QUrl());
        QObject* object =
            component.createWithInitialProperties({{QStringLiteral("latitude"), centre.latitude},
                                                   {QStringLiteral("longitude"), centre.longitude},
                                                   {QStringLiteral("width"), size.width()},
                                                   {QStringLiteral("height"), size.height()}});
        auto* item = qobject_cast<MapItem*>(object);
        if (!item) {
            qWarning() << component.errorString();
            delete object;
            return nullptr;
        }
        auto window = std::make_unique<QQuickWindow>();
        window->resize(size);
        item->setParentItem(window->contentItem());
        item->setParent(window->contentItem());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
        return window;
    }
    static MapItem& mapOf(QQuickWindow& window) { return *window.contentItem()->findChild<MapItem*>("map"); }

    // Whether the window shows the tile where it belongs: the tile's pixel at (144, 144), off its grid
    // lines, drawn at that ground point (the tiles used here differ from the map's ground colour).
    static bool draws(QQuickWindow& window, TileLoader& loader, const TileId& t) {
        const std::optional<QImage> tile = loader.cached(t);
        if (!tile) return false;
        const LatLng point = unproject(QPointF(t.x * 256 + 144, t.y * 256 + 144), t.z);
        const QPoint at = mapOf(window).pixelOf(point.latitude, point.longitude).toPoint();
        const QColor drawn = window.grabWindow().pixelColor(at);
        const QColor expected = tile->pixelColor(144, 144);
        return std::abs(expected.red() - drawn.red()) < 6 && std::abs(expected.green() - drawn.green()) < 6 &&
               std::abs(expected.blue() - drawn.blue()) < 6;
    }

    // The six tiles (three columns, two rows) of a 760 × 500 view whose corner lies 4 pixels into tile
    // (39612, 20486) at zoom 16, each trickled a byte every 200 ms by both tile servers.
    QList<TileId> trickleSixTiles() {
        QList<TileId> six;
        for (int y = 20486; y <= 20487; ++y)
            for (int x = 39612; x <= 39614; ++x) six << TileId{16, x, y};
        for (const TileId& t : six)
            for (const QString& path : {primaryPath(t), fallbackPath(t)})
                queueTile(path, Json{{"trickle_bytes", 1}, {"trickle_interval_ms", 200}});
        return six;
    }

private slots:
    void initTestCase() { QVERIFY(env.start()); }
    void init() { env.fresh(); }

    // The primary service's tile, with the key in its query and the User-Agent set; asked again it comes from
    // memory, and a loader of a later run finds it on disk: one request; a month on, the disk copy is
    // renewed.
    void primaryTileIsFetchedOnceThenCached() {
        QTemporaryDir cache;
        const TileId tile{17, 79234, 40978};
        {
            TileLoader loader(settings(), cache.path());
            const QImage first = QCoro::waitFor(loader.load(tile));
            QCOMPARE(first.size(), QSize(256, 256));
            const QImage again = QCoro::waitFor(loader.load(tile));
            QCOMPARE(again, first);
        }
        TileLoader later(settings(), cache.path());
        QVERIFY(later.tile(tile).has_value());
        QCOMPARE(requests(primaryPath(tile)), 1);
        // A month and a day later the disk copy is stale and fetched again.
        DeviceClock monthOn;
        const qint64 now = monthOn.nowMs();
        monthOn.setForTesting([now] { return now + 31LL * 24 * 3600 * 1000; });
        TileLoader monthLater(settings(), cache.path());
        monthLater.setClock(monthOn);
        QVERIFY(!monthLater.tile(tile).has_value());
        QCOMPARE(QCoro::waitFor(monthLater.load(tile)).size(), QSize(256, 256));
        QCOMPARE(requests(primaryPath(tile)), 2);
        QCOMPARE(requests(fallbackPath(tile)), 0);
        const Json sent = env.sent(QStringLiteral("GET"), primaryPath(tile)).first();
        QCOMPARE(AppTestEnv::header(sent, "User-Agent").value_or(""), std::string(kAgent));
        QCOMPARE(QString::fromStdString(sent.value("query", "")), QStringLiteral("key=") + kKey);
    }

    // Every way the primary request can fail leads to one request of the fallback template, whose tile is
    // used.
    void failedPrimaryFallsBackOnce_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<bool>("drop");
        QTest::newRow("server error")
            << 500 << QStringLiteral("{}") << QStringLiteral("application/json") << false;
        QTest::newRow("empty body") << 200 << QString() << QStringLiteral("image/png") << false;
        QTest::newRow("html page") << 200
                                   << QStringLiteral(
                                          "<!DOCTYPE html><html><body>Upgrade your plan</body></html>")
                                   << QStringLiteral("text/html") << false;
        QTest::newRow("connection closed") << 0 << QString() << QString() << true;
    }
    void failedPrimaryFallsBackOnce() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, contentType);
        QFETCH(bool, drop);
        const TileId tile{16, 39617, 20489};
        Json cannedAnswer{{"method", "GET"}, {"path", primaryPath(tile).toStdString()}};
        if (drop) {
            cannedAnswer["drop"] = "close";
            cannedAnswer["count"] = 4;
        } else {
            cannedAnswer["status"] = status;
            cannedAnswer["body"] = body.toStdString();
            cannedAnswer["headers"] = Json{{"Content-Type", contentType.toStdString()}};
        }
        env.queue(cannedAnswer);
        TileLoader loader(settings(), QString());
        const QImage image = QCoro::waitFor(loader.load(tile));
        QCOMPARE(image.size(), QSize(512, 512));  // the styled vendor's @2x tile
        QCOMPARE(requests(fallbackPath(tile)), 1);
        QCOMPARE(QString::fromStdString(
                     env.sent(QStringLiteral("GET"), fallbackPath(tile)).first().value("query", "")),
                 QStringLiteral("access_token=") + QString::fromLatin1(QUrl::toPercentEncoding(kToken)));
    }

    // Both services answer HTML: the tile stays empty, nothing crashes, no request is repeated, and the
    // console gets one line per host that names no key or token.
    void tileServersAnsweringHtmlLeaveTilesEmpty() {
        const QString page =
            QStringLiteral("<html><head><title>Blocked</title></head><body>No</body></html>");
        const TileId a{15, 19808, 10244}, b{15, 19809, 10244};
        for (const TileId& t : {a, b}) {
            for (const QString& path : {primaryPath(t), fallbackPath(t)})
                env.queue(Json{{"method", "GET"},
                               {"path", path.toStdString()},
                               {"status", 200},
                               {"body", page.toStdString()},
                               {"headers", Json{{"Content-Type", "text/html"}}}});
        }
        TileLoader loader(settings(), QString());
        QVERIFY(QCoro::waitFor(loader.load(a)).isNull());
        QVERIFY(QCoro::waitFor(loader.load(b)).isNull());
        QVERIFY(loader.failed(a));
        QVERIFY(!loader.tile(a).has_value());  // not asked again
        QTest::qWait(scaledMs(50));
        for (const TileId& t : {a, b}) {
            QCOMPARE(requests(primaryPath(t)), 1);
            QCOMPARE(requests(fallbackPath(t)), 1);
        }
        const QStringList htmlLines = env.lines.filter(QStringLiteral("HTML page"));
        QCOMPARE(htmlLines.size(), 1);  // both services are one host here
        QVERIFY(env.consoleHides(QString::fromLatin1(kKey)));
        QVERIFY(env.consoleHides(QStringLiteral("secretTokenValue")));
    }

    // The item draws the simulator's tiles where its camera says: a pixel of the tile under the centre is
    // drawn at the item pixel of its ground point.
    void itemDrawsTheTilesUnderItsCamera() {
        TileLoader loader(settings(), QString());
        MapItem item;
        item.setTileLoader(&loader);
        item.setSize({512, 384});
        item.moveTo(55.7522, 37.6155, 16);
        QImage canvas(512, 384, QImage::Format_ARGB32);
        auto paint = [&] {
            canvas.fill(Qt::black);
            QPainter painter(&canvas);
            item.paint(&painter);
        };
        paint();  // asks for the visible tiles
        const QPointF world = project({55.7522, 37.6155}, 16);
        const TileId centre{16, int(world.x() / 256), int(world.y() / 256)};
        const QImage tile = QCoro::waitFor(loader.load(centre));
        QCOMPARE(tile.size(), QSize(256, 256));
        // Every tile the item covers has arrived before the second paint, corners included.
        const int left = int((world.x() - 256) / 256), right = int((world.x() + 255) / 256);
        const int top = int((world.y() - 192) / 256), bottom = int((world.y() + 191) / 256);
        for (int x = left; x <= right; ++x)
            for (int y = top; y <= bottom; ++y) QTRY_VERIFY(loader.tile({16, x, y}).has_value());
        paint();
        const QPointF inTile(133.5, 133.5);  // away from the tile's grid lines
        const QPointF drawnAt = QPointF(centre.x * 256, centre.y * 256) + inTile - world + QPointF(256, 192);
        const QColor expected = tile.pixelColor(inTile.toPoint());
        const QColor drawn = canvas.pixelColor(drawnAt.toPoint());
        QVERIFY2(std::abs(expected.red() - drawn.red()) < 6 &&
                     std::abs(expected.green() - drawn.green()) < 6 &&
                     std::abs(expected.blue() - drawn.blue()) < 6,
                 qPrintable(expected.name() + QStringLiteral(" drawn as ") + drawn.name()));
        QVERIFY(canvas.pixelColor(2, 2) != QColor(Qt::black));  // the corners have their tiles too
        QVERIFY(canvas.pixelColor(509, 381) != QColor(Qt::black));
    }

    // A tile larger than the cap (an image all the same), or one that trickles past the deadline, is cut off
    // and asked of the fallback, whose tile is used; the console gets one line for the host.
    void boundedDownloads_data() {
        QTest::addColumn<QByteArray>("answer");  // the queued answer of the primary request, as JSON
        // A plain-text PPM image of 256 × 256 pixels, about 800 KB.
        QByteArray ppm = "P3 256 256 255\n";
        for (int i = 0; i < 256 * 256; ++i) ppm += "200 210 220\n";
        QTest::newRow("larger than the cap") << QByteArray::fromStdString(Json{
            {"status", 200},
            {"body", ppm.toStdString()},
            {"headers", Json{{"Content-Type", "image/x-ppm"}}}}.dump());
        QTest::newRow("trickling past the deadline")
            << QByteArray(R"({"trickle_bytes": 1, "trickle_interval_ms": 200})");
    }
    void boundedDownloads() {
        QFETCH(QByteArray, answer);
        const TileId tile{14, 9904, 5122};
        Json cannedAnswer = Json::parse(answer.toStdString());
        cannedAnswer["method"] = "GET";
        cannedAnswer["path"] = primaryPath(tile).toStdString();
        env.queue(cannedAnswer);
        TileLoader loader(settings(), QString());
        loader.setLimits(100 * 1024, scaledMs(1500));
        QVERIFY(!loader.tile(tile).has_value());
        QTRY_VERIFY_WITH_TIMEOUT(loader.tile(tile).has_value(), scaledMs(15000));
        QCOMPARE(loader.tile(tile)->size(), QSize(512, 512));  // the fallback's
        QCOMPARE(requests(fallbackPath(tile)), 1);
        QCOMPARE(env.lines.filter(QStringLiteral("was cut off")).size(), 1);
    }

    // Tiles that trickle hold no connection past the deadline: with all six connections to the host taken
    // by them, a seventh tile still arrives; once they failed, a later asking gets them from the server, now
    // healthy.
    void tricklingServerFreesItsConnections() {
        TileLoader loader(settings(), QString());
        loader.setLimits(TileLoader::kMaxTileBytes, scaledMs(1500));
        QList<TileId> trickling;
        for (int i = 0; i < 6; ++i) {
            const TileId t{14, 9900 + i, 5120};
            trickling << t;
            for (const QString& path : {primaryPath(t), fallbackPath(t)})
                env.queue(Json{{"method", "GET"},
                               {"path", path.toStdString()},
                               {"trickle_bytes", 1},
                               {"trickle_interval_ms", 200}});
        }
        loader.request(trickling);
        QTRY_COMPARE(env.calls(QStringLiteral("/maps/")).size(), std::size_t(6));
        const TileId seventh{14, 9910, 5120};
        loader.request({seventh});
        QTRY_VERIFY_WITH_TIMEOUT(loader.tile(seventh).has_value(), scaledMs(15000));
        for (const TileId& t : trickling) QTRY_VERIFY_WITH_TIMEOUT(loader.failed(t), scaledMs(15000));

        loader.newAsking();
        for (const TileId& t : trickling) QCOMPARE(QCoro::waitFor(loader.load(t)).size(), QSize(256, 256));
    }

    // A stuck server holds the six tiles of a map, one on each connection the host allows; the map is closed
    // and opened again once the server is healthy. The new map asks all six at once and draws them long
    // before the deadline would have cut the stuck requests, which were abandoned, not sent to the fallback.
    void reopenedMapDoesNotWaitBehindStuckRequests() {
        QQmlEngine engine;
        TileLoader& loader = engineLoader(engine, scaledMs(20000));
        // A 760 × 500 view whose corner lies 4 pixels into tile (39612, 20486): three columns, two rows.
        const QPointF corner(39612 * 256 + 4, 20486 * 256 + 4);
        const QPointF centre = corner + QPointF(380, 250);
        const QList<TileId> six = trickleSixTiles();
        std::unique_ptr<QQuickWindow> first = openMap(engine, centre, {760, 500});
        QVERIFY(first);
        QTRY_COMPARE_WITH_TIMEOUT(env.calls(QStringLiteral("/maps/")).size(), std::size_t(6), scaledMs(5000));
        QTest::qWait(scaledMs(300));  // held
        for (const TileId& t : six) QVERIFY(!loader.cached(t));
        first.reset();

        env.sim.sim().reset();  // healthy again
        std::unique_ptr<QQuickWindow> again = openMap(engine, centre, {760, 500});
        QVERIFY(again);
        for (const TileId& t : six) QTRY_VERIFY_WITH_TIMEOUT(draws(*again, loader, t), scaledMs(5000));
        for (const TileId& t : six) {
            QCOMPARE(requests(primaryPath(t)), 1);
            QCOMPARE(requests(fallbackPath(t)), 0);
        }
    }

    // A slow server trickles the six tiles of a view A, one on each connection the host allows, and the
    // camera comes to rest elsewhere: moved or flown to a far point B, panned nearly a view's width off, or
    // zoomed in. The tiles of the new view are asked and drawn at once, long before the deadline would have
    // cut A's requests: those of A's tiles that the new view does not show were abandoned (not failed, not
    // sent to the fallback) and are asked again when A comes back into view; one it still shows goes on.
    void cameraAtRestElsewhereAbandonsTheLeftView_data() {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("moved far") << QStringLiteral("move");
        QTest::newRow("flown far") << QStringLiteral("fly");
        QTest::newRow("panned off") << QStringLiteral("pan");
        QTest::newRow("zoomed in") << QStringLiteral("zoom");
    }
    void cameraAtRestElsewhereAbandonsTheLeftView() {
        QFETCH(QString, trigger);
        QQmlEngine engine;
        TileLoader& loader = engineLoader(engine, scaledMs(20000));
        // A 760 × 500 view whose corner lies 4 pixels into tile (39612, 20486): three columns, two rows.
        const QPointF centreA = QPointF(39612 * 256 + 4, 20486 * 256 + 4) + QPointF(380, 250);
        const LatLng pointA = unproject(centreA, 16);
        const QList<TileId> six = trickleSixTiles();
        std::unique_ptr<QQuickWindow> window = openMap(engine, centreA, {760, 500});
        QVERIFY(window);
        MapItem& map = mapOf(*window);
        QTRY_COMPARE_WITH_TIMEOUT(env.calls(QStringLiteral("/maps/")).size(), std::size_t(6), scaledMs(5000));

        const LatLng pointB = unproject(QPointF(47800 * 256 + 384, 20900 * 256 + 254), 16);
        if (trigger == QLatin1String("move")) {
            map.moveTo(pointB.latitude, pointB.longitude, 16);
        } else if (trigger == QLatin1String("fly")) {
            map.controller()->setFlightTimeScale(1);
            QCoro::waitFor(map.controller()->flyCamera({pointB, 16.0}, scaledMs(400), 0));
            QTRY_VERIFY_WITH_TIMEOUT(!map.controller()->flying(), scaledMs(5000));
        } else if (trigger == QLatin1String("pan")) {
            QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(750, 490));
            QTest::mouseMove(window.get(), QPoint(400, 250));
            QTest::mouseMove(window.get(), QPoint(5, 5));
            QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            QWheelEvent wheel(QPointF(380, 250), window->mapToGlobal(QPointF(380, 250)), QPoint(),
                              QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window.get(), &wheel);
        }
        QCOMPARE(std::fmod(map.zoom(), 1.0), 0.0);
        // The tiles the window shows now, from its corners' ground points.
        const int z = int(map.zoom());
        const QPointF from = project(map.controller()->pointAt({0, 0}), z);
        const QPointF to = project(map.controller()->pointAt({759, 499}), z);
        QList<TileId> shown;
        for (int y = int(from.y() / 256); y <= int(to.y() / 256); ++y)
            for (int x = int(from.x() / 256); x <= int(to.x() / 256); ++x) shown << TileId{z, x, y};
        const auto among = [](const QList<TileId>& tiles, const TileId& t) {
            return std::any_of(tiles.begin(), tiles.end(),
                               [&t](const TileId& u) { return u.key() == t.key(); });
        };
        for (const TileId& t : shown) {
            if (among(six, t)) continue;
            QTRY_VERIFY_WITH_TIMEOUT(loader.cached(t).has_value(), scaledMs(5000));
            QCOMPARE(requests(primaryPath(t)), 1);
        }
        QList<TileId> left;
        for (const TileId& t : six) {
            QCOMPARE(requests(primaryPath(t)), 1);
            QCOMPARE(requests(fallbackPath(t)), 0);
            QVERIFY(!loader.failed(t));
            QCOMPARE(loader.underWay(t), among(shown, t));  // a tile still shown is still under way
            if (!among(shown, t)) left << t;
        }
        QCOMPARE(left.size(), trigger == QLatin1String("pan") ? 5 : 6);

        map.moveTo(pointA.latitude, pointA.longitude, 16);  // the server answers A's tiles at once now
        for (const TileId& t : left) {
            QTRY_VERIFY_WITH_TIMEOUT(draws(*window, loader, t), scaledMs(5000));
            QCOMPARE(requests(primaryPath(t)), 2);
            QCOMPARE(requests(fallbackPath(t)), 0);
        }
    }

    // Two maps show a view whose tiles trickle; the first, which asked for them, moves far away. The second
    // still shows them, so their downloads go on and hold the connections; when it closes they are abandoned.
    void downloadsShownByAnotherMapGoOn() {
        QQmlEngine engine;
        TileLoader& loader = engineLoader(engine, scaledMs(20000));
        const QPointF centre = QPointF(39612 * 256 + 4, 20486 * 256 + 4) + QPointF(380, 250);
        const QList<TileId> six = trickleSixTiles();
        std::unique_ptr<QQuickWindow> first = openMap(engine, centre, {760, 500});
        QVERIFY(first);
        QTRY_COMPARE_WITH_TIMEOUT(env.calls(QStringLiteral("/maps/")).size(), std::size_t(6), scaledMs(5000));
        std::unique_ptr<QQuickWindow> second = openMap(engine, centre, {760, 500});
        QVERIFY(second);
        second->grabWindow();  // drawn, and its request handed to the loader
        QCoreApplication::processEvents();

        const LatLng far = unproject(QPointF(47800 * 256 + 384, 20900 * 256 + 254), 16);
        mapOf(*first).moveTo(far.latitude, far.longitude, 16);
        QTest::qWait(scaledMs(300));
        QCOMPARE(env.calls(QStringLiteral("/maps/")).size(), std::size_t(6));  // the far view waits
        for (const TileId& t : six) QVERIFY(loader.underWay(t));

        second.reset();
        QTRY_VERIFY_WITH_TIMEOUT(loader.cached({16, 47800, 20900}).has_value(), scaledMs(5000));
        for (const TileId& t : six) {
            QVERIFY(!loader.underWay(t));
            QVERIFY(!loader.failed(t));
            QCOMPARE(requests(fallbackPath(t)), 0);
        }
    }

    // A loader that goes while its tile trickles ends the download: its deadline, armed when the request went
    // out, passes without touching the request or the loader that are gone, and a caller waiting for the tile
    // gets none. It announces nothing while it goes, so a listener that asks for the tile on tileReady starts
    // no download in a loader that is being destroyed.
    void loaderGoneWhileItsTileTrickles() {
        const TileId tile{15, 19810, 10244};
        queueTile(primaryPath(tile), Json{{"trickle_bytes", 1}, {"trickle_interval_ms", 200}});
        auto loader = std::make_unique<TileLoader>(settings(), QString());
        loader->setLimits(TileLoader::kMaxTileBytes, scaledMs(300));
        int announced = 0;
        QObject::connect(loader.get(), &TileLoader::tileReady,
                         [&announced, asked = loader.get()](int z, int x, int y) {
                             ++announced;
                             asked->tile({z, x, y});
                         });
        QCoro::Task<QImage> loading = loader->load(tile);
        QTRY_COMPARE_WITH_TIMEOUT(requests(primaryPath(tile)), 1, scaledMs(5000));
        QTest::qWait(scaledMs(50));  // the request is out and its deadline armed
        loader.reset();
        QCOMPARE(announced, 0);
        QTest::qWait(scaledMs(600));
        QVERIFY(loading.isReady());
        QVERIFY(QCoro::waitFor(loading).isNull());
        QCOMPARE(requests(primaryPath(tile)), 1);
        QCOMPARE(requests(fallbackPath(tile)), 0);
    }

    // The camera comes to rest elsewhere in the same turn of the event loop as the tile it showed arrived,
    // before its download took the answer: the tile is kept and announced, not dropped, failed or asked
    // again.
    void tileThatArrivedIsKeptWhenTheCameraRestsElsewhere() {
        const TileId tile{16, 39613, 20487};
        TileLoader loader(settings(), QString());
        QSignalSpy ready(&loader, &TileLoader::tileReady);
        MapItem item;
        item.setTileLoader(&loader);
        item.setSize({200, 200});
        const LatLng inTile = unproject(QPointF(tile.x * 256 + 128, tile.y * 256 + 128), 16);
        item.moveTo(inTile.latitude, inTile.longitude, 16);
        OnReplyFinished away(primaryPath(tile),
                             [&item, &inTile] { item.moveTo(inTile.latitude + 1, inTile.longitude, 16); });
        QImage canvas(200, 200, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        item.paint(&painter);  // asks for the one tile it shows
        QTRY_VERIFY_WITH_TIMEOUT(away.fired, scaledMs(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!loader.underWay(tile), scaledMs(5000));
        QVERIFY(loader.cached(tile).has_value());
        QCOMPARE(ready.size(), 1);
        QVERIFY(!loader.failed(tile));
        QCOMPARE(requests(primaryPath(tile)), 1);
        QCOMPARE(requests(fallbackPath(tile)), 0);
    }

    // A caller asks for a tile just as the map that held its trickling download moves away: the abandoned
    // download gives the caller no empty tile, the tile is fetched anew and not counted as failed.
    void callerJoiningAnAbandonedDownloadGetsTheTile() {
        const TileId tile{16, 39613, 20487};
        queueTile(primaryPath(tile), Json{{"trickle_bytes", 1}, {"trickle_interval_ms", 200}});
        TileLoader loader(settings(), QString());
        MapItem item;
        item.setTileLoader(&loader);
        item.setSize({200, 200});
        const LatLng inTile = unproject(QPointF(tile.x * 256 + 128, tile.y * 256 + 128), 16);
        item.moveTo(inTile.latitude, inTile.longitude, 16);
        QImage canvas(200, 200, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        item.paint(&painter);  // asks for the one tile it shows
        QTRY_COMPARE_WITH_TIMEOUT(requests(primaryPath(tile)), 1, scaledMs(5000));
        item.moveTo(inTile.latitude + 1, inTile.longitude, 16);
        QCoro::Task<QImage> loading = loader.load(tile);
        QCOMPARE(QCoro::waitFor(loading).size(), QSize(256, 256));
        QCOMPARE(requests(primaryPath(tile)), 2);
        QCOMPARE(requests(fallbackPath(tile)), 0);
        QVERIFY(!loader.failed(tile));
    }

    // A tile whose download failed (both services answer 500) is asked again when its map is opened again,
    // panned or zoomed, and not before: the map makes no retries of its own. One held by a trickling
    // request when the map is panned or zoomed is asked again as soon as that request ends without it (cut
    // by the deadline, its fallback answering 500). Each asking keeps the fallback rule: the healthy primary
    // service's tile is drawn and the fallback was asked once, by the first download.
    void failedTileIsAskedAgain_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("whileHeld");
        QTest::newRow("reopened after it failed") << QStringLiteral("reopen") << false;
        QTest::newRow("panned after it failed") << QStringLiteral("pan") << false;
        QTest::newRow("zoomed after it failed") << QStringLiteral("zoom") << false;
        QTest::newRow("panned while held") << QStringLiteral("pan") << true;
        QTest::newRow("zoomed while held") << QStringLiteral("zoom") << true;
    }
    void failedTileIsAskedAgain() {
        QFETCH(QString, trigger);
        QFETCH(bool, whileHeld);
        QQmlEngine engine;
        TileLoader& loader = engineLoader(engine, scaledMs(1500));
        const TileId tile{16, 39613, 20487};
        const QPointF centre(tile.x * 256 + 150, tile.y * 256 + 140);
        if (whileHeld)
            queueTile(primaryPath(tile), Json{{"trickle_bytes", 1}, {"trickle_interval_ms", 200}});
        else
            queueTile(primaryPath(tile), Json{{"status", 500}, {"body", "{}"}});
        queueTile(fallbackPath(tile), Json{{"status", 500}, {"body", "{}"}});
        std::unique_ptr<QQuickWindow> window = openMap(engine, centre, {512, 384});
        QVERIFY(window);
        if (whileHeld) {
            QTRY_COMPARE_WITH_TIMEOUT(requests(primaryPath(tile)), 1, scaledMs(5000));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(loader.failed(tile), scaledMs(5000));
            QTest::qWait(scaledMs(500));  // drawn again without the tile, and not asked again
            QCOMPARE(requests(primaryPath(tile)), 1);
        }
        QCOMPARE(requests(fallbackPath(tile)), int(!whileHeld));
        QVERIFY(!draws(*window, loader, tile));

        if (trigger == QLatin1String("reopen")) {
            window.reset();
            window = openMap(engine, centre, {512, 384});
            QVERIFY(window);
        } else if (trigger == QLatin1String("pan")) {
            QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(256, 192));
            QTest::mouseMove(window.get(), QPoint(276, 200));
            QTest::mouseMove(window.get(), QPoint(296, 208));
            QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(296, 208));
            QVERIFY(mapOf(*window).latitude() != unproject(centre, 16).latitude);
        } else {
            QWheelEvent wheel(QPointF(256, 192), window->mapToGlobal(QPointF(256, 192)), QPoint(),
                              QPoint(0, 60), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window.get(), &wheel);
            QCOMPARE(mapOf(*window).zoom(), 16.25);
        }
        QTRY_VERIFY_WITH_TIMEOUT(draws(*window, loader, tile), scaledMs(10000));
        QCOMPARE(requests(primaryPath(tile)), 2);
        QCOMPARE(requests(fallbackPath(tile)), 1);
    }

    // Without templates no request leaves and the map simply has no tiles.
    void noTemplatesMeansNoRequests() {
        TileLoader loader(MapSettings{}, QString());
        QVERIFY(QCoro::waitFor(loader.load({3, 4, 2})).isNull());
        QCOMPARE(env.calls(QStringLiteral("/maps/")).size(), std::size_t(0));
        QCOMPARE(env.lines.filter(QStringLiteral("no tile address")).size(), 1);
    }

    // A damaged file in the disk cache is dropped and the tile fetched again.
    void damagedCacheFileIsFetchedAgain() {
        QTemporaryDir cache;
        const TileId tile{12, 2476, 1280};
        TileLoader loader(settings(), cache.path());
        QVERIFY(QDir().mkpath(QFileInfo(loader.diskPath(tile)).absolutePath()));
        QFile file(loader.diskPath(tile));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG truncated");
        file.close();
        QCOMPARE(QCoro::waitFor(loader.load(tile)).size(), QSize(256, 256));
        QCOMPARE(requests(primaryPath(tile)), 1);
        QVERIFY(!QImage(loader.diskPath(tile)).isNull());
    }
};

QTEST_MAIN(TstMapTiles)
#include "tst_map_tiles.moc"
