// Reference data, password rules and the shift-task proxy answer with its timetable.
#include "fuzz_common.h"
#include "models/password.h"
#include "models/proxy.h"
#include "models/reference.h"

using namespace darnovi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = fuzzing::bytes(data, size);
    fuzzing::exercise<OrganizationsData>(in, [](const OrganizationsData& d) {
        if (!d.organizations) return;
        for (const auto& o : *d.organizations)
            if (o) (void)o->getNameNew(QStringLiteral("unit"));
    });
    fuzzing::exercise<SpecialitiesData>(in);
    fuzzing::exercise<Unit>(in);
    fuzzing::exercise<PasswordComplexity>(in);
    // The callback takes the answer by non-const reference because it puts in its own demand,
    // dated 2024-03-14, in place of any the input carried, before asking for the operations.
    fuzzing::exercise<ProxyResponse>(in, [](ProxyResponse& r) {
        Demand d;
        d.date = QStringLiteral("2024-03-14");
        r.demand = d;
        // A fixed moment, the epoch, instead of the clock keeps a replayed input from depending on
        // when it is run.
        for (const auto& op : r.getOperations()) (void)op->isRightNowAt(QDateTime::fromMSecsSinceEpoch(0));
    });
    return 0;
}
