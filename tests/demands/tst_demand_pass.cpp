// The loader's rules on decoded answers: the list diff (same demand by uuid, same contents by status,
// assignee and bids), the overlap removal of both loaders, the selection and the bids.
#include <QTest>

#include "demands/demand_diff.h"
#include "demands/demand_loader.h"

Q_DECLARE_METATYPE(QList<darnovi::Demand>)

using namespace darnovi;
using namespace darnovi::demand_pass;

namespace {
const QString kMe = QStringLiteral("emp-me");

User me() {
    User u;
    u.employee_uuid = kMe;
    return u;
}

Demand demand(const QString& uuid, const QString& status = QStringLiteral("wait_on_market"),
              const QString& assignee = QString()) {
    Demand d;
    d.uuid = uuid;
    d.status = status;
    if (!assignee.isEmpty()) d.assigned_employee_uuid = assignee;
    return d;
}

Demand timed(const QString& uuid, const QString& begin, const QString& end, bool mine) {
    Demand d = mine ? demand(uuid, QStringLiteral("assigned"), kMe) : demand(uuid);
    d.bounds = Bounds{QStringLiteral("2026-03-02T") + begin + QStringLiteral(":00+03:00"),
                      QStringLiteral("2026-03-02T") + end + QStringLiteral(":00+03:00")};
    // Intervals as the platform sends them: seconds since the epoch.
    const auto b = QDateTime::fromString(*d.bounds->begin, Qt::ISODate).toSecsSinceEpoch();
    const auto e = QDateTime::fromString(*d.bounds->end, Qt::ISODate).toSecsSinceEpoch();
    Interval i;
    i.start_time = b;
    i.end_time = e;
    d.intervals = RecordList<Interval>{i};
    return d;
}

std::vector<Demand> list(const QStringList& uuids) {
    std::vector<Demand> out;
    for (const QString& u : uuids) out.push_back(demand(u));
    return out;
}

QStringList uuidsOf(const std::vector<Demand>& demands) {
    QStringList out;
    for (const Demand& d : demands) out << d.uuid.value_or(QStringLiteral("-"));
    return out;
}
}  // namespace

