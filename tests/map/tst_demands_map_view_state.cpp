// The demand market's map on the map item's controller.
#include <QTemporaryDir>
#include <QTest>

#include "../support/console_lines.h"
#include "common/wait_gate.h"
#include "demands/map/demands_map_view_state.h"
#include "map/map_controller.h"
#include "platform/console.h"
#include "storage/app_paths.h"
#include "storage/local_stores.h"

// JSON values compared, the value shown when they differ.
#define QCOMPARE_JSON(actual, expected) \
    QVERIFY2((actual) == (expected), qPrintable(QString::fromStdString(Json(actual).dump())))

using namespace darnovi;
using namespace darnovi::map;
using darnovi::test::scaledMs;

namespace {

Demand demand(const QString& serial, std::optional<double> lat, std::optional<double> lon,
              const QString& uuid = {}) {
    Demand d;
    d.uuid = uuid.isEmpty() ? QStringLiteral("uuid-") + serial : uuid;
    d.serial_number = serial;
    d.latitude = lat;
    d.longitude = lon;
    return d;
}

Position at(double lat, double lon) {
    Position p;
    p.latitude = lat;
    p.longitude = lon;
    return p;
}

// A position source that answers after `ms` and counts its calls.
struct FakePosition {
    std::optional<Position> position;
    int ms = 50;
    int asked = 0;

    static QCoro::Task<std::optional<Position>> answer(std::optional<Position> p, int ms) {
        WaitGate gate;
        QTimer::singleShot(ms, &gate, [&gate] { gate.finish(); });
        auto done = qCoro(&gate, &WaitGate::done);
        co_await done;
        co_return p;
    }
    DemandsMapViewState::PositionSource source() {
        return [this] {
            ++asked;
            return answer(position, ms);
        };
    }
};

}  // namespace

