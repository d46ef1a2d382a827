// The marks of a shift as mark cards in the program's real QML: the demand detail ("/demand") and the short
// shift view ("/demandmini") show the shift's facts through the marks list, one card per mark in their order
// (a missing fact skipped); a click on a half with a time opens "/mark" with that half, a click on a half
// without one opens nothing; in the short view the list is part of the page (it does not scroll by itself)
// and as tall as its cards. The detail's map preview asks for its tiles when a tile service is set, and a tap
// on it opens the full map, which shows the demand it was given and writes nothing. The card, the detail, the
// calendar and the marks show a shift's and a mark's instants in the device's time zone, and the shift's date
// beside its hours is that of its begin there. No QML warning on the way.
#include "app_test_env.h"
#include "device_zone.h"
#include "platform/device_clock.h"
#include "program_view.h"

#include "calendar/calendar_appointments.h"
#include "calendar/calendar_cells.h"
#include "demands/demand_card.h"
#include "demands/demands_screen_state.h"
#include "models/dates.h"
#include "pelwick/engine.h"
#include "profile/marks_list_state.h"
#include "state/demands_provider.h"
#include "storage/local_storage.h"
#include "storage/local_stores.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

using namespace darnovi;
using namespace darnovi::test;

class TestDemandMarksLists : public QObject, ProgramWindow {
    Q_OBJECT
    AppTestEnv _env;

