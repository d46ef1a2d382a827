// Error answers: the first two bytes choose the status and the failure kind, the rest is the body.
#include "fuzz_common.h"
#include "models/server_error.h"

using namespace darnovi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::quietConsole();
    if (size < 2) return 0;
    const int status = 400 + data[0] % 200;
    const auto kind = static_cast<TransportKind>(data[1] % 8);
    TransportFailure failure = TransportFailure::noAnswer(kind);
    if (data[1] & 0x80)
        failure.answer =
            HttpAnswer{status,
                       QByteArray(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2)),
                       {}};
    const ServerError e = ServerError::fromFailure(failure);
    if (e.message.isNull() || e.error.isNull()) __builtin_trap();
    if (!failure.answer && (e.code != 0 || e.message != QLatin1String("Error"))) __builtin_trap();
    (void)e.causeBody();
    (void)e.toString();
    return 0;
}
