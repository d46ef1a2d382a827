#pragma once
// What a host that runs the program inside a test hands it (pelwick::EngineProject::hostObject): the local
// stores the program is to use and the platform it runs as. A host may also hand the stores alone (the
// LocalStorage itself); without a host object the program makes its own stores and runs as the process does
// (runPlatform()).
#include <QObject>

#include "platform/platform.h"

namespace darnovi {

class LocalStorage;

class ProgramHost : public QObject {
    Q_OBJECT
public:
    // `storage` outlives this object.
    ProgramHost(LocalStorage& storage, Platform platform, QObject* parent = nullptr)
        : QObject(parent), _storage(storage), _platform(platform) {}

    LocalStorage& storage() const { return _storage; }
    Platform platform() const { return _platform; }

    // The platform a run in `host`'s hands goes as: the host's, else the process's.
    static Platform platformOf(const QObject* host);
    // The stores `host` hands the run (a ProgramHost's or the LocalStorage itself), or null.
    static LocalStorage* storageOf(QObject* host);

private:
    LocalStorage& _storage;
    Platform _platform;
};

}  // namespace darnovi
