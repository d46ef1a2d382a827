// A refused sign-in as the login screen reads it: the first byte chooses the status (400..599), the rest is
// the answer's body. Whatever the body, the refusal is one of the screen's kinds with its counts in range.
#include "fuzz_common.h"
#include "models/server_error.h"
#include "signin/login_screen_state.h"

using namespace darnovi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::quietConsole();
    if (size == 0) return 0;
    const int status = 400 + data[0] % 200;
    const ServerError error = ServerError::fromHttp(
        status, QByteArray(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1)));
    if (error.code != status) __builtin_trap();
    const LoginRefusal r = classifyLoginRefusal(error);
    if (r.attemptsLeft < -1 || r.attemptsLeft > 1'000'000 || r.banSeconds < 0 || r.banSeconds > 10'000'000)
        __builtin_trap();
    if (r.kind < LoginRefusal::UPDATE_NEEDED || r.kind > LoginRefusal::ATTEMPTS_LEFT) __builtin_trap();
    if (r.kind == LoginRefusal::ATTEMPTS_LEFT && r.attemptsLeft < 1) __builtin_trap();
    if (r.message != error.message) __builtin_trap();
    return 0;
}
