// Demand answers: the aggregated market answer, a demand object, bids and action answers.
#include "fuzz_common.h"
#include "models/demand_messages.h"

using namespace darnovi;

// Tries the same bytes as four kinds of answer in turn, so an input exercises whichever ones it
// decodes as. Results are discarded: the helpers only have to survive any decoded value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = fuzzing::bytes(data, size);
    User user;
    user.employee_uuid = QStringLiteral("e1");
    fuzzing::exercise<DemandsData>(in, [&](DemandsData& answer) {
        for (std::size_t i = 0; i < answer.demands.size(); ++i) {
            Demand& d = answer.demands[i];
            // Pairs each demand with its neighbour, wrapping at the end: three demands give 0-1,
            // 1-2 and 2-0, and a single one meets itself. An empty list never enters the loop, so
            // the remainder never divides by zero.
            Demand& next = answer.demands[(i + 1) % answer.demands.size()];
            (void)d.getDemandType(user);
            (void)d.intersect(next);
            (void)d.contentSame(next);
            (void)d.formatDate();
            (void)d.formatTime();
            (void)d.isNight();
            (void)d.isFinished(QDateTime::fromMSecsSinceEpoch(0));
            (void)d.hasOpenMarks();
            (void)d.getDate();
            if (d.bounds && next.bounds) (void)d.bounds->intersect(*next.bounds);
        }
    });
    fuzzing::exercise<Demand>(in, [&](const Demand& d) {
        (void)d.getDemandType(user);
        (void)d.hasOpenMarks();
        (void)d.intersect(d);
    });
    fuzzing::exercise<DemandActionResponse>(in, [](const DemandActionResponse& r) { (void)r.getError(); });
    fuzzing::exercise<DemandMarketBidsResponse>(in);
    return 0;
}
