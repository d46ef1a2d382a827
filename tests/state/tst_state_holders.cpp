// The shared state holders, the trusted-time date parsing, the inspector's bound and the typed preferences.
#include <QSignalSpy>

#include "api/api_repo_provider.h"
#include "api/http_date.h"
#include "api/http_traffic.h"
#include "app_test_env.h"
#include "demands/demand_loader.h"
#include "manual_clock.h"
#include "marks/objects_list_model.h"
#include "models/object.h"
#include "models/organization_settings.h"
#include "shell/app_services.h"
#include "shell/navigator.h"
#include "shell/state_facade.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"
#include "storage/session.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {

// A null coordinate leaves that field as OObject made it, so a test can tell an object without a
// position from one whose latitude is the text "0". The two cases are used side by side in
// distanceAnswers.
OObject object(const char* uuid, const char* lat, const char* lon, bool near = false) {
    OObject o;
    o.uuid = QString(uuid);
    if (lat) o.latitude = QString(lat);
    if (lon) o.longitude = QString(lon);
    o.isNear = near;
    return o;
}

QStringList uuids(const std::vector<OObject>& list) {
    QStringList out;
    for (const OObject& o : list) out << o.uuid.value_or("");
    return out;
}

// Only the object is filled in; the rest of the response keeps its defaults. What
// applyDistanceAnswer makes of it in these tests therefore rests on the object's own fields and on
// its place in the answer.
ObjectDistanceResponse near(OObject o) {
    ObjectDistanceResponse r;
    r.object = std::move(o);
    return r;
}

}  // namespace

