// The calendar's entries built from plain records: shifts cut per day outside the month view, vacation days
// without doubles and within the calendar's dates, off-plan marks (one per mark, or one per day in the month
// view), and records whose dates do not parse skipped with a log line while the rest is still built.
#include <QTest>

#include "../support/console_lines.h"
#include "calendar/calendar_appointments.h"
#include "platform/console.h"

using namespace darnovi;

namespace {

// The texts go in unchecked, so a test can also pass a date that does not parse. The speciality's
// name is what the tests expect back as the entry's subject.
Demand shift(const char* begin, const char* end, const char* id = "d1") {
    Demand d;
    d.uuid = QString::fromLatin1(id);
    d.bounds = Bounds{QString::fromLatin1(begin), QString::fromLatin1(end)};
    Speciality s;
    s.name = QStringLiteral("Кассир");
    d.speciality = s;
    return d;
}

// A null begin or end leaves that side of the mark unset. The stamp falls back to the begin, then
// to the end, so at least one of the texts has to be given.
Mark mark(const char* id, const char* begin, const char* end, const char* stamp = nullptr) {
    Mark m;
    m.id = QString::fromLatin1(id);
    if (begin) m.begin_time = QString::fromLatin1(begin);
    if (end) m.end_time = QString::fromLatin1(end);
    m.datetime = QString::fromLatin1(stamp ? stamp : (begin ? begin : end));
    return m;
}

// Both dates belong to the absence: from the 10th to the 11th makes two vacation days.
Absense absence(const char* from, const char* to) {
    Absense a;
    a.uuid = QStringLiteral("a");
    a.date_start = QString::fromLatin1(from);
    a.date_end = QString::fromLatin1(to);
    return a;
}

// Month and year are left out, so the expected texts stay short, as in "10 22:00..11 06:00", but
// two entries a month apart would look the same.
QString span(const Appointment& a) {
    return a.start.toString(QStringLiteral("dd HH:mm")) + QStringLiteral("..") +
           a.end.toString(QStringLiteral("dd HH:mm"));
}

// The list's order is kept, so comparing the result also checks the order in which entries are
// built.
QStringList spans(const std::vector<Appointment>& list) {
    QStringList out;
    for (const Appointment& a : list) out << span(a);
    return out;
}

// The calendar covers January 2025 up to 23:59 on the 31st. The vacation rows that cross either
// edge are measured against these two dates.
CalendarInput period() {
    CalendarInput in;
    in.minDate = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    in.maxDate = QDateTime(QDate(2025, 1, 31), QTime(23, 59));
    return in;
}

}  // namespace

// Each test fills a CalendarInput with records from the helpers above, calls buildAppointments
// directly and compares the entries as short texts. Entries refer back to their records by index
// into the input's lists, and _lines holds the console output that some tests count.
class TstCalendarAppointments : public QObject {
    Q_OBJECT
    ConsoleLines _lines;

private slots:
    // Qt Test calls this before each test function and each data row, so the checks on _lines see
    // only what the current row has logged.
    void init() { _lines.clear(); }