    // Two marks: the first with a begin and an end, the second with a begin only.
    static RecordList<Mark> facts() {
        Mark both;
        both.id = QStringLiteral("fact-1");
        both.begin_time = QStringLiteral("2025-01-15T08:03:00");
        both.end_time = QStringLiteral("2025-01-15T17:01:00");
        Mark open;
        open.id = QStringLiteral("fact-2");
        open.begin_time = QStringLiteral("2025-01-16T09:10:00");
        return {both, std::nullopt, open};
    }
    // The row of a card's half in the list, as the user sees it (the delegates are items of the list's
    // visual tree, not its QObject children).
    static QQuickItem* half(QQuickItem* item, int card, bool begin) {
        if (item->property("cardIndex").isValid() && item->property("isBegin").isValid() &&
            item->property("cardIndex").toInt() == card && item->property("isBegin").toBool() == begin &&
            item->isVisible())
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = half(child, card, begin)) return found;
        return nullptr;
    }
    void click(QQuickItem* item) {
        QVERIFY(item);
        // A row below the window's edge: the page scrolls it into view, as the user would.
        const qreal bottom = item->mapToScene(QPointF(0, item->height())).y();
        if (bottom > window().height() - 8) {
            QQuickItem* page = item->parentItem();
            while (page && !(page->property("contentY").isValid() && page->property("interactive").toBool()))
                page = page->parentItem();
            QVERIFY(page);
            page->setProperty("contentY",
                              page->property("contentY").toReal() + bottom - window().height() + 24);
            QTRY_VERIFY_WITH_TIMEOUT(item->mapToScene(QPointF(0, item->height())).y() < window().height(),
                                     scaledMs(3000));
        }
        QTest::mouseClick(&window(), Qt::LeftButton, {},
                          item->mapToScene(item->boundingRect().center()).toPoint());
    }
    // The shown list's cards, their two halves' times.
    static void checkCards(QQuickItem* list) {
        auto* state = list->findChild<MarksListState*>("marksListState");
        QVERIFY(state);
        QCOMPARE(state->cards().size(), 2);
        QCOMPARE(state->cards()[0].toMap().value("beginTime").toString(),
                 QStringLiteral("15 января 2025 (08:03)"));
        QCOMPARE(state->cards()[0].toMap().value("endTime").toString(),
                 QStringLiteral("15 января 2025 (17:01)"));
        QCOMPARE(state->cards()[1].toMap().value("endTime").toString(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(half(list, 1, false), scaledMs(5000));
    }
    // A click on the second card's end (no time) opens nothing; on its begin it opens that half.
    void clickHalves(QQuickItem* list, const QString& route) {
        QQuickItem* page = list->parentItem();
        while (page && page->property("routeName").toString() != route) page = page->parentItem();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->x() == 0, scaledMs(5000));
        QTest::qWait(scaledMs(400));
        click(half(list, 1, false));
        QTest::qWait(scaledMs(300));
        QCOMPARE(navigator().currentRoute(), route);
        click(half(list, 1, true));
        QTRY_COMPARE_WITH_TIMEOUT(navigator().currentRoute(), QStringLiteral("/mark"), scaledMs(5000));
        const Mark shown = navigator().currentArgument().value<Mark>();
        QCOMPARE(shown.id, std::optional<QString>(QStringLiteral("fact-2")));
        QCOMPARE(shown.isBegin, std::optional<bool>(true));
        navigator().pop();
        QCOMPARE(navigator().currentRoute(), route);
    }

    // The page of that name on screen (a popped one may linger hidden); null when none is.
    QQuickItem* shown(const char* name) const {
        QQuickItem* out = nullptr;
        for (QQuickItem* item : content()->findChildren<QQuickItem*>(name))
            if (item->isVisible()) out = item;
        return out;
    }
    // A visible item below `item` (or itself) showing exactly this text.
    static bool shows(QQuickItem* item, const QString& text) {
        if (!item->isVisible()) return false;
        if (item->property("text").toString() == text) return true;
        for (QQuickItem* child : item->childItems())
            if (shows(child, text)) return true;
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.sim.exportTileEnvironment();
        QVERIFY2(openProgram(_env), qPrintable(programError()));
        QTRY_VERIFY_WITH_TIMEOUT(find("dashboardState"), scaledMs(20000));
    }
    void cleanupTestCase() { closeProgram(); }

    // The detail of a loaded demand whose shift has two marks; its object's map preview draws tiles.
    void detail() {
        navigator().push("/demands");
        QTRY_VERIFY_WITH_TIMEOUT(find<DemandsScreenState>("demandsState"), scaledMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(find<DemandsScreenState>("demandsState")->loaded(), scaledMs(20000));
        const std::vector<Demand>& shared = services().demands().demands();
        QVERIFY(!shared.empty());
        Demand d = shared.front();
        PlanFactStatus pfs;
        pfs.facts = facts();
        d.plan_fact_status = pfs;
        navigator().push("/demand", QVariant::fromValue(d));
        QQuickItem* list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = find<QQuickItem>("marksBlock")) && list->isVisible(),
                                 scaledMs(10000));
        checkCards(list);
        QVERIFY(d.latitude.value_or(0) != 0);
        QTRY_VERIFY_WITH_TIMEOUT(!_env.calls(QStringLiteral("/maps/dataviz/256/")).empty(), scaledMs(10000));
        clickHalves(list, QStringLiteral("/demand"));
        navigator().pop();
        navigator().pop();
        QVERIFY2(loggedWarnings().isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }

    // The full map, opened by a tap on the detail's map preview, shows the demand it was given: its title is
    // "Заявка №" and that demand's serial number, also once the shared list holds another copy of the
    // demand; and opening it writes nothing (the detail under it has recorded the demand as seen).
    void fullMapKeepsToItsDemand() {
        const std::vector<Demand> before = services().demands().demands();
        QVERIFY(!before.empty());
        Demand d = before.front();
        QVERIFY(d.uuid && d.latitude.value_or(0) != 0);
        d.serial_number = QStringLiteral("4711");
        navigator().push("/demand", QVariant::fromValue(d));
        QQuickItem* page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = shown("demandScreen")) && page->x() == 0, scaledMs(10000));
        QFile seenFile(services().storage().seenDemands().filePath());
        const auto seenBytes = [&seenFile] {
            if (!seenFile.open(QIODevice::ReadOnly)) return QByteArray();
            const QByteArray bytes = seenFile.readAll();
            seenFile.close();
            return bytes;
        };
        const QByteArray seen = seenBytes();
        QVERIFY(seen.contains(d.uuid->toUtf8()));

        QQuickItem* preview = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preview = shown("mapPreview")), scaledMs(5000));
        QTest::qWait(scaledMs(400));
        click(preview);
        QTRY_COMPARE_WITH_TIMEOUT(navigator().currentRoute(), QStringLiteral("/demandfullmap"),
                                  scaledMs(5000));
        QQuickItem* title = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((title = shown("mapTitle")), scaledMs(5000));
        QCOMPARE(title->property("text").toString(), QStringLiteral("Заявка №4711"));
        QTest::qWait(scaledMs(300));
        QCOMPARE(seenBytes(), seen);

        std::vector<Demand> changed = before;
        changed.front().serial_number = QStringLiteral("9999");
        changed.front().assigned_employee_uuid = QStringLiteral("someone-else");
        services().demands().setDemands(changed);
        QTest::qWait(scaledMs(300));
        QCOMPARE(title->property("text").toString(), QStringLiteral("Заявка №4711"));
        QCOMPARE(seenBytes(), seen);

        navigator().pop();
        navigator().pop();
        QTRY_VERIFY_WITH_TIMEOUT(!shown("demandScreen") && !shown("miniMapWidget"), scaledMs(5000));
        services().demands().setDemands(before);
        QVERIFY2(loggedWarnings().isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }

    // An instant is shown in the device's local time wherever it appears: a text with a zone ("+03:00", "Z")
    // is converted, one without is local as it stands. A shift of 08:00-20:00 Moscow time and a mark at 08:03
    // Moscow time, in a device set to Moscow and one set to New York. The date beside a shift's hours is the
    // local date of its begin, not the demand's "date" (the platform's day): a night shift from 21:30 Moscow
    // time begins the next morning in Vladivostok. A demand without bounds shows its "date".
    void instantsInLocalTime_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("markTime");
        const QByteArray moscow("Europe/Moscow"), newYork("America/New_York"), east("Asia/Vladivostok");
        const QString day("2026-12-15");
        const QString offsetBegin("2026-12-15T08:00:00+03:00"), offsetEnd("2026-12-15T20:00:00+03:00");
        const QString utcBegin("2026-12-15T05:00:00Z"), utcEnd("2026-12-15T17:00:00Z");
        const QString localBegin("2026-12-15T08:00:00"), localEnd("2026-12-15T20:00:00");
        QTest::newRow("+03:00 in Moscow")
            << moscow << day << offsetBegin << offsetEnd << "2026-12-15T08:03:00+03:00"
            << "08:00 - 20:00"
            << "15 декабря 2026 (вт)"
            << "15 декабря 2026 (08:03)";
        QTest::newRow("Z in Moscow") << moscow << day << utcBegin << utcEnd << "2026-12-15T05:03:00Z"
                                     << "08:00 - 20:00"
                                     << "15 декабря 2026 (вт)"
                                     << "15 декабря 2026 (08:03)";
        QTest::newRow("no zone in Moscow") << moscow << day << localBegin << localEnd << "2026-12-15T08:03:00"
                                           << "08:00 - 20:00"
                                           << "15 декабря 2026 (вт)"
                                           << "15 декабря 2026 (08:03)";
        // The same instants fall on the evening before in New York.
        QTest::newRow("+03:00 in New York")
            << newYork << day << offsetBegin << offsetEnd << "2026-12-15T06:03:00+03:00"
            << "00:00 - 12:00"
            << "15 декабря 2026 (вт)"
            << "14 декабря 2026 (22:03)";
        QTest::newRow("Z in New York")
            << newYork << day << "2026-12-15T04:30:00Z" << utcEnd << "2026-12-15T03:03:00Z"
            << "23:30 - 12:00"
            << "14 декабря 2026 (пн)"
            << "14 декабря 2026 (22:03)";
        QTest::newRow("no zone in New York")
            << newYork << day << localBegin << localEnd << "2026-12-15T08:03:00"
            << "08:00 - 20:00"
            << "15 декабря 2026 (вт)"
            << "15 декабря 2026 (08:03)";
        // A night shift of 19 December, Moscow time: in Vladivostok it begins on the 20th.
        const QString nightBegin("2026-12-19T21:30:00+03:00"), nightEnd("2026-12-20T05:30:00+03:00");
        QTest::newRow("night shift in Moscow")
            << moscow << "2026-12-19" << nightBegin << nightEnd << "2026-12-19T21:34:00+03:00"
            << "21:30 - 05:30"
            << "19 декабря 2026 (сб)"
            << "19 декабря 2026 (21:34)";
        QTest::newRow("night shift in Vladivostok")
            << east << "2026-12-19" << nightBegin << nightEnd << "2026-12-19T21:34:00+03:00"
            << "04:30 - 12:30"
            << "20 декабря 2026 (вс)"
            << "20 декабря 2026 (04:34)";
        QTest::newRow("night shift in Vladivostok, begin in UTC")
            << east << "2026-12-19"
            << "2026-12-19T18:30:00Z" << nightEnd << "2026-12-19T18:34:00Z"
            << "04:30 - 12:30"
            << "20 декабря 2026 (вс)"
            << "20 декабря 2026 (04:34)";
        // No bounds: no hours, no calendar entry, and the "date" as it stands.
        QTest::newRow("no bounds in Vladivostok")
            << east << "2026-12-19" << QString() << QString() << "2026-12-19T21:34:00+03:00"
            << ""
            << "19 декабря 2026 (сб)"
            << "20 декабря 2026 (04:34)";
    }
    void instantsInLocalTime() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, day);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, mark);
        QFETCH(QString, hours);
        QFETCH(QString, date);
        QFETCH(QString, markTime);
        const std::vector<Demand>& shared = services().demands().demands();
        QVERIFY(!shared.empty());
        Demand d = shared.front();
        d.date = day;
        if (begin.isEmpty())
            d.bounds.reset();
        else
            d.bounds = Bounds{begin, end};
        Mark fact;
        fact.id = QStringLiteral("fact-local");
        fact.begin_time = mark;
        PlanFactStatus pfs;
        pfs.facts = RecordList<Mark>{fact};
        d.plan_fact_status = pfs;
        const DeviceZone deviceZone(zone);

        // The market's card.
        const QVariantMap card = cardFields(d, {}, DeviceClock().now());
        QCOMPARE(card.value("timeText").toString(), hours);
        QCOMPARE(card.value("dateText").toString(), date);

        // The calendar: the shift's entry on the day of the date line, with its hours; none without bounds.
        CalendarInput input;
        input.demands = {d};
        const std::vector<Appointment> entries = buildAppointments(input, CalendarView::MONTH);
        QCOMPARE(entries.empty(), hours.isEmpty());
        if (!entries.empty()) {
            QCOMPARE(entries.front().kind, EntryKind::SHIFT);
            QCOMPARE(entries.front().start.toString("HH:mm"), hours.left(5));
            QCOMPARE(dates::formatRu(entries.front().start, "dd MMMM yyyy (ddd)"), date);
            CellContext cell;
            cell.cellDate = entries.front().start.date();
            cell.now = entries.front().start;
            QCOMPARE(describeEntry(entries.front(), &d, {}, cell).value("hours").toString(), hours);
        }

        // The detail and its mark card.
        navigator().push("/demand", QVariant::fromValue(d));
        QQuickItem* page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = shown("demandScreen")) && shows(page, date), scaledMs(10000));
        if (!hours.isEmpty()) QVERIFY(shows(page, hours));
        auto* marks = page->findChild<MarksListState*>("marksListState");
        QVERIFY(marks);
        QCOMPARE(marks->cards().size(), 1);
        QCOMPARE(marks->cards()[0].toMap().value("beginTime").toString(), markTime);
        navigator().pop();
        QTRY_VERIFY_WITH_TIMEOUT(!shown("demandScreen"), scaledMs(5000));

        // The calendar's short shift view.
        navigator().push("/demandmini", QVariant::fromValue(d));
        QTRY_VERIFY_WITH_TIMEOUT((page = shown("demandMiniScreen")), scaledMs(10000));
        QCOMPARE(page->findChild<QQuickItem*>("miniTime")->property("text").toString(), hours);
        QCOMPARE(page->findChild<QQuickItem*>("miniDate")->property("text").toString(), date);
        navigator().pop();
        QTRY_VERIFY_WITH_TIMEOUT(!shown("demandMiniScreen"), scaledMs(5000));
        QVERIFY2(loggedWarnings().isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }

    // The short shift view: the same cards as part of its page; a shift without marks shows no list.
    void shortShiftView() {
        Demand d;
        d.uuid = QStringLiteral("mini-1");
        d.serial_number = QStringLiteral("55");
        PlanFactStatus pfs;
        pfs.facts = facts();
        pfs.done_percentage = 45;
        d.plan_fact_status = pfs;
        navigator().push("/demandmini", QVariant::fromValue(d));
        QQuickItem* list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = find<QQuickItem>("miniMarks")) && list->isVisible(),
                                 scaledMs(10000));
        checkCards(list);
        QVERIFY(!list->property("interactive").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(
            list->height() >= list->property("contentHeight").toReal() && list->height() > 100,
            scaledMs(5000));
        clickHalves(list, QStringLiteral("/demandmini"));
        navigator().pop();
        QTRY_VERIFY_WITH_TIMEOUT(content()->findChildren<QQuickItem*>("demandMiniScreen").isEmpty(),
                                 scaledMs(5000));

        d.plan_fact_status.reset();
        navigator().push("/demandmini", QVariant::fromValue(d));
        QTRY_VERIFY_WITH_TIMEOUT(find<QQuickItem>("demandMiniScreen"), scaledMs(5000));
        QTRY_COMPARE_WITH_TIMEOUT(navigator().currentRoute(), QStringLiteral("/demandmini"), scaledMs(5000));
        QQuickItem* none = nullptr;
        for (QQuickItem* item : content()->findChildren<QQuickItem*>("miniMarks"))
            if (item->isVisible()) none = item;
        QVERIFY(!none);
        navigator().pop();
        QVERIFY2(loggedWarnings().isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }
};

QTEST_MAIN(TestDemandMarksLists)
#include "tst_demand_marks_lists.moc"
