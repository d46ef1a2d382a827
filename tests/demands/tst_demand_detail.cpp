// The demand detail, the card's texts and the shift tasks against the simulator: respond (pending or assigned
// at once), withdraw (and its refusal shown as sent), "REFRESH" on leaving after a success, the detail
// following the shared list and closing when its demand is gone, the start states of a respond area, the
// refusal texts, and the tasks block with its list, on the shift's clock in any zone of the device.
#include "app_test_env.h"
#include "device_zone.h"
#include "platform/device_clock.h"

#include <QSignalSpy>

#include "calendar/demand_mini_state.h"
#include "demands/demand_card.h"
#include "demands/demand_detail_state.h"
#include "demands/demand_loader.h"
#include "demands/operations_state.h"
#include "models/dates.h"
#include "shell/shell_services.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {
const QString kOpen9 = QStringLiteral("d1e2f3a4-0000-4000-8000-700000000009");
const QString kOpen10 = QStringLiteral("d1e2f3a4-0000-4000-8000-700000000010");
const QString kAutoAssign = QStringLiteral("d1e2f3a4-0000-4000-8000-700000000010");
const QString kOpen17 = QStringLiteral("d1e2f3a4-0000-4000-8000-700000000017");
const QString kResponded = QStringLiteral("d1e2f3a4-0000-4000-8000-700000000012");
const QString kToday = QStringLiteral("d1e2f3a4-0000-4000-8000-700000000004");  // tasks 5004

QString tr_(const char* key) {
    return trText(key);
}

std::optional<DemandActionResponse> refusal(const std::optional<QString>& description) {
    DemandActionResponse r;
    r.success = false;
    if (description) {
        Error e;
        e.description = description;
        r.errors = RecordList<Error>{e};
    }
    return r;
}
}  // namespace

class TestDemandDetail : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::unique_ptr<OwnServices> _s;

    // The shared list as the market's loader leaves it.
    void load() {
        DemandLoader loader(*_s, DemandLoader::marketOptions());
        QSignalSpy done(&loader, &DemandLoader::passFinished);
        QVERIFY(loader.start(true));
        QVERIFY(done.wait(scaledMs(30000)));
    }
    Demand shared(const QString& uuid) {
        for (const Demand& d : _s->demands.demands())
            if (d.uuid == uuid) return d;
        return Demand{};
    }
    bool change(const Json& body) {
        return _env.sim.request("POST", "/__sim/demand", QByteArray::fromStdString(body.dump())).status ==
               200;
    }
    static bool waitAction(DemandDetailState& detail, bool expected) {
        QSignalSpy done(&detail, &DemandDetailState::actionFinished);
        return done.wait(scaledMs(15000)) && done.first().at(0).toBool() == expected;
    }

