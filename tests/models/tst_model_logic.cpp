// The helper methods that screens call on the records: demand relations and time tests, geofence
// radius, mark rules, names and dates, and the shift-task timetable.
#include <QtTest>

#include "models/decode.h"
#include "models/demand_messages.h"
#include "models/documents.h"
#include "models/object.h"
#include "models/organization_settings.h"
#include "models/pdn.h"
#include "models/proxy.h"
#include "models/user_data.h"
#include "platform/device_clock.h"

#include "device_zone.h"

using namespace darnovi;

// Lets the expected demand type be a table column, with an empty optional standing for "no
// relation to this user".
Q_DECLARE_METATYPE(std::optional<darnovi::DemandType>)

namespace {

// Returns a value, so QVERIFY can't be used here: it leaves the function with a plain return.
// qFatal ends the whole test program instead, which suits a fixture that must decode; JSON that is
// expected to fail belongs in decode itself.
Demand demandFrom(const char* json) {
    auto d = decode<Demand>(QByteArray(json));
    if (!d) qFatal("fixture does not decode: %s", qPrintable(d.error));
    return *d.value;
}

}  // namespace

// Most tests build a record, either by hand or by decoding a short JSON text, and compare what its
// helpers return. Those with a _data partner run once per row. Several results depend on the
// device's time zone or clock, so such tests build their expected values in local time or set the
// zone themselves.
class TstModelLogic : public QObject {
    Q_OBJECT
private slots:
    void demandType_data();
    void demandType();
    void intervalsIntersect_data();
    void intervalsIntersect();
    void boundsIntersect_data();
    void boundsIntersect();
    void shiftTimes();
    void contentSameSortsBothBidLists();
    void openMarks();
    void coordinatesFromResources();
    void geofenceRadius_data();
    void geofenceRadius();
    void markRules_data();
    void markRules();
    void namesAndTitles();
    void shiftTasksTimetable();
    void shiftTasksOnTheObjectsClock_data();
    void shiftTasksOnTheObjectsClock();
    void taskInProgress();
    void datesForDisplay();
    void uploadType_data();
    void uploadType();
};

// Read together, the rows give an order of precedence. Status "assigned" with me as the assignee
// is ACCEPTED, even with a bid of mine; otherwise my bid gives ASSIGNED; without one,
// "wait_on_market" gives NEW; the remaining cases give nothing.
void TstModelLogic::demandType_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("assignee");
    QTest::addColumn<bool>("withBids");
    QTest::addColumn<QStringList>("bidders");
    QTest::addColumn<std::optional<DemandType>>("expected");
    const std::optional<DemandType> none;

    QTest::newRow("assigned to me with my bid: accepted wins")
        << "assigned"
        << "me" << true << QStringList{"me"} << std::optional(DemandType::ACCEPTED);
    QTest::newRow("open with my bid")
        << "wait_on_market"
        << "" << true << QStringList{"x", "me"} << std::optional(DemandType::ASSIGNED);
    QTest::newRow("open without my bid") << "wait_on_market"
                                         << "" << true << QStringList{"x"} << std::optional(DemandType::NEW);
    // "Never attached" means the list of bids is absent, not empty. It must count as having no bid
    // of mine.
    QTest::newRow("open, bids never attached")
        << "wait_on_market"
        << "" << false << QStringList{} << std::optional(DemandType::NEW);
    QTest::newRow("assigned to another, my bid still there")
        << "assigned"
        << "other" << true << QStringList{"me"} << std::optional(DemandType::ASSIGNED);
    QTest::newRow("assigned to another, no bid of mine") << "assigned"
                                                         << "other" << true << QStringList{"x"} << none;
    QTest::newRow("assigned to nobody") << "assigned"
                                        << "" << false << QStringList{} << none;
    QTest::newRow("other status, no bids") << "closed"
                                           << "me" << false << QStringList{} << none;
}

