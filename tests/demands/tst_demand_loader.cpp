// The demand loader against the simulator over real HTTPS: what one pass asks for and publishes, the second
// pass that changes nothing (and reads none of its answers, which are those of the first), the 422 retry, the
// failures that keep what is shown (a failed bids request among them), the ways out on 401 and an expired
// password from any request of a pass, the shifts of the user kept whatever the market's filter (and kept
// when a request of the all-demand list fails), and the calendar's single pass with its 5 s retry while
// nothing is loaded.
#include "app_test_env.h"
#include "manual_clock.h"
#include "pool_hold.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>

#include "calendar/calendar_screen_state.h"
#include "demands/demand_loader.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {
const QString kOwn = QStringLiteral("/quarnApi/demand-aggregate-filter");
const QString kMarket = QStringLiteral("/quarnApi/demand-aggregate-market-filter");
const QString kBids = QStringLiteral("/quarnApi/search/demand-market-bids");
const QString kAbsences = QStringLiteral("/quarnApi/search/employee-state-items");
const QString kCatalogue = QStringLiteral("/quarnApi/search/organizations");
const QString kOwnerUnit = QStringLiteral("/quarnApi/get-owner-unit");
const QString kMarks = QStringLiteral("/quarnApi/search/reports");
const QString kContracts = QStringLiteral("/quarnApi/search/demand-contracts");
const QString kOpen12 = QStringLiteral("d1e2f3a4-0000-4000-8000-700000000012");  // the user's bid on it
const QString kOpen10 = QStringLiteral("d1e2f3a4-0000-4000-8000-700000000010");
const QString kTaken14 = QStringLiteral("d1e2f3a4-0000-4000-8000-700000000014");  // taken on the market
const QString kColliding = QStringLiteral("d1e2f3a4-0000-4000-8000-600000000091");
const QString kMarketUnit = QStringLiteral("0f6a1c2e-3b4d-4e5f-8a9b-100000000004");  // where 0014 runs
const QString kRetail = QStringLiteral("0f6a1c2e-3b4d-4e5f-8a9b-100000000002");
const QString kCashier = QStringLiteral("3e8f1b50-0000-4000-8000-500000000001");
const QString kSeller = QStringLiteral("3e8f1b50-0000-4000-8000-500000000003");  // 0014's speciality

int countOf(const std::vector<Demand>& list, DemandType type, const User& user) {
    return int(std::count_if(list.begin(), list.end(),
                             [&](const Demand& d) { return d.getDemandType(user) == type; }));
}
}  // namespace

