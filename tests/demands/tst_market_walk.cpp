// The employee's road through the demand market and the shift calendar, walked in the real program against
// the simulator by taps: from the dashboard's card to the three tabs with their counts, a respond on a card,
// the detail with its map, tasks and withdraw, a change made on the simulator that shows at once, the filters
// by period, speciality and object and their undo, the shifts taken on the market kept in the calendar under
// the market's filter; then the calendar in its five views, a shift and a day's marks, night shifts hidden by
// the filter, and a failing server that leaves the loading page unhammered.
// PELWICK_WALK_SHOTS=<dir> keeps a picture of each step.
#include "app_test_env.h"
#include "manual_clock.h"
#include "platform/clocks.h"
#include "walk.h"

#include "calendar/calendar_screen_state.h"
#include "calendar/calendar_view_state.h"
#include "demands/demand_list_model.h"
#include "demands/demand_loader.h"
#include "demands/demands_screen_state.h"
#include "platform/device_clock.h"
#include "platform/monotonic_clock.h"
#include "state/demands_provider.h"

#include <QDate>
#include <QJSValue>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimeZone>

#include <ctime>

using namespace darnovi;
using namespace darnovi::test;

namespace {
const QString kOwnPass = QStringLiteral("/quarnApi/demand-aggregate-filter");
const QString kMarketPass = QStringLiteral("/quarnApi/demand-aggregate-market-filter");
}  // namespace