void TstModelLogic::demandType() {
    QFETCH(QString, status);
    QFETCH(QString, assignee);
    QFETCH(bool, withBids);
    QFETCH(QStringList, bidders);
    QFETCH(std::optional<DemandType>, expected);
    Demand d;
    d.status = status;
    // An empty column means that the field stays absent, which is not the same as an assignee with
    // an empty uuid.
    if (!assignee.isEmpty()) d.assigned_employee_uuid = assignee;
    if (withBids) {
        d.bids.emplace();
        // Each bid gets an id that differs from its employee's uuid ("b-me" for "me"), so a mix-up
        // of the two would show.
        for (const QString& e : bidders) d.bids->push_back(DemandMarketBid{"b-" + e, e, "d"});
    }
    User me;
    me.employee_uuid = "me";
    QCOMPARE(d.getDemandType(me), expected);
    QCOMPARE(d.getBidId("me").has_value(), withBids && bidders.contains("me"));
    // An empty user (signed out) never owns a demand or a bid.
    QVERIFY(d.getDemandType(User{}) != DemandType::ACCEPTED &&
            d.getDemandType(User{}) != DemandType::ASSIGNED);
}

// The intervals are not compared one with another: each demand counts as a single span, from the
// start of its first interval to the end of its last, in the order given.
void TstModelLogic::intervalsIntersect_data() {
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("expected");
    // Sharing the single point 20 is an overlap here, while for Bounds in boundsIntersect_data()
    // touching is not.
    QTest::newRow("touching spans") << QByteArray(R"([{"start_time":10,"end_time":20}])")
                                    << QByteArray(R"([{"start_time":20,"end_time":30}])") << true;
    QTest::newRow("apart") << QByteArray(R"([{"start_time":10,"end_time":20}])")
                           << QByteArray(R"([{"start_time":21,"end_time":30}])") << false;
    QTest::newRow("empty list on one side")
        << QByteArray("[]") << QByteArray(R"([{"start_time":1,"end_time":99}])") << false;
    // The first demand's span runs from 50 to 5, because the list is taken as it stands. Such a
    // backward span does not overlap 10 to 20.
    QTest::newRow("first start and last end, not sorted")
        << QByteArray(R"([{"start_time":50,"end_time":60},{"start_time":0,"end_time":5}])")
        << QByteArray(R"([{"start_time":10,"end_time":20}])") << false;
    // Here the span is 0 to 60. The other demand lies wholly in the gap between 5 and 50 and still
    // counts as intersecting.
    QTest::newRow("span from first start to last end covers the other")
        << QByteArray(R"([{"start_time":0,"end_time":5},{"start_time":50,"end_time":60}])")
        << QByteArray(R"([{"start_time":10,"end_time":20}])") << true;
    // A missing start makes the answer false; it is not read as 0 or as open-ended.
    QTest::newRow("first interval without a start")
        << QByteArray(R"([{"end_time":20}])") << QByteArray(R"([{"start_time":0,"end_time":30}])") << false;
    QTest::newRow("null interval") << QByteArray(R"([null])")
                                   << QByteArray(R"([{"start_time":0,"end_time":30}])") << false;
}

void TstModelLogic::intervalsIntersect() {
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, expected);
    const Demand da = demandFrom(QByteArray(R"({"intervals":)" + a + "}").constData());
    const Demand db = demandFrom(QByteArray(R"({"intervals":)" + b + "}").constData());
    // Asked both ways round, since the relation must not depend on which demand is asked.
    QCOMPARE(da.intersect(db), expected);
    QCOMPARE(db.intersect(da), expected);
}

void TstModelLogic::boundsIntersect_data() {
    QTest::addColumn<QString>("b1");
    QTest::addColumn<QString>("e1");
    QTest::addColumn<QString>("b2");
    QTest::addColumn<QString>("e2");
    QTest::addColumn<bool>("expected");
    const QString day = "2024-03-01T";
    QTest::newRow("touching") << day + "10:00" << day + "12:00" << day + "12:00" << day + "14:00" << false;
    QTest::newRow("one minute over") << day + "10:00" << day + "12:00" << day + "11:59" << day + "14:00"
                                     << true;
    QTest::newRow("equal") << day + "10:00" << day + "12:00" << day + "10:00" << day + "12:00" << true;
    // Equal bounds intersect even with no length, while a zero-length shift inside a longer one
    // does not. The usual test, each begins before the other ends, gives the opposite answer in
    // both cases: 10:00 is not before 10:00, but 10:00 is before 11:00 and 09:00 before 10:00.
    // Keep both rows when changing the comparison.
    QTest::newRow("equal, zero length")
        << day + "10:00" << day + "10:00" << day + "10:00" << day + "10:00" << true;
    QTest::newRow("zero length inside")
        << day + "10:00" << day + "10:00" << day + "09:00" << day + "11:00" << false;
    // A time that can't be read makes the answer false instead of stopping the test of the whole
    // list.
    QTest::newRow("unparsable") << "soon" << day + "12:00" << day + "10:00" << day + "12:00" << false;
}

