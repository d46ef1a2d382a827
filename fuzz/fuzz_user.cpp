// Sign-in and account answers, the employee profile and the face search answer.
#include "fuzz_common.h"
#include "models/user.h"
#include "models/user_data.h"

using namespace darnovi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = fuzzing::bytes(data, size);
    fuzzing::exercise<LoginResponse>(in);
    fuzzing::exercise<AuthData>(in, [](const AuthData& a) {
        // Sign-in data may come without a user, and a user without permissions; && stops at the
        // first one missing, so neither is followed when absent.
        if (a.user && a.user->granted_permissions) (void)a.user->granted_permissions->canMakeMarks();
    });
    // The results are dropped: what is tried is that forming them does not crash.
    fuzzing::exercise<UserData>(in, [](const UserData& u) {
        (void)u.getName();
        (void)u.formatBirthday();
        if (u.object) (void)u.object->getTitle();
    });
    fuzzing::exercise<GlobalSearch>(in);
    return 0;
}
