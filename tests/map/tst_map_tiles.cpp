// Raster tiles from the simulator's two tile services: one request per tile and template, the fallback once,
// the memory and disk caches, the User-Agent and key sent, a server answering an HTML page.
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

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
        Json spec{{"method", "GET"}, {"path", primaryPath(tile).toStdString()}};
        if (drop) {
            spec["drop"] = "close";
            spec["count"] = 4;
        } else {
            spec["status"] = status;
            spec["body"] = body.toStdString();
            spec["headers"] = Json{{"Content-Type", contentType.toStdString()}};
        }
        env.queue(spec);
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
            for (int y = top; y <= bottom; ++y)
                QTRY_VERIFY(loader.tile({16, x, y}).has_value());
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
        QTest::newRow("larger than the cap")
            << QByteArray::fromStdString(
                   Json{{"status", 200}, {"body", ppm.toStdString()}, {"headers", Json{{"Content-Type", "image/x-ppm"}}}}
                       .dump());
        QTest::newRow("trickling past the deadline")
            << QByteArray(R"({"trickle_bytes": 1, "trickle_interval_ms": 200})");
    }
    void boundedDownloads() {
        QFETCH(QByteArray, answer);
        const TileId tile{14, 9904, 5122};
        Json spec = Json::parse(answer.toStdString());
        spec["method"] = "GET";
        spec["path"] = primaryPath(tile).toStdString();
        env.queue(spec);
        TileLoader loader(settings(), QString());
        loader.setLimits(100 * 1024, 1500);
        QVERIFY(!loader.tile(tile).has_value());
        QTRY_VERIFY_WITH_TIMEOUT(loader.tile(tile).has_value(), scaledMs(15000));
        QCOMPARE(loader.tile(tile)->size(), QSize(512, 512));  // the fallback's
        QCOMPARE(requests(fallbackPath(tile)), 1);
        QCOMPARE(env.lines.filter(QStringLiteral("was cut off")).size(), 1);
    }

    // Tiles that trickle hold no connection past the deadline: with all six connections to the host taken
    // by them, a seventh tile still arrives; once they failed, a map opened again gets them from the server,
    // now healthy.
    void tricklingServerFreesItsConnections() {
        TileLoader loader(settings(), QString());
        loader.setLimits(TileLoader::kMaxTileBytes, 1500);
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

        loader.forgetFailures();
        for (const TileId& t : trickling) QCOMPARE(QCoro::waitFor(loader.load(t)).size(), QSize(256, 256));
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