void TstModelLogic::boundsIntersect() {
    QFETCH(QString, b1);
    QFETCH(QString, e1);
    QFETCH(QString, b2);
    QFETCH(QString, e2);
    const Bounds first{b1, e1}, second{b2, e2};
    // QTEST compares with the named column of the current row, so "expected" needs no QFETCH.
    QTEST(first.intersect(second), "expected");
}

void TstModelLogic::shiftTimes() {
    auto night = [](const char* begin, const char* end) { return Bounds{begin, end}.isNight(); };
    // Both limits are exclusive: a night shift begins after 21:00 and ends before 06:00. Beginning
    // at 21:00 sharp fails, 21:01 to 05:59 passes, and ending at 06:00 sharp fails.
    QVERIFY(!night("2024-03-01T21:00:00", "2024-03-02T05:00:00"));
    QVERIFY(night("2024-03-01T21:01:00", "2024-03-02T05:59:00"));
    QVERIFY(!night("2024-03-01T21:01:00", "2024-03-02T06:00:00"));
    QVERIFY(night("2024-12-31T22:00:00", "2025-01-01T05:00:00"));  // across the year

    // Read once and passed to the checks below, so that they all judge the same moment.
    const QDateTime now = DeviceClock().now();
    Demand d;
    QCOMPARE(d.formatTime(), QString(""));
    // Without bounds a demand is neither finished nor not started. Callers can't take one as the
    // opposite of the other.
    QVERIFY(!d.isNight() && !d.isFinished(now) && !d.isNotStarted(now) && !d.isPartTime());
    d.bounds = Bounds{"2024-03-01T08:05:00", "2024-03-01T17:00:00"};
    QCOMPARE(d.formatTime(), QStringLiteral("08:05 - 17:00"));
    QVERIFY(d.isFinished(now));
    QCOMPARE(d.isFinishedAsInt(now), 1);

    d.date = "2024-03-05";
    // Only the begin is missing. The end on 1 March is not used as a substitute, so the date comes
    // from the "date" field, 5 March.
    d.bounds = Bounds{std::nullopt, "2024-03-01T17:00:00"};
    QCOMPARE(d.getDate()->date(), QDate(2024, 3, 5));  // falls back to "date"
    // Once there is a begin it takes precedence over "date", which still says 5 March.
    d.bounds->begin = "2024-03-01T08:00:00";
    QCOMPARE(d.getDate()->date(), QDate(2024, 3, 1));

    // ISODate drops the milliseconds; with two days in hand that can't affect the result.
    const QDateTime later = now.addDays(2);
    d.bounds = Bounds{later.toString(Qt::ISODate), later.addSecs(3600).toString(Qt::ISODate)};
    QVERIFY(d.isNotStarted(now) && !d.isFinished(now));
}

// contentSame() compares the lists of bids without regard to order by sorting them in place, in
// the object it is called on and in its argument. That is why neither can be const, and why code
// that holds on to the original order must copy it first.
void TstModelLogic::contentSameSortsBothBidLists() {
    Demand a, b;
    a.status = b.status = "wait_on_market";
    a.market_bids = QStringList{"b3", "b1", "b2"};
    b.market_bids = QStringList{"b2", "b3", "b1"};
    QVERIFY(a.contentSame(b));
    QCOMPARE(*a.market_bids, (QStringList{"b1", "b2", "b3"}));
    QCOMPARE(*b.market_bids, (QStringList{"b1", "b2", "b3"}));

    // An absent list differs from a present one, but two absent lists are the same.
    b.market_bids.reset();
    QVERIFY(!a.contentSame(b));  // one list absent
    a.market_bids.reset();
    QVERIFY(a.contentSame(b));
    b.assigned_employee_uuid = "e1";
    QVERIFY(!a.contentSame(b));
    // No uuid was set on either, so they are equal although their assignees differ. To notice a
    // changed demand, use contentSame() and not ==.
    QVERIFY(a == b);  // equality is by uuid alone
}

