// Text frames from the demand WebSocket: whatever the frame, reading it never crashes, a frame that is not
// JSON is never taken for an event, and only a frame naming a demand event is one.
#include "fuzz_common.h"
#include "models/demand_messages.h"

using namespace darnovi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::quietConsole();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const DemandChannelFrame frame = readDemandChannelFrame(text);
    const bool json = static_cast<bool>(parseJson(text.toUtf8()));
    if ((frame == DemandChannelFrame::NOT_JSON) == json) __builtin_trap();
    if (frame == DemandChannelFrame::DEMAND_EVENT && !text.contains(QLatin1String("demand.")))
        __builtin_trap();
    return 0;
}