class TestMarketWalk : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    ManualClock _clock;  // outlives the program, whose waits may run on it
    Walk _walk{QStringLiteral("market")};

    QString route() const { return _walk.navigator().currentRoute(); }
    DemandsScreenState* market() const { return _walk.object<DemandsScreenState>("demandsState"); }
    void noWarnings() {
        const QStringList w = Walk::takeWarnings();
        QVERIFY2(w.isEmpty(), qPrintable(w.join('\n')));
    }
    // The tab's model and the row of the demand whose uuid ends so; -1 when it is not listed.
    DemandListModel* tabModel(int tab) const {
        QObject* list = _walk.object(QStringLiteral("demandList%1").arg(tab));
        return list ? list->findChild<DemandListModel*>() : nullptr;
    }
    int rowOf(int tab, const QString& uuidEnd) const {
        DemandListModel* model = tabModel(tab);
        for (int row = 0; model && row < model->rowCount(); ++row)
            if (model->demandAt(row).uuid.value_or(QString()).endsWith(uuidEnd)) return row;
        return -1;
    }
    // The card of that row in the shown tab, scrolled into view.
    QQuickItem* card(int tab, int row) {
        QObject* list = _walk.object(QStringLiteral("demandList%1").arg(tab));
        auto* view = list ? list->findChild<QQuickItem*>(QStringLiteral("demandListView")) : nullptr;
        if (!view) return nullptr;
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1 /* Center */));
        QQuickItem* delegate = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, row));
        return delegate;
    }
    // The visible item of that name inside `scope`.
    static QQuickItem* inside(QQuickItem* scope, const char* name) {
        if (!scope) return nullptr;
        for (QQuickItem* i : scope->findChildren<QQuickItem*>(QString::fromLatin1(name)))
            if (i->isVisible() && i->width() > 0) return i;
        return nullptr;
    }
    // The in-month cell of that day in the period dialog's grid, turning its pages forward as needed.
    static void cellsOf(QQuickItem* from, QList<QQuickItem*>& out) {
        for (QQuickItem* child : from->childItems()) {
            if (child->property("edge").isValid()) out << child;
            cellsOf(child, out);
        }
    }
    // Today by the program's device clock.
    QDate programToday() { return engineServices(_walk.view()).clocks().device.today(); }
    // The calendar from the dashboard's card, once it is loaded; null when it did not come.
    CalendarScreenState* openCalendar() {
        // Back to the dashboard first when a failed step before stopped elsewhere.
        for (int i = 0; i < 4 && route() != QLatin1String("/dashboard"); ++i) _walk.tap("backButton", 2000);
        if (!_walk.tap("calendarCard")) return nullptr;
        CalendarScreenState* calendar = nullptr;
        // What the wait found is read below.
        [[maybe_unused]] const bool found = QTest::qWaitFor(
            [&] {
                calendar = _walk.object<CalendarScreenState>("calendarState");
                return route() == QLatin1String("/calendar") && calendar && calendar->loaded();
            },
            scaledMs(20000));
        return calendar && calendar->loaded() ? calendar : nullptr;
    }
    // The market from the dashboard's card, once its pass has shown.
    void openMarket() {
        for (int i = 0; i < 4 && route() != QLatin1String("/dashboard"); ++i) _walk.tap("backButton", 2000);
        QVERIFY(_walk.tap("demandsCard"));
        QTRY_COMPARE(route(), QStringLiteral("/demands"));
        QTRY_VERIFY_WITH_TIMEOUT(market() && market()->loaded(), Walk::stepMs());
        QVERIFY(_walk.waitFor("demandTabs"));
    }
    // The market's filter reset and applied: back on the market, its filter dot gone.
    void resetFilter() {
        QVERIFY(_walk.tap("filtersButton"));
        QTRY_COMPARE(route(), QStringLiteral("/filter"));
        QVERIFY(_walk.tap("resetButton"));
        QVERIFY(_walk.tap("applyButton"));
        QTRY_COMPARE(route(), QStringLiteral("/demands"));
        QTRY_VERIFY(!_walk.shown("filterDot"));
    }
    // In the market's filter (after its reset when asked), the entry of that text checked in the list of
    // that row, and the filter applied: back on the market once its pass has shown.
    void setFilter(const char* row, const QString& entry, bool reset = false) {
        QVERIFY(_walk.tap("filtersButton"));
        QTRY_COMPARE(route(), QStringLiteral("/filter"));
        if (reset) QVERIFY(_walk.tap("resetButton"));
        QVERIFY(_walk.tap(row));
        QTRY_COMPARE(route(), QStringLiteral("/choosefilter"));
        QVERIFY(_walk.waitFor("choiceBox"));
        QTRY_VERIFY2(_walk.withText(entry), qPrintable(entry));
        QVERIFY2(_walk.tapItem(_walk.withText(entry)), qPrintable(entry));
        QTRY_VERIFY([this] {
            const QList<QObject*> boxes = _walk.all("choiceBox");
            return std::any_of(boxes.begin(), boxes.end(),
                               [](QObject* b) { return b->property("checked").toBool(); });
        }());
        QVERIFY(_walk.tap("chooseBack"));
        QTRY_COMPARE(route(), QStringLiteral("/filter"));
        QVERIFY(_walk.tap("applyButton"));
        QTRY_COMPARE(route(), QStringLiteral("/demands"));
        QTRY_VERIFY_WITH_TIMEOUT(_walk.shown("filterDot"), Walk::stepMs());
        QTRY_VERIFY_WITH_TIMEOUT(market()->loaded() && !market()->busy(), Walk::stepMs());
    }
    // The calendar from the dashboard holds the shifts taken on the market (the demo's on the 5th day after
    // today, and before it when that day is in this month, and the one taken on the 7th day after), and
    // still does after its own reload.
    void calendarHoldsTheTakenShifts() {
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/dashboard"));
        CalendarScreenState* calendar = openCalendar();
        QVERIFY(calendar);
        const auto shown = [calendar] {
            QStringList out;
            for (const Demand& d : calendar->calendar()->input().demands)
                out << d.uuid.value_or(QString()).right(4);
            return out;
        };
        QStringList taken{"0014", "0010"};
        if (programToday().addDays(-5).month() == programToday().month()) taken << "0015";
        for (int reload = 0; reload < 2; ++reload) {
            const QStringList now = shown();
            for (const QString& uuid : taken) QVERIFY2(now.contains(uuid), qPrintable(now.join(' ')));
            if (reload) break;
            // The calendar's own pass (its 30 s reload), under the market's filter.
            QSignalSpy passed(calendar, &CalendarScreenState::passFinished);
            calendar->silentRefresh();
            QVERIFY(passed.wait(Walk::stepMs()));
        }
        _walk.shot("calendar_taken");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/dashboard"));
    }
    // A click at `at` (item coordinates) inside the item, once no page is moving.
    bool tapAt(QQuickItem* item, QPointF at) {
        if (!item || !_walk.waitFor(item->objectName())) return false;
        QTest::mouseClick(&_walk.window(), Qt::LeftButton, Qt::NoModifier, item->mapToScene(at).toPoint());
        return true;
    }
    // The page on top of the navigator's stack.
    QQuickItem* pageOnTop() const {
        auto* stack = _walk.window().contentItem()->findChild<QQuickItem*>(QStringLiteral("navigatorStack"));
        return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    }
    // The text of the item of that name on the page on top; empty when it has none.
    QString textOnTop(const char* name) const {
        QQuickItem* item = inside(pageOnTop(), name);
        return item ? item->property("text").toString() : QString();
    }
    // The back button of the page on top: a page below may keep one that counts as shown (slow builds).
    bool tapBackOnTop() {
        return _walk.waitFor("backButton") && _walk.tapItem(inside(pageOnTop(), "backButton"));
    }
    bool listed(const QString& uuidEnd) {
        for (const Demand& d : engineServices(_walk.view()).demands().demands())
            if (d.uuid.value_or(QString()).endsWith(uuidEnd)) return true;
        return false;
    }
    // The shift entries the schedule view lists for its month, by the rows it draws from.
    int scheduleShifts() const {
        QQuickItem* schedule = _walk.item("scheduleView");
        int count = 0;
        if (!schedule) return -1;
        QVariant rows = schedule->property("model");
        if (rows.metaType() == QMetaType::fromType<QJSValue>()) rows = rows.value<QJSValue>().toVariant();
        for (const QVariant& row : rows.toList())
            for (const QVariant& entry : row.toMap().value("entries").toList())
                if (entry.toMap().value("kind").toString() == QLatin1String("shift")) ++count;
        return count;
    }
    QQuickItem* dayCell(QDate day) {
        for (int turn = 0; turn < 3; ++turn) {
            QQuickItem* grid = _walk.item("monthGrid");
            if (!grid) return nullptr;
            if (grid->property("month").toInt() == day.month() - 1 &&
                grid->property("year").toInt() == day.year()) {
                QList<QQuickItem*> cells;
                cellsOf(grid, cells);
                for (QQuickItem* cell : cells)
                    if (cell->opacity() == 1.0)
                        for (QQuickItem* label : cell->childItems())
                            if (label->property("text").toString() == QString::number(day.day())) return cell;
                return nullptr;
            }
            // The page turns on the click; what the wait found is read at the next turn of the loop.
            const int shown = grid->property("month").toInt();
            _walk.tapItem(_walk.withText(QStringLiteral("›")));
            [[maybe_unused]] const bool turned = QTest::qWaitFor(
                [&] {
                    QQuickItem* now = _walk.item("monthGrid");
                    return now && now->property("month").toInt() != shown;
                },
                Walk::stepMs());
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        // The demo's shifts are set in Moscow time; its night shift is a night shift there.
        qputenv("TZ", "Europe/Moscow");
        tzset();
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.fresh();
        QVERIFY(signInPastPinOffer(_env));
        QString error;
        QVERIFY2(_walk.open(_env, &error), qPrintable(error));
        _walk.navigator().pushAndClear("/dashboard");
        QVERIFY(_walk.waitFor("demandsCard", 30000));
    }
    void cleanupTestCase() { _walk.close(); }

    // Right after the sign-in, with the server failing, the calendar keeps its loading page, and retries no
    // sooner than every 5 s (of the program's waits, on a clock the walk moves).
    void failingServerKeepsTheLoadingPage() {
        // Two failing answers per pass request: the first pass and its one retry.
        _env.answer("POST", kOwnPass, 500, Json{{"message", "down"}}, 2);
        _env.answer("POST", kMarketPass, 500, Json{{"message", "down"}}, 2);
        _env.sim.clearJournal();
        AppServices* services = AppServices::of(&_walk.view().engine()->qmlEngine());
        QVERIFY(services);
        services->setTimeSource(&_clock);
        const auto systemTime = qScopeGuard([services] { services->setTimeSource(nullptr); });
        QVERIFY(_walk.tap("calendarCard"));
        QTRY_COMPARE(route(), QStringLiteral("/calendar"));
        QVERIFY(_walk.waitFor("calendarProgress"));
        auto* calendar = _walk.object<CalendarScreenState>("calendarState");
        QVERIFY(calendar && calendar->loader());
        // 7 s of redraws: the first pass and its one retry 5 s after the failure, no more.
        QTRY_VERIFY_WITH_TIMEOUT(calendar->loader()->retryPending(), Walk::stepMs());
        QCOMPARE(calendar->passesStarted(), 1);
        _clock.advance(DemandLoader::kCalendarRetryMs - 1);
        QCOMPARE(calendar->passesStarted(), 1);
        _clock.advance(1);
        QCOMPARE(calendar->passesStarted(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(calendar->loader()->retryPending(), Walk::stepMs());
        _clock.advance(7000 - DemandLoader::kCalendarRetryMs);
        QVERIFY(_walk.shown("calendarProgress"));
        QVERIFY(!_walk.object("calendarBody")->property("item").value<QObject*>());
        QVERIFY2(calendar->passesStarted() <= 2, qPrintable(QString::number(calendar->passesStarted())));
        // The two retries go out on their own, the market's a little after the own one in a slow build.
        QTRY_COMPARE_WITH_TIMEOUT(_env.sent("POST", kOwnPass).size(), 2, scaledMs(5000));
        QTRY_COMPARE_WITH_TIMEOUT(_env.sent("POST", kMarketPass).size(), 2, scaledMs(5000));
        _walk.shot("calendar_failing");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/dashboard"));
        Walk::takeWarnings();  // the failed passes are logged as such
    }
    // The market from the dashboard's card: the three tabs with their counts on their labels.
    void marketWithCounts() {
        _walk.shot("dashboard");
        QVERIFY(_walk.tap("demandsCard"));
        QTRY_COMPARE(route(), QStringLiteral("/demands"));
        QTRY_VERIFY_WITH_TIMEOUT(market() && market()->loaded(), scaledMs(20000));
        QVERIFY(_walk.waitFor("demandTabs"));
        QVERIFY(market()->newCount() > 0 && market()->assignedCount() > 0 && market()->acceptedCount() > 0);
        const int counts[] = {market()->newCount(), market()->assignedCount(), market()->acceptedCount()};
        int tab = 0;
        for (const char* name : {"tabNew", "tabAssigned", "tabAccepted"}) {
            QQuickItem* badge = inside(_walk.item(name), "badgeBox");
            QVERIFY2(badge, name);
            QVERIFY2(_walk.withText(QString::number(counts[tab++])), name);
        }
        _walk.shot("market");
        noWarnings();
    }

    // A respond on a card of "Новые" (one that waits for confirmation): the card says so, and "Отклики"
    // counts it.
    void respondOnACard() {
        QVERIFY(market());
        const int assigned = market()->assignedCount();
        const int row = rowOf(0, QStringLiteral("0009"));
        QVERIFY(row >= 0);
        QQuickItem* c = card(0, row);
        QVERIFY(c);
        QQuickItem* respond = inside(c, "respondButton");
        QVERIFY(respond);
        QVERIFY(_walk.tapItem(respond));
        QTRY_VERIFY_WITH_TIMEOUT(inside(card(0, rowOf(0, "0009")), "stateText") || rowOf(0, "0009") < 0,
                                 scaledMs(15000));
        _walk.shot("responded");
        QTRY_COMPARE_WITH_TIMEOUT(market()->assignedCount(), assigned + 1, scaledMs(35000));
        noWarnings();
    }

    // The detail of the responded demand from "Отклики": the object with its map and the withdraw there.
    void detailWithMapAndWithdraw() {
        QVERIFY(market());
        QVERIFY(_walk.tap("tabAssigned"));
        QTRY_COMPARE(market()->currentTab(), 1);
        int row = -1;
        QTRY_VERIFY((row = rowOf(1, "0009")) >= 0);
        const int assigned = market()->assignedCount();
        QVERIFY(_walk.tapItem(inside(card(1, row), "cardSpeciality")));
        QTRY_COMPARE(route(), QStringLiteral("/demand"));
        QVERIFY(_walk.waitFor("detailTitle"));
        QVERIFY(_walk.waitFor("objectCard"));
        QVERIFY(_walk.waitFor("mapPreview"));
        QVERIFY(_walk.waitFor("withdrawButton"));
        _walk.shot("detail");
        QVERIFY(_walk.tap("withdrawButton"));
        QTRY_VERIFY_WITH_TIMEOUT(_walk.shown("respondButton"), scaledMs(15000));
        _walk.shot("withdrawn");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/demands"));
        QTRY_COMPARE_WITH_TIMEOUT(market()->assignedCount(), assigned - 1, scaledMs(15000));
        noWarnings();
    }

    // An assigned shift with tasks in "Назначено": its detail lists the tasks.
    void detailWithTasks() {
        QVERIFY(market());
        QVERIFY(_walk.tap("tabAccepted"));
        QTRY_COMPARE(market()->currentTab(), 2);
        int row = -1;
        QTRY_VERIFY((row = rowOf(2, "0014")) >= 0);
        QVERIFY(_walk.tapItem(inside(card(2, row), "cardSpeciality")));
        QTRY_COMPARE(route(), QStringLiteral("/demand"));
        QVERIFY(_walk.waitFor("operationsItem"));
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.text("operationsText").isEmpty(), scaledMs(15000));
        _walk.shot("detail_tasks");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/demands"));
        QVERIFY(_walk.tap("tabNew"));
        QTRY_COMPARE(market()->currentTab(), 0);
        noWarnings();
    }

    // A demand put on the market behind the client's back shows at once by the demand event, also when the
    // event comes right after another one has run a pass (sooner than the channel passes events on).
    void simulatorChangeShows() {
        QVERIFY(market());
        AppServices* services = AppServices::of(&_walk.view().engine()->qmlEngine());
        QVERIFY(services);
        ApiRepoProvider& repo = services->repository();
        const auto sinceEvent = [&repo, services] {
            return services->clocks().monotonic.nowMs() - repo.demandChannel().lastEventMs();
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            repo.demandChannel().isConnected() && sinceEvent() > DemandChannel::kEventGapMs, scaledMs(15000));
        QSignalSpy passes(market(), &DemandsScreenState::passFinished);
        QVERIFY(_env.sim.pushFrame(QStringLiteral("/ws"),
                                   QStringLiteral(R"({"event":"demand.update_event","data":{}})")) >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(!passes.isEmpty(), scaledMs(15000));
        // The pass reopens the channel; the demand comes as soon as the new one is up.
        QTRY_VERIFY_WITH_TIMEOUT(repo.demandChannel().isConnected(), scaledMs(15000));
        const int before = market()->newCount();
        // On a day without an own shift (one that collides with an own shift is not offered).
        const QDateTime begin(programToday().addDays(13), QTime(10, 0), QTimeZone(3 * 3600));
        const auto iso = [](const QDateTime& t) { return t.toString(Qt::ISODate).toStdString(); };
        const Json created{{"create",
                            {{"uuid", "d1e2f3a4-0000-4000-8000-600000000099"},
                             {"serial_number", "990"},
                             {"owner_uuid", "0f6a1c2e-3b4d-4e5f-8a9b-100000000004"},
                             {"object_uuid", "7a1b3c40-0000-4000-8000-400000000001"},
                             {"unit_uuid", "0f6a1c2e-3b4d-4e5f-8a9b-100000000004"},
                             {"speciality_uuid", "3e8f1b50-0000-4000-8000-500000000001"},
                             {"status", "wait_on_market"},
                             {"performer_type", "market"},
                             {"date", begin.date().toString(Qt::ISODate).toStdString()},
                             {"begin", iso(begin)},
                             {"end", iso(begin.addSecs(4 * 3600))},
                             {"market_uuids", {"e5f6a7b8-0000-4000-8000-800000000001"}}}}};
        const test::HttpResult r =
            _env.sim.request("POST", "/__sim/demand", QByteArray::fromStdString(created.dump()),
                             {{"Content-Type", "application/json"}});
        QVERIFY2(r.status == 200, r.body.constData());
        // By the event, within seconds: not left to the next 30 s pass.
        QTRY_COMPARE_WITH_TIMEOUT(market()->newCount(), before + 1, scaledMs(10000));
        QTRY_VERIFY(rowOf(0, "600000000099") >= 0);
        _walk.shot("sim_change");
        noWarnings();
    }

    // A demand deleted while its detail has another screen on top (the full map): the detail goes with it,
    // and back from the map lands on the market, not on a detail whose actions would still act.
    void detailLeavesWithItsDemand() {
        QVERIFY(market());
        // Its own detail: a pass that moves the rows under the finger (slow builds) opens a neighbour's, and
        // a user then goes back and taps again.
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            int row = -1;
            QTRY_VERIFY_WITH_TIMEOUT(!market()->busy() && (row = rowOf(0, "600000000099")) >= 0,
                                     Walk::stepMs());
            QVERIFY(_walk.tapItem(inside(card(0, row), "cardSpeciality")));
            QTRY_COMPARE(route(), QStringLiteral("/demand"));
            // The title of the detail on top once it stands (the page that went can still be found while it
            // is taken down).
            QString title;
            QTRY_VERIFY_WITH_TIMEOUT(!_walk.stackBusy() && !(title = textOnTop("detailTitle")).isEmpty(),
                                     Walk::stepMs());
            opened = title.endsWith(QLatin1String("990"));
            if (!opened) {
                QVERIFY(tapBackOnTop());
                QTRY_VERIFY2(
                    route() == QLatin1String("/demands"),
                    qPrintable(_walk.navigator().routes().join(' ') + " / " + _walk.text("detailTitle")));
            }
        }
        QVERIFY2(opened, qPrintable(_walk.text("detailTitle")));
        QVERIFY(_walk.tap("mapPreview"));
        QTRY_COMPARE(route(), QStringLiteral("/demandfullmap"));
        QVERIFY(_walk.waitFor("mapTitle"));
        const Json removed{{"uuid", "d1e2f3a4-0000-4000-8000-600000000099"}, {"remove", true}};
        QCOMPARE(_env.sim
                     .request("POST", "/__sim/demand", QByteArray::fromStdString(removed.dump()),
                              {{"Content-Type", "application/json"}})
                     .status,
                 200);
        // At once by the event; at the latest by the market's next 30 s pass.
        QTRY_VERIFY_WITH_TIMEOUT(!listed("600000000099"), scaledMs(35000));
        QCOMPARE(route(), QStringLiteral("/demandfullmap"));
        _walk.shot("deleted_under_map");
        QVERIFY(tapBackOnTop());
        QTRY_COMPARE(route(), QStringLiteral("/demands"));
        QVERIFY(_walk.waitFor("demandTabs"));
        QCOMPARE(_walk.navigator().routes().count(QStringLiteral("/demand")), 0);
        QTRY_VERIFY(rowOf(0, "600000000099") < 0);
        noWarnings();
    }

    // Filters: a period of the next three days, one speciality and one object; the dot shows and the tab
    // narrows; reset and apply bring the whole market back.
    void filtersWithUndo() {
        QVERIFY(market());
        const int all = market()->newCount();
        QVERIFY(!_walk.shown("filterDot"));
        QVERIFY(_walk.tap("filtersButton"));
        QTRY_COMPARE(route(), QStringLiteral("/filter"));
        QVERIFY(_walk.waitFor("periodRow"));
        _walk.shot("filter");

        QVERIFY(_walk.tap("periodRow"));
        QVERIFY(_walk.waitFor("monthGrid"));
        const QDate today = programToday();
        QVERIFY(_walk.tapItem(dayCell(today)));
        QVERIFY(_walk.tapItem(dayCell(today.addDays(3))));
        _walk.shot("period");
        QVERIFY(_walk.tap("saveButton"));
        QTRY_VERIFY(!_walk.shown("monthGrid"));

        for (const char* row : {"specialitiesRow", "objectsRow"}) {
            QVERIFY(_walk.tap(row));
            QTRY_COMPARE(route(), QStringLiteral("/choosefilter"));
            QVERIFY(_walk.waitFor("choiceBox"));
            QVERIFY(_walk.tapItem(_walk.waitFor("choiceBox")->parentItem()));
            QTRY_VERIFY(_walk.item("choiceBox")->property("checked").toBool() ||
                        !_walk.all("choiceBox").isEmpty());
            _walk.shot(QString::fromLatin1(row) + "_choice");
            QVERIFY(_walk.tap("chooseBack"));
            QTRY_COMPARE(route(), QStringLiteral("/filter"));
        }
        _walk.shot("filter_set");
        QVERIFY(_walk.tap("applyButton"));
        QTRY_COMPARE(route(), QStringLiteral("/demands"));
        QTRY_VERIFY_WITH_TIMEOUT(_walk.shown("filterDot"), scaledMs(15000));
        QTRY_VERIFY_WITH_TIMEOUT(market()->loaded() && market()->newCount() < all, scaledMs(20000));
        _walk.shot("filtered");

        WALK(resetFilter());
        QTRY_COMPARE_WITH_TIMEOUT(market()->newCount(), all, scaledMs(20000));
        _walk.shot("unfiltered");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/dashboard"));
        noWarnings();
    }

    // The shifts taken on the market stay in the calendar whatever the market's filter: a respond on a
    // seller's shift (assigned at once) under a filter by the shift's own speciality, then a filter by
    // another object; the market's tabs follow each filter, the calendar (as the market's pass left it, and
    // after its own reload) holds every taken shift.
    void takenShiftsStayInTheCalendar() {
        WALK(openMarket());
        WALK(setFilter("specialitiesRow", QStringLiteral("Продавец-консультант")));
        // Sellers only: the cashier's open shift is not offered, the seller's are.
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(0, "0009") < 0 && rowOf(0, "0010") >= 0, Walk::stepMs());
        const int row = rowOf(0, "0010");
        QVERIFY(_walk.tapItem(inside(card(0, row), "respondButton")));
        // Assigned at once: the next pass lists it among the user's shifts.
        QVERIFY(_walk.tap("tabAccepted"));
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(2, "0010") >= 0 && rowOf(2, "0014") >= 0, scaledMs(35000));
        QVERIFY(rowOf(2, "0006") < 0);  // the user's own shift as a cashier
        _walk.shot("taken_under_filter");
        WALK(calendarHoldsTheTakenShifts());

        WALK(openMarket());
        WALK(setFilter("objectsRow", QStringLiteral("г. Москва, Тверская ул., д. 12"), true));
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(2, "0006") >= 0 && rowOf(2, "0014") < 0 && rowOf(2, "0010") < 0,
                                 Walk::stepMs());
        WALK(calendarHoldsTheTakenShifts());

        WALK(openMarket());
        WALK(resetFilter());
        QTRY_VERIFY_WITH_TIMEOUT(market()->loaded() && rowOf(2, "0006") >= 0 && rowOf(2, "0014") >= 0,
                                 Walk::stepMs());
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/dashboard"));
        noWarnings();
    }

    // The calendar from the dashboard: the five views from its menu, a shift's short view, a day's marks,
    // and night shifts hidden by the filter.
    void calendarViewsShiftMarksAndFilter() {
        QVERIFY(_walk.tap("calendarCard"));
        QTRY_COMPARE(route(), QStringLiteral("/calendar"));
        auto* calendar = _walk.object<CalendarScreenState>("calendarState");
        QVERIFY(calendar);
        QTRY_VERIFY_WITH_TIMEOUT(calendar->loaded(), scaledMs(20000));
        QVERIFY(_walk.waitFor("monthView"));
        _walk.shot("calendar_month");

        const char* parts[] = {"monthView", "timeSlotView", "timeSlotView", "timeSlotView", "scheduleView"};
        for (int view : {1, 2, 3, 4, 0}) {
            QVERIFY(_walk.tap("viewMenuButton"));
            QVERIFY(_walk.tap(QStringLiteral("viewMenuItem%1").arg(view)));
            QTRY_COMPARE(calendar->calendar()->viewIndex(), view);
            QVERIFY2(_walk.waitFor(parts[view]), parts[view]);
            _walk.shot(QStringLiteral("calendar_view%1").arg(view));
        }

        // Today's shift in the month view opens its short view.
        QQuickItem* shift = nullptr;
        QTRY_VERIFY((shift = _walk.item("shiftEntry")) != nullptr);
        QVERIFY(_walk.tapItem(shift));
        QTRY_COMPARE(route(), QStringLiteral("/demandmini"));
        QTRY_VERIFY(!_walk.text("miniTitle").isEmpty());
        _walk.shot("demand_mini");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/calendar"));

        // A day's marks outside a shift, in the list view, open the list of those marks.
        QVERIFY(_walk.tap("viewMenuButton"));
        QVERIFY(_walk.tap("viewMenuItem4"));
        QVERIFY(_walk.tap("marksEntry"));
        QTRY_COMPARE(route(), QStringLiteral("/markslist"));
        QVERIFY(_walk.waitFor("markBeginHalf0"));
        _walk.shot("day_marks");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/calendar"));

        const size_t shifts = calendar->calendar()->input().demands.size();
        QVERIFY(_walk.tap("filterButton"));
        QTRY_COMPARE(route(), QStringLiteral("/filtercalendar"));
        QQuickItem* night = _walk.waitFor("flag3");
        QVERIFY(night);
        QVERIFY(_walk.tapItem(night));
        _walk.shot("calendar_filter");
        QVERIFY(_walk.tap("applyButton"));
        QTRY_COMPARE(route(), QStringLiteral("/calendar"));
        QTRY_VERIFY_WITH_TIMEOUT(calendar->calendar()->input().demands.size() < shifts, scaledMs(15000));
        _walk.shot("calendar_no_nights");
        engineServices(_walk.view()).demands().setShowNightWork(true);
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/dashboard"));
        noWarnings();
    }

    // One tap in the month view does one thing: a shift opens its short view and the month stays, a vacation
    // does nothing, and only a tap beside the entries turns the month to that day.
    void monthTapDoesOneThing() {
        CalendarScreenState* calendar = openCalendar();
        QVERIFY(calendar);
        QVERIFY(_walk.waitFor("monthView"));
        CalendarViewState* view = calendar->calendar();
        QCOMPARE(view->viewIndex(), 0);

        QQuickItem* shift = nullptr;
        QTRY_VERIFY((shift = _walk.item("shiftEntry")) != nullptr);
        QVERIFY(_walk.tapItem(shift));
        QTRY_COMPARE(route(), QStringLiteral("/demandmini"));
        QCOMPARE(view->viewIndex(), 0);
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/calendar"));
        QVERIFY(_walk.waitFor("monthView"));
        QCOMPARE(view->viewIndex(), 0);

        // The demo's vacation lies within a month from today: on this page or the next.
        QQuickItem* vacation = _walk.item("vacationEntry");
        if (!vacation) {
            QVERIFY(_walk.tap("nextPage"));
            QTRY_VERIFY((vacation = _walk.item("vacationEntry")) != nullptr);
        }
        QVERIFY(_walk.tapItem(vacation));
        QCOMPARE(route(), QStringLiteral("/calendar"));
        QCOMPARE(view->viewIndex(), 0);
        _walk.shot("month_vacation_tapped");

        // A tap on the month beside the open view menu only closes the menu, and so does one beside the open
        // date picker.
        QQuickItem* month = _walk.item("monthView");
        QVERIFY(month);
        const QPointF lowerLeft(20, month->height() - 20);
        QVERIFY(_walk.tap("viewMenuButton"));
        QTRY_VERIFY(_walk.object("viewMenu")->property("opened").toBool());
        QVERIFY(tapAt(month, lowerLeft));
        QTRY_VERIFY(!_walk.object("viewMenu")->property("opened").toBool());
        QCOMPARE(view->viewIndex(), 0);
        QVERIFY(_walk.tap("pageLabel"));
        QTRY_VERIFY(_walk.object("datePicker")->property("opened").toBool());
        QVERIFY(tapAt(month, lowerLeft));
        QTRY_VERIFY(!_walk.object("datePicker")->property("opened").toBool());
        QCOMPARE(view->viewIndex(), 0);

        // Beside the entries, under the day's number: the day view of that day.
        QVERIFY(_walk.tap("todayButton"));
        const QString today = QStringLiteral("monthCell_") + programToday().toString(Qt::ISODate);
        QQuickItem* cell = nullptr;
        QTRY_VERIFY((cell = _walk.item(today)) != nullptr);
        QVERIFY(tapAt(cell, QPointF(cell->width() / 2, 10)));
        QTRY_COMPARE(view->viewIndex(), 3);
        QCOMPARE(view->controller()->visibleDates(), QList<QDate>{programToday()});
        QCOMPARE(route(), QStringLiteral("/calendar"));
        _walk.shot("month_to_day");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/dashboard"));
        noWarnings();
    }

    // The filter applies at once in the schedule view: both shift kinds off leave the month without shifts,
    // reset brings them back.
    void scheduleFollowsTheFilter() {
        CalendarScreenState* calendar = openCalendar();
        QVERIFY(calendar);
        QVERIFY(_walk.tap("viewMenuButton"));
        QVERIFY(_walk.tap("viewMenuItem4"));
        QVERIFY(_walk.waitFor("scheduleView"));
        const int shifts = scheduleShifts();
        QVERIFY(shifts > 0);  // today's shift at least

        QVERIFY(_walk.tap("filterButton"));
        QTRY_COMPARE(route(), QStringLiteral("/filtercalendar"));
        for (const char* kind : {"flag0", "flag1"}) QVERIFY(_walk.tapItem(_walk.waitFor(kind)));
        QVERIFY(_walk.tap("applyButton"));
        QTRY_COMPARE(route(), QStringLiteral("/calendar"));
        QVERIFY(_walk.waitFor("scheduleView"));
        QTRY_COMPARE(scheduleShifts(), 0);
        QVERIFY(!_walk.shown("shiftEntry"));
        _walk.shot("schedule_filtered");

        QVERIFY(_walk.tap("filterButton"));
        QTRY_COMPARE(route(), QStringLiteral("/filtercalendar"));
        QVERIFY(_walk.tap("resetButton"));
        QVERIFY(_walk.tap("applyButton"));
        QTRY_COMPARE(route(), QStringLiteral("/calendar"));
        QTRY_COMPARE(scheduleShifts(), shifts);
        QVERIFY(_walk.shown("shiftEntry"));
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/dashboard"));
        noWarnings();
    }
};

QTEST_MAIN(TestMarketWalk)
#include "tst_market_walk.moc"