class TestDemandLoader : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::unique_ptr<OwnServices> _s;

    // Runs one pass of the loader to its end; the outcome.
    static DemandLoader::Outcome pass(DemandLoader& loader, bool full = true, bool* changed = nullptr) {
        QSignalSpy done(&loader, &DemandLoader::passFinished);
        if (!loader.start(full)) return DemandLoader::Outcome::FAILED;
        if (done.isEmpty() && !done.wait(scaledMs(30000))) return DemandLoader::Outcome::FAILED;
        if (changed) *changed = done.first().at(2).toBool();
        return done.first().at(1).value<DemandLoader::Outcome>();
    }

    Json body(const Json& entry) { return Json::parse(entry.value("body", std::string("{}"))); }

    static QStringList uuids(const std::vector<Demand>& list) {
        QStringList out;
        for (const Demand& d : list) out << d.uuid.value_or(QString());
        return out;
    }

    // Answers the request at `path` after the first `skip` of them, which the platform answers as usual.
    void answerAfter(const char* method, const QString& path, int skip) {
        for (int i = 0; i < skip; ++i) _env.queue(Json{{"method", method}, {"path", path.toStdString()}});
    }

    // The market filter: one speciality or one object checked (the catalogue fetched when not yet there).
    void filterBy(const QString& speciality, const QString& unit) {
        std::vector<Speciality> specialities = QCoro::waitFor(_s->repository.getSpecsAll()).data.value();
        for (Speciality& sp : specialities) sp.checked = sp.uuid == speciality;
        _s->demands.setSpecialities(std::move(specialities));
        std::vector<Organization> objects = _s->demands.organizations();
        if (objects.empty()) objects = QCoro::waitFor(_s->repository.getOrganizationsAll()).data.value();
        for (Organization& o : objects) o.checked = o.uuid == unit;
        _s->demands.setOrganizations(std::move(objects));
    }

    // A cashier's shift on the market at the time of the seller's shift the user took there (published by the
    // pass the caller runs next).
    void addShiftCollidingWithTheTakenOne() {
        const auto taken = std::find_if(_s->demands.demandsAll().begin(), _s->demands.demandsAll().end(),
                                        [](const Demand& d) { return d.uuid == kTaken14; });
        QVERIFY(taken != _s->demands.demandsAll().end() && taken->bounds && taken->bounds->begin &&
                taken->bounds->end);
        const std::string begin = taken->bounds->begin->toStdString(),
                          end = taken->bounds->end->toStdString();
        const Json colliding{{"create",
                              {{"uuid", kColliding.toStdString()},
                               {"serial_number", "991"},
                               {"owner_uuid", kMarketUnit.toStdString()},
                               {"object_uuid", "7a1b3c40-0000-4000-8000-400000000003"},
                               {"unit_uuid", kMarketUnit.toStdString()},
                               {"speciality_uuid", kCashier.toStdString()},
                               {"status", "wait_on_market"},
                               {"performer_type", "market"},
                               {"date", begin.substr(0, 10)},
                               {"begin", begin},
                               {"end", end},
                               {"market_uuids", {"e5f6a7b8-0000-4000-8000-800000000001"}}}}};
        QCOMPARE(
            _env.sim.request("POST", "/__sim/demand", QByteArray::fromStdString(colliding.dump())).status,
            200);
    }

