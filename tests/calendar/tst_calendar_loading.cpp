// The calendar screen's loading against the simulator over real HTTPS: with the demand answers failing it
// keeps its loading page and tries again only every 5 s, however often the repository notifies or the screen
// is redrawn; once the simulator answers, the demo employee's shifts, vacation and marks are shown, and a
// silent reload rebuilds the appointments.
#include "app_test_env.h"
#include "manual_clock.h"

#include <QSignalSpy>

#include "calendar/calendar_screen_state.h"
#include "demands/demand_loader.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {
const QString kOwn = QStringLiteral("/quarnApi/demand-aggregate-filter");
const QString kMarket = QStringLiteral("/quarnApi/demand-aggregate-market-filter");
}  // namespace

class TstCalendarLoading : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::unique_ptr<OwnServices> _s;

private slots:
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }

    void init() {
        _env.fresh();
        QVERIFY(_env.signInDemo());
        _s = std::make_unique<OwnServices>(_env.storage, _env.dir.path());
        QVERIFY(_env.prefs().getUser());
        _s->users.setUser(*_env.prefs().getUser());
        const QDateTime now = _s->clocks.device.now();
        _s->demands.setDate(now.addDays(-20), now.addDays(20));
        _env.sim.clearJournal();
    }
    void cleanup() { _s.reset(); }

    void failingServerIsNotHammered() {
        _env.answer("POST", kOwn, 500, Json{{"message", "down"}}, 100);
        _env.answer("POST", kMarket, 500, Json{{"message", "down"}}, 100);
        ManualClock clock;
        _s->services.setTimeSource(&clock);
        CalendarScreenState screen(*_s);
        screen.start();
        QCOMPARE(screen.passesStarted(), 1);
        // Redraws and repository notifications while the first pass fails, then every 100 ms of the 5 s its
        // retry waits, but the last.
        auto redraw = [&] {
            emit _s->repository.changed();
            screen.refresh();
            return screen.loader()->retryPending();
        };
        QTRY_VERIFY_WITH_TIMEOUT(redraw(), scaledMs(20000));
        for (int ms = 100; ms < DemandLoader::kCalendarRetryMs; ms += 100) {
            clock.advance(100);
            redraw();
        }
        QVERIFY(!screen.loaded());
        QCOMPARE(screen.passesStarted(), 1);
        const size_t firstPass = _env.sent("POST", kOwn).size();
        QVERIFY(firstPass >= 1);
        // The retry comes 5 s after the failure, and only it.
        clock.advance(100);
        QCOMPARE(screen.passesStarted(), 2);
        QVERIFY(!screen.loaded());
        QTRY_COMPARE_WITH_TIMEOUT(size_t(_env.sent("POST", kOwn).size()), 2 * firstPass, scaledMs(3000));
        QVERIFY(screen.calendar()->appointments().empty());
    }

    void loadsTheDemoCalendar() {
        CalendarScreenState screen(*_s);
        QSignalSpy passes(&screen, &CalendarScreenState::passFinished);
        screen.start();
        QTRY_VERIFY_WITH_TIMEOUT(screen.loaded(), scaledMs(20000));
        QTRY_VERIFY(!passes.isEmpty());
        const QString me = _s->users.user().employee_uuid.value_or(QString());
        const std::vector<Demand> shown = CalendarScreenState::shownShifts(_s->demands, me);
        QVERIFY(!shown.empty());
        const auto& list = screen.calendar()->appointments();
        QVERIFY(std::any_of(list.begin(), list.end(),
                            [](const Appointment& a) { return a.kind == EntryKind::SHIFT; }));
        QVERIFY(_env.lines.contains(QStringLiteral("Length = %1").arg(shown.size())));

        // A silent reload that changes nothing still rebuilds the appointments, once.
        const int before = screen.calendar()->revision();
        const auto builds = [this] {
            const QStringList caught = _env.lines.all();
            return std::count_if(caught.begin(), caught.end(),
                                 [](const QString& l) { return l.startsWith(QLatin1String("Length = ")); });
        };
        const auto buildsBefore = builds();
        passes.clear();
        screen.silentRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(!passes.isEmpty(), scaledMs(20000));
        QVERIFY(screen.calendar()->revision() != before);
        QCOMPARE(builds() - buildsBefore, 1);
    }
};

QTEST_MAIN(TstCalendarLoading)
#include "tst_calendar_loading.moc"