// A fact counts as open unless its type says "closed": {"id":3} has no type and is open. One such
// fact is enough, wherever it stands in the list, and missing facts mean no open marks.
void TstModelLogic::openMarks() {
    QVERIFY(!demandFrom("{}").hasOpenMarks());
    QVERIFY(!demandFrom(R"({"plan_fact_status":{"done_percentage":5}})").hasOpenMarks());
    QVERIFY(!demandFrom(R"({"plan_fact_status":{"facts":[{"type":"closed"}]}})").hasOpenMarks());
    QVERIFY(demandFrom(R"({"plan_fact_status":{"facts":[{"type":"closed"},{"id":3}]}})").hasOpenMarks());
    QVERIFY(demandFrom(R"({"plan_fact_status":{"facts":[{"type":"open"}]}})").hasOpenMarks());
}

// The coordinates are not part of the demand rows; decoding takes them from resources.objects,
// looked up by the row's object uuids. Each row here tries one way in which that lookup can come
// out incomplete.
void TstModelLogic::coordinatesFromResources() {
    const QByteArray answer = R"({"demands":[
        {"uuid":"a","objectUuids":["x1","x2"]},
        {"uuid":"b","objectUuids":["x3"]},
        {"uuid":"c","objectUuids":["x4"]},
        {"uuid":"d","objectUuids":[]},
        {"uuid":"e","objectUuids":["x5"]}],
      "resources":{"objects":{
        "x1":{"latitude":"1.0","longitude":"2.0"},
        "x2":{"latitude":"55.79"},
        "x3":{"latitude":55.79,"longitude":"37.6"},
        "x4":{"latitude":" 55.5 ","longitude":"37.25"},
        "x5":{"latitude":"north","longitude":"37.25"}}}})";
    const auto data = decode<DemandsData>(answer);
    QVERIFY2(data, qPrintable(data.error));
    const auto& d = data.value->demands;
    QCOMPARE(d.size(), std::size_t(5));
    QCOMPARE(d[0].latitude, std::optional(55.79));  // the last object uuid counts
    // The last object, x2, has no longitude. The 2.0 of x1 must not fill the gap, or the point
    // would be mixed from two places.
    QVERIFY(!d[0].longitude);
    // The longitude "37.6" is readable by itself, but the unreadable latitude drops both. The last
    // demand, with "north", does the same, whereas the missing longitude above leaves the latitude
    // in place.
    QVERIFY(!d[1].latitude && !d[1].longitude);  // a JSON number is not the text the server sends
    // Spaces around the number in the text are ignored.
    QCOMPARE(d[2].latitude, std::optional(55.5));
    QCOMPARE(d[2].longitude, std::optional(37.25));
    QVERIFY(!d[3].latitude);
    QVERIFY(!d[4].latitude && !d[4].longitude);
}

// 200 is the fallback when no area gives a usable radius, whatever the form of the list.
// Unsuitable forms must not fail the decoding of the object, as geofenceRadius() checks first.
void TstModelLogic::geofenceRadius_data() {
    QTest::addColumn<QByteArray>("areas");
    QTest::addColumn<double>("radius");
    QTest::newRow("absent") << QByteArray("null") << 200.0;
    QTest::newRow("an object") << QByteArray("{}") << 200.0;
    QTest::newRow("empty list") << QByteArray("[]") << 200.0;
    QTest::newRow("list of non-objects") << QByteArray("[1, \"a\", []]") << 200.0;
    // The first usable radius wins: 0 and -5 are passed over, the text "150" is read as a number,
    // and the later 300 is never used.
    QTest::newRow("zero, negative, numeric text, later radius")
        << QByteArray(
               R"([{"data":{"radius":0}},{"data":{"radius":-5}},{"data":{"radius":"150"}},{"data":{"radius":300}}])")
        << 150.0;
    // true must not turn into a radius of 1.
    QTest::newRow("text that is no number, truth value")
        << QByteArray(R"([{"data":{"radius":"abc"}},{"data":{"radius":true}}])") << 200.0;
    QTest::newRow("empty data is kept but has no radius")
        << QByteArray(R"([{"data":{}},{"data":{"radius":75.5}}])") << 75.5;
}

