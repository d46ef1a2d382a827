#include "marks/trusted_time.h"

#include <QStringList>

#include "platform/clocks.h"
#include "platform/console.h"
#include "storage/user_preferences.h"

namespace darnovi {

namespace {
// A decimal integer: an optional minus and digits only (no sign "+", no blanks, no exponent).
std::optional<qint64> decimal(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && c == u'-' && text.size() > 1))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}
}  // namespace

ServerTimeParts parseServerTime(const std::optional<QString>& value) {
    ServerTimeParts out;
    if (!value || value->isEmpty()) return out;
    const QStringList texts = value->split(QStringLiteral("##"));
    std::vector<qint64> parts;
    for (const QString& t : texts) {
        const std::optional<qint64> n = decimal(t);
        if (!n) {
            out.unreadable = true;
            return out;
        }
        parts.push_back(*n);
    }
    if (parts.size() < 2) {
        out.unreadable = true;
        return out;
    }
    out.parts = std::move(parts);
    return out;
}

MarkTime TrustedTime::compute(const std::optional<QString>& serverTime, qint64 deviceNowMs,
                              qint64 monotonicNowMs, qint64 deviceAgainMs) {
    MarkTime out;
    out.markTimeMs = deviceNowMs;
    const ServerTimeParts read = parseServerTime(serverTime);
    if (!read.parts) return out;
    const std::vector<qint64>& p = *read.parts;
    out.corrected = true;
    out.markTimeMs = monotonicNowMs + p[0] - p[1] + kAddedMs;
    if (p.size() >= 3) {
        const qint64 drift = (deviceAgainMs - p[2]) - (monotonicNowMs - p[1]);
        out.driftMs = drift;
        out.refused = drift > kMaxDriftMs || drift < -kMaxDriftMs;
    }
    return out;
}

MarkTime TrustedTime::now(const Clocks& clocks, const UserPreferences& prefs) {
    const std::optional<QString> saved = prefs.getServerTime();
    const qint64 device = clocks.device.nowMs();
    const qint64 monotonic = clocks.monotonic.nowMs();
    const qint64 deviceAgain = clocks.device.nowMs();
    if (parseServerTime(saved).unreadable)
        consoleLine(QStringLiteral("server_time could not be read, the device time is used: ") + *saved);
    const MarkTime t = compute(saved, device, monotonic, deviceAgain);
    if (t.corrected && !t.refused)
        consoleLine(QStringLiteral("corrected time = %1 usual = %2").arg(t.markTimeMs).arg(deviceAgain));
    return t;
}

}  // namespace darnovi
