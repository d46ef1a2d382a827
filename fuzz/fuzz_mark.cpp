// Marks: the queued mark (marks.json elements), report answers and absences.
#include "fuzz_common.h"
#include "models/absense.h"
#include "models/mark.h"

using namespace darnovi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = fuzzing::bytes(data, size);
    fuzzing::exercise<MarkRequest>(in, [](const MarkRequest& m) {
        (void)m.havePhoto();
        (void)m.getDateTime2();
        // A queued mark read back from its own JSON form is the same mark.
        const auto again = decode<MarkRequest>(m.toJson().dump());
        if (!again || again.value->toJson() != m.toJson()) __builtin_trap();
    });
    fuzzing::exerciseList<MarkRequest>(in, [](const MarkRequest&) {});
    fuzzing::exercise<MarksResponse>(in, [](const MarksResponse& r) {
        if (!r.reports) return;
        for (const auto& m : *r.reports) {
            if (!m) continue;
            (void)m->formatTime(true);
            (void)m->formatTime(false);
            (void)m->getObjectAddress();
        }
    });
    fuzzing::exercise<AbsenseResponse>(in);
    return 0;
}