private slots:
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }

    void init() {
        _env.fresh();
        QVERIFY(_env.signInDemo());
        _s = std::make_unique<OwnServices>(_env.storage, _env.dir.path());
        QVERIFY(_env.prefs().getUser());
        _s->users.setUser(*_env.prefs().getUser());
        const QDateTime now = _s->clocks.device.now();
        _s->demands.setDate(now, now.addDays(30));
        _env.sim.clearJournal();
    }
    void cleanup() { _s.reset(); }

    // A first pass fetches the catalogue (nothing checked), asks for the demands of all its objects, attaches
    // the bids and publishes three tabs; the next pass with the same period asks for no absences again and
    // republishes nothing.
    void firstAndSecondPass() {
        DemandLoader loader(*_s, DemandLoader::marketOptions());
        bool changed = false;
        QCOMPARE(pass(loader, true, &changed), DemandLoader::Outcome::PUBLISHED);
        QVERIFY(changed);
        QVERIFY(_s->demands.loaded());
        QCOMPARE(int(_s->demands.organizations().size()), 5);
        for (const Organization& o : _s->demands.organizations())
            QCOMPARE(o.checked, std::optional<bool>(false));
        const Json ownBody = body(_env.sent("POST", kOwn).first());
        QCOMPARE(int(ownBody["filters"][0]["unitUuids"].size()), 5);

        const User& user = _s->users.user();
        const std::vector<Demand>& shown = _s->demands.demands();
        QVERIFY(countOf(shown, DemandType::NEW, user) >= 4);
        QVERIFY(countOf(shown, DemandType::ACCEPTED, user) >= 5);
        const auto bid =
            std::find_if(shown.begin(), shown.end(), [](const Demand& d) { return d.uuid == kOpen12; });
        QVERIFY(bid != shown.end());
        QVERIFY(bid->getDemandType(user) == DemandType::ASSIGNED);
        QCOMPARE(_env.sent("POST", kAbsences).size(), 1);
        QVERIFY(!_s->demands.marks().empty());

        _env.sim.clearJournal();
        QCOMPARE(pass(loader, false, &changed), DemandLoader::Outcome::PUBLISHED);
        QVERIFY(!changed);
        QCOMPARE(_env.sent("POST", kAbsences).size(), 0);
        QCOMPARE(_env.sent("POST", kOwn).size(), 1);
        // Its answers were those of the first pass: it read none of them, yet the server saw what a pass that
        // reads them sends (here a new loader's first), request for request, headers and bodies alike.
        QCOMPARE(loader.passesRead(), 1);
        const std::vector<Json> unread = _env.calls();
        _env.sim.clearJournal();
        DemandLoader reading(*_s, DemandLoader::marketOptions());
        QCOMPARE(pass(reading, false, &changed), DemandLoader::Outcome::PUBLISHED);
        QVERIFY(!changed);
        QCOMPARE(reading.passesRead(), 1);
        QVERIFY(!unread.empty());
        QVERIFY2(_env.calls() == unread, Json(_env.calls()).dump(1).c_str());

        // A pass while one runs is refused.
        QVERIFY(loader.start(false));
        QVERIFY(!loader.start(false));
        QSignalSpy done(&loader, &DemandLoader::passFinished);
        QVERIFY(done.wait(scaledMs(30000)));

        // A change on the platform reaches the next pass; a period in another month asks for absences again.
        const Json change{{"uuid", kOpen10.toStdString()}, {"set", {{"status", "deleted"}}}};
        QCOMPARE(_env.sim.request("POST", "/__sim/demand", QByteArray::fromStdString(change.dump())).status,
                 200);
        _s->demands.setDate(_s->demands.date1().addMonths(1), _s->demands.date2().addMonths(1));
        _env.sim.clearJournal();
        QCOMPARE(pass(loader, false, &changed), DemandLoader::Outcome::PUBLISHED);
        QCOMPARE(_env.sent("POST", kAbsences).size(), 1);
    }

    // A pass hands its result to the holder once: the first pass notifies once (so the tab lists, the
    // calendar, the detail and the map each recompute once), a pass that changes nothing not at all, a pass
    // that brings a change once, and a failed pass not at all.
    void onePublicationPerPass() {
        DemandLoader loader(*_s, DemandLoader::marketOptions());
        QSignalSpy changed(&_s->demands, &DemandsProvider::changed);
        QCOMPARE(pass(loader), DemandLoader::Outcome::PUBLISHED);
        QCOMPARE(changed.count(), 1);
        QVERIFY(_s->demands.loaded() && !_s->demands.demands().empty() && !_s->demands.marks().empty());
        QVERIFY(_s->demands.ownerUnitUuid() && !_s->demands.lastAbsenseKey().isEmpty());

        bool republished = true;
        QCOMPARE(pass(loader, false, &republished), DemandLoader::Outcome::PUBLISHED);
        QVERIFY(!republished);
        QCOMPARE(changed.count(), 1);

        const Json change{{"uuid", kOpen10.toStdString()}, {"set", {{"status", "deleted"}}}};
        QCOMPARE(_env.sim.request("POST", "/__sim/demand", QByteArray::fromStdString(change.dump())).status,
                 200);
        QCOMPARE(pass(loader, false, &republished), DemandLoader::Outcome::PUBLISHED);
        QVERIFY(republished);
        QCOMPARE(changed.count(), 2);

        _env.answer("POST", kOwn, 500, Json{{"message", "boom"}});
        _env.answer("POST", kMarket, 500, Json{{"message", "boom"}});
        QCOMPARE(pass(loader, false), DemandLoader::Outcome::FAILED);
        QCOMPARE(changed.count(), 2);
    }

    // The demand answers are read into records on the thread pool, the UI thread only publishes: while the
    // pool is held, a pass that reads its answers (here a new loader's, which has read none yet) waits after
    // the assigned-demand answer (the next request is not sent) and the UI thread keeps turning; released,
    // the pass goes on in the usual order and ends as usual.
    void answersAreReadOnThePool() {
        DemandLoader first(*_s, DemandLoader::marketOptions());
        QCOMPARE(pass(first), DemandLoader::Outcome::PUBLISHED);
        DemandLoader loader(*_s, DemandLoader::marketOptions());
        QString error;
        QVERIFY2(_env.sim.queueAnswer(
                     Json{{"method", "POST"}, {"path", kOwn.toStdString()}, {"delay_ms", 500}}, &error),
                 qPrintable(error));
        _env.sim.clearJournal();
        QSignalSpy done(&loader, &DemandLoader::passFinished);
        QVERIFY(loader.start(false));
        QTRY_COMPARE_WITH_TIMEOUT(_env.sent("POST", kOwn).size(), 1, scaledMs(20000));

        PoolHold pool;
        int turns = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&turns] { ++turns; });
        ticker.start(10);
        // At least a second of turns: the delayed answer is in by then.
        QTRY_VERIFY_WITH_TIMEOUT(turns >= 100, scaledMs(30000));
        const bool waited = done.isEmpty() && _env.sent("POST", kMarket).isEmpty();
        pool.release();
        QVERIFY(waited);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, scaledMs(30000));
        QCOMPARE(done.first().at(1).value<DemandLoader::Outcome>(), DemandLoader::Outcome::PUBLISHED);
        QCOMPARE(_env.sent("POST", kMarket).size(), 1);
    }

    // A loader that goes while its pass waits for the absences leaves that request nothing to write to: the
    // answer comes after the loader went and is dropped (the sanitizer build sees any write into the gone
    // pass), and a new loader's pass runs as usual.
    void goneWhileAbsencesAsked() {
        QString error;
        QVERIFY2(_env.sim.queueAnswer(
                     Json{{"method", "POST"}, {"path", kAbsences.toStdString()}, {"delay_ms", 300}}, &error),
                 qPrintable(error));
        auto loader = std::make_unique<DemandLoader>(*_s, DemandLoader::marketOptions());
        QVERIFY(loader->start(true));
        QTRY_COMPARE_WITH_TIMEOUT(_env.sent("POST", kAbsences).size(), 1, scaledMs(20000));
        loader.reset();
        // The delayed answer arrives and its vacations are picked on the pool meanwhile.
        QTest::qWait(scaledMs(600));
        QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->waitForDone(0), scaledMs(10000));
        QCOMPARE(_env.sent("POST", kMarket).size(), 0);
        DemandLoader again(*_s, DemandLoader::marketOptions());
        QCOMPARE(pass(again), DemandLoader::Outcome::PUBLISHED);
    }

    // A 422 on the assigned-demand request is asked once more without the assignee; a failed assigned request
    // with a working market shows the market alone; both failing changes nothing.
    void failures() {
        DemandLoader loader(*_s, DemandLoader::marketOptions());
        _env.answer("POST", kOwn, 422, Json{{"message", "no"}, {"error", "x"}});
        QCOMPARE(pass(loader), DemandLoader::Outcome::PUBLISHED);
        const QList<Json> own = _env.sent("POST", kOwn);
        QCOMPARE(own.size(), 2);
        QVERIFY(body(own[0])["filters"][0].contains("assignedEmployeeUuids"));
        QVERIFY(!body(own[1])["filters"][0].contains("assignedEmployeeUuids") ||
                body(own[1])["filters"][0]["assignedEmployeeUuids"].empty());

        _env.answer("POST", kOwn, 500, Json{{"message", "boom"}});
        QCOMPARE(pass(loader), DemandLoader::Outcome::PUBLISHED);
        const User& user = _s->users.user();
        for (const Demand& d : _s->demands.demands()) QVERIFY(d.getDemandType(user) != std::nullopt);
        QVERIFY(countOf(_s->demands.demands(), DemandType::NEW, user) > 0);

        const std::vector<Demand> before = _s->demands.demands();
        _env.answer("POST", kOwn, 500, Json{{"message", "boom"}});
        _env.answer("POST", kMarket, 200, Json("not json at all"));
        QCOMPARE(pass(loader), DemandLoader::Outcome::FAILED);
        QCOMPARE(_s->demands.demands().size(), before.size());
        QVERIFY(!loader.busy());
    }

    // A failed bids request fails the pass, on the calendar's loader too: its first load publishes nothing
    // (the lists would offer the shift the user responded to), and the retry 5 s later publishes the lists
    // with the user's bid; a 401 on the bids logs out as one on the demands does.
    void failedBids() {
        ManualClock clock;
        _s->services.setTimeSource(&clock);
        DemandLoader loader(*_s, DemandLoader::calendarOptions());
        _env.answer("POST", kBids, 500, Json{{"message", "boom"}});
        QCOMPARE(pass(loader), DemandLoader::Outcome::FAILED);
        QCOMPARE(_env.sent("POST", kBids).size(), 1);
        QVERIFY(!_s->demands.loaded());
        QVERIFY(_s->demands.demands().empty() && _s->demands.demandsAll().empty());
        QVERIFY(loader.retryPending());

        QSignalSpy done(&loader, &DemandLoader::passFinished);
        clock.advance(DemandLoader::kCalendarRetryMs);
        QVERIFY(done.wait(scaledMs(15000)));
        QCOMPARE(done.first().at(1).value<DemandLoader::Outcome>(), DemandLoader::Outcome::PUBLISHED);
        const std::vector<Demand>& shown = _s->demands.demands();
        const auto bid =
            std::find_if(shown.begin(), shown.end(), [](const Demand& d) { return d.uuid == kOpen12; });
        QVERIFY(bid != shown.end());
        QVERIFY(bid->getDemandType(_s->users.user()) == DemandType::ASSIGNED);

        _s->navigator.push(QStringLiteral("/dashboard"));
        _s->navigator.push(QStringLiteral("/calendar"));
        _env.answer("POST", kBids, 401, Json{{"message", "invalid token"}, {"error", "invalid_token"}});
        QCOMPARE(pass(loader, false), DemandLoader::Outcome::LEFT);
        QCOMPARE(_s->navigator.routes(), QStringList{"/auth"});
    }

    // 401 logs out softly and opens the login over an empty stack; a 403 about the password's expiration
    // opens the renewal; another 403 keeps everything.
    void leaving() {
        DemandLoader loader(*_s, DemandLoader::marketOptions());
        _s->navigator.push(QStringLiteral("/dashboard"));
        _s->navigator.push(QStringLiteral("/demands"));
        _env.answer("POST", kOwn, 403, Json{{"message", "forbidden"}, {"error", "forbidden"}});
        _env.answer("POST", kMarket, 403, Json{{"message", "forbidden"}, {"error", "forbidden"}});
        QCOMPARE(pass(loader), DemandLoader::Outcome::FAILED);
        QCOMPARE(_s->navigator.currentRoute(), QStringLiteral("/demands"));

        _env.answer("POST", kOwn, 403, Json{{"message", "Password expiration: renew"}});
        QCOMPARE(pass(loader), DemandLoader::Outcome::LEFT);
        QCOMPARE(_s->navigator.routes(), QStringList{"/password"});
        QVERIFY(_s->storage.session().isPasswordExpired);

        _env.answer("POST", kOwn, 401, Json{{"message", "invalid token"}, {"error", "invalid_token"}});
        QCOMPARE(pass(loader), DemandLoader::Outcome::LEFT);
        QCOMPARE(_s->navigator.routes(), QStringList{"/auth"});
        QVERIFY(!_s->users.user().uuid);
    }

    // A market filter that narrows (a speciality or an object, the taken shifts' own or another) leaves the
    // all-demand list, which the calendar shows, as the unfiltered pass has it: the shifts taken on the
    // market stay, in the market's pass and in the calendar's alike, in a second pass (which reads nothing)
    // and in the first pass of a new session. The tabs follow the filter, and a shift that collides with one
    // taken on the market is not offered under it either. The one request more is the unfiltered pass's
    // market request, as it sends it.
    void narrowedFilterKeepsEveryShift_data() {
        QTest::addColumn<bool>("calendar");
        QTest::addColumn<QString>("speciality");  // the one checked, or none
        QTest::addColumn<QString>("unit");        // the one checked, or none
        QTest::newRow("market, the shift's speciality") << false << kSeller << QString();
        QTest::newRow("market, another speciality") << false << kCashier << QString();
        QTest::newRow("market, the shift's object") << false << QString() << kMarketUnit;
        QTest::newRow("market, another object") << false << QString() << kRetail;
        QTest::newRow("calendar, another speciality") << true << kCashier << QString();
        QTest::newRow("calendar, another object") << true << QString() << kRetail;
    }
    void narrowedFilterKeepsEveryShift() {
        QFETCH(bool, calendar);
        QFETCH(QString, speciality);
        QFETCH(QString, unit);
        const User& user = _s->users.user();
        const auto options = calendar ? DemandLoader::calendarOptions() : DemandLoader::marketOptions();
        DemandLoader first(*_s, options);
        QCOMPARE(pass(first), DemandLoader::Outcome::PUBLISHED);
        addShiftCollidingWithTheTakenOne();
        if (QTest::currentTestFailed()) return;

        // The unfiltered pass: what the calendar shows, and the market request it sends.
        _env.sim.clearJournal();
        QCOMPARE(pass(first), DemandLoader::Outcome::PUBLISHED);
        const QStringList all = uuids(_s->demands.demandsAll());
        const QStringList shifts = uuids(CalendarScreenState::shownShifts(_s->demands, *user.employee_uuid));
        QVERIFY2(shifts.contains(kTaken14), qPrintable(shifts.join(' ')));
        QVERIFY(!uuids(_s->demands.demands()).contains(kColliding));
        const QList<Json> unfiltered = _env.sent("POST", kMarket);
        QCOMPARE(unfiltered.size(), 1);

        filterBy(speciality, unit);
        DemandLoader loader(*_s, options);
        _env.sim.clearJournal();
        QCOMPARE(pass(loader), DemandLoader::Outcome::PUBLISHED);
        const std::vector<Demand>& tabs = _s->demands.demands();
        QVERIFY(!uuids(tabs).contains(kColliding));
        for (const Demand& d : tabs) {
            const QString of = speciality.isEmpty()
                                   ? (d.unit ? d.unit->uuid.value_or(QString()) : QString())
                                   : (d.speciality ? d.speciality->uuid.value_or(QString()) : QString());
            QVERIFY2(of == (speciality.isEmpty() ? unit : speciality), qPrintable(*d.uuid));
        }
        QCOMPARE(uuids(tabs).contains(kTaken14), speciality == kSeller || unit == kMarketUnit);
        QCOMPARE(uuids(_s->demands.demandsAll()), all);
        QCOMPARE(uuids(CalendarScreenState::shownShifts(_s->demands, *user.employee_uuid)), shifts);
        const QList<Json> market = _env.sent("POST", kMarket);
        QCOMPARE(market.size(), 2);
        QVERIFY(body(market[0]) != body(unfiltered[0]));
        QVERIFY2(body(market[1]) == body(unfiltered[0]), body(market[1]).dump().c_str());

        // The same answers again: nothing is read, the lists stay.
        QCOMPARE(pass(loader, false), DemandLoader::Outcome::PUBLISHED);
        QCOMPARE(loader.passesRead(), 1);
        QCOMPARE(uuids(_s->demands.demandsAll()), all);

        // A new session of the same user: the lists went, the filter stayed; its first pass loads them so.
        _s->demands.forgetLoaded();
        DemandLoader next(*_s, options);
        QCOMPARE(pass(next), DemandLoader::Outcome::PUBLISHED);
        QCOMPARE(uuids(_s->demands.demandsAll()), all);
    }

    // An answer that ends the session, to any request of a pass, ends the pass there, in the market's loader
    // and the calendar's alike: no request after it, nothing published (neither the lists nor the catalogue,
    // the owner unit, the vacations or the marks read before it), and the screen left: a 401 logs out softly
    // and opens the sign-in, a 403 about the password's expiration opens the renewal. The all-demand list's
    // two requests are asked for under a narrowed filter, after the filtered ones.
    void sessionEndedByAnyRequest_data() {
        QTest::addColumn<bool>("calendar");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("skip");  // requests on the path answered as usual before the refused one
        QTest::addColumn<bool>("narrowed");
        QTest::addColumn<int>("status");
        struct Request {
            const char* name;
            const char* method;
            QString path;
            int skip;
            bool narrowed;
        };
        const Request requests[] = {
            {"catalogue", "POST", kCatalogue, 0, false},
            {"owner unit", "GET", kOwnerUnit, 0, false},
            {"absences", "POST", kAbsences, 0, false},
            {"marks", "POST", kMarks, 0, false},
            {"assigned demands", "POST", kOwn, 0, false},
            {"contracts", "POST", kContracts, 0, false},
            {"market demands", "POST", kMarket, 0, false},
            {"bids", "POST", kBids, 0, false},
            {"all-demand request", "POST", kOwn, 1, true},
            {"unfiltered market request", "POST", kMarket, 1, true},
        };
        for (const bool calendar : {false, true})
            for (const int status : {401, 403})
                for (const Request& r : requests)
                    QTest::addRow("%s, %s, %d", calendar ? "calendar" : "market", r.name, status)
                        << calendar << QString::fromLatin1(r.method) << r.path << r.skip << r.narrowed
                        << status;
    }
    void sessionEndedByAnyRequest() {
        QFETCH(bool, calendar);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, skip);
        QFETCH(bool, narrowed);
        QFETCH(int, status);
        DemandLoader loader(*_s, calendar ? DemandLoader::calendarOptions() : DemandLoader::marketOptions());
        if (narrowed) {
            filterBy(kCashier, QString());
            _s->demands.setOrganizations({});  // the pass fetches the catalogue
        }
        _s->navigator.push(QStringLiteral("/dashboard"));
        _s->navigator.push(calendar ? QStringLiteral("/calendar") : QStringLiteral("/demands"));
        const QByteArray verb = method.toLatin1();
        answerAfter(verb.constData(), path, skip);
        _env.answer(verb.constData(), path, status,
                    status == 401
                        ? Json{{"message", "invalid token"}, {"error", "invalid_token"}}
                        : Json{{"message", "Password expiration: renew"}, {"error", "password_expired"}});
        _env.sim.clearJournal();
        QSignalSpy published(&_s->demands, &DemandsProvider::changed);

        QCOMPARE(pass(loader), DemandLoader::Outcome::LEFT);
        QCOMPARE(_env.sent(method, path).size(), skip + 1);
        const std::vector<Json> calls = _env.calls();
        QVERIFY(!calls.empty());
        QCOMPARE(js(calls.back().value("path", Json())), path);
        QCOMPARE(published.count(), 0);
        QVERIFY(!_s->demands.loaded());
        QVERIFY(_s->demands.demands().empty() && _s->demands.demandsAll().empty());
        QVERIFY(_s->demands.marks().empty() && _s->demands.absense().empty());
        QVERIFY(_s->demands.organizations().empty());
        QVERIFY(!_s->demands.ownerUnitUuid());
        QVERIFY(_s->demands.lastAbsenseKey().isEmpty());
        QVERIFY(!loader.busy() && !loader.retryPending());
        if (status == 401) {
            QCOMPARE(_s->navigator.routes(), QStringList{"/auth"});
            QVERIFY(!_s->users.user().uuid);
            QTRY_VERIFY(!QCoro::waitFor(_env.prefs().getToken()).has_value());
        } else {
            QCOMPARE(_s->navigator.routes(), QStringList{"/password"});
            QVERIFY(_s->storage.session().isPasswordExpired);
            QVERIFY(QCoro::waitFor(_env.prefs().getToken()).has_value());
        }
    }

    // Under a narrowed filter, a failed request of the all-demand list (the owner unit's demands or the
    // market's, each without the filter), refused or never answered, fails the pass: the calendar keeps the
    // shifts it showed, the ones taken on the market and the owner unit's that the filter leaves out among
    // them, and no shift colliding with one of them is offered. The failed pass leaves nothing behind: the
    // next one, answered, follows the filter.
    void failedAllDemandRequestKeepsTheShifts_data() {
        QTest::addColumn<bool>("calendar");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("drop");  // the connection closed without an answer, else a 500
        QTest::addColumn<QString>("speciality");
        QTest::addColumn<QString>("unit");
        for (const bool calendar : {true, false}) {
            const char* loader = calendar ? "calendar" : "market";
            for (const bool drop : {false, true}) {
                const char* how = drop ? "no answer" : "500";
                // The taken shift is a seller's: only the unfiltered market request brings it.
                QTest::addRow("%s, unfiltered market request, %s", loader, how)
                    << calendar << kMarket << drop << kCashier << QString();
                // The owner unit's shifts are elsewhere: only the all-demand request brings them.
                QTest::addRow("%s, all-demand request, %s", loader, how)
                    << calendar << kOwn << drop << QString() << kMarketUnit;
            }
        }
    }
    void failedAllDemandRequestKeepsTheShifts() {
        QFETCH(bool, calendar);
        QFETCH(QString, path);
        QFETCH(bool, drop);
        QFETCH(QString, speciality);
        QFETCH(QString, unit);
        const User& user = _s->users.user();
        DemandLoader loader(*_s, calendar ? DemandLoader::calendarOptions() : DemandLoader::marketOptions());
        QCOMPARE(pass(loader), DemandLoader::Outcome::PUBLISHED);
        addShiftCollidingWithTheTakenOne();
        if (QTest::currentTestFailed()) return;
        QCOMPARE(pass(loader), DemandLoader::Outcome::PUBLISHED);
        const QStringList all = uuids(_s->demands.demandsAll());
        const QStringList tabs = uuids(_s->demands.demands());
        const QStringList shifts = uuids(CalendarScreenState::shownShifts(_s->demands, *user.employee_uuid));
        QVERIFY(all.contains(kTaken14) && !tabs.contains(kColliding));

        filterBy(speciality, unit);
        answerAfter("POST", path, 1);
        _env.rawAnswer("POST", path.toLatin1().constData(), 500, QStringLiteral("{\"message\":\"boom\"}"),
                       drop);
        _env.sim.clearJournal();
        QCOMPARE(pass(loader), DemandLoader::Outcome::FAILED);
        QCOMPARE(_env.sent("POST", path).size(), 2);
        QCOMPARE(uuids(_s->demands.demandsAll()), all);
        QCOMPARE(uuids(CalendarScreenState::shownShifts(_s->demands, *user.employee_uuid)), shifts);
        QCOMPARE(uuids(_s->demands.demands()), tabs);
        QVERIFY(!loader.retryPending());

        QCOMPARE(pass(loader), DemandLoader::Outcome::PUBLISHED);
        QCOMPARE(uuids(_s->demands.demandsAll()), all);
        QVERIFY(!uuids(_s->demands.demands()).contains(kColliding));
        for (const Demand& d : _s->demands.demands()) {
            const QString of = speciality.isEmpty()
                                   ? (d.unit ? d.unit->uuid.value_or(QString()) : QString())
                                   : (d.speciality ? d.speciality->uuid.value_or(QString()) : QString());
            QVERIFY2(of == (speciality.isEmpty() ? unit : speciality), qPrintable(*d.uuid));
        }
    }

    // The calendar's loader runs one pass at a time; against a failing platform it waits 5 s before trying
    // again while nothing is loaded, and a redraw meanwhile starts nothing.
    void calendarRetry() {
        ManualClock clock;
        _s->services.setTimeSource(&clock);
        DemandLoader loader(*_s, DemandLoader::calendarOptions());
        _env.answer("POST", kOwn, 500, Json{{"message", "boom"}}, 2);
        _env.answer("POST", kMarket, 500, Json{{"message", "boom"}}, 2);
        QCOMPARE(pass(loader), DemandLoader::Outcome::FAILED);
        QVERIFY(loader.retryPending());
        for (int i = 0; i < 8; ++i) QVERIFY(!loader.start(true));
        QCOMPARE(loader.passesStarted(), 1);

        QSignalSpy done(&loader, &DemandLoader::passFinished);
        clock.advance(DemandLoader::kCalendarRetryMs - 1);
        QCOMPARE(loader.passesStarted(), 1);
        clock.advance(1);
        QCOMPARE(loader.passesStarted(), 2);
        QVERIFY(done.wait(scaledMs(15000)));
        QCOMPARE(done.first().at(1).value<DemandLoader::Outcome>(), DemandLoader::Outcome::FAILED);
        QVERIFY(loader.retryPending());
        clock.advance(DemandLoader::kCalendarRetryMs);
        QVERIFY(done.wait(scaledMs(15000)));
        QCOMPARE(done.last().at(1).value<DemandLoader::Outcome>(), DemandLoader::Outcome::PUBLISHED);
        QVERIFY(!loader.retryPending());
        QVERIFY(_s->demands.loaded());
        QCOMPARE(_env.sent("POST", kOwn).size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestDemandLoader)
#include "tst_demand_loader.moc"