    void shiftPieces_data() {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("expected");
        // A piece that is cut ends at 23:59 and the next one starts at 00:01, so neither touches
        // midnight.
        const QStringList night{"10 22:00..10 23:59", "11 00:01..11 06:00"};
        // View 0 is the month, which keeps the shift whole in the row below; the other four views
        // must all cut it alike.
        for (int v : {1, 2, 3, 4})
            QTest::addRow("night shift, view %d", v) << v << "2025-01-10T22:00:00"
                                                     << "2025-01-11T06:00:00" << night;
        QTest::newRow("night shift whole in month")
            << 0 << "2025-01-10T22:00:00"
            << "2025-01-11T06:00:00" << QStringList{"10 22:00..11 06:00"};
        // An end at exactly 00:00 must not leave an empty piece on the 11th; the single piece is
        // pulled back to 23:59.
        QTest::newRow("ends at midnight") << 1 << "2025-01-10T20:00:00"
                                          << "2025-01-11T00:00:00" << QStringList{"10 20:00..10 23:59"};
        // The middle day has neither the shift's begin nor its end, so it is filled from 00:01 to
        // 23:59.
        QTest::newRow("three days") << 3 << "2025-01-10T08:00:00"
                                    << "2025-01-12T10:00:00"
                                    << QStringList{"10 08:00..10 23:59", "11 00:01..11 23:59",
                                                   "12 00:01..12 10:00"};
        QTest::newRow("one day") << 1 << "2025-01-10T08:00:00"
                                 << "2025-01-10T17:00:00" << QStringList{"10 08:00..10 17:00"};
    }
    void shiftPieces() {
        QFETCH(int, view);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QStringList, expected);
        CalendarInput in = period();
        // The byte arrays made here live until the end of the statement, long enough because shift
        // copies the texts into QStrings.
        in.demands = {shift(begin.toLatin1().constData(), end.toLatin1().constData())};
        const auto list = buildAppointments(in, CalendarView(view));
        QCOMPARE(spans(list), expected);
        for (const Appointment& a : list) {
            QCOMPARE(a.kind, EntryKind::SHIFT);
            // Every piece of a cut shift carries the index of the same record in in.demands, here
            // 0.
            QCOMPARE(a.demand, 0);
            QCOMPARE(a.subject, QStringLiteral("Кассир"));
            QCOMPARE(a.colour, CalendarColours::mainWork);
        }
    }

    // A text with a zone designator is shown in the device's local time.
    void zonedTextsBecomeLocal() {
        CalendarInput in = period();
        in.demands = {shift("2025-01-10T08:00:00+03:00", "2025-01-10T17:00:00+03:00")};
        const auto list = buildAppointments(in, CalendarView::DAY);
        QCOMPARE(list.size(), size_t(1));
        // Comparing two QDateTimes compares instants, whatever zone they are expressed in, so the
        // local time spec needs a check of its own. On a machine set to UTC this shift starts at
        // 05:00.
        QCOMPARE(list[0].start.timeSpec(), Qt::LocalTime);
        QCOMPARE(list[0].start,
                 QDateTime::fromString(QStringLiteral("2025-01-10T08:00:00+03:00"), Qt::ISODate));
    }

    void partTimeColour() {
        CalendarInput in = period();
        in.demands = {shift("2025-01-10T08:00:00", "2025-01-10T12:00:00")};
        // The label alone changes the colour: shiftPieces expects mainWork for a shift without it.
        in.demands[0].labels = QStringList{QStringLiteral("part_time")};
        QCOMPARE(buildAppointments(in, CalendarView::WEEK).at(0).colour, CalendarColours::partTime);
    }

    // A mark with one side is given a length of 40 minutes: an end at 10:00 is drawn from 09:20, a
    // begin at 09:05 up to 09:45. The subject still names only the recorded time.
    void markSubjects_data() {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("span");
        QTest::newRow("end only") << ""
                                  << "2025-01-10T10:00:00"
                                  << "Отметка 10:00"
                                  << "10 09:20..10 10:00";
        QTest::newRow("begin only") << "2025-01-10T09:05:00"
                                    << ""
                                    << "Отметка 09:05"
                                    << "10 09:05..10 09:45";
        QTest::newRow("both") << "2025-01-10T09:05:00"
                              << "2025-01-10T18:30:00"
                              << "Отметка 09:05 - 18:30"
                              << "10 09:05..10 18:30";
    }
    void markSubjects() {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, subject);
        QFETCH(QString, span);
        CalendarInput in = period();
        const QByteArray b = begin.toLatin1(), e = end.toLatin1();
        // An empty column stands for a missing side and must become a null pointer, since mark
        // would store an empty text as a time that is set. The arrays b and e keep the bytes alive
        // for the call.
        in.marks = {
            mark("m1", begin.isEmpty() ? nullptr : b.constData(), end.isEmpty() ? nullptr : e.constData())};
        const auto list = buildAppointments(in, CalendarView::DAY);
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0].subject, subject);
        // QFETCH has declared a local variable named span after its column, so the helper function
        // is reached through the global scope.
        QCOMPARE(::span(list[0]), span);
        QCOMPARE(list[0].kind, EntryKind::MARKS);
        QCOMPARE(list[0].marks, std::vector<int>{0});
    }

    // In the month view a day's marks make one entry: earliest begin to latest end, 08:00 and 17:00 standing
    // in for a missing side.
    void monthGroupsMarksByDay() {
        CalendarInput in = period();
        // The days are interleaved on purpose of the check: marks 0 and 2 end on the 10th at 12:00
        // and 18:00, giving 08:00 to 18:00. Marks 1 and 3 begin on the 11th at 09:00 and 07:30,
        // giving 07:30 to 17:00.
        in.marks = {mark("a", nullptr, "2025-01-10T12:00:00"), mark("b", "2025-01-11T09:00:00", nullptr),
                    mark("c", nullptr, "2025-01-10T18:00:00"), mark("d", "2025-01-11T07:30:00", nullptr)};
        const auto list = buildAppointments(in, CalendarView::MONTH);
        QCOMPARE(spans(list), (QStringList{"10 08:00..10 18:00", "11 07:30..11 17:00"}));
        QCOMPARE(list[0].marks, (std::vector<int>{0, 2}));
        QCOMPARE(list[0].subject, QStringLiteral("Отметка 12:00\nОтметка 18:00\n"));
        QCOMPARE(list[1].marks, (std::vector<int>{1, 3}));
    }

    // A mark recorded against a shown shift is not shown again; one of a shift the filter hides is.
    void factsOfShownShiftsAreNotOffPlan() {
        CalendarInput in = period();
        Demand d = shift("2025-01-10T08:00:00", "2025-01-10T17:00:00");
        PlanFactStatus pfs;
        pfs.facts = RecordList<Mark>{mark("fact", "2025-01-10T08:01:00", "2025-01-10T17:02:00")};
        d.plan_fact_status = pfs;
        in.demands = {d};
        // The first mark also stands among the shift's facts and must drop out; the second has no
        // shift in the input. What remains is the shift and one mark, whose index 1 still counts
        // the dropped mark.
        in.marks = {mark("fact", "2025-01-10T08:01:00", "2025-01-10T17:02:00"),
                    mark("hidden-shift-fact", "2025-01-12T08:00:00", "2025-01-12T16:00:00")};
        const auto list = buildAppointments(in, CalendarView::WEEK);
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[1].marks, std::vector<int>{1});

        // With the switch off, the mark of the 12th must go as well. The absence is added to show
        // that the switch leaves vacation days alone.
        in.showMarksOutsideSchedule = false;
        in.absences = {absence("2025-01-20", "2025-01-20")};
        for (CalendarView v : {CalendarView::MONTH, CalendarView::WEEK, CalendarView::SCHEDULE}) {
            const auto without = buildAppointments(in, v);
            QVERIFY(std::none_of(without.begin(), without.end(),
                                 [](const Appointment& a) { return a.kind == EntryKind::MARKS; }));
            QCOMPARE(without.size(), size_t(2));  // the shift and the vacation day
        }
    }

    void vacationDays_data() {
        QTest::addColumn<QStringList>("absences");  // pairs of from, to
        QTest::addColumn<QStringList>("expected");
        // Each vacation day becomes an entry of its own from 01:00 to 23:00.
        QTest::newRow("two days") << QStringList{"2025-01-10", "2025-01-11"}
                                  << QStringList{"10 01:00..10 23:00", "11 01:00..11 23:00"};
        // The 11th lies in both absences and still gets a single entry.
        QTest::newRow("overlapping absences, one entry a day")
            << QStringList{"2025-01-10", "2025-01-11", "2025-01-11", "2025-01-12"}
            << QStringList{"10 01:00..10 23:00", "11 01:00..11 23:00", "12 01:00..12 23:00"};
        // Only the days inside the calendar are kept: of 30 December to 2 January, the 1st and the
        // 2nd remain.
        QTest::newRow("starts before the first date")
            << QStringList{"2024-12-30", "2025-01-02"}
            << QStringList{"01 01:00..01 23:00", "02 01:00..02 23:00"};
        QTest::newRow("ends after the last date")
            << QStringList{"2025-01-31", "2025-02-03"} << QStringList{"31 01:00..31 23:00"};
        QTest::newRow("dated 1999") << QStringList{"1999-01-10", "1999-01-12"} << QStringList{};
        // This absence begins inside January, yet nothing of it is expected. An end as far off as
        // 2101 drops the whole record, whereas the end on 3 February above is merely clipped.
        QTest::newRow("ends in 2101") << QStringList{"2025-01-10", "2101-01-12"} << QStringList{};
        QTest::newRow("date-times") << QStringList{"2025-01-10T00:00:00", "2025-01-10T00:00:00"}
                                    << QStringList{"10 01:00..10 23:00"};
    }
    void vacationDays() {
        QFETCH(QStringList, absences);
        QFETCH(QStringList, expected);
        CalendarInput in = period();
        // The flat list is read two texts at a time, so a row must hold an even number; a last
        // text without a partner would be ignored.
        for (int i = 0; i + 1 < absences.size(); i += 2)
            in.absences.push_back(
                absence(absences[i].toLatin1().constData(), absences[i + 1].toLatin1().constData()));
        const auto list = buildAppointments(in, CalendarView::MONTH);
        QCOMPARE(spans(list), expected);
        for (const Appointment& a : list) {
            QCOMPARE(a.subject, QStringLiteral("Отпуск"));
            QCOMPARE(a.colour, CalendarColours::mark);
        }
        // Clipping an absence, or leaving it out for its years, is not logged. A log line is
        // expected only for dates that cannot be read.
        QVERIFY(_lines.isEmpty());
    }

    // Records whose date texts are not ISO date-times are skipped and logged; the others are all there.
    void badDatesAreSkippedAndLogged() {
        CalendarInput in = period();
        // One unreadable side is enough to skip a record: the end of this shift is a proper
        // date-time, as is the second date of the first absence below.
        in.demands = {shift("10.01.2025 08:00", "2025-01-10T17:00:00", "bad-shift"),
                      shift("2025-01-11T08:00:00", "2025-01-11T17:00:00", "good-shift")};
        // A shift without bounds is counted as skipped too, which makes skippedShifts 2.
        Demand noBounds;
        noBounds.uuid = QStringLiteral("no-bounds");
        in.demands.push_back(noBounds);
        in.absences = {absence("31.12.2024", "2025-01-02"), absence("2025-01-05", "2025-01-05")};
        in.marks = {mark("bad-mark", "yesterday", nullptr),
                    mark("good-mark", "2025-01-12T09:00:00", nullptr)};
        BuildReport report;
        const auto list = buildAppointments(in, CalendarView::WEEK, &report);
        // Entries come out by kind, not by date: shifts, then vacation days, then marks. That is
        // why the 5th stands after the 11th.
        QCOMPARE(spans(list),
                 (QStringList{"11 08:00..11 17:00", "05 01:00..05 23:00", "12 09:00..12 09:40"}));
        QCOMPARE(report.skippedShifts, 2);
        QCOMPARE(report.skippedAbsences, 1);
        QCOMPARE(report.skippedMarks, 1);
        // Four records are skipped but only three lines are expected, with the shift's first and
        // the mark's last.
        QCOMPARE(_lines.size(), 3);
        QVERIFY(_lines[0].contains(QLatin1String("bad-shift")));
        QVERIFY(_lines[2].contains(QLatin1String("bad-mark")));
    }

    // A calendar of 20,000 entries is built in one pass, every entry kept.
    void twentyThousandEntries() {
        // The shifts start every three hours and last one, so the 10,000th begins in June 2027,
        // after maxDate. All are still expected, so these dates do not limit shifts or marks as
        // they do vacation days.
        CalendarInput in;
        in.minDate = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        in.maxDate = QDateTime(QDate(2026, 12, 31), QTime(23, 59));
        const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
        for (int i = 0; i < 10000; ++i) {
            const QDateTime b = base.addSecs(qint64(i) * 3 * 3600);
            const QByteArray bs = b.toString(Qt::ISODate).toLatin1();
            const QByteArray es = b.addSecs(3600).toString(Qt::ISODate).toLatin1();
            in.demands.push_back(shift(bs.constData(), es.constData(), "s"));
            in.marks.push_back(mark("m", bs.constData(), es.constData()));
        }
        // None of the one-hour shifts runs past midnight, so each gives one entry, and each mark
        // gives another. The ids repeat throughout, which must not merge any entries.
        QCOMPARE(buildAppointments(in, CalendarView::WEEK).size(), size_t(20000));
        QVERIFY(_lines.isEmpty());
    }
};

// The test runs on a QCoreApplication and needs no display. The moc include after it is required
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TstCalendarAppointments)
#include "tst_calendar_appointments.moc"