void TstModelLogic::geofenceRadius() {
    QFETCH(QByteArray, areas);
    // The latitude is readable text and the longitude is not, so one object shows both outcomes:
    // 55.75, and 0.0 for text that is no number.
    auto o =
        decode<OObject>(QByteArray(R"({"latitude":"55.75","longitude":"x","track_areas":)") + areas + "}");
    QVERIFY2(o, qPrintable(o.error));
    QTEST(o.value->getRadius(), "radius");
    QCOMPARE(o.value->getLat(), 55.75);
    QCOMPARE(o.value->getLon(), 0.0);
    // An absent coordinate gives 0.0 as well, so callers can't tell it from a real zero by these
    // getters.
    QCOMPARE(OObject{}.getLat(), 0.0);
}

// A rule holds for everyone only if "required" is true and the list of agreements is present and
// empty. A list with entries limits the rule to those agreements, so these general checks answer
// false.
void TstModelLogic::markRules_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("face");
    QTest::addColumn<bool>("geo");
    QTest::addColumn<bool>("friendByFace");
    QTest::newRow("null configuration")
        << QByteArray(R"({"app_reports_config":null})") << false << false << false;
    QTest::newRow("face required for all")
        << QByteArray(
               R"({"app_reports_config":{"photo_recognition_config":{"required":true,"agreements_uuids":[]}}})")
        << true << false << false;
    QTest::newRow("face required for one agreement")
        << QByteArray(
               R"({"app_reports_config":{"photo_recognition_config":{"required":true,"agreements_uuids":["a"]}}})")
        << false << false << false;
    QTest::newRow("face not required")
        << QByteArray(R"({"app_reports_config":{"photo_recognition_config":{"required":false}}})") << false
        << false << false;
    // A missing list is not taken as an empty one: the rule then does not apply to all.
    QTest::newRow("required without agreements list")
        << QByteArray(R"({"app_reports_config":{"geoposition_config":{"required":true}}})") << false << false
        << false;
    // The way to mark another employee is a setting of its own: "photo" means by face even though
    // face recognition is not required in general here.
    QTest::newRow("geo for all, friend by face")
        << QByteArray(
               R"({"app_reports_config":{"geoposition_config":{"required":true,"agreements_uuids":[]},)"
               R"("another_employee_report_config":{"recognition_type":"photo"}}})")
        << false << true << true;
    QTest::newRow("friend by qr")
        << QByteArray(
               R"({"app_reports_config":{"another_employee_report_config":{"recognition_type":"qr"}}})")
        << false << false << false;
}

void TstModelLogic::markRules() {
    QFETCH(QByteArray, settings);
    auto s = decode<OrganizationSettings>(settings);
    QVERIFY2(s, qPrintable(s.error));
    // The three rules are checked on the same settings, so a rule that reads another rule's
    // section shows up as a wrong neighbour.
    QTEST(s.value->faceRequired(), "face");
    QTEST(s.value->geoRequired(), "geo");
    QTEST(s.value->friendRecoTypeFace(), "friendByFace");
}

