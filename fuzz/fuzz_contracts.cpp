// The demand-contracts answer: whatever the body, the reader gives the customer organisations it could read,
// never more than there are contracts, each one that reads back from its own JSON form.
#include "api/demand_contracts.h"
#include "fuzz_common.h"

using namespace darnovi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::quietConsole();
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<Organization> organizations = contractOrganizations(body);
    if (organizations.empty()) return 0;
    const Decoded<Json> parsed = parseJson(body);
    if (!parsed || !parsed.value->is_object()) __builtin_trap();
    const Json* contracts = json::member(*parsed.value, "demand-contracts");
    if (!contracts || !contracts->is_array() || organizations.size() > contracts->size()) __builtin_trap();
    for (const Organization& o : organizations) {
        const Decoded<Organization> again = decodeValue<Organization>(o.toJson());
        if (!again || again.value->toJson() != o.toJson()) __builtin_trap();
        (void)o.getNameNew();
        (void)o.toString();
    }
    return 0;
}
