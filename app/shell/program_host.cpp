/*
 * Tells by runtime casts which kind of host object was handed in, if any.
 */
#include "shell/program_host.h"

#include "storage/local_storage.h"

namespace darnovi {

Platform ProgramHost::platformOf(const QObject* host) {
    // A null host or a bare LocalStorage fails this cast too.
    if (const auto* hosted = qobject_cast<const ProgramHost*>(host)) return hosted->platform();
    return runPlatform();
}

LocalStorage* ProgramHost::storageOf(QObject* host) {
    if (auto* hosted = qobject_cast<ProgramHost*>(host)) return &hosted->storage();
    // Null for a null or unrelated host.
    return qobject_cast<LocalStorage*>(host);
}

}  // namespace darnovi