void TstModelLogic::namesAndTitles() {
    UserData u;
    QCOMPARE(u.getName(), QString(""));
    // Empty parts must not leave spaces at either end of the name.
    u.natural_person = NaturalPerson{"", "Петров", ""};
    QCOMPARE(u.getName(), QStringLiteral("Петров"));
    u.natural_person = NaturalPerson{"Иван", "Петров", "Сергеевич"};
    QCOMPARE(u.getName(), QStringLiteral("Иван Петров Сергеевич"));
    u.birthday_date = "1990-05-07";
    QCOMPARE(u.formatBirthday(), QStringLiteral("07.05.1990"));

    // The title is the first text that is not empty, in the order full, short, title. Empty and
    // absent count alike, as the three lines show between them.
    QCOMPARE((OrgObject{"u", "", "Short", "Title"}.getTitle()), QStringLiteral("Short"));
    QCOMPARE((OrgObject{"u", "Full", "Short", "Title"}.getTitle()), QStringLiteral("Full"));
    QCOMPARE((OrgObject{"u", std::nullopt, "", "Title"}.getTitle()), QStringLiteral("Title"));
    const OObject site = OrgObject{"u", "Full", "Short", "Title"}.toObject();
    QCOMPARE(site.full_address, std::optional<QString>("Full"));
    // An organization's object carries no position, so these members stay unset and are not filled
    // with zeros.
    QVERIFY(!site.latitude && !site.track_areas && !site.isNear);

    // The order is name, short name, then the argument, and nothing at all gives an empty text. An
    // empty name is passed over in favour of the short one.
    Organization org;
    QCOMPARE(org.getNameNew(), QString(""));
    QCOMPARE(org.getNameNew(QStringLiteral("Unit")), QStringLiteral("Unit"));
    org.short_name = "ООО";
    org.name = "";
    QCOMPARE(org.getNameNew(QStringLiteral("Unit")), QStringLiteral("ООО"));
    org.name = "Организация";
    QCOMPARE(org.getNameNew(QStringLiteral("Unit")), QStringLiteral("Организация"));
    QCOMPARE(org.getAddressNew(), QString(""));

    DemandActionResponse r;
    QVERIFY(!r.getError());
    // An empty list of errors is no error, just like an absent one. Otherwise the text of the
    // first error is what the user sees.
    r.errors = RecordList<Error>{};
    QVERIFY(!r.getError());
    r.errors->push_back(Error{"Смена занята", "busy", std::nullopt});
    QCOMPARE(r.getError(), std::optional<QString>("Смена занята"));
}

