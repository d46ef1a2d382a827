// The demand market screen's state and its tab lists against the simulator over real HTTPS/WSS: the first
// load and its counts, the filter dot, a change on the platform arriving by a demand event, the pause and the
// resume, the event callback of a screen that is gone, the silent pass after the detail's "REFRESH", the
// silent reload that finds nothing changed and leaves the lists alone, a failed bids request that leaves them
// alone too, and the tab lists' rows (order, spacer, diff moves, successive changes, respond on a card).
#include "app_test_env.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <array>

#include "demands/demand_card.h"
#include "demands/demand_list_model.h"
#include "demands/demands_screen_state.h"
#include "platform/monotonic_clock.h"
#include "shell/shell_services.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {
const QString kOpen10 = QStringLiteral("d1e2f3a4-0000-4000-8000-700000000010");  // open, 7 days ahead
const QString kOpen13 = QStringLiteral("d1e2f3a4-0000-4000-8000-700000000013");  // the user responded
const QString kMarket1 = QStringLiteral("e5f6a7b8-0000-4000-8000-800000000001");

QStringList uuids(const DemandListModel& m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) out << m.demandAt(i).uuid.value_or(QString());
    return out;
}

Demand at(const QString& uuid, const QString& begin,
          const QString& status = QStringLiteral("wait_on_market")) {
    Demand d;
    d.uuid = uuid;
    d.status = status;
    d.bounds = Bounds{begin, QDateTime::fromString(begin, Qt::ISODate).addSecs(3600).toString(Qt::ISODate)};
    return d;
}
}  // namespace

class TestDemandsScreen : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::unique_ptr<OwnServices> _s;

    bool waitPass(DemandsScreenState& state, int ms = 30000) {
        QSignalSpy done(&state, &DemandsScreenState::passFinished);
        return done.wait(scaledMs(ms));
    }
    bool change(const Json& body) {
        return _env.sim.request("POST", "/__sim/demand", QByteArray::fromStdString(body.dump())).status ==
               200;
    }

