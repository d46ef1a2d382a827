// The mark flow's phone map on the map item's controller: what an update puts on the map and in which order,
// the camera rules, the recovery after a failed source, the geofence circle's size and the tap rules.
#include <QTest>

#include <cmath>

#include "../support/console_lines.h"
#include "map/map_controller.h"
#include "map/map_expression.h"
#include "marks/map/reco_map_view_state.h"
#include "platform/console.h"
#include "platform/platform.h"

// JSON values compared, the value shown when they differ.
#define QCOMPARE_JSON(actual, expected) \
    QVERIFY2((actual) == (expected), qPrintable(QString::fromStdString(Json(actual).dump())))

using namespace darnovi;
using namespace darnovi::map;
using darnovi::test::scaledMs;

namespace {

OObject object(const QString& uuid, double lat, double lon, const QString& title = QString()) {
    OObject o;
    o.uuid = uuid;
    o.title = title;
    o.latitude = QString::number(lat, 'f', 7);
    o.longitude = QString::number(lon, 'f', 7);
    return o;
}

Position at(double lat, double lon) {
    Position p;
    p.latitude = lat;
    p.longitude = lon;
    return p;
}

int countOf(const QStringList& log, const QString& entry) {
    return int(log.count(entry));
}

const QStringList kFirstUpdate{"addImage marker1",
                               "addImage markermy",
                               "addImage marker2",
                               "addImage markerseen",
                               "addSource mmyearthquakes3",
                               "addSource myearthquakes",
                               "addSource earthquakes",
                               "addLayer my-point",
                               "addLayer clusters",
                               "addLayer cluster-count",
                               "addLayer unclustered-point",
                               "addLayer circlefill",
                               "flyCamera"};

}  // namespace

class TstRecoMapViewState : public QObject {
    Q_OBJECT
    ConsoleLines lines;
    std::unique_ptr<MapController> map;
    std::unique_ptr<RecoMapViewState> state;
    std::vector<std::optional<OObject>> selected;

    void make() {
        map = std::make_unique<MapController>();
        map->setFlightTimeScale(0);
        map->setStyleZoomOffset(1);
        map->setViewportSize({400, 800});
        // The phones' map: Android flies the camera (iOS sets it, see iosSetsTheCameraAtOnce).
        state = std::make_unique<RecoMapViewState>();
        state->setPlatform(Platform::ANDROID);
        selected.clear();
        state->setOnSelect([this](std::optional<OObject> o) { selected.push_back(std::move(o)); });
    }

    void settle() {
        QTest::qWait(10);  // let updates started just now reach the queue
        QCoro::waitFor(state->whenSettled());
    }

private slots:
    void initTestCase() {}
    void init() {
        lines.clear();
        make();
    }
    void cleanup() {
        state.reset();
        map.reset();
        QTest::qWait(20);  // calls still under way end here, not in the next test
    }

    // No objects and no position: an update adds nothing at all.
    void nothingToShowAddsNothing() {
        state->onMapCreated(map.get());
        QCoro::waitFor(state->updateLayerMarkers(true, true));
        QTest::qWait(20);
        QVERIFY(map->callLog().isEmpty());
        QVERIFY(!state->layersReady());
    }

    // The first update with one object: images, the three sources, the five layers in order, then a flight to
    // the object at zoom 16; the own-position source is there but empty. A refresh before the map exists
    // draws nothing and leaves the flags alone.
    void firstUpdateCentresOnTheObject() {
        const OObject shop = object("obj-1", 55.76165, 37.6092);
        state->refresh({shop}, 250);
        QTest::qWait(scaledMs(400));
        QVERIFY(!state->layersReady() && !state->cameraMoved());
        state->onMapCreated(map.get());
        settle();
        QCOMPARE(map->callLog(), kFirstUpdate);
        const CameraMove move = map->lastCameraMove().value();
        QVERIFY(move.animated);
        QCOMPARE(move.durationMs, 1200);
        QCOMPARE(*move.update.zoom, 16.0);
        QCOMPARE(move.update.target->latitude, 55.76165);
        QVERIFY(map->source("myearthquakes")->features.empty());
        QCOMPARE_JSON(map->source("earthquakes")->features.at(0).properties["id"], Json("obj-1"));
        QCOMPARE(map->source("mmyearthquakes3")->features.at(0).properties["lat"].get<double>(), 55.76165);
        QVERIFY(state->layersReady() && state->cameraMoved());
        QCOMPARE(map->camera().zoom, 16.0);
    }