// A granule's number times its length gives the minutes from the start of the month: 16 x 30 =
// 480, so 08:00, and 18 x 30 = 540, so 09:00. The answer deliberately lists granules and loads out
// of order, and granule 20 has no loads and so adds no operation.
void TstModelLogic::shiftTasksTimetable() {
    auto answer = decode<ProxyResponse>(QByteArray(R"({
        "employee":{"subdivision":{"activeGranule":{"value":30}}},
        "atoms":[
          {"granuleNumber":20,"atomLoads":[]},
          {"granuleNumber":16,"atomLoads":[{"id":2,"value":30,"operation":{"id":8,"name":"Выкладка"}},
                                           {"id":1,"value":45,"operation":{"id":9,"name":"Касса"}}]},
          {"granuleNumber":18,"atomLoads":[{"id":1,"value":15,"operation":{"id":7,"name":"Уборка"}}]}]})"));
    QVERIFY2(answer, qPrintable(answer.error));
    ProxyResponse& r = *answer.value;
    QCOMPARE(r.granuleMinutes, 30);
    // This early call must not fix the empty result: after a demand is linked, the next call has
    // to build the list.
    QVERIFY(r.getOperations().empty());  // no linked demand yet
    r.demand = demandFrom(R"({"date":"2024-03-14"})");

    const auto ops = r.getOperations();
    QCOMPARE(ops.size(), std::size_t(3));
    // The load with id 1 comes before id 2, although the answer lists them the other way round.
    // Their lengths then add up within the granule: 08:00 plus 45 minutes, then 08:45 plus 30.
    QCOMPARE(ops[0]->name, std::optional<QString>("Касса"));
    QCOMPARE(ops[0]->timeRange, QStringLiteral("08:00 - 08:45 (45 мин.)"));
    // The demand is dated the 14th, but the day comes from the granule's number, counted from the
    // 1st.
    QCOMPARE(*ops[0]->startTime, QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
    QCOMPARE(ops[1]->timeRange, QStringLiteral("08:45 - 09:15 (30 мин.)"));
    QCOMPARE(ops[2]->timeRange, QStringLiteral("09:00 - 09:15 (15 мин.)"));  // each granule starts afresh
    const auto again = r.getOperations();
    QCOMPARE(again.size(), ops.size());
    // Asking twice must neither make new operations nor shift their times, so pointers taken from
    // one call remain the ones that later calls return.
    QCOMPARE(again[1].get(), ops[1].get());  // the same operation objects
    QCOMPARE(again[1]->timeRange, ops[1]->timeRange);

    // A granule length that is missing, negative, text or in a wrongly shaped employee falls back
    // to 60 minutes, and the answer still decodes. Note that the text "30" is not converted here,
    // unlike a radius sent as text.
    for (const char* granule :
         {R"({})", R"({"employee":{"subdivision":{"activeGranule":{}}}})",
          R"({"employee":{"subdivision":{"activeGranule":{"value":-1}}}})",
          R"({"employee":{"subdivision":{"activeGranule":{"value":"30"}}}})", R"({"employee":[]})"}) {
        auto g = decode<ProxyResponse>(QByteArray(granule));
        QVERIFY2(g, granule);
        QCOMPARE(g.value->granuleMinutes, 60);
    }
}

// The granules count from the 1st of the month at 00:00 where the object is (the offset of the shift's
// begin; a date of its own with an offset is read there too), and come out in the device's zone. Times
// without an offset count from the device's midnight.
void TstModelLogic::shiftTasksOnTheObjectsClock_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("label");
    // 00:30 at +03:00 on 1 March is still 21:30 on 29 February in UTC. With the device in UTC,
    // taking the month from the device's date would count from 1 February.
    const QString first = "2024-03-01T00:00:00+03:00", firstBegin = "2024-03-01T00:30:00+03:00";
    // 16 x 30 minutes after the object's midnight is 08:00 at +03:00. The same instant is 05:00 in
    // UTC and 15:00 in Vladivostok, so three rows share this start and differ only in the label.
    const QDateTime moscow(QDate(2024, 3, 1), QTime(8, 0), Qt::OffsetFromUTC, 3 * 3600);
    QTest::newRow("Moscow") << QByteArray("Europe/Moscow") << first << firstBegin << moscow
                            << "08:00 - 08:45";
    QTest::newRow("UTC") << QByteArray("UTC") << first << firstBegin << moscow << "05:00 - 05:45";
    QTest::newRow("Vladivostok") << QByteArray("Asia/Vladivostok") << first << firstBegin << moscow
                                 << "15:00 - 15:45";
    // The date has no offset, so the +03:00 of the shift's begin decides where midnight is.
    QTest::newRow("a date alone, Vladivostok") << QByteArray("Asia/Vladivostok") << "2024-03-14"
                                               << "2024-03-14T08:00:00+03:00" << moscow << "15:00 - 15:45";
    // With no offset anywhere the device's own midnight counts, so the label says 08:00 again but
    // the instant is seven hours earlier than Moscow's.
    QTest::newRow("no offset, Vladivostok")
        << QByteArray("Asia/Vladivostok") << "2024-03-14"
        << "2024-03-14T08:00:00" << QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::OffsetFromUTC, 10 * 3600)
        << "08:00 - 08:45";
}

void TstModelLogic::shiftTasksOnTheObjectsClock() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, date);
    QFETCH(QString, begin);
    QFETCH(QDateTime, start);
    QFETCH(QString, label);
    // Has to be a named variable: a temporary would be destroyed at the end of this line, before
    // the times are computed.
    const test::DeviceZone deviceZone(zone);
    auto answer = decode<ProxyResponse>(QByteArray(R"({
        "employee":{"subdivision":{"activeGranule":{"value":30}}},
        "atoms":[{"granuleNumber":16,"atomLoads":[{"id":1,"value":45,"operation":{"id":9,"name":"Касса"}}]}]})"));
    QVERIFY2(answer, qPrintable(answer.error));
    ProxyResponse& r = *answer.value;
    r.demand = demandFrom(
        qPrintable(QStringLiteral(R"({"date":"%1","bounds":{"begin":"%2","end":"%2"}})").arg(date, begin)));
    const auto ops = r.getOperations();
    QCOMPARE(ops.size(), std::size_t(1));
    // The expected value has a fixed offset and the result is in local time, so they are compared
    // as instants; the next check covers the form separately.
    QCOMPARE(ops[0]->startTime->toMSecsSinceEpoch(), start.toMSecsSinceEpoch());
    QCOMPARE(ops[0]->startTime->timeSpec(), Qt::LocalTime);
    QCOMPARE(ops[0]->timeRange, label + QStringLiteral(" (45 мин.)"));
}

