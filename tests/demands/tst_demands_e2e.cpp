// The employee's road through the demand market in the real QML against the simulator: from the dashboard's
// card to the three tabs with their counts, a respond on a card that the ASSIGNED tab then shows, the detail
// of that demand with its withdraw, and back with "REFRESH", after which the tab follows at once; no QML
// warning on the way. One tap where two cards overlap opens one detail. A loaded market left alone renders no
// frame.
#include "app_test_env.h"
#include "program_view.h"

#include "dashboard/dashboard_screen_state.h"
#include "demands/demand_detail_state.h"
#include "demands/demand_list_model.h"
#include "demands/demands_screen_state.h"
#include "pelwick/engine.h"
#include "state/user_provider.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

using namespace darnovi;
using namespace darnovi::test;

class TestDemandsE2e : public QObject, ProgramWindow {
    Q_OBJECT
    AppTestEnv _env;

    // The first visible item of that name inside `scope`.
    static QQuickItem* visibleIn(QObject* scope, const char* name) {
        for (QQuickItem* item : scope->findChildren<QQuickItem*>(name))
            if (item->isVisible() && item->width() > 0) return item;
        return nullptr;
    }
    void tap(QQuickItem* item) {
        QVERIFY(item);
        QTest::mouseClick(&window(), Qt::LeftButton, {},
                          item->mapToScene(item->boundingRect().center()).toPoint());
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        QVERIFY2(openProgram(_env), qPrintable(programError()));
        QTRY_VERIFY_WITH_TIMEOUT(find("demandsCard") && find<QQuickItem>("demandsCard")->isVisible(),
                                 scaledMs(20000));
    }
    void cleanupTestCase() { closeProgram(); }

