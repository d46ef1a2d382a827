// The map item's controller and drawing without a server: clusters, style expressions, feature queries, the
// failures of its calls, gestures, and circles in metres and markers centred as drawn.
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include "../support/console_lines.h"
#include "map/geojson_source.h"
#include "map/map_controller.h"
#include "map/map_expression.h"
#include "map/map_item.h"
#include "map/map_settings.h"
#include "map/tile_loader.h"
#include "platform/console.h"

// JSON values compared, the value shown when they differ.
#define QCOMPARE_JSON(actual, expected) \
    QVERIFY2((actual) == (expected), qPrintable(QString::fromStdString(Json(actual).dump())))

using namespace darnovi;
using namespace darnovi::map;

namespace {

template <class T>
T wait(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

QCoro::Task<QString> failureText(QCoro::Task<> task) {
    QString failure;
    try {
        co_await task;
    } catch (const MapPlatformError& e) {
        failure = QString::fromUtf8(e.what());
    }
    co_return failure;
}

// The platform error of a call, or an empty text when it succeeded.
QString failureOf(QCoro::Task<> task) {
    return QCoro::waitFor(failureText(std::move(task)));
}

QString source(std::vector<GeoPointFeature> points, bool clustered = true) {
    return geoJsonSource(points, clustered);
}

const char* kClusters =
    R"({"id":"clusters","type":"circle","source":"earthquakes","filter":["has","point_count"],
        "paint":{"circle-radius":20,"circle-color":"#BBD700"}})";
const char* kPoints =
    R"({"id":"unclustered-point","type":"circle","source":"earthquakes","filter":["!",["has","point_count"]],
        "paint":{"circle-radius":8}})";

}  // namespace

class TstMapController : public QObject {
    Q_OBJECT
    ConsoleLines lines;

private slots:
    void initTestCase() {}
    void init() { lines.clear(); }

    // Web Mercator at 256 units: the world's corners and centre, and a point that goes there and back.
    void mercatorProjection() {
        QCOMPARE(project({0, 0}, 0), QPointF(128, 128));
        QCOMPARE(project({0, -180}, 1).x(), 0.0);
        const QPointF moscow = project({55.7522, 37.6155}, 17);
        const LatLng back = unproject(moscow, 17);
        QVERIFY(std::fabs(back.latitude - 55.7522) < 1e-9 && std::fabs(back.longitude - 37.6155) < 1e-9);
        // Tile of Moscow's centre at zoom 17, as any tile service numbers it.
        QCOMPARE(int(moscow.x() / 256), 79231);
        QCOMPARE(int(moscow.y() / 256), 40975);
    }

    // Points that stand at one place stay one cluster up to the largest clustering zoom; points 1 km apart
    // are one cluster when zoomed out and apart when zoomed in; a lone point keeps its own properties.
    void clustersFollowTheZoom_data() {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("features");
        QTest::addColumn<int>("largestCount");
        QTest::newRow("zoom 8: all in one") << 8 << 1 << 4;
        QTest::newRow("zoom 16: the place and the far point") << 16 << 2 << 3;
        QTest::newRow("zoom 20: still together at one place") << 20 << 2 << 3;
        QTest::newRow("zoom 21: past the clustering zoom") << 21 << 4 << 0;
    }
    void clustersFollowTheZoom() {
        QFETCH(int, zoom);
        QFETCH(int, features);
        QFETCH(int, largestCount);
        const QString text = source({{"a", 37.6, 55.75, 1, {}},
                                     {"b", 37.6, 55.75, 1, {}},
                                     {"c", 37.6, 55.75, 1, {}},
                                     {"far", 37.6, 55.759, 1, {}}});
        const MapSource s = parseSource(QStringLiteral("earthquakes"), text);
        QCOMPARE(s.clusterMaxZoom, 20);
        QCOMPARE(s.clusterRadius, 50.0);
        const std::vector<DrawnFeature> drawn = clusterFeatures(s, zoom, 1);
        QCOMPARE(int(drawn.size()), features);
        int largest = 0;
        for (const DrawnFeature& f : drawn)
            if (f.properties().value("cluster", false))
                largest = std::max(largest, f.properties()["point_count"].get<int>());
        QCOMPARE(largest, largestCount);
        for (const DrawnFeature& f : drawn)
            if (!f.properties().contains("cluster")) QCOMPARE(f.properties()["tsunami"].get<int>(), 1);
    }