// Both ends are exclusive: a task is not yet in progress at its exact start, is one second later,
// and no longer is at its exact end. Two tasks in a row are therefore never in progress at the
// same moment.
void TstModelLogic::taskInProgress() {
    Operation op;
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
    // Without times the answer is false, so callers need not check them first.
    QVERIFY(!op.isRightNowAt(start));
    op.startTime = start;
    op.endTime = start.addSecs(1800);
    QVERIFY(!op.isRightNowAt(start));
    QVERIFY(op.isRightNowAt(start.addSecs(1)));
    QVERIFY(!op.isRightNowAt(start.addSecs(1800)));
}

void TstModelLogic::datesForDisplay() {
    Pdn p;
    QCOMPARE(p.getDate(), QString(""));
    // Noon in local time, turned into seconds and read back in the same zone, so the expected day
    // does not depend on where the test runs.
    p.created_at = QDateTime(QDate(2024, 3, 1), QTime(12, 0)).toSecsSinceEpoch();
    QCOMPARE(p.getDate(), QStringLiteral("01.03.2024"));
    // So many seconds can't be turned into milliseconds in 64 bits, nor into a displayable date.
    // The answer has to be empty, not a date from an overflowed number.
    p.created_at = std::numeric_limits<std::int64_t>::max();
    QCOMPARE(p.getDate(), QString(""));

    Mark m;
    // A mark without a begin gives no value at all, whereas the dates of the other records here
    // come out as empty text.
    QVERIFY(!m.formatTime(true));
    m.begin_time = "2024-03-01T23:30:00";
    QCOMPARE(
        m.formatTime(true),
        std::optional<QString>("01 марта 2024 (23:30)"));  // local as it stands (zones: the demand tests)

    MarkRequest r;
    QVERIFY(!r.havePhoto());
    // Present but empty content counts as no photo, so testing the optional alone would not be
    // enough.
    r.photo_content_encoded = "";
    QVERIFY(!r.havePhoto());
    r.photo_content_encoded = "/9j/";
    QVERIFY(r.havePhoto());
    r.track_time = QDateTime(QDate(2024, 3, 8), QTime(9, 5)).toSecsSinceEpoch();
    QCOMPARE(r.getDateTime2(), QStringLiteral("08 марта 2024 (09:05)"));

    Demand d;
    QCOMPARE(d.formatDate(), QString(""));
    d.date = "2024-03-01";
    // The weekday is worked out from the date, as 1 March 2024 was a Friday, and the month is in
    // the form used after a day number.
    QCOMPARE(d.formatDate(), QStringLiteral("01 марта 2024 (пт)"));
}

// Only the exact lower-case ending "png" after the last dot gives image/png; every other name in
// the table, known ending or not, is sent as image/jpeg.
void TstModelLogic::uploadType_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("mime");
    QTest::newRow("png") << "scan.png"
                         << "image/png";
    // The comparison is case-sensitive, and the rows in capitals and mixed case hold it to that:
    // making it ignore case would change the type sent for such files.
    QTest::newRow("PNG in capitals") << "scan.PNG"
                                     << "image/jpeg";
    QTest::newRow("pNg mixed") << "scan.pNg"
                               << "image/jpeg";
    QTest::newRow("only the last dot") << "scan.png.jpeg"
                                       << "image/jpeg";
    QTest::newRow("png before the last dot") << "a.b.png"
                                             << "image/png";
    QTest::newRow("JPG in capitals") << "PHOTO.JPG"
                                     << "image/jpeg";
    QTest::newRow("heic") << "photo.heic"
                          << "image/jpeg";
    // The name ends in the letters "png", but the extension is "apng", so a plain test of the
    // ending would be wrong.
    QTest::newRow("apng") << "moving.apng"
                          << "image/jpeg";
    // Without a dot there is no extension, even if the whole name spells one.
    QTest::newRow("png without a dot") << "png"
                                       << "image/jpeg";
    QTest::newRow("no extension") << "photo"
                                  << "image/jpeg";
    QTest::newRow("a dot at the end") << "photo."
                                      << "image/jpeg";
}

void TstModelLogic::uploadType() {
    QFETCH(QString, file);
    QTEST(uploadMimeType(file), "mime");
}

QTEST_GUILESS_MAIN(TstModelLogic)
#include "tst_model_logic.moc"
