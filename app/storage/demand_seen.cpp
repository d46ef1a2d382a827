// The seen mark of a demand lives in the seen-demands store ("seen_demands.json"), not in the record: a
// demand is replaced wholesale by every reload, the mark outlives reloads and restarts.
#include "models/demand.h"
#include "platform/console.h"
#include "storage/local_stores.h"

namespace darnovi {

bool Demand::isSeen(const SeenDemandsDataBaseService& seen) const {
    return uuid && seen.checkSeen(*uuid);
}

QCoro::Task<bool> Demand::setSeen(SeenDemandsDataBaseService& store, qint64 nowMs) const {
    // Taken before anything else: the demand may be gone by the time a caller that does not wait looks again.
    const std::optional<QString> uid = uuid;
    if (!uid) co_return false;
    // Loads once per run; a store that was never loaded would refuse the write.
    store.init();
    const StoreResult written = store.addSeen(*uid, nowMs);
    if (!written.ok)
        consoleLine(QStringLiteral("The demand could not be recorded as seen: ") + written.error);
    co_return written.ok;
}

}  // namespace darnovi
