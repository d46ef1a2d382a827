// The demand market's map tab on a phone, in the program's real QML against the simulator: the list/map
// button, the selected tab's demands as points with their markers (unseen, seen, responded), a tab change
// redrawing the new tab's points, a tap on a lone point showing its card in place of the FILTERS button, and
// a tap on the cluster of the demands at one work object opening "/demandslist" with exactly those demands,
// after which the points are drawn again. No QML warning on the way.
#include "app_test_env.h"
#include "program_view.h"

#include "demands/demand_list_model.h"
#include "demands/demands_fragment_map_state.h"
#include "demands/demands_screen_state.h"
#include "demands/map/demands_map_view_state.h"
#include "map/map_item.h"
#include "pelwick/engine.h"
#include "platform/platform.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <map>

using namespace darnovi;
using namespace darnovi::test;

class TestDemandsMapTab : public QObject, ProgramWindow {
    Q_OBJECT
    AppTestEnv _env;
    DemandsScreenState* _market = nullptr;

    DemandsFragmentMapState* fragment() const {
        return find<DemandsFragmentMapState>("demandsFragmentMapState");
    }
    map::MapItem* mapItem() const { return find<map::MapItem>("demandsMap"); }
    void tap(QQuickItem* item) {
        QVERIFY(item);
        QTest::mouseClick(&window(), Qt::LeftButton, {},
                          item->mapToScene(item->boundingRect().center()).toPoint());
    }
    // The "tsunami" of each drawn demand point by its "id", as the map holds them now.
    std::map<QString, int> markers() const {
        std::map<QString, int> out;
        const map::MapSource* source = mapItem()->controller()->source(QStringLiteral("earthquakes"));
        if (!source) return out;
        for (const map::MapSourceFeature& f : source->features)
            out[js(f.properties.value("id", Json()))] = f.properties.value("tsunami", Json(0)).get<int>();
        return out;
    }
    // What the tab's map should hold: its demands' serial numbers with their markers.
    std::map<QString, int> expected(const DemandsFragmentMapState& tab, int marker) {
        std::map<QString, int> out;
        for (const Demand& d : tab.demands())
            out[d.serial_number.value_or(QStringLiteral("null"))] = marker >= 0 ? marker
                                                                    : d.isSeen(_env.storage.seenDemands())
                                                                        ? 50
                                                                        : 150;
        return out;
    }
    // The tab's demands grouped by their place (more than one demand each, first the largest group).
    static std::vector<std::vector<Demand>> places(const std::vector<Demand>& demands, bool groups) {
        std::map<std::pair<double, double>, std::vector<Demand>> by;
        for (const Demand& d : demands)
            if (d.latitude.value_or(0) != 0) by[{*d.latitude, d.longitude.value_or(0)}].push_back(d);
        std::vector<std::vector<Demand>> out;
        for (auto& [at, list] : by)
            if ((list.size() > 1) == groups) out.push_back(list);
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
        return out;
    }
    // Puts the camera on a point at a zoom where points of other objects stand apart, then clicks the point.
    void clickPlace(const Demand& d) {
        // Updates under way end first: their camera flights would move the point away.
        QCoro::waitFor(fragment()->mapState()->whenSettled());
        map::MapItem* item = mapItem();
        item->controller()->jumpTo(map::LatLng{*d.latitude, *d.longitude}, 16);
        const QPointF pixel = item->pixelOf(*d.latitude, *d.longitude);
        const QPointF scene = item->mapToScene(pixel);
        // The point must lie in the part of the map that the tab shows.
        QQuickItem* tab = find<QQuickItem>("demandsFragmentMap");
        QVERIFY(tab->mapRectToScene(tab->boundingRect()).contains(scene));
        QTest::mouseClick(&window(), Qt::LeftButton, {}, scene.toPoint());
    }

private slots:
    void initTestCase() {
        qputenv("PELWICK_MAP_FLIGHT_SCALE", "0");
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        QVERIFY2(openProgram(_env, Platform::ANDROID), qPrintable(programError()));
        QTRY_VERIFY_WITH_TIMEOUT(find("dashboardState"), scaledMs(20000));
        navigator().push("/demands");
        QTRY_VERIFY_WITH_TIMEOUT(find<DemandsScreenState>("demandsState"), scaledMs(10000));
        _market = find<DemandsScreenState>("demandsState");
        QTRY_VERIFY_WITH_TIMEOUT(_market->loaded(), scaledMs(20000));
    }
    void cleanupTestCase() {
        closeProgram();
        qunsetenv("PELWICK_MAP_FLIGHT_SCALE");
    }