private slots:
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }
    void init() {
        _env.fresh();
        QVERIFY(_env.signInDemo());
        _s = std::make_unique<OwnServices>(_env.storage, _env.dir.path());
        _s->users.setUser(*_env.prefs().getUser());
        _s->demands.setDate(_s->clocks.device.now(), _s->clocks.device.now().addDays(30));
        load();
        _s->navigator.push(QStringLiteral("/demands"));
        _s->navigator.push(QStringLiteral("/demand"));
    }
    void cleanup() { _s.reset(); }

    // Refusal texts: the "no longer applicable" wording needs all three parts, case-sensitive.
    void errorTexts_data() {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("respond");
        QTest::addColumn<QString>("withdraw");
        const QString gone = tr_("noMoreApplicable"), error = tr_("error");
        const QString deleted = "Inapplicable action send-bid-on-market for state deleted";
        QTest::newRow("no answer") << false << QString() << error << error;
        QTest::newRow("no description") << true << QString() << error << error;
        QTest::newRow("deleted") << true << deleted << gone << deleted;
        QTest::newRow("reset") << true << "Inapplicable action x for state reset" << gone
                               << "Inapplicable action x for state reset";
        QTest::newRow("assigned") << true << "Inapplicable action x for state assigned" << gone
                                  << "Inapplicable action x for state assigned";
        QTest::newRow("no for state") << true << "Inapplicable action x deleted"
                                      << "Inapplicable action x deleted"
                                      << "Inapplicable action x deleted";
        QTest::newRow("lower case") << true << "inapplicable action for state deleted"
                                    << "inapplicable action for state deleted"
                                    << "inapplicable action for state deleted";
        QTest::newRow("other state") << true << "Inapplicable action for state closed"
                                     << "Inapplicable action for state closed"
                                     << "Inapplicable action for state closed";
    }
    void errorTexts() {
        QFETCH(bool, answered);
        QFETCH(QString, description);
        const std::optional<DemandActionResponse> answer =
            answered ? refusal(description.isNull() ? std::nullopt : std::optional<QString>(description))
                     : std::nullopt;
        QTEST(respondErrorText(answer), "respond");
        QTEST(withdrawErrorText(answer), "withdraw");
    }

    // FINISHED only for a demand that is over without an open mark; otherwise by the type.
    void startStates() {
        User me;
        me.employee_uuid = QStringLiteral("me");
        Demand d;
        d.status = QStringLiteral("assigned");
        d.assigned_employee_uuid = QStringLiteral("me");
        const QDateTime now = DeviceClock().now();
        d.bounds = Bounds{now.addDays(-1).toString(Qt::ISODate), now.addSecs(-3600).toString(Qt::ISODate)};
        Mark closed;
        closed.type = QStringLiteral("closed");
        PlanFactStatus pf;
        pf.facts = RecordList<Mark>{closed};
        d.plan_fact_status = pf;
        QCOMPARE(startBottomState(d, me, now), BottomStates::FINISHED);
        Mark open;
        open.type = QStringLiteral("open");
        d.plan_fact_status->facts->push_back(open);
        QCOMPARE(startBottomState(d, me, now), BottomStates::ACCEPTED_ACCEPTED);
        d.bounds->end = now.addSecs(3600).toString(Qt::ISODate);
        d.assigned_employee_uuid = QStringLiteral("someone else");
        QCOMPARE(startBottomState(d, me, now), BottomStates::NEW);
        d.status = QStringLiteral("wait_on_market");
        d.bids = std::vector<DemandMarketBid>{DemandMarketBid{QStringLiteral("b"), QStringLiteral("me"), {}}};
        QCOMPARE(startBottomState(d, me, now), BottomStates::ACCEPTED_PENDING);
    }

    // Respond leaves the demand pending: the withdraw button shows; leaving gives "REFRESH". The withdraw
    // finds the bid once a reload has brought it, and succeeds.
    void respondThenWithdraw() {
        DemandDetailState detail(*_s, shared(kOpen9));
        QCOMPARE(detail.title(), tr_("demandNumber") + shared(kOpen9).serial_number.value_or(QString()));
        QCOMPARE(detail.bottomState(), int(BottomStates::NEW));
        detail.respond();
        QCOMPARE(detail.bottomState(), int(BottomStates::LOADING));
        QVERIFY(waitAction(detail, true));
        QCOMPARE(detail.bottomState(), int(BottomStates::ACCEPTED_PENDING));

        // The shown copy has no bid of the user yet: nothing happens.
        detail.withdraw();
        QCOMPARE(detail.bottomState(), int(BottomStates::ACCEPTED_PENDING));
        load();
        QVERIFY(detail.demand().getBidId(*_s->users.user().employee_uuid));
        detail.withdraw();
        QVERIFY(waitAction(detail, true));
        QCOMPARE(detail.bottomState(), int(BottomStates::NEW));

        QSignalSpy popped(&_s->navigator, &Navigator::popped);
        detail.back();
        QCOMPARE(popped.first().at(1).toString(), QStringLiteral("REFRESH"));
    }

    // A demand with auto-assignment is assigned at once; a refused withdraw shows the server's text unchanged
    // and keeps the button.
    void assignedAndRefusedWithdraw() {
        DemandDetailState detail(*_s, shared(kAutoAssign));
        detail.respond();
        QVERIFY(waitAction(detail, true));
        QCOMPARE(detail.bottomState(), int(BottomStates::ACCEPTED_ACCEPTED));

        DemandDetailState pending(*_s, shared(kResponded));
        QCOMPARE(pending.bottomState(), int(BottomStates::ACCEPTED_PENDING));
        _env.answer(
            "POST", "/quarnApi/demand-action", 200,
            Json::array({{{"success", false},
                          {"errors", Json::array({{{"description",
                                                    "Inapplicable action revoke for state deleted"}}})}}}));
        pending.withdraw();
        QVERIFY(waitAction(pending, false));
        QCOMPARE(pending.bottomState(), int(BottomStates::ACCEPTED_PENDING));
        QCOMPARE(_s->toast.text(), QStringLiteral("Inapplicable action revoke for state deleted"));

        QSignalSpy popped(&_s->navigator, &Navigator::popped);
        pending.back();
        QVERIFY(popped.first().at(1).isNull());
    }

    // The detail follows the shared list: a changed copy replaces the shown one; a demand gone takes the
    // detail off the stack, at once when it is on top, else when the screens it opened close; its actions no
    // longer act.
    void followsList_data() {
        QTest::addColumn<QStringList>("above");
        QTest::newRow("on top") << QStringList{};
        QTest::newRow("under the tasks") << QStringList{"/operations"};
        QTest::newRow("under the map and a mark") << QStringList{"/demandfullmap", "/mark"};
    }
    void followsList() {
        QFETCH(QStringList, above);
        DemandDetailState detail(*_s, shared(kOpen17));
        QSignalSpy closing(&detail, &DemandDetailState::closing);
        for (const QString& route : above) _s->navigator.push(route, detail.demandArgument());
        QVERIFY(change(Json{{"uuid", kOpen17.toStdString()}, {"set", {{"assigned_employee_uuid", "x"}}}}));
        load();
        QCOMPARE(detail.demand().assigned_employee_uuid, std::optional<QString>(QStringLiteral("x")));
        QCOMPARE(closing.size(), 0);
        QVERIFY(change(Json{{"uuid", kOpen17.toStdString()}, {"remove", true}}));
        load();
        QCOMPARE(closing.size(), 1);
        QSignalSpy sent(&detail, &DemandDetailState::changed);
        detail.respond();
        QCOMPARE(sent.size(), 0);
        for (qsizetype i = above.size() - 1; i >= 0; --i) {
            QCOMPARE(_s->navigator.currentRoute(), above[i]);
            _s->navigator.pop();
        }
        QCOMPARE(_s->navigator.routes(), QStringList{QStringLiteral("/demands")});
    }

    // The object block: an address or a latitude; the map only with a latitude. The marks of the shift.
    void blocks() {
        Demand d = shared(kToday);
        d.latitude.reset();
        DemandDetailState plain(*_s, d);
        QVERIFY(!plain.hasMap());
        QCOMPARE(plain.hasObject(), !plain.card().value("address").toString().isEmpty());
        d.latitude = 55.7;
        DemandDetailState mapped(*_s, d);
        QVERIFY(mapped.hasMap() && mapped.hasObject());
        mapped.openMap();
        QCOMPARE(_s->navigator.currentRoute(), QStringLiteral("/demandfullmap"));
        QCOMPARE(mapped.marks().size(), d.plan_fact_status && d.plan_fact_status->facts
                                            ? d.plan_fact_status->facts->size()
                                            : size_t(0));
    }

    // The tasks block: its count of tasks, "dataNotLoaded" for a failed load (no list then), a list whose
    // rows carry the tasks' names and times.
    void tasks() {
        OperationsItemState item;
        item.setServices(&_s->services);
        QSignalSpy loaded(&item, &OperationsItemState::loaded);
        item.setDemand(QVariant::fromValue(shared(kToday)));
        QVERIFY(item.loading());
        QVERIFY(!item.open());
        QVERIFY(loaded.wait(scaledMs(15000)));
        QVERIFY2(item.text().endsWith(QStringLiteral(" задач в смене")), qPrintable(item.text()));
        QVERIFY(item.open());
        QCOMPARE(_s->navigator.currentRoute(), QStringLiteral("/operations"));
        OperationsListModel list;
        list.setArgument(_s->navigator.currentArgument());
        QCOMPARE(QString::number(list.rowCount()) + QStringLiteral(" задач в смене"), item.text());
        QVERIFY(!list.data(list.index(0), OperationsListModel::LABEL).toString().isEmpty());

        _env.answer("POST", "/quarnApi/ap-proxy", 404, Json{{"message", "no"}});
        item.load();
        QVERIFY(loaded.wait(scaledMs(15000)));
        QCOMPARE(item.text(), tr_("dataNotLoaded"));
        QVERIFY(!item.open());
    }

    // The tasks run on the shift's clock whatever the device's zone: each lies inside the shift's hours as
    // shown, and a task is in progress only while the short view says the shift has begun and not ended.
    void tasksOnTheShiftsClock_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Moscow") << QByteArray("Europe/Moscow");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("Vladivostok") << QByteArray("Asia/Vladivostok");
    }
    void tasksOnTheShiftsClock() {
        QFETCH(QByteArray, zone);
        const DeviceZone deviceZone(zone);
        const Demand d = shared(kToday);
        const std::optional<QDateTime> begin = dates::parseLocal(d.bounds->begin);
        const std::optional<QDateTime> end = dates::parseLocal(d.bounds->end);
        QVERIFY(begin && end);

        OperationsItemState item;
        item.setServices(&_s->services);
        QSignalSpy loaded(&item, &OperationsItemState::loaded);
        item.setDemand(QVariant::fromValue(d));
        QVERIFY(loaded.wait(scaledMs(15000)));
        QVERIFY(item.open());
        OperationsListModel list;
        list.setProperty("services", QVariant::fromValue(static_cast<AppServices*>(&_s->services)));
        list.setArgument(_s->navigator.currentArgument());
        ProxyResponse answer = _s->navigator.currentArgument().value<ProxyResponse>();
        const auto tasks = answer.getOperations();
        QVERIFY(!tasks.empty());
        QCOMPARE(list.rowCount(), int(tasks.size()));

        // Inside the shift, as instants and as the hours on screen ("HH:mm - HH:mm", maybe past midnight).
        DemandMiniState mini;
        mini.setServices(&_s->services);
        mini.setDemand(d);
        const QString hours = mini.timeText();
        const int shiftMinutes = int(begin->secsTo(*end) / 60);
        auto intoShift = [&](const QString& clock) {
            const int minutes = int(begin->time().secsTo(QTime::fromString(clock, "HH:mm")) / 60);
            return (minutes + 24 * 60) % (24 * 60);
        };
        QCOMPARE(intoShift(hours.mid(8, 5)), shiftMinutes);
        for (int row = 0; row < list.rowCount(); ++row) {
            const Operation& task = *tasks[size_t(row)];
            const QString label = list.data(list.index(row), OperationsListModel::LABEL).toString();
            const QString where = QStringLiteral("%1 in the shift %2").arg(label, hours);
            QVERIFY2(*task.startTime >= *begin && *task.endTime <= *end, qPrintable(where));
            QVERIFY2(intoShift(label.left(5)) <= shiftMinutes && intoShift(label.mid(8, 5)) <= shiftMinutes,
                     qPrintable(where));
        }

        // Just before and after the shift no task is in progress; in each task's middle that task is, and the
        // shift has begun.
        std::vector<std::pair<QDateTime, int>> instants{{begin->addSecs(-60), -1}, {end->addSecs(60), -1}};
        for (size_t row = 0; row < tasks.size(); ++row) {
            const QDateTime &from = *tasks[row]->startTime, &to = *tasks[row]->endTime;
            if (from < to) instants.emplace_back(from.addSecs(from.secsTo(to) / 2), int(row));
        }
        for (const auto& [at, middleOf] : instants) {
            _s->clocks.device.setForTesting([ms = at.toMSecsSinceEpoch()] { return ms; });
            const bool running = mini.stateText() == tr_("shiftStarted");
            for (int row = 0; row < list.rowCount(); ++row) {
                const bool inProgress = list.data(list.index(row), OperationsListModel::RIGHT_NOW).toBool();
                const QString where =
                    QStringLiteral("%1 at %2, the shift: %3")
                        .arg(list.data(list.index(row), OperationsListModel::LABEL).toString(),
                             at.toLocalTime().toString("HH:mm"), mini.stateText());
                QVERIFY2(!inProgress || running, qPrintable(where));
                QVERIFY2(row != middleOf || inProgress, qPrintable(where));
            }
        }
    }
};

QTEST_MAIN(TestDemandDetail)
#include "tst_demand_detail.moc"
