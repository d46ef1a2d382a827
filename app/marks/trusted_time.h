#pragma once
// The time of a mark: the server's clock, saved with the employee profile as "server_time" ("<server ms>##
// <monotonic ms>##<device ms>"), carried forward by the monotonic clock, so that moving the device clock does
// not move a mark. A mark is refused when the device clock and the monotonic clock have drifted apart by more
// than kMaxDriftMs since the save (the device clock was moved, or the machine restarted): the profile must be
// loaded again first.
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace darnovi {

struct Clocks;
class UserPreferences;

struct MarkTime {
    qint64 markTimeMs = 0;          // ms since the epoch
    bool corrected = false;         // from the saved server time (else the device clock)
    bool refused = false;           // the drift is over the limit: no mark
    std::optional<qint64> driftMs;  // measured when the saved value has three parts
};

// The saved value split into its integers: none for an absent or empty value. A value with fewer than two
// parts, or a part that is not a decimal integer, counts as absent; `unreadable` then says so.
struct ServerTimeParts {
    std::optional<std::vector<qint64>> parts;
    bool unreadable = false;
};
ServerTimeParts parseServerTime(const std::optional<QString>& value);

class TrustedTime {
public:
    static constexpr qint64 kMaxDriftMs = 120000;
    static constexpr qint64 kAddedMs = 500;

    // The mark time from a saved value and the two clocks read now (ms). `deviceAgainMs` is the device clock
    // read again for the drift test.
    static MarkTime compute(const std::optional<QString>& serverTime, qint64 deviceNowMs,
                            qint64 monotonicNowMs, qint64 deviceAgainMs);
    // The same from the preference "server_time" of `prefs` and the device and monotonic clocks; prints the
    // corrected time and a line for a value that could not be read.
    static MarkTime now(const Clocks& clocks, const UserPreferences& prefs);
};

}  // namespace darnovi