private slots:
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }

    void init() {
        _env.fresh();
        QVERIFY(_env.signInDemo());
        _s = std::make_unique<OwnServices>(_env.storage, _env.dir.path());
        _s->users.setUser(*_env.prefs().getUser());
        _s->navigator.push(QStringLiteral("/demands"));
    }
    void cleanup() { _s.reset(); }

    // The first full load: placeholder until it ends, then the three counts; a NEW demand before the period
    // start is not counted. The default filter has no dot; "only my objects" off gives one.
    void firstLoadAndDot() {
        DemandsScreenState state(*_s);
        state.start();
        QVERIFY(state.loading());
        QVERIFY(state.timerRunning());
        QVERIFY(waitPass(state));
        QVERIFY(!state.loading() && state.loaded());
        QVERIFY(state.newCount() >= 4);
        QCOMPARE(state.assignedCount(), 2);
        QVERIFY(state.acceptedCount() >= 5);
        QCOMPARE(state.countNow()[0], state.newCount());
        QVERIFY(!state.filterDot());
        // The desktop keeps its lists: no map mode to switch to.
        QVERIFY(!state.mapToggle());
        state.setMapMode(true);
        QVERIFY(!state.mapMode());

        _s->demands.setDate(_s->clocks.device.now().addDays(8), _s->clocks.device.now().addDays(30));
        QVERIFY(state.countNow()[0] < state.newCount());
        QVERIFY(state.filterDot());
        _s->demands.setDate(_s->clocks.device.now(), _s->clocks.device.now().addDays(30));
        _s->demands.setOnlyMyObjects(false);
        QVERIFY(state.filterDot());
    }

    // The tab lists build their rows off the UI thread; a pass shows with them: the placeholder stays until
    // the rows are there (no empty tab before), and the badges, passFinished and the lists agree, after the
    // first load, after a silent pass that changes a demand and after a refresh.
    void passShowsWithItsRows() {
        DemandsScreenState state(*_s);
        std::vector<std::unique_ptr<DemandListModel>> tabs;
        for (int type = 0; type < 3; ++type) {
            tabs.push_back(std::make_unique<DemandListModel>(*_s, type));
            state.watchTab(tabs.back().get());
        }
        bool emptyShown = false;
        connect(&state, &DemandsScreenState::changed, this, [&] {
            if (!state.loading() && tabs[0]->empty()) emptyShown = true;
        });
        auto agree = [&] {
            return !state.loading() && tabs[0]->demandCount() == state.newCount() &&
                   tabs[1]->demandCount() == state.assignedCount() &&
                   tabs[2]->demandCount() == state.acceptedCount();
        };
        bool agreedAtEnd = false;
        connect(&state, &DemandsScreenState::passFinished, this, [&] { agreedAtEnd = agree(); });
        state.start();
        QVERIFY(waitPass(state));
        QVERIFY(!emptyShown);
        QVERIFY(agreedAtEnd);
        QVERIFY(state.newCount() > 0);

        const int before = state.newCount();
        QVERIFY(change(Json{{"uuid", kOpen10.toStdString()}, {"set", {{"status", "deleted"}}}}));
        agreedAtEnd = false;
        state.silentRefresh();
        QVERIFY(waitPass(state));
        QVERIFY(agreedAtEnd);
        QCOMPARE(state.newCount(), before - 1);

        QVERIFY(change(Json{{"uuid", kOpen10.toStdString()}, {"set", {{"status", "wait_on_market"}}}}));
        agreedAtEnd = false;
        state.refresh();
        QVERIFY(state.loading());
        QVERIFY(waitPass(state));
        QVERIFY(agreedAtEnd);
        QCOMPARE(state.newCount(), before);
        QVERIFY(!emptyShown);
    }

    // A change on the platform arrives by a demand event at once (not at the next tick) and moves the counts;
    // a paused screen hears nothing and its timer stops; back on screen it reloads with one timer.
    void eventPauseResume() {
        DemandsScreenState state(*_s);
        state.start();
        QVERIFY(waitPass(state));
        QTRY_VERIFY_WITH_TIMEOUT(_s->repository.demandChannel().isConnected(), scaledMs(10000));
        // The channel passes one event per 2,500 ms, counted from its start.
        QTRY_VERIFY_WITH_TIMEOUT(_s->clocks.monotonic.nowMs() - _s->repository.demandChannel().lastEventMs() >
                                     DemandChannel::kEventGapMs,
                                 scaledMs(5000));
        const int before = state.newCount();
        QElapsedTimer clock;
        clock.start();
        QSignalSpy passes(&state, &DemandsScreenState::passFinished);
        QVERIFY(change(Json{{"uuid", kOpen10.toStdString()}, {"set", {{"status", "deleted"}}}}));
        QVERIFY(!passes.isEmpty() || passes.wait(scaledMs(15000)));
        QVERIFY(clock.elapsed() < DemandsScreenState::kSilentEveryMs);
        QCOMPARE(state.newCount(), before - 1);

        state.setWindowShown(false);
        QVERIFY(!state.timerRunning());
        QVERIFY(!_s->repository.demandChannel().hasCallback());
        state.silentRefresh();
        QVERIFY(!state.busy());

        state.setWindowShown(true);
        QVERIFY(state.loading());
        QVERIFY(state.timerRunning());
        QVERIFY(waitPass(state));
        QVERIFY(_s->repository.demandChannel().hasCallback());
    }

    // A demand event heard while a pass runs is not lost: one more silent pass follows the running one.
    void eventDuringAPass() {
        DemandsScreenState state(*_s);
        state.start();
        QVERIFY(waitPass(state));
        QTRY_VERIFY_WITH_TIMEOUT(_s->repository.demandChannel().isConnected(), scaledMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(_s->clocks.monotonic.nowMs() - _s->repository.demandChannel().lastEventMs() >
                                     DemandChannel::kEventGapMs,
                                 scaledMs(5000));
        // The next market query answers 3 s late, so the event arrives while the pass waits for it.
        _env.queue(Json{{"method", "POST"},
                        {"path", "/quarnApi/demand-aggregate-market-filter"},
                        {"delay_ms", scaledMs(3000)}});
        QSignalSpy passes(&state, &DemandsScreenState::passFinished);
        state.silentRefresh();
        QVERIFY(state.busy());
        QVERIFY(change(Json{{"uuid", kOpen10.toStdString()}, {"set", {{"status", "deleted"}}}}));
        QTRY_COMPARE_WITH_TIMEOUT(passes.size(), 2, scaledMs(15000));
        const std::vector<Demand>& now = _s->demands.demands();
        QVERIFY(std::none_of(now.begin(), now.end(), [](const Demand& d) {
            return d.uuid == kOpen10 && d.status != QStringLiteral("deleted");
        }));
    }

    // A screen that goes keeps a newer screen's callback; an event after both went reaches nobody.
    void goneScreen() {
        auto first = std::make_unique<DemandsScreenState>(*_s);
        first->start();
        QVERIFY(waitPass(*first));
        auto second = std::make_unique<DemandsScreenState>(*_s);
        second->start();
        QVERIFY(waitPass(*second));
        first.reset();
        QVERIFY(_s->repository.demandChannel().hasCallback());
        second.reset();
        QVERIFY(!_s->repository.demandChannel().hasCallback());
        // The channel stays open; an event now must not touch the destroyed screens.
        QVERIFY(change(Json{{"uuid", kOpen10.toStdString()}, {"set", {{"status", "deleted"}}}}));
        QTest::qWait(scaledMs(300));
    }

    // "REFRESH" from the detail runs one silent pass at once; from the filter a full load.
    void refreshResults() {
        DemandsScreenState state(*_s);
        state.start();
        QVERIFY(waitPass(state));
        QSignalSpy passes(&state, &DemandsScreenState::passFinished);
        _s->navigator.push(QStringLiteral("/demand"));
        _s->navigator.pop(QStringLiteral("REFRESH"));
        QVERIFY(state.busy());
        QVERIFY(passes.wait(scaledMs(15000)));
        QCOMPARE(passes.first().at(0).toBool(), false);

        _s->navigator.push(QStringLiteral("/demand"));
        _s->navigator.pop();
        QVERIFY(!state.busy());

        _s->navigator.push(QStringLiteral("/filter"));
        _s->navigator.pop(QStringLiteral("REFRESH"));
        QVERIFY(state.loading());
        QVERIFY(passes.wait(scaledMs(15000)));
        QCOMPARE(passes.last().at(0).toBool(), true);
    }

    // A silent reload whose answers and inputs are those of the pass before reads none of its answers: the
    // shared lists, the tab lists and each of their rows stay as they were, not a signal among them. A change
    // on the platform (a demand, or only the last answer, the bids), in the filter, among the seen demands or
    // a respond in between makes the next reload read its answers and run the whole pass, and the change
    // shows where it changes a tab.
    void unchangedReload_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("nothing") << QString();
        QTest::newRow("a demand on the platform") << QStringLiteral("answer");
        QTest::newRow("the bids alone") << QStringLiteral("bids");
        QTest::newRow("the filter") << QStringLiteral("filter");
        QTest::newRow("the seen demands") << QStringLiteral("seen");
        QTest::newRow("a respond") << QStringLiteral("respond");
    }
    void unchangedReload() {
        QFETCH(QString, what);
        DemandsScreenState state(*_s);
        std::vector<std::unique_ptr<DemandListModel>> tabs;
        for (int type = 0; type < 3; ++type) {
            tabs.push_back(std::make_unique<DemandListModel>(*_s, type));
            state.watchTab(tabs.back().get());
        }
        auto settled = [&] {
            return !state.busy() &&
                   std::none_of(tabs.begin(), tabs.end(), [](const auto& t) { return t->building(); });
        };
        state.start();
        QVERIFY(waitPass(state, scaledMs(30000)));
        QTRY_VERIFY_WITH_TIMEOUT(settled(), scaledMs(15000));
        const DemandLoader& loader = *state.loader();
        const int read = loader.passesRead();
        QCOMPARE(read, 1);
        const DemandList held = _s->demands.demandsShared(), heldAll = _s->demands.demandsAllShared();
        auto rows = [&] {
            std::vector<const Demand*> out;
            for (const auto& tab : tabs)
                for (int i = 0; i < tab->rowCount(); ++i) out.push_back(&tab->demandAt(i));
            return out;
        };
        const std::vector<const Demand*> before = rows();
        QSignalSpy notified(&_s->demands, &DemandsProvider::changed);
        std::vector<std::unique_ptr<QSignalSpy>> touched;
        for (const auto& tab : tabs)
            for (const char* signal :
                 {SIGNAL(rowsInserted(QModelIndex, int, int)), SIGNAL(rowsRemoved(QModelIndex, int, int)),
                  SIGNAL(rowsMoved(QModelIndex, int, int, QModelIndex, int)), SIGNAL(modelReset()),
                  SIGNAL(layoutChanged()), SIGNAL(dataChanged(QModelIndex, QModelIndex, QList<int>))})
                touched.push_back(std::make_unique<QSignalSpy>(tab.get(), signal));

        if (what == QLatin1String("answer")) {
            QVERIFY(change(Json{{"uuid", kOpen10.toStdString()}, {"set", {{"status", "deleted"}}}}));
        } else if (what == QLatin1String("bids")) {
            // The last answer of the pass differs, those before it do not: a bid on kOpen10, once.
            const Json bid{{"uuid", "f0e1d2c3-0000-4000-8000-b00000000099"},
                           {"demand_uuid", kOpen10.toStdString()},
                           {"contractor_employee_uuid", kEmployee1}};
            _env.answer("POST", QStringLiteral("/quarnApi/search/demand-market-bids"), 200,
                        Json{{"demand-market-bids", Json::array({bid})}});
        } else if (what == QLatin1String("filter")) {
            std::vector<Organization> organizations = _s->demands.organizations();
            QVERIFY(organizations.size() > 1);
            organizations.front().checked = true;
            _s->demands.setOrganizations(organizations);
        } else if (what == QLatin1String("seen")) {
            SeenDemandsDataBaseService& seen = _s->storage.seenDemands();
            QVERIFY(seen.init().ok);
            QVERIFY(seen.addSeen(QStringLiteral("d1e2f3a4-0000-4000-8000-7000000000ff"),
                                 _s->clocks.device.nowMs())
                        .ok);
        } else if (what == QLatin1String("respond")) {
            const std::optional<DemandActionResponse> answer =
                QCoro::waitFor(_s->repository.demandActionAccept(kOpen10, kMarket1));
            QVERIFY(answer && answer->success.value_or(false));
        }
        _env.sim.clearJournal();
        QSignalSpy passes(&state, &DemandsScreenState::passFinished);
        state.silentRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(!passes.isEmpty() && settled(), scaledMs(30000));

        if (what.isEmpty()) {
            QCOMPARE(loader.passesRead(), read);
            QCOMPARE(passes.size(), 1);
            QVERIFY(_s->demands.demandsShared() == held && _s->demands.demandsAllShared() == heldAll);
            QVERIFY(rows() == before);
            QCOMPARE(notified.size(), 0);
            for (const auto& spy : touched) QCOMPARE(spy->size(), 0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(loader.passesRead() > read, scaledMs(15000));
        if (what == QLatin1String("answer"))
            QTRY_VERIFY_WITH_TIMEOUT(!uuids(*tabs[0]).contains(kOpen10), scaledMs(15000));
        // kOpen10 is given to the first who responds.
        if (what == QLatin1String("respond"))
            QTRY_VERIFY_WITH_TIMEOUT(uuids(*tabs[2]).contains(kOpen10), scaledMs(15000));
        if (what == QLatin1String("filter")) {
            const QList<Json> own = _env.sent("POST", "/quarnApi/demand-aggregate-filter");
            QVERIFY(!own.isEmpty());
            const Json body = Json::parse(own.first().value("body", std::string("{}")));
            QCOMPARE(int(body["filters"][0]["unitUuids"].size()), 1);
        }
    }

    // The bids request failing (a refusal, an answer that does not read, no answer) fails the pass: the shift
    // the user responded to stays in "Отклики" and is not offered in "Новые" with the respond button, and the
    // counts and rows stay, not a signal among them, though the demands changed meanwhile; the next pass
    // shows the change. On the first load the placeholder ends as after any failed load, with nothing
    // listed, and the next pass fills the tabs.
    void failedBidsKeepTheTabs_data() {
        QTest::addColumn<bool>("firstLoad");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("drop");
        const QString refusal = QStringLiteral(R"({"message":"boom"})");
        QTest::newRow("a refusal on a silent pass") << false << 500 << refusal << false;
        QTest::newRow("an answer that does not read on a silent pass")
            << false << 200 << QStringLiteral("not json at all") << false;
        QTest::newRow("no answer on a silent pass") << false << 0 << QString() << true;
        QTest::newRow("a refusal on the first load") << true << 500 << refusal << false;
    }
    void failedBidsKeepTheTabs() {
        QFETCH(bool, firstLoad);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, drop);
        DemandsScreenState state(*_s);
        std::vector<std::unique_ptr<DemandListModel>> tabs;
        for (int type = 0; type < 3; ++type) {
            tabs.push_back(std::make_unique<DemandListModel>(*_s, type));
            state.watchTab(tabs.back().get());
        }
        auto pass = [&](bool silent) {
            QSignalSpy done(&state, &DemandsScreenState::passFinished);
            if (silent)
                state.silentRefresh();
            else
                state.start();
            return done.wait(scaledMs(30000)) &&
                   QTest::qWaitFor(
                       [&] {
                           return !state.busy() && std::none_of(tabs.begin(), tabs.end(),
                                                                [](const auto& t) { return t->building(); });
                       },
                       scaledMs(15000));
        };
        // The responded shift is listed in "Отклики" only, and never with the respond button.
        auto respondedShown = [&] {
            for (int tab = 0; tab < 3; ++tab) {
                const int row = int(uuids(*tabs[size_t(tab)]).indexOf(kOpen13));
                if ((row >= 0) != (tab == 1)) return false;
                if (row >= 0 && tabs[size_t(tab)]->bottomStateAt(row) == BottomStates::NEW) return false;
            }
            return true;
        };
        const char* bids = "/quarnApi/search/demand-market-bids";
        if (firstLoad) {
            _env.rawAnswer("POST", bids, status, body, drop);
            QVERIFY(pass(false));
            QVERIFY(state.loaded() && !state.loading());
            QVERIFY(!_s->demands.loaded());
            for (const auto& tab : tabs) QVERIFY(tab->empty());
            QCOMPARE(state.newCount() + state.assignedCount() + state.acceptedCount(), 0);
            QVERIFY(pass(true));
            QCOMPARE(state.assignedCount(), 2);
            QVERIFY(respondedShown());
            return;
        }
        QVERIFY(pass(false));
        const std::array<int, 3> counts{state.newCount(), state.assignedCount(), state.acceptedCount()};
        QCOMPARE(counts[1], 2);
        QVERIFY(respondedShown());
        // A change on the platform that the pass finds, left to the passes the test runs (not to its event).
        _s->repository.demandChannel().dropCallback();
        QVERIFY(change(Json{{"uuid", kOpen10.toStdString()}, {"set", {{"status", "deleted"}}}}));
        const DemandList held = _s->demands.demandsShared(), heldAll = _s->demands.demandsAllShared();
        QSignalSpy notified(&_s->demands, &DemandsProvider::changed);
        _env.rawAnswer("POST", bids, status, body, drop);
        _env.sim.clearJournal();
        QVERIFY(pass(true));
        QCOMPARE(_env.sent("POST", bids).size(), 1);
        QCOMPARE((std::array<int, 3>{state.newCount(), state.assignedCount(), state.acceptedCount()}),
                 counts);
        QVERIFY(respondedShown());
        QVERIFY(uuids(*tabs[0]).contains(kOpen10));
        QVERIFY(_s->demands.demandsShared() == held && _s->demands.demandsAllShared() == heldAll);
        QCOMPARE(notified.size(), 0);
        // The next pass shows the change, with the bids.
        QVERIFY(pass(true));
        QVERIFY(!uuids(*tabs[0]).contains(kOpen10));
        QCOMPARE(state.assignedCount(), 2);
        QVERIFY(respondedShown());
    }

    // NEW: after now and after the period start, by date; other tabs: unfinished first. The spacer ends a
    // non-empty list; the shared list's changes arrive as row moves, insertions and removals, and a row keeps
    // its respond state while it stays.
    void tabRows() {
        const QDateTime now = _s->clocks.device.now();
        auto iso = [&](int hours) { return now.addSecs(hours * 3600).toString(Qt::ISODate); };
        User me;
        me.employee_uuid = QStringLiteral("me");
        std::vector<Demand> all{at("late", iso(50)), at("past", iso(-5)), at("soon", iso(2)),
                                at("early", iso(1))};
        Demand mineOld = at("mine-old", iso(-30), QStringLiteral("assigned"));
        mineOld.assigned_employee_uuid = QStringLiteral("me");
        Demand mineNext = at("mine-next", iso(40), QStringLiteral("assigned"));
        mineNext.assigned_employee_uuid = QStringLiteral("me");
        all.push_back(mineOld);
        all.push_back(mineNext);
        auto names = [](const std::vector<Demand>& l) {
            QStringList out;
            for (const Demand& d : l) out << *d.uuid;
            return out;
        };
        QCOMPARE(names(DemandListModel::tabList(all, DemandType::NEW, me, now, now)),
                 (QStringList{"early", "soon", "late"}));
        QCOMPARE(names(DemandListModel::tabList(all, DemandType::NEW, me, now.addSecs(3600), now)),
                 (QStringList{"soon", "late"}));
        QCOMPARE(names(DemandListModel::tabList(all, DemandType::ACCEPTED, me, now, now)),
                 (QStringList{"mine-next", "mine-old"}));

        _s->users.setUser(me);
        _s->demands.setDate(now, now.addDays(30));
        DemandListModel model(*_s, 0);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.empty());
        _s->demands.setDemands(all);
        QTRY_COMPARE(uuids(model), (QStringList{"early", "soon", "late", kSpacerUuid}));
        QCOMPARE(model.demandCount(), 3);
        QVERIFY(!model.open(3));

        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // "early" moves behind "late"; "fresh" comes; nothing else is touched.
        std::vector<Demand> next{at("late", iso(50)), at("soon", iso(2)), at("early", iso(60)),
                                 at("fresh", iso(3))};
        _s->demands.setDemands(next);
        QTRY_COMPARE(uuids(model), (QStringList{"soon", "fresh", "late", "early", kSpacerUuid}));
        QCOMPARE(moved.size(), 1);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(removed.size(), 0);

        _s->demands.setDemands({});
        QTRY_VERIFY(model.empty());
        QCOMPARE(model.rowCount(), 0);
    }

    // A tab list that follows the shared list through several changes in a row, each taking the one before
    // as what is shown: every demand that came is inserted once, every one that went is removed once, a
    // demand whose contents changed (here its bids) is the only row told it changed, and the model is never
    // reset. A name with "*" is that demand with a bid.
    void successiveChanges_data() {
        QTest::addColumn<QList<QStringList>>("lists");
        QTest::newRow("removals, insertions and moves at once")
            << QList<QStringList>{{"a", "b", "c", "d", "e"}, {"b", "x", "d", "a", "e"}, {"e", "d", "x", "b"}};
        QTest::newRow("a change in place, then back")
            << QList<QStringList>{{"a", "b", "c"}, {"a", "b*", "c"}, {"a", "b", "c"}};
        QTest::newRow("reversed twice") << QList<QStringList>{
            {"a", "b", "c", "d", "e", "f"}, {"f", "e", "d", "c", "b", "a"}, {"a", "b", "c", "d", "e", "f"}};
        QTest::newRow("runs come and go, with a change") << QList<QStringList>{
            {"a", "b", "c", "d", "e", "f", "g", "h"}, {"a", "x", "y", "d*", "z", "h"}, {"x", "y", "z", "d"}};
    }
    void successiveChanges() {
        QFETCH(QList<QStringList>, lists);
        const QDateTime now = _s->clocks.device.now();
        User me;
        me.employee_uuid = QStringLiteral("me");
        _s->users.setUser(me);
        _s->demands.setDate(now, now.addDays(30));
        // The NEW tab goes by date: each list in the order given.
        auto demandsOf = [&](const QStringList& names) {
            std::vector<Demand> out;
            for (int i = 0; i < names.size(); ++i) {
                QString name = names[i];
                const bool bid = name.endsWith(QLatin1Char('*'));
                if (bid) name.chop(1);
                Demand d = at(name, now.addSecs((10 + i) * 3600).toString(Qt::ISODate));
                if (bid) d.market_bids = QStringList{QStringLiteral("bid-1")};
                out.push_back(std::move(d));
            }
            return out;
        };
        auto bare = [](QStringList names) {
            for (QString& n : names) n.remove(QLatin1Char('*'));
            return names;
        };
        DemandListModel model(*_s, 0);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        _s->demands.setDemands(demandsOf(lists.first()));
        QTRY_COMPARE(uuids(model), bare(lists.first()) << kSpacerUuid);

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        auto rows = [](const QSignalSpy& spy) {
            int n = 0;
            for (const QList<QVariant>& args : spy) n += args.at(2).toInt() - args.at(1).toInt() + 1;
            return n;
        };
        for (qsizetype step = 1; step < lists.size(); ++step) {
            const QStringList before = bare(lists[step - 1]), after = bare(lists[step]);
            inserted.clear();
            removed.clear();
            changed.clear();
            _s->demands.setDemands(demandsOf(lists[step]));
            QTRY_VERIFY(!model.building());
            QCOMPARE(uuids(model), QStringList(after) << kSpacerUuid);
            int came = 0, went = 0;
            for (const QString& name : after) came += before.contains(name) ? 0 : 1;
            for (const QString& name : before) went += after.contains(name) ? 0 : 1;
            QCOMPARE(rows(inserted), came);
            QCOMPARE(rows(removed), went);
            QStringList told, bidChanged;
            for (const QList<QVariant>& args : changed)
                for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
                    told << model.demandAt(r).uuid.value_or(QString());
            for (const QString& name : after) {
                const QString withBid = name + QLatin1Char('*');
                if (before.contains(name) &&
                    lists[step].contains(withBid) != lists[step - 1].contains(withBid))
                    bidChanged << name;
            }
            told.sort();
            bidChanged.sort();
            QCOMPARE(told, bidChanged);
        }
        QCOMPARE(reset.size(), 0);
    }

    // Respond on a card: refused with the platform's "no longer applicable" wording gives the toast
    // "noMoreApplicable" and the button again; accepted shows "youAccepted" and the card no longer opens.
    void respondOnCard() {
        DemandsScreenState state(*_s);
        state.start();
        QVERIFY(waitPass(state));
        DemandListModel model(*_s, 0);
        QTRY_VERIFY(!model.building());
        const int row = int(uuids(model).indexOf(kOpen10));
        QVERIFY(row >= 0);
        QCOMPARE(model.bottomStateAt(row), BottomStates::NEW);

        QVERIFY(change(Json{{"uuid", kOpen10.toStdString()}, {"set", {{"status", "deleted"}}}}));
        QSignalSpy responded(&model, &DemandListModel::responded);
        model.respond(row);
        QCOMPARE(model.bottomStateAt(row), BottomStates::LOADING);
        QVERIFY(!model.open(row));
        QVERIFY(responded.wait(scaledMs(15000)));
        QCOMPARE(responded.first().at(1).toBool(), false);
        QCOMPARE(_s->toast.text(), trText("noMoreApplicable"));
        const int again = int(uuids(model).indexOf(kOpen10));
        QCOMPARE(model.bottomStateAt(again), BottomStates::NEW);

        QVERIFY(change(Json{{"uuid", kOpen10.toStdString()}, {"set", {{"status", "wait_on_market"}}}}));
        model.respond(again);
        QVERIFY(responded.wait(scaledMs(15000)));
        QCOMPARE(responded.last().at(1).toBool(), true);
        const int done = int(uuids(model).indexOf(kOpen10));
        QCOMPARE(model.bottomStateAt(done), BottomStates::NEW_JUST_ACCEPTED);
        QVERIFY(!model.open(done));
        QCOMPARE(_env.sent("POST", "/quarnApi/demand-action").size(), 2);
        const Json sent =
            Json::parse(_env.sent("POST", "/quarnApi/demand-action").last().value("body", std::string()));
        QCOMPARE(js(sent[0]["actions"][0]["data"]["market_uuid"]), kMarket1);
    }
};

QTEST_MAIN(TestDemandsScreen)
#include "tst_demands_screen.moc"
