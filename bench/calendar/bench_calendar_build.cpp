// The calendar's appointments for a period of 300 shifts (each with two facts), 2,000 marks and 90 vacation
// days: the same records as one JSON answer decoded into records and built into the month and the week view,
// against the reference, nlohmann::json::parse of the same answer plus QDateTime::fromString (ISO, turned
// into local time) of every date-time text the build reads. Prints the median of each and the ratios.
// Aim: each view's decode and build at most 1.5 times the reference.
// Usage: bench_calendar_build [runs=15]
#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "calendar/calendar_appointments.h"
#include "demand_fixtures.h"
#include "models/decode.h"

using namespace darnovi;

namespace {

using bench::medianMs;

QString iso(const QDateTime& dt) {
    return dt.toString(Qt::ISODate);
}

CalendarInput makePeriod() {
    CalendarInput in;
    const QDate first(2025, 1, 1);
    in.minDate = first.startOfDay();
    in.maxDate = QDateTime(QDate(2025, 12, 31), QTime(23, 59));
    for (int i = 0; i < 300; ++i) {
        const QDateTime begin(first.addDays(i), QTime(i % 3 == 0 ? 20 : 8, 0));
        const QDateTime end = begin.addSecs(10 * 3600);
        RecordList<Mark> facts;
        for (int k = 0; k < 2; ++k)
            facts.push_back(bench::markRecord(QStringLiteral("fact-%1-%2").arg(i).arg(k),
                                              begin.addSecs(k * 3600), end.addSecs(-k * 3600)));
        in.demands.push_back(bench::shiftRecord(QStringLiteral("shift-%1").arg(i), begin, end,
                                                QStringLiteral("Специальность %1").arg(i % 12), i % 4 == 0,
                                                std::move(facts), i % 100));
    }
    for (int i = 0; i < 2000; ++i) {
        // Every tenth mark is a fact of a shift; the others are off-plan.
        const QString id =
            i % 10 == 0 ? QStringLiteral("fact-%1-0").arg(i / 10 % 300) : QStringLiteral("mark-%1").arg(i);
        const QDateTime begin(first.addDays(i % 330), QTime(7 + i % 5, (i * 7) % 60));
        Mark m =
            bench::markRecord(id, begin, i % 3 != 0 ? std::optional(begin.addSecs(8 * 3600)) : std::nullopt);
        m.datetime = iso(begin);
        in.marks.push_back(m);
    }
    for (int k = 0; k < 3; ++k) {
        Absense a;
        a.uuid = QStringLiteral("absence-%1").arg(k);
        a.date_start = first.addDays(40 + 100 * k).toString(Qt::ISODate);
        a.date_end = first.addDays(40 + 100 * k + 29).toString(Qt::ISODate);
        in.absences.push_back(a);
    }
    return in;
}

// The period's records as one answer: {"demands": [...], "absences": [...], "marks": [...]}.
std::string answerOf(const CalendarInput& in) {
    Json demands = Json::array(), absences = Json::array(), marks = Json::array();
    for (const Demand& d : in.demands) demands.push_back(d.toJson());
    for (const Absense& a : in.absences) absences.push_back(a.toJson());
    for (const Mark& m : in.marks) marks.push_back(m.toJson());
    return Json{{"demands", demands}, {"absences", absences}, {"marks", marks}}.dump();
}

// Ours: the answer decoded into the calendar's records, then built for the view.
std::size_t decodeAndBuild(const std::string& answer, const CalendarInput& period, CalendarView view) {
    const Decoded<Json> json = parseJson(std::string_view(answer));
    if (!json) return 0;
    auto demands = decodeListValue<Demand>((*json.value)["demands"]);
    auto absences = decodeListValue<Absense>((*json.value)["absences"]);
    auto marks = decodeListValue<Mark>((*json.value)["marks"]);
    if (!demands || !absences || !marks) return 0;
    CalendarInput in;
    in.demands = std::move(*demands.value);
    in.absences = std::move(*absences.value);
    in.marks = std::move(*marks.value);
    in.minDate = period.minDate;
    in.maxDate = period.maxDate;
    return buildAppointments(in, view).size();
}

// The reference: the same answer parsed by nlohmann::json, and a local QDateTime made by Qt's own ISO parser
// from every date-time text the build reads (shift bounds, absence dates, mark times).
std::size_t parseAndMakeDateTimes(const std::string& answer) {
    const nlohmann::json j = nlohmann::json::parse(answer);
    std::size_t valid = 0;
    auto make = [&](const nlohmann::json& object, const char* key) {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return;
        const QDateTime dt =
            QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODate).toLocalTime();
        valid += dt.isValid();
    };
    for (const auto& d : j["demands"]) {
        const auto bounds = d.find("bounds");
        if (bounds == d.end()) continue;
        make(*bounds, "begin");
        make(*bounds, "end");
    }
    for (const auto& a : j["absences"]) {
        make(a, "date_start");
        make(a, "date_end");
    }
    for (const auto& m : j["marks"]) {
        make(m, "datetime");
        make(m, "begin_time");
        make(m, "end_time");
    }
    return valid;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const CalendarInput in = makePeriod();
    const std::string answer = answerOf(in);
    std::size_t sink = 0;
    const double reference = medianMs(runs, [&] { sink += parseAndMakeDateTimes(answer); });
    const double month = medianMs(runs, [&] { sink += decodeAndBuild(answer, in, CalendarView::MONTH); });
    const double week = medianMs(runs, [&] { sink += decodeAndBuild(answer, in, CalendarView::WEEK); });
    const double buildOnly =
        medianMs(runs, [&] { sink += buildAppointments(in, CalendarView::MONTH).size(); });
    std::printf(
        "calendar period: 300 shifts, 2000 marks, 90 vacation days, as one answer of %zu bytes; %d runs "
        "(median)\n",
        answer.size(), runs);
    std::printf(
        "reference, nlohmann::json::parse + QDateTime::fromString(ISO).toLocalTime() of each date-time:"
        " %.3f ms\n",
        reference);
    std::printf("ours, decode + build, month view: %.3f ms  ratio %.2f (aim at most 1.5)\n", month,
                month / reference);
    std::printf("ours, decode + build, week view:  %.3f ms  ratio %.2f (aim at most 1.5)\n", week,
                week / reference);
    std::printf("(of which the month view's build from decoded records: %.3f ms)\n", buildOnly);
    // The results are used, so that none of the work is left out by the compiler.
    return sink > 0 ? 0 : 1;
}