class TestDemandPass : public QObject {
    Q_OBJECT
private slots:
    void diff_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("kept");
        QTest::newRow("same") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"} << 0 << 0 << 0 << 3;
        QTest::newRow("empty to one") << QStringList{} << QStringList{"a"} << 0 << 1 << 0 << 0;
        QTest::newRow("one went") << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << 1 << 0 << 0 << 2;
        QTest::newRow("two came") << QStringList{"b"} << QStringList{"a", "b", "c"} << 0 << 2 << 0 << 1;
        // A rotation is one move, not three.
        QTest::newRow("first to last")
            << QStringList{"a", "b", "c", "d"} << QStringList{"b", "c", "d", "a"} << 0 << 0 << 1 << 3;
        QTest::newRow("swap") << QStringList{"a", "b"} << QStringList{"b", "a"} << 0 << 0 << 1 << 1;
        QTest::newRow("all new") << QStringList{"a", "b"} << QStringList{"c", "d"} << 2 << 2 << 0 << 0;
        QTest::newRow("mixed") << QStringList{"a", "b", "c", "d", "e"} << QStringList{"x", "a", "c", "e", "b"}
                               << 1 << 1 << 1 << 3;
    }
    void diff() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, removed);
        QFETCH(int, inserted);
        QFETCH(int, moved);
        QFETCH(int, kept);
        DifferDelegate delegate(list(before), list(after));
        const DemandDiff d = diffDemands(delegate);
        QCOMPARE(int(d.removed.size()), removed);
        QCOMPARE(int(d.inserted.size()), inserted);
        QCOMPARE(int(d.moved.size()), moved);
        QCOMPARE(int(d.kept.size()), kept);
        QCOMPARE(d.hasUpdates(), before != after);
        QCOMPARE(demandListsDiffer(list(before), list(after)), before != after);
    }

    // Status, assignee and the bid uuids (in any order) are the contents; other fields are not.
    void diffContents() {
        std::vector<Demand> before{demand("a"), demand("b"), demand("c")};
        before[2].market_bids = QStringList{"x", "y"};
        std::vector<Demand> after = before;
        after[2].market_bids = QStringList{"y", "x"};
        after[0].serial_number = QStringLiteral("changed but not compared");
        QVERIFY(!demandListsDiffer(before, after));

        after[1].assigned_employee_uuid = kMe;
        after[2].market_bids = QStringList{"x"};
        DifferDelegate delegate(before, after);
        const DemandDiff d = diffDemands(delegate);
        QCOMPARE(d.changed, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
        QVERIFY(d.removed.empty() && d.inserted.empty() && d.moved.empty());
    }

    // Lists too different to trace still count as changed; the kept run of a long list stays in order.
    void diffLarge() {
        QStringList a, b;
        for (int i = 0; i < 3000; ++i) {
            a << QStringLiteral("a%1").arg(i);
            b << QStringLiteral("b%1").arg(i);
        }
        DifferDelegate far(list(a), list(b));
        const DemandDiff d = diffDemands(far, 100);
        QVERIFY(d.tooLarge && d.hasUpdates());
        // Lengths alone that need more edits than the bound; a long list against none, within it.
        DifferDelegate shrunk(list(a), list(a.mid(0, 50)));
        QVERIFY(diffDemands(shrunk, 100).tooLarge);
        DifferDelegate fromNone({}, list(a));
        const DemandDiff all = diffDemands(fromNone);
        QVERIFY(!all.tooLarge && all.kept.empty() && all.removed.empty());
        QCOMPARE(int(all.inserted.size()), 3000);
        QCOMPARE(all.inserted.back(), 2999);

        QStringList c = a;
        c.removeAt(10);
        c.insert(2000, QStringLiteral("new"));
        DifferDelegate near(list(a), list(c));
        const DemandDiff n = diffDemands(near);
        QCOMPARE(n.removed, std::vector<int>{10});
        QCOMPARE(n.inserted, std::vector<int>{2000});
        QCOMPARE(int(n.kept.size()), 2999);
    }

    // The market compares bounds (touching shifts do not collide), the calendar interval spans (ends
    // inclusive). A shift assigned to the user is never dropped; what collides with one is.
    void overlap_data() {
        QTest::addColumn<QList<Demand>>("working");
        QTest::addColumn<int>("overlap");
        QTest::addColumn<QStringList>("kept");
        const int bounds = int(Overlap::BOUNDS), spans = int(Overlap::INTERVALS);
        const Demand own = timed("own", "09:00", "18:00", true);
        QTest::newRow("open inside own")
            << QList<Demand>{own, timed("n", "10:00", "19:00", false)} << bounds << QStringList{"own"};
        QTest::newRow("touching kept")
            << QList<Demand>{timed("own", "09:00", "10:00", true), timed("n", "10:00", "19:00", false)}
            << bounds << QStringList{"own", "n"};
        QTest::newRow("same time other uuid")
            << QList<Demand>{own, timed("n", "09:00", "18:00", false)} << bounds << QStringList{"own"};
        QTest::newRow("two own overlapping stay") << QList<Demand>{own, timed("own2", "12:00", "20:00", true)}
                                                  << bounds << QStringList{"own", "own2"};
        QTest::newRow("calendar touching dropped")
            << QList<Demand>{timed("own", "09:00", "10:00", true), timed("n", "10:00", "19:00", false)}
            << spans << QStringList{"own"};
        QTest::newRow("calendar two own back to back stay")
            << QList<Demand>{timed("own", "09:00", "10:00", true), timed("own2", "10:00", "19:00", true)}
            << spans << QStringList{"own", "own2"};
        Demand bare = timed("bare", "09:00", "18:00", false);
        bare.intervals = RecordList<Interval>{};
        bare.bounds.reset();
        QTest::newRow("no intervals, no bounds")
            << QList<Demand>{own, bare} << spans << QStringList{"own", "bare"};
        QTest::newRow("no bounds in market")
            << QList<Demand>{own, bare} << bounds << QStringList{"own", "bare"};
        Demand broken = timed("broken", "09:00", "18:00", false);
        broken.bounds->begin = QStringLiteral("not a date");
        QTest::newRow("unparsable bounds")
            << QList<Demand>{own, broken} << bounds << QStringList{"own", "broken"};
        // Another employee's shift and a demand without a type are not on any tab.
        QTest::newRow("not for the user") << QList<Demand>{own, timed("x", "20:00", "21:00", false)} +
                                                 QList<Demand>{demand("other", "assigned", "e2")}
                                          << bounds << QStringList{"own", "x"};
    }
    void overlap() {
        QFETCH(QList<Demand>, working);
        QFETCH(int, overlap);
        QFETCH(QStringList, kept);
        const std::vector<Demand> w(working.begin(), working.end());
        const Lists lists = selectAndDropOverlaps(w, std::nullopt, Selection{false, {}, {}, {}, false}, me(),
                                                  Overlap(overlap));
        QCOMPARE(uuidsOf(lists.result), kept);
        // The all-demand list keeps every demand of a tab, dropped or not.
        QCOMPARE(lists.all.size(), size_t(std::count_if(w.begin(), w.end(), [](const Demand& d) {
                     return d.getDemandType(me()).has_value();
                 })));
    }

    // A shift assigned to the user and still on the market comes in both answers: the tab list and the
    // calendar's list keep the first of each uuid, in order, so "Назначено", its badge and the calendar count
    // it once. Demands without a uuid are not merged.
    void oneDemandPerUuid() {
        const Demand own = timed("own", "09:00", "18:00", true);
        Demand sameOnMarket = timed("own", "09:00", "18:00", false);
        Demand anonymous = demand(QString());
        anonymous.uuid.reset();
        const std::vector<Demand> working{own, demand("a"), anonymous, sameOnMarket, demand("a"), anonymous};
        for (const Overlap overlap : {Overlap::BOUNDS, Overlap::INTERVALS}) {
            const Lists lists = selectAndDropOverlaps(working, std::nullopt,
                                                      Selection{false, {}, {}, {}, false}, me(), overlap);
            QCOMPARE(uuidsOf(lists.result), (QStringList{"own", "a", "-", "-"}));
            QCOMPARE(uuidsOf(lists.all), (QStringList{"own", "a", "-", "-"}));
            QVERIFY(lists.result.front().getDemandType(me()) == DemandType::ACCEPTED);
        }
        // The narrowing all-demand answer too, followed by the market's answer without the selection and by
        // the working list.
        const Lists narrowed = selectAndDropOverlaps(
            working, std::vector<Demand>{demand("b"), demand("b")}, Selection{false, {}, {}, {}, true}, me(),
            Overlap::BOUNDS, std::vector<Demand>{demand("c"), demand("b"), own});
        QCOMPARE(uuidsOf(narrowed.all), (QStringList{"b", "c", "own", "a", "-", "-"}));
    }

    // The unit filters apply only with "only my objects" on; under a narrowing selection the all-demand
    // answer and the market's answer without it come before the working list (which stands alone for the
    // all-demand answer that did not come).
    void selection() {
        std::vector<Organization> orgs(3);
        for (int i = 0; i < 3; ++i) orgs[size_t(i)].uuid = QStringLiteral("u%1").arg(i);
        std::vector<Speciality> specs(2);
        specs[0].uuid = QStringLiteral("s0");
        specs[1].uuid = QStringLiteral("s1");

        Selection all = selectionOf(orgs, specs, true);
        QCOMPARE(all.objectUuids, (QStringList{"u0", "u1", "u2"}));
        QVERIFY(!all.narrows);
        const Selection off = selectionOf(orgs, specs, false);
        QVERIFY(off.objectUuids.isEmpty() && off.catalogueUuids.isEmpty() && !off.narrows);

        orgs[1].checked = true;
        specs[0].checked = true;
        const Selection some = selectionOf(orgs, specs, true);
        QCOMPARE(some.objectUuids, QStringList{"u1"});
        QCOMPARE(some.specialityUuids, QStringList{"s0"});
        QVERIFY(some.narrows);

        auto at = [](const QString& uuid, const QString& unit) {
            Demand d = demand(uuid);
            d.unit = Unit{};
            d.unit->uuid = unit;
            return d;
        };
        std::vector<Demand> working{at("a", "u1"), at("b", "u2"), at("c", "elsewhere")};
        std::vector<Demand> wider{at("a", "u1"), at("b", "u2"), at("z", "u0"), at("c", "elsewhere")};
        const Lists lists = selectAndDropOverlaps(working, wider, some, me(), Overlap::BOUNDS);
        QCOMPARE(uuidsOf(lists.result), QStringList{"a"});
        QCOMPARE(uuidsOf(lists.all), (QStringList{"a", "b", "z"}));
        const Lists noAnswer =
            selectAndDropOverlaps(working, std::nullopt, some, me(), Overlap::BOUNDS,
                                  std::vector<Demand>{at("m", "u0"), at("n", "elsewhere")});
        QCOMPARE(uuidsOf(noAnswer.result), QStringList{"a"});
        QCOMPARE(uuidsOf(noAnswer.all), (QStringList{"a", "b", "m"}));
        const Lists unfiltered = selectAndDropOverlaps(working, std::nullopt, off, me(), Overlap::BOUNDS);
        QCOMPARE(uuidsOf(unfiltered.result), (QStringList{"a", "b", "c"}));
    }

    // Bids go to the first demand of their uuid; the user's own bid makes a NEW demand ASSIGNED; bids of a
    // demand the pass does not hold are ignored.
    void bids() {
        std::vector<Demand> result{demand("a"), demand("b"), demand("a")};
        QCOMPARE(newDemandUuids(result, me()), (QStringList{"a", "b", "a"}));
        auto bid = [](const QString& uuid, const QString& demandUuid, const QString& employee) {
            DemandMarketBid b;
            b.uuid = uuid;
            b.demand_uuid = demandUuid;
            b.contractor_employee_uuid = employee;
            return b;
        };
        attachBids(result, {bid("1", "a", "e2"), bid("2", "b", kMe), bid("3", "a", kMe),
                            bid("4", "gone", kMe), DemandMarketBid{}});
        QCOMPARE(result[0].bids->size(), size_t(2));
        QVERIFY(!result[2].bids);
        QVERIFY(result[0].getDemandType(me()) == DemandType::ASSIGNED);
        QVERIFY(result[1].getDemandType(me()) == DemandType::ASSIGNED);
        QVERIFY(result[2].getDemandType(me()) == DemandType::NEW);
    }
};

QTEST_GUILESS_MAIN(TestDemandPass)
#include "tst_demand_pass.moc"