    // On iOS the camera is set at once instead of flown.
    void iosSetsTheCameraAtOnce() {
        state->setPlatform(Platform::IOS);
        state->onMapCreated(map.get());
        state->refresh({object("obj-1", 55.7, 37.6)}, 200);
        settle();
        QVERIFY(map->callLog().contains("setCamera"));
        QVERIFY(!map->callLog().contains("flyCamera"));
        QVERIFY(!map->lastCameraMove()->animated);
    }

    // A position after the camera was centred adds the own point (id "0", marker 0) without moving the
    // camera; setPos(null) clears it and starts nothing. moveToMy flies to zoom 16, move to zoom 17.
    void positionAndMoves() {
        state->onMapCreated(map.get());
        state->refresh({object("obj-1", 55.7, 37.6)}, 200);
        settle();
        map->clearCallLog();
        state->setPos(at(55.71, 37.61));
        settle();
        QVERIFY(map->callLog().contains("removeLayer circlefill"));
        QVERIFY(!map->callLog().contains("flyCamera"));
        const auto& own = map->source("myearthquakes")->features;
        QCOMPARE(own.size(), std::size_t(1));
        QCOMPARE_JSON(own[0].properties["id"], Json("0"));
        QCOMPARE_JSON(own[0].properties["tsunami"], Json(0));

        map->clearCallLog();
        state->setPos(std::nullopt);
        QTest::qWait(scaledMs(400));
        QVERIFY(map->callLog().isEmpty());
        state->moveToMy();  // no position: nothing
        QTest::qWait(20);
        QVERIFY(map->callLog().isEmpty());

        state->setPos(at(55.71, 37.61));
        settle();
        state->moveToMy();
        QTRY_COMPARE(map->camera().target.latitude, 55.71);
        QCOMPARE(map->camera().zoom, 16.0);
        state->move(37.5, 55.6);
        QTRY_COMPARE(map->camera().target.longitude, 37.5);
        QCOMPARE(map->camera().zoom, 17.0);
    }

    // A source that cannot be added (here: the map already holds one of that name) starts the recovery: the
    // images again, then a further update that removes what is there and adds everything once.
    void failedSourceIsRecovered() {
        QCoro::waitFor(
            map->addSource(QStringLiteral("myearthquakes"), RecoMapViewState::layerFromPos(at(1, 1))));
        map->clearCallLog();
        state->refresh({object("obj-1", 55.7, 37.6)}, 200);
        state->onMapCreated(map.get());
        QTRY_VERIFY(map->callLog().count("addLayer circlefill") == 1);
        settle();
        const QStringList log = map->callLog();
        QCOMPARE(countOf(log, "addImage marker1"), 2);
        QCOMPARE(countOf(log, "removeSource mmyearthquakes3"), 1);
        QCOMPARE(countOf(log, "removeSource myearthquakes"), 1);
        QCOMPARE(countOf(log, "addSource earthquakes"), 1);
        QCOMPARE(map->layers().size(), std::size_t(5));
        QVERIFY(map->source("myearthquakes")->features.empty());  // the state's own content, not the old one
        QVERIFY(state->layersReady());
        QVERIFY(lines.filter(QStringLiteral("Exception occured")).size() == 1);
    }

    // The screen goes while an update waits before its sources and another is queued behind it: neither
    // touches the gone state nor the map again.
    void stateGoneDuringAnUpdate() {
        state->onMapCreated(map.get());
        state->refresh({object("obj-1", 55.7, 37.6)}, 200);
        state->setPos(at(55.71, 37.61));
        QTRY_VERIFY(map->callLog().contains("addImage markerseen"));
        state.reset();
        QTest::qWait(scaledMs(400));  // past the pause the first update was in
        QVERIFY(!map->callLog().contains("addSource mmyearthquakes3"));
        QVERIFY(map->layers().empty());
    }

