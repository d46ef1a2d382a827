// One demand loader pass over 5,000 demands (300 assigned to the user, 2,000 market bids): from the decoded
// answers to the published list (unit filters, all-demand list, overlap removal, bids attached) and its diff
// against the previous pass's list, measured against the reference, nlohmann::json::parse of the same two
// answers (the bytes as the server sends them, to a JSON tree and no further). Our decoding of the same
// answers into records is printed beside them. Prints the medians and the ratios. Aims: the decoding at most
// 2.5 times the reference (as bench_demand_decode), the pass at most once, both together at most 3.5 times.
// Usage: bench_demand_pass [demands=5000] [own=300] [bids=2000] [runs=15]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "demand_fixtures.h"
#include "demands/demand_diff.h"
#include "demands/demand_loader.h"
#include "models/decode.h"
#include "models/demand_messages.h"

using darnovi::Json;
using namespace darnovi;

namespace {

using bench::medianMs;
using bench::uuid;

const std::string kMe = "9c4d2a30-0000-4000-8000-300000000001";

struct Answers {
    std::string demands;
    std::string bids;
};

// Aggregated rows over a month: `own` shifts assigned to the user, the rest open on the market or assigned
// to others; `bids` market bids on the open ones, a tenth of them the user's.
Answers makeAnswers(int demands, int own, int bidCount) {
    std::mt19937 rng(424242);
    std::vector<std::string> units(40), specs(30), others(400);
    for (auto* list : {&units, &specs, &others})
        for (auto& u : *list) u = uuid(rng);
    Json rows = Json::array();
    std::vector<std::string> open;
    for (int i = 0; i < demands; ++i) {
        // The user's shifts fill the first days of the month; a few market demands collide with them.
        const bool mine = i < own;
        const int day = mine ? 1 + int(rng() % 3) : 3 + int(rng() % 26);
        const int hour = 6 + int(rng() % 12);
        char date[11], begin[32], end[32];
        std::snprintf(date, sizeof date, "2024-03-%02d", day);
        std::snprintf(begin, sizeof begin, "%sT%02d:00:00+03:00", date, hour);
        std::snprintf(end, sizeof end, "%sT%02d:30:00+03:00", date, hour + 6);
        const bool taken = !mine && rng() % 5 == 0;
        bench::DemandRow row;
        row.uuid = uuid(rng);
        if (!mine && !taken) open.push_back(row.uuid);
        row.status = mine || taken ? "assigned" : "wait_on_market";
        if (mine)
            row.assignee = kMe;
        else if (taken)
            row.assignee = others[rng() % others.size()];
        row.owner = units[0];
        row.unit = units[rng() % units.size()];
        row.date = date;
        row.serial = std::to_string(100000 + i);
        row.speciality = specs[rng() % specs.size()];
        row.begin = begin;
        row.end = end;
        row.intervals = Json::array({{{"start_time", 1709251200 + day * 86400 + hour * 3600},
                                      {"end_time", 1709251200 + day * 86400 + (hour + 6) * 3600 + 1800}}});
        row.markets = {uuid(rng)};
        rows.push_back(bench::demandRow(row));
    }
    Json bids = Json::array();
    for (int i = 0; i < bidCount && !open.empty(); ++i)
        bids.push_back({{"uuid", uuid(rng)},
                        {"contractor_employee_uuid", i % 10 == 0 ? kMe : others[rng() % others.size()]},
                        {"demand_uuid", open[rng() % open.size()]}});
    return {bench::demandsAnswer(std::move(rows)), Json{{"demand-market-bids", bids}}.dump()};
}

}  // namespace

int main(int argc, char** argv) {
    const int demands = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int own = argc > 2 ? std::atoi(argv[2]) : 300;
    const int bidCount = argc > 3 ? std::atoi(argv[3]) : 2000;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 15;
    const Answers answers = makeAnswers(demands, own, bidCount);

    std::vector<Demand> working;
    std::vector<DemandMarketBid> bids;
    const double decodeMs = medianMs(runs, [&] {
        auto d = decode<DemandsData>(std::string_view(answers.demands));
        auto b = decode<DemandMarketBidsResponse>(std::string_view(answers.bids));
        if (!d || !b || !b.value->demandMarketBids) {
            std::fprintf(stderr, "decode failed\n");
            std::exit(1);
        }
        working = std::move(d.value->demands);
        bids.clear();
        for (const auto& bid : *b.value->demandMarketBids)
            if (bid) bids.push_back(*bid);
    });

    User user;
    user.employee_uuid = QString::fromStdString(kMe);
    const demand_pass::Selection selection{false, {}, {}, {}, false};
    // The previous pass's list: the same pass with a few demands taken in the meantime.
    std::vector<Demand> previous = demand_pass::selectAndDropOverlaps(working, std::nullopt, selection, user,
                                                                      demand_pass::Overlap::BOUNDS)
                                       .result;
    demand_pass::attachBids(previous, bids);
    for (size_t i = own; i < previous.size(); i += previous.size() / 7)
        previous[i].status = QStringLiteral("assigned");

    size_t published = 0;
    bool differs = false;
    const double passMs = medianMs(runs, [&] {
        demand_pass::Lists lists = demand_pass::selectAndDropOverlaps(working, std::nullopt, selection, user,
                                                                      demand_pass::Overlap::BOUNDS);
        const QStringList open = demand_pass::newDemandUuids(lists.result, user);
        if (!open.isEmpty()) demand_pass::attachBids(lists.result, bids);
        differs = demandListsDiffer(previous, lists.result);
        published = lists.result.size();
    });

    std::size_t parsed = 0;
    const double parseMs = medianMs(runs, [&] {
        parsed = nlohmann::json::parse(answers.demands)["demands"].size() +
                 nlohmann::json::parse(answers.bids)["demand-market-bids"].size();
    });

    std::printf("loader pass: %d demands (%d assigned to the user), %zu bids; median of %d runs\n", demands,
                own, bids.size(), runs);
    std::printf("reference, nlohmann::json::parse of both answers: %8.2f ms (%zu rows)\n", parseMs, parsed);
    std::printf("ours, decode both answers into records:          %8.2f ms  ratio %.2f (aim at most 2.5)\n",
                decodeMs, decodeMs / parseMs);
    std::printf(
        "ours, pass on decoded answers + diff:            %8.2f ms  ratio %.2f (aim at most 1; %zu "
        "published, changed %s)\n",
        passMs, passMs / parseMs, published, differs ? "yes" : "no");
    std::printf("ours, decode + pass:                             %8.2f ms  ratio %.2f (aim at most 3.5)\n",
                decodeMs + passMs, (decodeMs + passMs) / parseMs);
    return published > 0 && differs ? 0 : 1;
}