class TstDemandsMapViewState : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    ConsoleLines lines;
    SeenDemandsDataBaseService seenStore;
    std::unique_ptr<MapController> map;
    std::unique_ptr<DemandsMapViewState> state;
    FakePosition position;
    std::vector<std::optional<Demand>> selected;
    std::vector<bool> lowZoom;
    std::vector<std::vector<Demand>> listsOpened;

    void make(std::vector<Demand> demands, std::optional<DemandType> type, bool single) {
        map = std::make_unique<MapController>();
        map->setFlightTimeScale(0);
        map->setStyleZoomOffset(1);
        map->setViewportSize({400, 800});
        map->jumpTo(LatLng{55.796391, 49.108891}, 7);
        state = std::make_unique<DemandsMapViewState>(std::move(demands), type, single, seenStore,
                                                      position.source());
        state->setOnSelect([this](std::optional<Demand> d) { selected.push_back(std::move(d)); });
        state->setOnLowZoom([this](bool low) { lowZoom.push_back(low); });
        state->setOpenDemandsList([this](std::vector<Demand> list) -> QCoro::Task<> {
            listsOpened.push_back(std::move(list));
            co_return;
        });
    }

    void settle() {
        QTest::qWait(10);
        QCoro::waitFor(state->whenSettled());
    }

    int flights() const { return int(map->callLog().count("flyCamera")); }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        qputenv("PELWICK_DATA_DIR", dir.path().toUtf8());
    }
    void init() {
        lines.clear();
        position = FakePosition{};
        selected.clear();
        lowZoom.clear();
        listsOpened.clear();
    }
    void cleanup() {
        state.reset();
        map.reset();
        QTest::qWait(20);  // calls still under way end here, not in the next test
    }

    // The marker of a demand point: 1 on the ASSIGNED tab whatever the demand, else 50 seen and 150 unseen;
    // the id is the serial number ("null" without one) and a missing coordinate is 0.
    void demandPoints() {
        const Demand seen = demand("101", 55.7, 37.6);
        const Demand unseen = demand("102", 55.8, 37.7);
        Demand noSerial = demand("x", std::nullopt, 37.5);
        noSerial.serial_number.reset();
        QVERIFY(QCoro::waitFor(seen.setSeen(seenStore, 1)));
        struct Row {
            std::optional<DemandType> type;
            int seen, unseen;
        };
        for (const Row& row : {Row{DemandType::ASSIGNED, 1, 1}, Row{DemandType::NEW, 50, 150},
                               Row{DemandType::ACCEPTED, 50, 150}, Row{std::nullopt, 50, 150}}) {
            DemandsMapViewState s({}, row.type, false, seenStore, {});
            const Json source = Json::parse(s.layerFromDemands({seen, unseen, noSerial}).toStdString());
            QCOMPARE_JSON(source["cluster"], Json(true));
            QCOMPARE_JSON(source["clusterRadius"], Json(50));
            const Json& f = source["data"]["features"];
            QCOMPARE_JSON(f[0]["properties"]["tsunami"], Json(row.seen));
            QCOMPARE_JSON(f[1]["properties"]["tsunami"], Json(row.unseen));
            QCOMPARE_JSON(f[0]["properties"]["id"], Json("101"));
            QCOMPARE_JSON(f[2]["properties"]["id"], Json("null"));
            QCOMPARE_JSON(f[2]["geometry"]["coordinates"], Json::array({37.5, 0.0}));
        }
    }

    // The first update flies to the first demand: zoom 8 on a tab's map, 12 on a one-demand map; a tab
    // without demands still gets its sources and layers but keeps the camera. The one-demand map starts on
    // its demand.
    void firstUpdate_data() {
        QTest::addColumn<bool>("single");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<double>("zoom");  // 0: no flight
        QTest::newRow("tab") << false << false << 8.0;
        QTest::newRow("one demand") << true << false << 12.0;
        QTest::newRow("empty tab") << false << true << 0.0;
    }
    void firstUpdate() {
        QFETCH(bool, single);
        QFETCH(bool, empty);
        QFETCH(double, zoom);
        std::vector<Demand> demands;
        if (!empty) demands = {demand("7", std::nullopt, 37.6), demand("8", 55.0, 37.0)};
        make(demands, single ? std::nullopt : std::optional(DemandType::NEW), single);
        if (single) QCOMPARE(state->initialCamera().target.longitude, 37.6);
        state->onMapCreated(map.get());
        settle();
        QCOMPARE(map->callLog().mid(0, 8),
                 QStringList({"addImage marker1", "addImage markermy", "addImage marker2",
                              "addImage markerseen", "addSource myearthquakes", "addSource earthquakes",
                              "addLayer my-point", "addLayer clusters"}));
        QCOMPARE(map->layers().size(), std::size_t(4));
        QCOMPARE(flights(), zoom > 0 ? 1 : 0);
        if (zoom > 0) {
            QCOMPARE(*map->lastCameraMove()->update.zoom, zoom);
            QCOMPARE(map->lastCameraMove()->update.target->latitude, 0.0);  // the first demand has none
        }
        QCOMPARE(state->cameraMoved(), zoom > 0);
        QVERIFY(state->layersReady());
    }

    // A tab change: the new tab's first demand at zoom 8, or zoom 8 around the present centre for an empty
    // tab.
    void tabChange() {
        make({demand("1", 55.7, 37.6)}, DemandType::NEW, false);
        state->onMapCreated(map.get());
        settle();
        state->refresh({}, DemandType::ASSIGNED, true);
        settle();
        QVERIFY(!map->lastCameraMove()->update.target);
        QCOMPARE(*map->lastCameraMove()->update.zoom, 8.0);
        state->refresh({demand("2", 56.0, 38.0)}, DemandType::ACCEPTED, true);
        settle();
        QCOMPARE(map->lastCameraMove()->update.target->latitude, 56.0);
        QCOMPARE(map->source("earthquakes")->features.size(), std::size_t(1));
        // A list change without the flag redraws the points and leaves the camera.
        const int before = flights();
        state->refresh({demand("3", 50.0, 30.0)}, DemandType::ACCEPTED);
        settle();
        QCOMPARE(flights(), before);
        QCOMPARE_JSON(map->source("earthquakes")->features.at(0).properties["id"], Json("3"));
    }

    // The tab's map asks for the position at its start: after centring on a demand the own point is added
    // and the camera stays; a tab without demands flies to the position at 14. A one-demand map asks only
    // when its button is pressed, then flies there 200 ms after the position came.
    void ownPosition_data() {
        QTest::addColumn<bool>("single");
        QTest::addColumn<bool>("empty");
        QTest::newRow("tab with demands") << false << false;
        QTest::newRow("empty tab") << false << true;
        QTest::newRow("one demand") << true << false;
    }
    void ownPosition() {
        QFETCH(bool, single);
        QFETCH(bool, empty);
        position.position = at(55.9, 37.9);
        position.ms = 300;
        std::vector<Demand> demands;
        if (!empty) demands = {demand("1", 55.7, 37.6)};
        make(demands, single ? std::nullopt : std::optional(DemandType::NEW), single);
        state->start();
        state->onMapCreated(map.get());
        settle();
        QTest::qWait(scaledMs(400));
        settle();
        if (single) {
            QCOMPARE(position.asked, 0);
            QVERIFY(map->source("myearthquakes")->features.empty());
            state->moveToMy();
            QTRY_COMPARE(position.asked, 1);
            // The update that follows the position takes the source off and puts it back.
            QTRY_VERIFY(map->source("myearthquakes") && map->source("myearthquakes")->features.size() == 1);
            QTRY_COMPARE(map->camera().zoom, 14.0);
            QCOMPARE(map->camera().target.latitude, 55.9);
            return;
        }
        QCOMPARE(position.asked, 1);
        QCOMPARE(map->source("myearthquakes")->features.size(), std::size_t(1));
        if (empty) {
            QCOMPARE(map->camera().zoom, 14.0);
            QCOMPARE(map->camera().target.latitude, 55.9);
        } else {
            QCOMPARE(flights(), 1);  // only the centring on the demand
            QCOMPARE(map->camera().target.latitude, 55.7);
        }
        // Pressed with a known position it flies there at once.
        state->moveToMy();
        QTRY_COMPARE(map->camera().target.latitude, 55.9);
    }

    // The zoom buttons step from the last reported zoom within their limits, and the banner shows at 8 and
    // below.
    void zoomButtonsAndBanner_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("in");
        QTest::addColumn<double>("expected");  // -1: nothing
        QTest::addColumn<bool>("low");
        QTest::newRow("plus at 15") << 15.0 << true << 16.0 << false;
        QTest::newRow("plus at 15.5") << 15.5 << true << -1.0 << false;
        QTest::newRow("minus at 5") << 5.0 << false << 4.0 << true;
        QTest::newRow("minus at 4.9") << 4.9 << false << -1.0 << true;
        QTest::newRow("plus at 8") << 8.0 << true << 9.0 << true;
        QTest::newRow("minus at 8.5") << 8.5 << false << 7.5 << false;
    }
    void zoomButtonsAndBanner() {
        QFETCH(double, zoom);
        QFETCH(bool, in);
        QFETCH(double, expected);
        QFETCH(bool, low);
        make({}, DemandType::NEW, false);
        state->zoomIn();  // no map yet: nothing
        state->onMapCreated(map.get());
        settle();
        map->jumpTo(std::nullopt, zoom);
        QTRY_VERIFY(state->zoom() && *state->zoom() == zoom);
        QCOMPARE(lowZoom.back(), low);
        map->clearCallLog();
        in ? state->zoomIn() : state->zoomOut();
        QTest::qWait(scaledMs(50));
        QCOMPARE(flights(), expected < 0 ? 0 : 1);
        if (expected >= 0) {
            QCOMPARE(*map->lastCameraMove()->update.zoom, expected);
            QCOMPARE(map->lastCameraMove()->durationMs, 600);
        }
    }

    // Taps: three demands of one object open their list and the camera stays, then the points are redrawn;
    // a cluster whose loaded demands near its point are fewer than its count zooms to 10; a single point
    // flies to 15 and selects its demand; a tap beside the points and a drag select none.
    void taps_data() {
        QTest::addColumn<int>("layout");
        QTest::newRow("three at one place") << 0;
        QTest::newRow("cluster of five, three near") << 1;
        QTest::newRow("single point") << 2;
        QTest::newRow("beside") << 3;
    }
    void taps() {
        QFETCH(int, layout);
        const double lat = 55.75, lon = 37.6;
        std::vector<Demand> demands;
        if (layout == 0) demands = {demand("1", lat, lon), demand("2", lat, lon), demand("3", lat, lon)};
        if (layout == 1)
            demands = {demand("1", lat, lon), demand("2", lat, lon), demand("3", lat, lon),
                       demand("4", lat + 0.0018, lon), demand("5", lat + 0.0018, lon)};  // 200 m north
        if (layout >= 2) demands = {demand("4711", lat, lon), demand("far", lat + 1, lon + 1)};
        make(demands, DemandType::NEW, false);
        state->onMapCreated(map.get());
        settle();
        map->jumpTo(LatLng{lat, lon}, layout >= 2 ? 12 : 8);
        const MapSource* points = map->source("earthquakes");
        LatLng target = map->drawnFeatures(*points).front().point;
        if (layout == 3) target.longitude += 0.3;
        map->clearCallLog();
        map->tapAt(map->pixelOf(target));
        QTest::qWait(scaledMs(100));
        settle();
        switch (layout) {
            case 0:
                QCOMPARE(listsOpened.size(), std::size_t(1));
                QCOMPARE(listsOpened[0].size(), std::size_t(3));
                QCOMPARE(*listsOpened[0][2].serial_number, QStringLiteral("3"));
                QCOMPARE(flights(), 0);
                QVERIFY(map->callLog().contains("addSource earthquakes"));  // redrawn after the list closed
                QVERIFY(selected.empty());
                break;
            case 1:
                QVERIFY(listsOpened.empty());
                QCOMPARE(flights(), 1);
                QCOMPARE(*map->lastCameraMove()->update.zoom, 10.0);
                break;
            case 2:
                QCOMPARE(flights(), 1);
                QCOMPARE(*map->lastCameraMove()->update.zoom, 15.0);
                QCOMPARE(selected.size(), std::size_t(1));
                QCOMPARE(*selected[0]->serial_number, QStringLiteral("4711"));
                break;
            case 3:
                QCOMPARE(flights(), 0);
                QCOMPARE(selected.size(), std::size_t(1));
                QVERIFY(!selected[0]);
                break;
        }
        map->panBy({5, 5});
        QVERIFY(!selected.empty() && !selected.back());
    }

    // An update that fails half-way leaves its sources behind; the next update clears them first and draws
    // everything once (the map stayed blank for good before).
    void failedUpdateDoesNotBlockTheNext() {
        make({demand("1", 55.7, 37.6)}, DemandType::NEW, false);
        map->failNextCall(QStringLiteral("addSource"));
        map->failNextCall(QStringLiteral("addLayer"));  // the second attempt fails later, after its sources
        state->onMapCreated(map.get());
        settle();
        QVERIFY(!state->layersReady());
        QVERIFY(map->source("myearthquakes") == nullptr);
        state->smallRefresh();
        settle();
        QVERIFY(!state->layersReady());
        QVERIFY(map->source("earthquakes"));  // left behind by the failed update
        state->smallRefresh();
        settle();
        QVERIFY(state->layersReady());
        QCOMPARE(map->layers().size(), std::size_t(4));
        QCOMPARE(map->callLog().count("removeSource earthquakes"), 1);
        QCOMPARE(flights(), 1);  // the first complete update centres on the data
        QCOMPARE(lines.filter(QStringLiteral("Exception occured")).size(), 2);
    }

    // The screen goes while an update waits on the map and two more are queued behind it: none of them
    // touches the gone state or the map again.
    void stateGoneDuringAnUpdate() {
        make({demand("1", 55.7, 37.6)}, DemandType::NEW, false);
        state->onMapCreated(map.get());
        state->smallRefresh();
        state->smallRefresh();
        state.reset();
        QTest::qWait(scaledMs(100));
        QVERIFY(!map->callLog().contains("addSource earthquakes"));
        QVERIFY(map->layers().empty());
    }
};

QTEST_MAIN(TstDemandsMapViewState)
#include "tst_demands_map_view_state.moc"
