// Takes a picture of one demand-market screen as the program shows it, against the simulator on loopback:
//   demand_screens <scenario> <out.png>
// scenarios: market, market-assigned, detail, detail-pending, operations, filter, choose, dates, and on a
// phone map (the map tab of "Новые") and map-card (with the card of its lone demand). The maps take their
// tiles from the simulator, as under scripts/run.
#include "app_test_env.h"
#include "screen_shots.h"
#include "shell/app_services.h"

#include "demands/demand_card.h"
#include "pelwick/engine.h"
#include "platform/platform.h"
#include "program_services.h"
#include "state/demands_provider.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

using namespace darnovi;
using namespace darnovi::test;

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const std::optional<ScreenArgs> args = screenArgs(argc, argv, "demand_screens");
    if (!args) return 2;
    const QString& scenario = args->scenario;
    // The map's scenarios run the program as a phone (read once, before anything asks for the platform).
    if (scenario.startsWith(QLatin1String("map"))) qputenv("PELWICK_RUN_AS", "android");
    AppTestEnv env;
    if (!env.start()) return 1;
    env.sim.exportTileEnvironment();
    ConsoleLines quiet(ConsoleLines::Echo::TEST_LOG);
    signInToDashboard(env);

    // The program over the run's stores (its in-memory secrets hold the sign-in above).
    pelwick::EngineProject project =
        pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
    project.hostObject = &env.host(runPlatform());
    pelwick::ViewController view(720, 980, project);
    if (!view.engine()) return 1;
    QQuickWindow& window = view.engine()->window();
    window.show();
    QQuickItem* root = window.contentItem();
    if (!waitForChild(root, "dashboardState", 15000)) return 1;
    QTest::qWait(500);

    AppServices::of(&view.engine()->qmlEngine())->navigator().push(QStringLiteral("/demands"));
    QObject* market = waitForChild(root, "demandsState", 15000);
    if (!market) return 1;
    QElapsedTimer t;
    t.start();
    while (!market->property("loaded").toBool() && t.elapsed() < 20000) QTest::qWait(50);
    QTest::qWait(700);
    const std::vector<Demand>& shown = engineServices(view).demands().demands();
    auto find = [&shown](const char* tail) {
        for (const Demand& d : shown)
            if (d.uuid && d.uuid->endsWith(QLatin1String(tail))) return d;
        return Demand{};
    };
    if (scenario == QLatin1String("market-assigned")) {
        market->setProperty("currentTab", 2);
        QTest::qWait(500);
    } else if (scenario.startsWith(QLatin1String("detail")) || scenario == QLatin1String("operations")) {
        const Demand d = find(scenario == QLatin1String("detail-pending") ? "0012"
                              : scenario == QLatin1String("operations")   ? "0004"
                                                                          : "0009");
        AppServices::of(&view.engine()->qmlEngine())
            ->navigator()
            .push(QStringLiteral("/demand"), QVariant::fromValue(d));
        QTest::qWait(1500);
        if (scenario == QLatin1String("operations")) {
            clickChild(window, root, "operationsItem");
            QTest::qWait(1200);
        }
    } else if (scenario == QLatin1String("filter") || scenario == QLatin1String("dates")) {
        clickChild(window, root, "filtersButton");
        QTest::qWait(1500);
        if (scenario == QLatin1String("dates")) {
            clickChild(window, root, "periodRow");
            QTest::qWait(800);
        }
    } else if (scenario.startsWith(QLatin1String("map"))) {
        market->setProperty("mapMode", true);
        QTest::qWait(2500);
        if (scenario == QLatin1String("map-card")) {
            // The night shift assigned to the user stands alone at its object.
            market->setProperty("currentTab", 2);
            QTest::qWait(1500);
            const Demand d = find("0007");
            auto* item = qobject_cast<QQuickItem*>(root->findChild<QObject*>("demandsMap"));
            if (item && d.latitude && d.longitude) {
                QMetaObject::invokeMethod(item, "moveTo", Q_ARG(double, *d.latitude),
                                          Q_ARG(double, *d.longitude), Q_ARG(double, 12.0));
                QTest::qWait(300);
                QPointF at;
                QMetaObject::invokeMethod(item, "pixelOf", Q_RETURN_ARG(QPointF, at),
                                          Q_ARG(double, *d.latitude), Q_ARG(double, *d.longitude));
                QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(at).toPoint());
                QTest::qWait(2500);
            }
        }
    } else if (scenario == QLatin1String("choose")) {
        AppServices::of(&view.engine()->qmlEngine())->navigator().push(QStringLiteral("/filter"));
        QTest::qWait(1200);
        AppServices::of(&view.engine()->qmlEngine())->navigator().push(QStringLiteral("/choosefilter"), 1);
        QTest::qWait(1000);
    }
    return saveShot(window, args->out);
}