    // The button turns the lists into the map of the selected tab; its points are the tab's demands with the
    // marker of an unseen or seen demand, and on the tab of responded demands every point has that tab's one.
    void tabsAsPoints() {
        QVERIFY(_market->mapToggle());
        QQuickItem* toggle = find<QQuickItem>("mapToggleButton");
        QTRY_VERIFY_WITH_TIMEOUT(toggle->isVisible(), scaledMs(5000));
        // The page slides in; tap once it stands.
        QQuickItem* page = find<QQuickItem>("demandsScreen");
        QTRY_VERIFY_WITH_TIMEOUT(page->x() == 0 && page->opacity() == 1, scaledMs(5000));
        // The header lays the button out at its right end once it shows.
        QTRY_VERIFY_WITH_TIMEOUT(toggle->mapToScene(QPointF(0, 0)).x() > window().width() / 2,
                                 scaledMs(5000));
        tap(toggle);
        QTRY_VERIFY_WITH_TIMEOUT(fragment(), scaledMs(5000));
        QVERIFY(_market->mapMode());
        QVERIFY(!find<QQuickItem>("demandList0")->isVisible());
        DemandsFragmentMapState* tab = fragment();
        QTRY_VERIFY_WITH_TIMEOUT(tab->mapState()->layersReady(), scaledMs(10000));
        QVERIFY(tab->demandCount() > 1);
        QCOMPARE(markers(), expected(*tab, -1));
        const QStringList log = mapItem()->controller()->callLog();
        for (const char* layer : {"my-point", "clusters", "cluster-count", "unclustered-point"})
            QVERIFY2(log.contains(QStringLiteral("addLayer ") + layer), layer);

        // "Отклики": the demand the user responded to, drawn with the marker of that tab.
        _market->setCurrentTab(1);
        QTRY_COMPARE_WITH_TIMEOUT(tab->type(), 1, scaledMs(5000));
        QVERIFY(tab->demandCount() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(markers(), expected(*tab, 1), scaledMs(10000));
        _market->setCurrentTab(0);
        QTRY_COMPARE_WITH_TIMEOUT(markers(), expected(*fragment(), -1), scaledMs(10000));
    }

    // A lone point shows its demand's card and hides FILTERS; the card's close icon brings FILTERS back.
    void lonePointShowsItsCard() {
        DemandsFragmentMapState* tab = fragment();
        QVERIFY(tab);
        // The first tab that has a demand alone at its work object.
        std::optional<Demand> lone;
        for (int t : {0, 2, 1}) {
            _market->setCurrentTab(t);
            QTRY_COMPARE_WITH_TIMEOUT(tab->type(), t, scaledMs(5000));
            const std::vector<std::vector<Demand>> alone = places(tab->demands(), false);
            if (alone.empty()) continue;
            lone = alone.front().front();
            break;
        }
        QVERIFY2(lone, "some demand of the simulator stands alone at its object");
        QTRY_VERIFY_WITH_TIMEOUT(find<QQuickItem>("filtersButton")->isVisible(), scaledMs(5000));
        clickPlace(*lone);
        QTRY_VERIFY_WITH_TIMEOUT(tab->hasSelection(), scaledMs(10000));
        QCOMPARE(tab->selected()->uuid, lone->uuid);
        QCOMPARE(tab->card().value("serial").toString(), lone->serial_number.value_or(QString()));
        QCOMPARE(mapItem()->controller()->camera().zoom, 15.0);
        QTRY_VERIFY_WITH_TIMEOUT(!find<QQuickItem>("filtersButton")->isVisible(), scaledMs(5000));
        QQuickItem* card = find<QQuickItem>("mapCard");
        QTRY_VERIFY_WITH_TIMEOUT(card->isVisible() && card->opacity() == 1, scaledMs(5000));
        tap(card->findChild<QQuickItem*>("cardSpeciality"));
        QTRY_COMPARE_WITH_TIMEOUT(navigator().currentRoute(), QStringLiteral("/demand"), scaledMs(5000));
        QTRY_VERIFY_WITH_TIMEOUT(find("demandScreen"), scaledMs(5000));
        navigator().pop();
        // The detail slides away before the map takes clicks again.
        QTRY_VERIFY_WITH_TIMEOUT(!find("demandScreen"), scaledMs(5000));
        tab->closeCard();
        QTRY_VERIFY_WITH_TIMEOUT(find<QQuickItem>("filtersButton")->isVisible(), scaledMs(5000));
        _market->setCurrentTab(0);
        QTRY_COMPARE_WITH_TIMEOUT(tab->type(), 0, scaledMs(5000));
    }

    // The demands at one work object stay one cluster at every zoom: a tap opens their list, in the map's
    // order, and the camera stays; closing the list draws the points again.
    void clusterOpensItsDemands() {
        DemandsFragmentMapState* tab = fragment();
        QVERIFY(tab);
        const std::vector<std::vector<Demand>> groups = places(tab->demands(), true);
        QVERIFY2(!groups.empty(), "the simulator's open demands share a work object");
        const std::vector<Demand>& group = groups.front();
        QTRY_VERIFY_WITH_TIMEOUT(tab->mapState()->layersReady(), scaledMs(10000));
        map::MapController* controller = mapItem()->controller();
        QCoro::waitFor(tab->mapState()->whenSettled());
        controller->clearCallLog();
        clickPlace(group.front());
        const map::CameraPosition before = controller->camera();
        QTRY_COMPARE_WITH_TIMEOUT(navigator().currentRoute(), QStringLiteral("/demandslist"),
                                  scaledMs(10000));
        QCOMPARE(controller->camera().zoom, before.zoom);
        QVERIFY(!controller->callLog().contains(QStringLiteral("flyCamera")));

        QQuickItem* list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = find<QQuickItem>("demandsListScreen")), scaledMs(5000));
        auto* model = list->findChild<DemandListModel*>();
        QVERIFY(model);
        QTRY_COMPARE_WITH_TIMEOUT(model->demandCount(), int(group.size()), scaledMs(5000));
        for (int i = 0; i < int(group.size()); ++i) QCOMPARE(model->demandAt(i).uuid, group[size_t(i)].uuid);
        QCOMPARE(list->findChild<QQuickItem*>("listTitle")->property("text").toString(),
                 QStringLiteral("%1 заявок").arg(group.size()));

        navigator().pop();
        QTRY_VERIFY_WITH_TIMEOUT(controller->callLog().contains(QStringLiteral("addSource earthquakes")),
                                 scaledMs(10000));
        QVERIFY2(loggedWarnings().isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }
};

QTEST_MAIN(TestDemandsMapTab)
#include "tst_demands_map_tab.moc"