// One AppTestEnv serves all the slots, and Qt Test runs them in the order they are declared.
// Stored records, prepared answers and the request journal therefore outlive a slot. A slot that
// depends on a clean state calls _env.fresh(), and one that counts requests clears the journal
// first.
class TestStateHolders : public QObject {
    Q_OBJECT
    AppTestEnv _env;

private slots:
    // Qt Test runs this before the other slots and runs none of them if it fails, so they may take
    // the simulator as started.
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }

    // The first three rows write one instant in three notations and must give the same number of
    // milliseconds. In the other rows -1 stands for "no value", matching the value_or(-1) in the
    // test.
    void httpDates_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("IMF-fixdate") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << qint64(784111777000);
        QTest::newRow("RFC 850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << qint64(784111777000);
        QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << qint64(784111777000);
        QTest::newRow("garbage") << QByteArray("yesterday") << qint64(-1);
        QTest::newRow("bad day") << QByteArray("Sun, 32 Nov 1994 08:49:37 GMT") << qint64(-1);
        QTest::newRow("not GMT") << QByteArray("Sun, 06 Nov 1994 08:49:37 PST") << qint64(-1);
    }
    void httpDates() {
        QFETCH(QByteArray, text);
        QFETCH(qint64, ms);
        // The RFC 850 form has only two digits for the year, so the parser needs a year to place
        // them against. With 2026 given, 94 must come out as 1994 and not 2094. A fixed year also
        // keeps the row from depending on the day the test runs.
        const std::optional<qint64> parsed = parseHttpDateMs(text, 2026);
        QCOMPARE(parsed.value_or(-1), ms);
    }

    void demandsProviderDefaultsAndReinit() {
        DemandsProvider p{_env.clocks.device};
        // The provider read the clock when it was built and the test reads it again here, so a few
        // seconds of difference are allowed.
        QVERIFY(qAbs(p.date1().secsTo(_env.clocks.device.now())) < 5);
        QCOMPARE(p.date1().secsTo(p.date2()), qint64(30 * 24 * 3600));
        QVERIFY(p.showMainWork() && p.showNightWork() && p.showErrorForDemandWithoutMarks());
        QSignalSpy changed(&p, &DemandsProvider::changed);
        p.setDemandsAll({Demand{}});
        QVERIFY(p.loaded());
        p.setOnlyMyObjects(false);
        // One notification comes from each setter. Setting onlyMyObjects to false counts as a
        // change because the member starts out unset, which is a state apart from false; reinit()
        // below brings it back to unset.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(QCoro::waitFor(p.getOnlyMyObjects(_env.prefs())),
                 false);  // cached, the preference (true) is not read
        // The members the loaders, the dashboard and the calendar filter write are taken silently.
        p.setShowDayWork(false);
        p.setOwnerUnitUuid(QString("unit"));
        p.setObjects({object("a", "1", "1")});
        p.setAbsense({Absense{}});
        p.setMarks({Mark{}});
        p.setLastAbsenseKey("2024-03-012024-03-31");
        QCOMPARE(changed.count(), 2);
        QVERIFY(!p.showDayWork() && p.ownerUnitUuid() && p.absense().size() == 1 && p.marks().size() == 1);
        p.reinit();
        // DemandsProvider::reinit() empties the holder without emitting changed, unlike
        // UserProvider::reinit(), which notifies once. Code that shows these lists can't rely on
        // the signal to learn that they were forgotten.
        QCOMPARE(changed.count(), 2);
        // Forgotten: the next user's preference is read again, and the next user's lists are loaded anew.
        QVERIFY(!p.loaded() && !p.onlyMyObjects());
        QVERIFY(p.showDayWork() && !p.ownerUnitUuid() && p.objects().empty() && p.demandsAll().empty());
    }

    // A setter notifies only when its value really changes; a pass's result notifies once at most.
    void demandsProviderNotifiesRealChanges() {
        DemandsProvider p{_env.clocks.device};
        QSignalSpy changed(&p, &DemandsProvider::changed);
        Demand d;
        d.uuid = "d1";
        d.status = "wait_on_market";
        Organization o;
        o.uuid = "o1";
        o.checked = false;
        const QDateTime from = p.date1();
        const QDateTime to = p.date2();
        // Six setters, each given a value that differs from the provider's defaults. The first run
        // must therefore notify six times, and a second run with the same captured values must add
        // nothing.
        const auto setEach = [&] {
            p.setDemands({d});
            p.setDemandsAll({d});
            p.setOrganizations({o});
            p.setSpecialities({Speciality{}});
            p.setOnlyMyObjects(true);
            p.setDate(from.addDays(1), to);
        };
        setEach();
        QCOMPARE(changed.count(), 6);
        setEach();  // the same values again
        QCOMPARE(changed.count(), 6);
        // This copy differs from the held demand in its bids alone. A comparison by uuid and
        // status would call the two equal, and the newly loaded bids would never be announced.
        Demand bid = d;  // the bids the loader attaches count
        bid.bids = std::vector<DemandMarketBid>{DemandMarketBid{}};
        p.setDemands({bid});
        QCOMPARE(changed.count(), 7);

        // A pass: everything at once, one notification; the same again (compared with what is held): none.
        DemandPassResult pass;
        pass.organizations = std::vector<Organization>{o, o};
        pass.ownerUnitUuid = QString("unit");
        pass.absense = std::vector<Absense>{Absense{}};
        pass.absenseKey = QString("key");
        pass.marks = std::vector<Mark>{Mark{}};
        // The three parts are the new list, the held list it was compared with, and the verdict
        // whether the two are the same. The pass brings the verdict along, and publish() relies on
        // it only while the second part is still the list the provider holds.
        pass.demandsAll = ComparedDemands{{d, d}, p.demandsAllShared(), false};
        pass.demands = ComparedDemands{{d, d}, p.demandsShared(), false};
        p.publish(pass);
        QCOMPARE(changed.count(), 8);
        QCOMPARE(p.organizations().size(), std::size_t(2));
        QCOMPARE(p.demands().size(), std::size_t(2));
        QCOMPARE(p.demandsAll().size(), std::size_t(2));
        QCOMPARE(p.lastAbsenseKey(), QString("key"));
        DemandPassResult same;
        same.organizations = std::vector<Organization>{o, o};
        same.demandsAll = ComparedDemands{{d, d}, p.demandsAllShared(), true};
        // The new list has one demand and the held one has two, yet the verdict says "same". The
        // provider must keep its two demands, which shows that publish() goes by the verdict and
        // doesn't compare the lists again.
        same.demands = ComparedDemands{{d}, p.demandsShared(), true};  // the tabs' diff found nothing
        p.publish(same);
        QCOMPARE(changed.count(), 8);
        QCOMPARE(p.demands().size(), std::size_t(2));
        // Compared with a list held no more: taken.
        const DemandList stale = p.demandsShared();
        // Replacing the held list makes the snapshot in stale outdated, so the "same" verdict in
        // late no longer says anything about what is held. Emptying the list is notification 9 and
        // taking the late result is notification 10.
        p.setDemands({});
        DemandPassResult late;
        late.demands = ComparedDemands{{d}, stale, true};
        p.publish(late);
        QCOMPARE(changed.count(), 10);
        QCOMPARE(p.demands().size(), std::size_t(1));
    }

    void objectsByPosition() {
        DemandsProvider p{_env.clocks.device};
        p.setObjects({object("far", "10", "10"), object("mid", "1", "1"), object("flagged", "20", "20", true),
                      object("close", "0.1", "0.1"), object("none", nullptr, nullptr)});
        // Without a position the first three objects come back in their stored order, and the
        // isNear flag of the third plays no part.
        QCOMPARE(uuids(p.getObjectsByPos(std::nullopt)), (QStringList{"far", "mid", "flagged"}));
        // With a position the flagged object leads, although its coordinates are the farthest
        // away. The object without coordinates follows, ahead of the one at 0.1, 0.1. The result
        // stops at three, so "mid" and "far" drop out.
        QCOMPARE(uuids(p.getObjectsByPos(GeoPosition{0, 0})), (QStringList{"flagged", "none", "close"}));
        p.setObjects({object("far", "10", "10"), object("mid", "1", "1")});
        // The limit of three is an upper bound: with two objects held, both are returned.
        QCOMPARE(p.getObjectsByPos(GeoPosition{0, 0}).size(), std::size_t(2));
    }

    void distanceAnswers() {
        DemandsProvider p{_env.clocks.device};
        p.setObjects({object("known", "1", "1")});
        // An answer in which no object has a usable position returns false and leaves the list
        // alone. A latitude of "0" counts as no position here, just like an unset one, even though
        // the longitude is "5".
        QVERIFY(!p.applyDistanceAnswer(
            {near(object("zero", "0", "5")), near(object("unset", nullptr, nullptr))}));
        QCOMPARE(uuids(p.objects()), QStringList{"known"});
        // New objects go to the front one after another, while an object already held keeps its
        // place. Starting from "known", A gives A, known; the repeated "known" adds no second
        // entry; B then gives B, A, known.
        QVERIFY(p.applyDistanceAnswer(
            {near(object("A", "2", "2")), near(object("known", "1", "1")), near(object("B", "3", "3"))}));
        QCOMPARE(uuids(p.objects()), (QStringList{"B", "A", "known"}));
        // The object that was already in the list was built with isNear false, so this also checks
        // that a repeated object gets the flag and isn't just skipped.
        for (const OObject& o : p.objects()) QVERIFY(o.isNear);
    }

    // Through the repository: the callback runs once, and not at all for an empty answer.
    void distanceThroughTheRepository() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        DemandsProvider p{_env.clocks.device};
        int runs = 0;
        // The second object has no longitude and is still expected in the list, so a latitude is
        // enough for an object to be taken. The later of the two ends up in front, hence n2 before
        // n1.
        _env.answer(
            "POST", "/quarnApi/object-distance", 200,
            Json::array({Json{{"object", {{"uuid", "n1"}, {"latitude", "55.7"}, {"longitude", "37.6"}}}},
                         Json{{"object", {{"uuid", "n2"}, {"latitude", "55.8"}}}}}));
        QCoro::waitFor(updMiniObjectWithDistance(p, repo, 55.7, 37.6, [&runs] { ++runs; }));
        QCOMPARE(runs, 1);
        QCOMPARE(uuids(p.objects()), (QStringList{"n2", "n1"}));
        _env.answer("POST", "/quarnApi/object-distance", 200, Json::array());
        QCoro::waitFor(updMiniObjectWithDistance(p, repo, 55.7, 37.6, [&runs] { ++runs; }));
        // A gateway error with a page instead of JSON must end the call normally without running
        // the callback. The counter stays at 1 after both the empty answer and this one.
        _env.answer("POST", "/quarnApi/object-distance", 502, Json("<html/>"));
        QCoro::waitFor(updMiniObjectWithDistance(p, repo, 55.7, 37.6, [&runs] { ++runs; }));
        QCOMPARE(runs, 1);
    }

    void userProvider() {
        UserProvider u;
        QSignalSpy changed(&u, &UserProvider::changed);
        // Given no types, the provider still ends up with one entry of its own, with id -1 and
        // document_type "stub". Code that reads the first entry therefore finds one even before
        // the real types are loaded.
        u.setDocTypes({}, "Выбрать тип");
        QCOMPARE(u.docTypes().size(), std::size_t(1));
        QCOMPARE(u.docTypes()[0].id.value_or(0), std::int64_t(-1));
        QCOMPARE(u.docTypes()[0].document_type.value_or(""), QString("stub"));
        User user;
        user.uuid = "u1";
        u.setUser(user);
        u.setDocs({DocumentSearch{}});
        u.setDocsError(true);
        u.setRefreshDocs(false);
        u.setToken("t");
        QCOMPARE(changed.count(), 6);
        // The same values again: nothing to tell.
        u.setDocTypes({}, "Выбрать тип");
        u.setUser(user);
        u.setDocsError(true);
        u.setRefreshDocs(false);
        u.setToken("t");
        QCOMPARE(changed.count(), 6);
        // The same documents clear the error: that is a change.
        u.setDocs({DocumentSearch{}});
        // setDocs() also resets docsError. The documents are equal to the held ones, so the
        // cleared flag is the sole reason for notification 7; the next identical call finds the
        // flag already clear and stays silent.
        QCOMPARE(changed.count(), 7);
        QVERIFY(!u.docsError());
        u.setDocs({DocumentSearch{}});
        QCOMPARE(changed.count(), 7);
        User renamed = user;
        renamed.visible_name = "Иванов";
        u.setUser(renamed);
        QCOMPARE(changed.count(), 8);
        changed.clear();
        u.reinit();
        // reinit() puts several members back but emits a single notification for all of them, and
        // none when everything is at its default already. The stub document type is still there
        // afterwards.
        QCOMPARE(changed.count(), 1);
        QVERIFY(!u.hasUser() && !u.docsError() && u.refreshDocs() && u.token().isEmpty() && u.docs().empty());
        QCOMPARE(u.docTypes().size(), std::size_t(1));
        u.reinit();  // already at the defaults
        QCOMPARE(changed.count(), 1);
        u.setDocsError(true);
        u.reinit();  // only the error to clear: still one notification
        // The count goes from 1 to 2 with setDocsError(true) and to 3 with reinit().
        QCOMPARE(changed.count(), 3);
        QVERIFY(!u.docsError());
    }

    // The absence list and its period key: the same period is not asked again, a failed load leaves the key
    // (so the period is asked again next time), and only the employee's vacations are kept.
    void absenceLoadsKeepTheirPeriodKey() {
        const QString path = "/quarnApi/search/employee-state-items";
        const Json vacation{{"code", "ОТ"}};
        // Of the four entries only a1 passes both filters. a2 belongs to another employee, a3 has
        // a different time qualifier code, and the null entry must be passed over without spoiling
        // the rest of the list.
        const Json items{
            {"employee-state-items",
             Json::array(
                 {Json{{"uuid", "a1"}, {"employee_uuid", "e1"}, {"time_qualifier", vacation}},
                  Json{{"uuid", "a2"}, {"employee_uuid", "e2"}, {"time_qualifier", vacation}},
                  Json{{"uuid", "a3"}, {"employee_uuid", "e1"}, {"time_qualifier", Json{{"code", "Б"}}}},
                  nullptr})}};
        ApiRepoProvider repo(_env.storage, _env.clocks);
        DemandsProvider demands{_env.clocks.device};
        _env.sim.clearJournal();
        const QDate march(2024, 3, 1);
        const QDate april(2024, 4, 1);
        _env.answer("POST", path, 200, items);
        // The period ends on the last day of the month: 1 March plus one month is 1 April, less
        // one day is 31 March. The key is the two ISO dates joined without a separator, which
        // gives "2024-03-012024-03-31".
        QCoro::waitFor(DemandLoader::loadAbsense(repo, demands, march, march.addMonths(1).addDays(-1), "e1"));
        QCOMPARE(demands.absense().size(), std::size_t(1));
        QCOMPARE(demands.absense()[0].uuid.value_or(""), QString("a1"));
        QCOMPARE(demands.lastAbsenseKey(), QString("2024-03-012024-03-31"));
        QCoro::waitFor(DemandLoader::loadAbsense(repo, demands, march, march.addMonths(1).addDays(-1), "e1"));
        QCOMPARE(_env.calls(path).size(), std::size_t(1));

        _env.answer("POST", path, 500, Json{{"message", "boom"}});
        QCoro::waitFor(DemandLoader::loadAbsense(repo, demands, april, april.addMonths(1).addDays(-1), "e1"));
        // A failed load empties the list but leaves the key of the last period that did load.
        // April still differs from that key, so the next request for April goes to the server:
        // March, the failed April and the repeated April make three calls.
        QVERIFY(demands.absense().empty());
        QCOMPARE(demands.lastAbsenseKey(), QString("2024-03-012024-03-31"));
        _env.answer("POST", path, 200, items);
        QCoro::waitFor(DemandLoader::loadAbsense(repo, demands, april, april.addMonths(1).addDays(-1), "e1"));
        QCOMPARE(_env.calls(path).size(), std::size_t(3));
        QCOMPARE(demands.lastAbsenseKey(), QString("2024-04-012024-04-30"));
        demands.reinit();
        QCOMPARE(demands.lastAbsenseKey(), QString(""));
    }

    // Whichever way a session ends, what it loaded leaves the demand holder (the lists, the vacations with
    // their period key, the marks, `loaded`), so that the next session's first calendar loads its own at
    // once. A refused token keeps the same user's filter; another user and the logout from the settings reset
    // it.
    void sessionEndForgetsWhatItLoaded_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("filterKept");
        QTest::newRow("soft logout: a refused token, too many wrong PINs") << "soft" << true;
        QTest::newRow("sign-in as another user") << "another" << false;
        QTest::newRow("logout from the settings") << "settings" << false;
    }
    void sessionEndForgetsWhatItLoaded() {
        QFETCH(QString, road);
        QFETCH(bool, filterKept);
        _env.fresh();
        QVERIFY(_env.signInDemo());
        AppServices& services = _env.services();
        DemandsProvider& demands = services.demands();
        // The session number is kept for comparison. It must have changed by the end of each road,
        // because a changed number shows that the holder has moved on to another session.
        const quint64 session = demands.session();
        DemandPassResult pass;
        Organization checked;
        checked.uuid = "o1";
        checked.checked = true;
        pass.organizations = std::vector<Organization>{checked};
        pass.absense = std::vector<Absense>{Absense{}};
        pass.absenseKey = "2024-03-012024-03-31";
        pass.marks = std::vector<Mark>{Mark{}};
        pass.demandsAll = ComparedDemands{{Demand{}}, demands.demandsAllShared(), false};
        demands.publish(std::move(pass));
        // The default is true, so a false that survives the end of the session shows that the
        // filter was kept, and a true shows that it was reset. The checked organization below
        // works as the second such trace.
        demands.setShowDayWork(false);
        QVERIFY(demands.loaded() && demands.marks().size() == 1 && !demands.lastAbsenseKey().isEmpty());

        if (road == QLatin1String("soft")) {
            QCoro::waitFor(_env.storage.session().softLogout());
        } else if (road == QLatin1String("another")) {
            QVERIFY(QCoro::waitFor(_env.repo().login(kPhone2, kPassword2)).data);
        } else {
            QCoro::waitFor(_env.storage.session().hardLogout(
                StateFacade::screenLogoutSteps(services.repository(), services.users(), demands)));
        }
        QVERIFY(!demands.loaded());
        QVERIFY(demands.demandsAll().empty() && demands.absense().empty() && demands.marks().empty());
        QCOMPARE(demands.lastAbsenseKey(), QString(""));
        QVERIFY(demands.session() != session);
        // Both checks follow the filter: showDayWork stays false and the checked organization
        // remains only after the soft logout. On the other two roads the filter is at its defaults
        // and the organization list is empty.
        QCOMPARE(!demands.showDayWork(), filterKept);
        QCOMPARE(demands.organizations().size(), std::size_t(filterKept ? 1 : 0));
    }

    // A pass that is under way when the session ends takes nothing to the holder, even when its answers
    // come: they are the ended session's. The last answer of the pass (the bids) is held until the logout.
    void passOfAnEndedSessionIsNotTaken() {
        _env.fresh();
        QVERIFY(_env.signInDemo());
        ManualClock clock;
        clock.attachToSim();
        AppServices& services = _env.services();
        services.users().setUser(_env.prefs().getUser().value_or(User{}));
        DemandsProvider& demands = services.demands();
        const QString bids = QStringLiteral("/quarnApi/search/demand-market-bids");
        // The delay runs on the manual clock attached to the simulator, so the answer with the
        // bids can't arrive until the test moves the clock on by 1000 ms.
        _env.queue(Json{{"method", "POST"}, {"path", bids.toStdString()}, {"delay_ms", 1000}});
        _env.sim.clearJournal();
        DemandLoader loader(services, DemandLoader::calendarOptions());
        QSignalSpy finished(&loader, &DemandLoader::passFinished);
        QVERIFY(loader.start(true));
        // Both conditions are needed. The journal shows that the request has reached the
        // simulator, and waiting() shows that something now waits on the manual clock, so the
        // later advance has an answer to release.
        QTRY_VERIFY_WITH_TIMEOUT(!_env.calls(bids).empty() && clock.waiting() > 0, scaledMs(20000));
        QCoro::waitFor(_env.storage.session().softLogout());
        // The answer is released only after the logout has finished, so the pass resumes in a
        // session that is no longer its own. It must then end as LEFT, leaving the holder empty
        // and the route unset.
        clock.advance(1000);
        QVERIFY(finished.wait(scaledMs(20000)));
        QCOMPARE(finished.first().at(1).value<DemandLoader::Outcome>(), DemandLoader::Outcome::LEFT);
        QVERIFY(!demands.loaded() && demands.demandsAll().empty() && demands.marks().empty());
        QCOMPARE(services.navigator().currentRoute(),
                 QString());  // a pass of no session sends no one anywhere
    }

    // The inspector keeps the newest calls up to its bound.
    void inspectorIsBounded() {
        // With a bound of 3 and five requests, the calls numbered 0 and 1 are pushed out and 2, 3
        // and 4 remain, the oldest at the front.
        HttpTraffic inspector(3);
        HttpClient client;
        client.addInterceptor(inspector.interceptor(_env.clocks.device));
        for (int i = 0; i < 5; ++i) {
            HttpRequest r;
            // The query and the header carry recognizable values, so the checks below can show
            // that neither reaches the recorded calls. The token in the address must be replaced
            // by "***".
            r.url = _env.sim.url(QString("/quarnApi/get-owner-unit?token=secret-%1").arg(i));
            r.headers.append({QByteArray("X-Access-Token"), QByteArray("very-secret")});
            QCoro::waitFor(client.send(r));
        }
        QCOMPARE(inspector.count(), 3);
        QCOMPARE(inspector.rowCount(), 3);
        QVERIFY(inspector.calls().back().url.endsWith("token=***"));
        QVERIFY(inspector.calls().front().started <= inspector.calls().back().started);
        for (const TrafficCall& c : inspector.calls()) {
            QVERIFY(!c.pending());
            QVERIFY(!c.requestHeaders.contains("very-secret"));
            QVERIFY(!c.url.contains("secret-"));
        }
        QVERIFY(inspector.data(inspector.index(2), HttpTraffic::STATUS).toInt() >= 400);
    }

    // The typed forms of the stored records.
    void typedPreferences() {
        UserPreferences prefs = _env.prefs();
        User user;
        user.uuid = "u1";
        user.employee_uuid = "e1";
        user.visible_name = "Иван";
        QVERIFY(prefs.saveUser(user));
        QCOMPARE(prefs.getUser()->visible_name.value_or(""), QString("Иван"));
        // The second object goes through storage without coordinates, so the list must keep
        // objects that have no position. The first one's latitude is stored as the text "1.5" and
        // read by getLat() as a number.
        QVERIFY(prefs.saveObjects({object("o1", "1.5", "2.5"), object("o2", nullptr, nullptr)}));
        QCOMPARE(uuids(prefs.getObjects()), (QStringList{"o1", "o2"}));
        QCOMPARE(prefs.getObjects()[0].getLat(), 1.5);
        // This expects that no earlier slot has stored organization settings in the shared
        // environment. A record of default values must then count as present: "never saved" and
        // "saved with defaults" are different answers.
        QVERIFY(!prefs.getOrganizationSettings());
        QVERIFY(prefs.saveOrganizationSettings(OrganizationSettings{}));
        QVERIFY(prefs.getOrganizationSettings());
    }
};

// The guiless main creates a QCoreApplication only, so the tests have an event loop for signals
// and coroutines but need no display.
QTEST_GUILESS_MAIN(TestStateHolders)
#include "tst_state_holders.moc"
