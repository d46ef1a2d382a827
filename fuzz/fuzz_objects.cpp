// Work objects (a page of /objects and the cached preference), nearby objects and organisation settings.
#include "fuzz_common.h"
#include "models/object.h"
#include "models/organization_settings.h"

using namespace darnovi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = fuzzing::bytes(data, size);
    fuzzing::exerciseList<OObject>(in, [](const OObject& o) {
        // Negated rather than written as radius <= 0: comparisons with NaN are false, so that form
        // would let a NaN pass.
        if (!(o.getRadius() > 0)) __builtin_trap();  // never zero, negative or NaN
        (void)o.getLat();
        (void)o.getLon();
    });
    fuzzing::exercise<OObject>(in, [](const OObject& o) { (void)o.getRadius(); });
    fuzzing::exerciseList<ObjectDistanceResponse>(in, [](const ObjectDistanceResponse&) {});
    fuzzing::exercise<OrganizationSettings>(in, [](const OrganizationSettings& s) {
        const auto stored = decode<OrganizationSettings>(s.toJson().dump());
        // A failed decode is tested first, so value is not followed without one. The three answers
        // are compared, not the JSON, so a text that changes but still gives the same answers does
        // not trap.
        if (!stored || stored.value->faceRequired() != s.faceRequired() ||
            stored.value->geoRequired() != s.geoRequired() ||
            stored.value->friendRecoTypeFace() != s.friendRecoTypeFace())
            __builtin_trap();
    });
    return 0;
}