    void respondWithdrawAndFollow() {
        tap(find<QQuickItem>("demandsCard"));
        QTRY_VERIFY_WITH_TIMEOUT(find<DemandsScreenState>("demandsState"), scaledMs(10000));
        DemandsScreenState* market = find<DemandsScreenState>("demandsState");
        QTRY_VERIFY_WITH_TIMEOUT(market->loaded(), scaledMs(20000));
        QVERIFY(find<QQuickItem>("demandTabs")->isVisible());
        QVERIFY(market->newCount() > 0);
        const int assignedBefore = market->assignedCount();

        // Respond on the first card of "Новые" (a demand that waits for confirmation, not assigned at once).
        QObject* tab0 = find("demandList0");
        auto* model = tab0->findChild<DemandListModel*>();
        QVERIFY(model);
        int row = 0;
        while (row < model->rowCount() && model->demandAt(row).uuid->endsWith(QLatin1String("0010"))) ++row;
        const QString uuid = *model->demandAt(row).uuid;
        QSignalSpy responded(model, &DemandListModel::responded);
        model->respond(row);
        QVERIFY(responded.wait(scaledMs(15000)));
        QVERIFY(responded.first().at(1).toBool());
        // The platform announces the change: the tab follows by the event or, at the latest, by the 30 s
        // pass.
        QTRY_COMPARE_WITH_TIMEOUT(market->assignedCount(), assignedBefore + 1, scaledMs(35000));

        // The detail of that demand from the ASSIGNED tab: withdraw, then back with "REFRESH".
        market->setCurrentTab(1);
        auto* pending = find("demandList1")->findChild<DemandListModel*>();
        int at = -1;
        for (int i = 0; i < pending->rowCount(); ++i)
            if (pending->demandAt(i).uuid == uuid) at = i;
        QVERIFY(at >= 0);
        QVERIFY(pending->open(at));
        QTRY_VERIFY_WITH_TIMEOUT(find<DemandDetailState>("demandDetailState"), scaledMs(10000));
        auto* detail = find<DemandDetailState>("demandDetailState");
        QTRY_VERIFY_WITH_TIMEOUT(visibleIn(find("demandScreen"), "withdrawButton"), scaledMs(5000));
        QSignalSpy acted(detail, &DemandDetailState::actionFinished);
        // The page slides in; tap once it stands.
        QQuickItem* page = find<QQuickItem>("demandScreen");
        QTRY_VERIFY_WITH_TIMEOUT(page->x() == 0, scaledMs(5000));
        QTest::qWait(scaledMs(500));
        tap(visibleIn(page, "withdrawButton"));
        QVERIFY(acted.wait(scaledMs(15000)));
        QVERIFY(acted.first().at(0).toBool());
        QSignalSpy passes(market, &DemandsScreenState::passFinished);
        detail->back();
        QCOMPARE(navigator().currentRoute(), QStringLiteral("/demands"));
        QVERIFY(!passes.isEmpty() || passes.wait(scaledMs(15000)));
        QTRY_COMPARE_WITH_TIMEOUT(market->assignedCount(), assignedBefore, scaledMs(5000));
        QVERIFY2(loggedWarnings().isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }

    // While the list moves (a pass adds a row and the rows below slide down) two cards cover the same spot
    // for a moment; a tap there opens the card on top only, not that one and then the one under it.
    void tapOnOverlappingCardsOpensOne() {
        while (navigator().currentRoute() != QLatin1String("/demands") && navigator().pop()) {
        }
        if (navigator().currentRoute() != QLatin1String("/demands"))
            navigator().push(QStringLiteral("/demands"));
        QTRY_VERIFY_WITH_TIMEOUT(find<DemandsScreenState>("demandsState"), scaledMs(10000));
        DemandsScreenState* market = find<DemandsScreenState>("demandsState");
        QTRY_VERIFY_WITH_TIMEOUT(market->loaded() && !market->loading(), scaledMs(20000));
        market->setCurrentTab(0);
        auto* view = find("demandList0")->findChild<QQuickItem*>("demandListView");
        QVERIFY(view);
        // Two neighbouring cards that both open (not the spacer, no respond running).
        auto* model = find("demandList0")->findChild<DemandListModel*>();
        const int openable = model->roleNames().key("openable");
        int row = 0;
        while (row + 1 < model->rowCount() &&
               !(model->index(row).data(openable).toBool() && model->index(row + 1).data(openable).toBool()))
            ++row;
        QVERIFY(row + 1 < model->rowCount());
        QQuickItem* first = nullptr;
        QQuickItem* second = nullptr;
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row),
                                  Q_ARG(int, 0 /* Beginning */));
        QTRY_VERIFY_WITH_TIMEOUT(
            view->isVisible() && !view->property("moving").toBool() &&
                QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first),
                                          Q_ARG(int, row)) &&
                QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, second),
                                          Q_ARG(int, row + 1)) &&
                first && second,
            scaledMs(10000));
        // The tab has slid in and no page moves (the stack takes no taps while one does).
        QQuickItem* stack = find<QQuickItem>("navigatorStack");
        QTRY_VERIFY_WITH_TIMEOUT(
            qAbs(view->mapToScene(QPointF(0, 0)).x()) < 1 && !stack->property("busy").toBool(),
            scaledMs(10000));
        // The second card caught over most of the first one.
        const qreal secondY = second->y();
        second->setY(first->y() + first->height() / 4);
        QSignalSpy pushed(&navigator(), &Navigator::pushed);
        const QPointF spot = first->mapToScene(QPointF(first->width() / 2, first->height() / 2));
        QVERIFY(second->contains(second->mapFromScene(spot)));
        QTest::mouseClick(&window(), Qt::LeftButton, {}, spot.toPoint());
        second->setY(secondY);
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(navigator().currentRoute(), QStringLiteral("/demand"));
        QVERIFY(navigator().pop());
        QCOMPARE(navigator().currentRoute(), QStringLiteral("/demands"));
    }

    // A loaded market left alone draws nothing: no animation or indicator runs out of sight (the loading
    // placeholder's sweep stops with the placeholder), so the window renders no frame until something
    // changes. A running animation would render one every few milliseconds.
    void idleMarketDrawsNothing() {
        if (navigator().currentRoute() != QLatin1String("/demands"))
            navigator().push(QStringLiteral("/demands"));
        QTRY_VERIFY_WITH_TIMEOUT(find<DemandsScreenState>("demandsState"), scaledMs(10000));
        DemandsScreenState* market = find<DemandsScreenState>("demandsState");
        QTRY_VERIFY_WITH_TIMEOUT(market->loaded() && !market->loading(), scaledMs(20000));
        QVERIFY(!find<QQuickItem>("shimmerList")->isVisible());
        // Past the transitions of the last change (a silent pass may bring one), two quiet seconds. The
        // dashboard beneath redraws at each of its resend ticks (every 5 s): the window is the program's
        // time, not the test's, and stays shorter than a tick in a slower build too.
        const int quietMs = DashboardScreenState::kResendEveryMs * 2 / 5;
        QSignalSpy frames(&window(), &QQuickWindow::frameSwapped);
        qsizetype drawn = -1;
        for (int attempt = 0; attempt < 5 && drawn != 0; ++attempt) {
            frames.clear();
            QTest::qWait(quietMs);
            drawn = frames.size();
        }
        QCOMPARE(drawn, qsizetype(0));
    }
};

QTEST_MAIN(TestDemandsE2e)
#include "tst_demands_e2e.moc"