    // The geofence circle's radius expression: R ÷ 0.075 ÷ cos(latitude) at zoom 20, half of it at 19, 0 at
    // 0.
    void circleRadiusExpression() {
        const Json expr = Json::parse(R"(["interpolate", ["exponential", 2], ["zoom"], 0, 0, 20,
            ["/", ["/", 200.0, 0.075], ["cos", ["*", ["get", "lat"], ["/", 3.1415926, 180]]]]])");
        const Json props{{"lat", 60.0}};
        const double at20 = evaluateNumber(expr, {20, &props}, -1);
        QVERIFY(std::fabs(at20 - 200 / 0.075 / 0.5) < 0.01);
        const double at19 = evaluateNumber(expr, {19, &props}, -1);
        QVERIFY(std::fabs(at19 / at20 - 0.5) < 1e-5);
        QCOMPARE(evaluateNumber(expr, {0, &props}, -1), 0.0);
        // The ground size it stands for: pixels × metres per pixel of the map's zoom give back 200 m.
        QVERIFY(std::fabs(at20 * metresPerPixel(60, 21) - 200) < 1);
        QVERIFY(std::fabs(at19 * metresPerPixel(60, 20) - 200) < 1);
    }

    // Expressions the layer files use, and ones that fail (the value is then missing, never a crash).
    void expressions_data() {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        QTest::newRow("step below") << R"(["step", ["get", "n"], 18, 10, 22, 50, 28])"
                                    << "18";
        QTest::newRow("match seen") << R"(["match", ["get", "tsunami"], 0, "my", 50, "seen", "other"])"
                                    << R"("seen")";
        QTest::newRow("match fallback") << R"(["match", ["get", "missing"], 0, "my", "other"])"
                                        << R"("other")";
        QTest::newRow("has") << R"(["!", ["has", "point_count"]])"
                             << "true";
        QTest::newRow("unknown operator") << R"(["frobnicate", 1])"
                                          << "error";
        QTest::newRow("division by zero") << R"(["/", 1, 0])"
                                          << "error";
        QTest::newRow("text where a number goes") << R"(["*", "a", 2])"
                                                  << "error";
    }
    void expressions() {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        const Json props{{"n", 3}, {"tsunami", 50}};
        QString got;
        try {
            got = QString::fromStdString(
                evaluateExpression(Json::parse(expression.toStdString()), {10, &props}).dump());
        } catch (const ExpressionError&) {
            got = QStringLiteral("error");
        }
        QCOMPARE(got, expected);
    }

    // Sources and layers as a map takes them: rendered features by layer id at a pixel, clusters with their
    // count, single points with their properties, nothing beside them.
    void renderedFeaturesByLayer() {
        MapController map;
        map.setStyleZoomOffset(1);
        map.setViewportSize({400, 800});
        map.jumpTo(LatLng{55.75, 37.6}, 12);
        const QString text = source(
            {{"a", 37.6, 55.75, 1, {}}, {"b", 37.6001, 55.7501, 1, {}}, {"lone", 37.7, 55.75, 150, {}}});
        QVERIFY(failureOf(map.addSource(QStringLiteral("earthquakes"), text)).isEmpty());
        QVERIFY(failureOf(map.addLayer(QString::fromLatin1(kClusters))).isEmpty());
        QVERIFY(failureOf(map.addLayer(QString::fromLatin1(kPoints))).isEmpty());
        const QStringList both{QStringLiteral("clusters"), QStringLiteral("unclustered-point")};

        const QPointF clusterPixel = wait(map.toScreenLocation({55.75005, 37.60005}));
        const Json atCluster = wait(map.queryRenderedFeatures(clusterPixel, both));
        QCOMPARE(atCluster.size(), std::size_t(1));
        QCOMPARE_JSON(atCluster[0]["properties"]["cluster"], Json(true));
        QCOMPARE_JSON(atCluster[0]["properties"]["point_count"], Json(2));

        const QPointF lonePixel = wait(map.toScreenLocation({55.75, 37.7}));
        const Json atLone = wait(map.queryRenderedFeatures(lonePixel, both));
        QCOMPARE(atLone.size(), std::size_t(1));
        QCOMPARE_JSON(atLone[0]["properties"]["id"], Json("lone"));
        QCOMPARE_JSON(atLone[0]["properties"]["tsunami"], Json(150));
        QCOMPARE(atLone[0]["geometry"]["coordinates"][0].get<double>(), 37.7);
        // Another layer asked for: nothing.
        QVERIFY(wait(map.queryRenderedFeatures(lonePixel, {QStringLiteral("clusters")})).empty());
        QVERIFY(wait(map.queryRenderedFeatures(lonePixel + QPointF(60, 0), both)).empty());
    }

    // Calls fail as a platform map's do, and a failure leaves the map as it was; removing what is not there
    // is no failure.
    void callFailures() {
        MapController map;
        const QString ok = source({{"a", 37.6, 55.75, 1, {}}});
        QVERIFY(failureOf(map.addSource(QStringLiteral("s"), ok)).isEmpty());
        QVERIFY(failureOf(map.addSource(QStringLiteral("s"), ok)).contains(QStringLiteral("already exists")));
        QVERIFY(!failureOf(map.addSource(QStringLiteral("t"), QStringLiteral("{not json"))).isEmpty());
        QVERIFY(!failureOf(map.addLayer(QStringLiteral(R"({"id":"x","type":"circle","source":"missing"})")))
                     .isEmpty());
        QVERIFY(!failureOf(map.addLayer(QStringLiteral(R"({"type":"circle","source":"s"})"))).isEmpty());
        QVERIFY(!failureOf(map.addImage(QStringLiteral("i"), "not a picture", 10, 10)).isEmpty());
        QVERIFY(
            failureOf(map.addLayer(QStringLiteral(R"({"id":"x","type":"circle","source":"s"})"))).isEmpty());
        QVERIFY(failureOf(map.removeSource(QStringLiteral("s"))).contains(QStringLiteral("in use")));
        QVERIFY(failureOf(map.removeLayer(QStringLiteral("never-added"))).isEmpty());
        map.failNextCall(QStringLiteral("removeLayer"));
        QVERIFY(!failureOf(map.removeLayer(QStringLiteral("x"))).isEmpty());
        QCOMPARE(map.layers().size(), std::size_t(1));
        QVERIFY(failureOf(map.removeLayer(QStringLiteral("x"))).isEmpty());
        QVERIFY(map.layers().empty());
        QVERIFY(map.source(QStringLiteral("s")));
        QVERIFY(!map.source(QStringLiteral("t")));
    }

    // A call completes later, never inside the caller's own turn; a map gone meanwhile fails the call.
    void callsCompleteLaterAndFailWhenTheMapIsGone() {
        auto* map = new MapController;
        auto task = map->addSource(QStringLiteral("s"), source({}));
        QVERIFY(!map->source(QStringLiteral("s")));
        delete map;
        QVERIFY(failureOf(std::move(task)).contains(QStringLiteral("gone")));
    }

    // Features whose coordinates are not numbers are left out with a console line; the others are kept.
    void badCoordinatesAreSkipped() {
        const QString text =
            QStringLiteral(R"({"type":"geojson","cluster":false,"data":{"type":"FeatureCollection",
            "features":[{"type":"Feature","properties":{"id":"bad"},"geometry":{"type":"Point","coordinates":["37.6",55.7]}},
                        {"type":"Feature","properties":{"id":"nan"},"geometry":{"type":"Point","coordinates":[null,55.7]}},
                        {"type":"Feature","properties":{"id":"good"},"geometry":{"type":"Point","coordinates":[37.6,55.7]}}]}})");
        const MapSource s = parseSource(QStringLiteral("s"), text);
        QCOMPARE(s.features.size(), std::size_t(1));
        QCOMPARE_JSON(s.features[0].properties["id"], Json("good"));
        QCOMPARE(lines.filter(QStringLiteral("skipped")).size(), 2);
    }

    // Dragging keeps the ground under the pointer and calls the move listener; the wheel zooms around the
    // pointer; a tap reports the point under it.
    void gestures() {
        MapController map;
        map.setViewportSize({600, 400});
        map.setZoomRange(2, 18);
        map.jumpTo(LatLng{55.7522, 37.6155}, 15);
        int moves = 0;
        std::optional<LatLng> tapped;
        map.setOnMove([&moves] { ++moves; });
        map.setOnMapTap([&tapped](LatLng p) { tapped = p; });
        const QPointF grip(100, 120);
        const LatLng under = map.pointAt(grip);
        map.panBy({40, -25});
        const QPointF now = map.pixelOf(under);
        QVERIFY(std::fabs(now.x() - 140) < 1e-6 && std::fabs(now.y() - 95) < 1e-6);
        QCOMPARE(moves, 1);
        const LatLng anchor = map.pointAt({500, 300});
        map.zoomAround({500, 300}, 1.5);
        QCOMPARE(map.camera().zoom, 16.5);
        QVERIFY((map.pixelOf(anchor) - QPointF(500, 300)).manhattanLength() < 1e-6);
        map.zoomAround({500, 300}, 10);
        QCOMPARE(map.camera().zoom, 18.0);  // the largest zoom
        map.tapAt({300, 200});
        QVERIFY(tapped && std::fabs(tapped->latitude - map.camera().target.latitude) < 1e-9);
    }

    // From QML: the item takes its camera and lists (a marker that is not numbers left out), and the mouse
    // pans it (the ground under the pointer follows it), zooms it with the wheel and taps it.
    void qmlItemFollowsTheMouse() {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Darnovi\nMapItem { width: 400; height: 300; latitude: 55.7522;\n"
            "  longitude: 37.6155; zoom: 15; maxZoom: 18\n"
            "  markers: [{latitude: 55.75, longitude: 37.61, color: '#ff0000', text: 'A'},\n"
            "            {latitude: 'north', longitude: 37.61}] }",
            QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* item = qobject_cast<MapItem*>(object.get());
        QVERIFY(item && item->controller());
        TileLoader noTiles(MapSettings{}, QString());
        item->setTileLoader(&noTiles);
        QCOMPARE(item->zoom(), 15.0);
        QCOMPARE(item->latitude(), 55.7522);
        QCOMPARE(item->markerList().size(), std::size_t(1));

        QQuickWindow window;
        window.resize(400, 300);
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(item->controller()->viewportSize(), QSizeF(400, 300));

        const LatLng grip = item->controller()->pointAt({100, 100});
        QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(&window, QPoint(130, 110));
        QTest::mouseMove(&window, QPoint(160, 120));
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(160, 120));
        QVERIFY((item->controller()->pixelOf(grip) - QPointF(160, 120)).manhattanLength() < 1.5);

        QSignalSpy taps(item, &MapItem::tapped);
        const LatLng under = item->controller()->pointAt({200, 150});
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(200, 150));
        QCOMPARE(taps.size(), 1);
        QVERIFY(std::fabs(taps[0][0].toDouble() - under.latitude) < 1e-9);

        QWheelEvent wheel(QPointF(200, 150), window.mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window, &wheel);
        QCOMPARE(item->zoom(), 15.5);
        item->setParentItem(nullptr);
    }

    // A map made in an engine flies at the pace of the engine's loader settings: PELWICK_MAP_FLIGHT_SCALE,
    // 1 when it is unset or not a number of 0 or more; at 0 the camera is at the flight's end at once.
    void flightPaceFromTheEngine_data() {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<double>("scale");
        QTest::newRow("unset") << QByteArray() << 1.0;
        QTest::newRow("jump") << QByteArray("0") << 0.0;
        QTest::newRow("quarter") << QByteArray(" 0.25 ") << 0.25;
        QTest::newRow("negative") << QByteArray("-1") << 1.0;
        QTest::newRow("not a number") << QByteArray("fast") << 1.0;
    }
    void flightPaceFromTheEngine() {
        QFETCH(QByteArray, setting);
        QFETCH(double, scale);
        if (setting.isNull())
            qunsetenv("PELWICK_MAP_FLIGHT_SCALE");
        else
            qputenv("PELWICK_MAP_FLIGHT_SCALE", setting);
        const MapSettings settings = mapSettings();
        qunsetenv("PELWICK_MAP_FLIGHT_SCALE");
        QCOMPARE(settings.flightTimeScale, scale);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        new TileLoader(settings, QString(), &engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Darnovi\nMapItem { width: 400; height: 300; zoom: 10 }",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        auto* item = qobject_cast<MapItem*>(object.get());
        QVERIFY2(item, qPrintable(component.errorString()));
        MapController& map = *item->controller();
        QCoro::waitFor(map.flyCamera(CameraUpdate{LatLng{55.75, 37.61}, 16.0}, 1200, 0));
        QCOMPARE(map.flying(), scale > 0);
        if (scale == 0) QCOMPARE(map.camera().zoom, 16.0);
    }

    // Drawn: the geofence circle covers its radius in metres at the map's zoom and no more; a marker's box is
    // centred on its point; entries that are not numbers are left out with a console line.
    void circlesInMetresAndCentredMarkers() {
        MapItem item;
        TileLoader noTiles(MapSettings{}, QString());
        item.setTileLoader(&noTiles);
        item.setSize({600, 600});
        item.moveTo(55.7522, 37.6155, 17);
        const double metres = 150;
        QVariantList circles{QVariantMap{{"latitude", 55.7522},
                                         {"longitude", 37.6155},
                                         {"radius", metres},
                                         {"fillColor", QColor(0, 0, 255)},
                                         {"borderWidth", 0}},
                             QVariantMap{{"latitude", "north"}, {"longitude", 37.6}, {"radius", 50}},
                             QVariantMap{{"latitude", 55.7}, {"longitude", 37.6}, {"radius", "wide"}}};
        item.setCircles(circles);
        const LatLng markerPoint{55.7535, 37.6138};
        item.setMarkers({QVariantMap{{"latitude", markerPoint.latitude},
                                     {"longitude", markerPoint.longitude},
                                     {"color", QColor(255, 0, 0)},
                                     {"text", QString()}},
                         QVariantMap{{"latitude", 55.75}, {"longitude", QVariant()}}});
        QCOMPARE(item.circleList().size(), std::size_t(1));
        QCOMPARE(item.markerList().size(), std::size_t(1));
        QCOMPARE(lines.filter(QStringLiteral("left out")).size(), 3);

        QImage canvas(600, 600, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        item.paint(&painter);
        painter.end();

        const double radiusPx = metres / metresPerPixel(55.7522, 17);
        QVERIFY(radiusPx > 150 && radiusPx < 290);
        auto blueAt = [&](double dx) {
            return canvas.pixelColor(int(300 + dx), 300).blue() > 200 &&
                   canvas.pixelColor(int(300 + dx), 300).red() < 50;
        };
        QVERIFY(blueAt(0));
        QVERIFY(blueAt(radiusPx - 4));
        QVERIFY(!blueAt(radiusPx + 4));
        const QPointF pin = item.pixelOf(markerPoint.latitude, markerPoint.longitude);
        auto redAt = [&](QPointF p) {
            const QColor c = canvas.pixelColor(p.toPoint());
            return c.red() > 200 && c.green() < 60;
        };
        QVERIFY(redAt(pin));                     // the marker's middle is on its point
        QVERIFY(redAt(pin + QPointF(0, -22)));   // its box reaches 30 up...
        QVERIFY(!redAt(pin + QPointF(0, -34)));  // ...and no further
        QVERIFY(!redAt(pin + QPointF(30, 0)));   // 25 either side
    }
};

QTEST_MAIN(TstMapController)
#include "tst_map_controller.moc"
