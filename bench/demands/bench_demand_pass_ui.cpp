// The UI thread's share of a demand pass at 1,000 and 10,000 demands: the pass's steps as the loader runs
// them (the answer read into records and the lists built and compared on the thread pool, the UI thread
// awaiting them and publishing the result), timed as the UI thread's own CPU time; beside it the same steps
// all on the UI thread, and the reference: nlohmann::json::parse of the same answer. The requests themselves
// are left out (the simulator would run in this thread).
// Usage: bench_demand_pass_ui [runs=7]
#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "api/endpoints.h"
#include "common/off_thread.h"
#include "demand_fixtures.h"
#include "demands/demand_loader.h"
#include "state/demands_provider.h"

using namespace darnovi;

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

const std::string kMe = "9c4d2a30-0000-4000-8000-300000000001";

// A month of aggregated rows: a tenth assigned to the user, the rest open on the market.
HttpAnswer answerOf(int demands) {
    std::mt19937 rng(1234);
    const std::string unit = bench::uuid(rng);
    Json rows = Json::array();
    for (int i = 0; i < demands; ++i) {
        const int day = 1 + i % 28;
        const int hour = 6 + i % 12;
        char date[11], begin[32], end[32];
        std::snprintf(date, sizeof date, "2024-03-%02d", day);
        std::snprintf(begin, sizeof begin, "%sT%02d:00:00+03:00", date, hour);
        std::snprintf(end, sizeof end, "%sT%02d:30:00+03:00", date, hour + 6);
        bench::DemandRow row;
        row.uuid = bench::uuid(rng);
        if (i % 10 == 0) {
            row.status = "assigned";
            row.assignee = kMe;
        }
        row.owner = row.unit = unit;
        row.date = date;
        row.serial = std::to_string(100000 + i);
        row.speciality = unit;
        row.begin = begin;
        row.end = end;
        rows.push_back(bench::demandRow(row));
    }
    HttpAnswer a;
    a.status = 200;
    a.body = QByteArray::fromStdString(bench::demandsAnswer(std::move(rows)));
    return a;
}

// One pass's steps on `answer`; on the pool as the loader runs them, or all on this thread.
QCoro::Task<> pass(const HttpAnswer& answer, DemandsProvider& provider, bool onPool) {
    const auto read = endpoints::demandsAggregated(NewDemandRequest{}).decode;
    User user;
    user.employee_uuid = QString::fromStdString(kMe);
    const demand_pass::Selection selection{false, {}, {}, {}, false};
    const auto build = [read, answer, user, selection](DemandList allBase, DemandList tabsBase) {
        Decoded<std::vector<Demand>> decoded = read(answer);
        demand_pass::Lists lists = demand_pass::selectAndDropOverlaps(
            std::move(*decoded.value), std::nullopt, selection, user, demand_pass::Overlap::BOUNDS);
        DemandPassResult result;
        const bool sameAll = sameDemands(*allBase, lists.all);
        result.demandsAll = ComparedDemands{std::move(lists.all), std::move(allBase), sameAll};
        result.demands = demand_pass::compareForTabs(std::move(lists.result), std::move(tabsBase), nullptr);
        return result;
    };
    DemandPassResult result;
    if (onPool) {
        auto building = offThread([build, all = provider.demandsAllShared(),
                                   tabs = provider.demandsShared()] { return build(all, tabs); });
        result = co_await building;
    } else {
        result = build(provider.demandsAllShared(), provider.demandsShared());
    }
    provider.publish(std::move(result));
}

double medianUiMs(int runs, const HttpAnswer& answer, bool onPool) {
    const DeviceClock clock;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        DemandsProvider provider{clock};  // a first pass: everything is published
        const double before = threadCpuMs();
        QCoro::waitFor(pass(answer, provider, onPool));
        times.push_back(threadCpuMs() - before);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::printf("reference: nlohmann::json::parse of the same answer, on the UI thread\n");
    for (const int demands : {1000, 10000}) {
        const HttpAnswer answer = answerOf(demands);
        const std::string text = answer.body.toStdString();
        const double parseMs = bench::medianMs(runs, [&] {
            const Json parsed = Json::parse(text);
            if (!parsed.is_object()) std::exit(1);
        });
        const double pooledMs = medianUiMs(runs, answer, true);
        const double inlineMs = medianUiMs(runs, answer, false);
        std::printf(
            "%6d demands (%.1f MB): nlohmann parse %8.2f ms | pass, UI thread's CPU: steps on the pool "
            "%8.2f ms (%.2fx the parse, aim at most 1), all on the UI thread %8.2f ms\n",
            demands, double(answer.body.size()) / 1e6, parseMs, pooledMs, pooledMs / parseMs, inlineMs);
    }
    return 0;
}