    // The drawn geofence keeps its ground size: at latitude 60 and radius 200 m the circle layer covers
    // 200 ÷ 0.075 ÷ 0.5 px at zoom 20, about half at 19, and at zoom 15 reaches 200 m from the centre.
    void geofenceCircleKeepsItsGroundSize() {
        state->onMapCreated(map.get());
        state->refresh({object("obj-60", 60.0, 30.0)}, 200);
        settle();
        const MapLayer* circle = nullptr;
        for (const MapLayer& l : map->layers())
            if (l.id == "circlefill") circle = &l;
        QVERIFY(circle);
        QCOMPARE(circle->source, QStringLiteral("mmyearthquakes3"));
        const Json props = map->source("mmyearthquakes3")->features.at(0).properties;
        const double at20 = evaluateNumber(circle->paint["circle-radius"], {20, &props}, -1);
        QVERIFY(std::fabs(at20 - 200 / 0.075 / 0.5) < 0.5);
        QVERIFY(std::fabs(evaluateNumber(circle->paint["circle-radius"], {19, &props}, -1) / at20 - 0.5) <
                1e-5);

        map->jumpTo(LatLng{60.0, 30.0}, 15);
        const double metresPerPx = metresPerPixel(60.0, 16);
        const QPointF centre = map->pixelOf({60.0, 30.0});
        auto hit = [&](double metres) {
            return !map->featuresAt(centre + QPointF(metres / metresPerPx, 0), {QStringLiteral("circlefill")})
                        .empty();
        };
        QVERIFY(hit(190));
        QVERIFY(!hit(215));
    }

    // Taps: a cluster whose points all stand within 100 m neither zooms nor selects; a cluster with fewer
    // objects near its point zooms to 10; a single point flies to 15 and selects its object; a tap beside the
    // points and a drag select none.
    void taps_data() {
        QTest::addColumn<int>("layout");
        QTest::addColumn<double>("flightZoom");     // 0: no flight
        QTest::addColumn<QString>("selectedUuid");  // "-": no selection call, "": a call with none
        QTest::newRow("three at one place") << 0 << 0.0 << "-";
        QTest::newRow("cluster spread wider than 100 m") << 1 << 10.0 << "-";
        QTest::newRow("single point") << 2 << 15.0 << "lone";
        QTest::newRow("beside the points") << 3 << 0.0 << "";
    }
    void taps() {
        QFETCH(int, layout);
        QFETCH(double, flightZoom);
        QFETCH(QString, selectedUuid);
        const double lat = 55.75, lon = 37.6;
        std::vector<OObject> objects;
        LatLng tap{lat, lon};
        if (layout == 0) {
            objects = {object("a", lat, lon), object("b", lat + 0.00002, lon),
                       object("c", lat, lon + 0.00003)};
        } else if (layout == 1) {
            objects = {object("a", lat, lon), object("b", lat, lon),
                       object("c", lat + 0.00216, lon)};  // 240 m north
            tap = {lat + 0.00072, lon};
        } else {
            objects = {object("lone", lat, lon)};
            if (layout == 3) tap = {lat, lon + 0.01};
        }
        state->onMapCreated(map.get());
        state->refresh(objects, 100);
        settle();
        map->jumpTo(LatLng{lat, lon}, 12);
        map->clearCallLog();
        map->tapAt(map->pixelOf(tap));
        QTest::qWait(scaledMs(100));
        QCOMPARE(map->callLog().count("flyCamera"), flightZoom > 0 ? 1 : 0);
        if (flightZoom > 0) QCOMPARE(*map->lastCameraMove()->update.zoom, flightZoom);
        if (selectedUuid == "-") {
            QVERIFY(selected.empty());
        } else {
            QCOMPARE(selected.size(), std::size_t(1));
            QCOMPARE(selected[0] ? selected[0]->uuid.value_or("") : QString(), selectedUuid);
        }
        map->panBy({10, 10});
        QVERIFY(!selected.empty() && !selected.back().has_value());
    }
};

QTEST_MAIN(TstRecoMapViewState)
#include "tst_reco_map_view_state.moc"
