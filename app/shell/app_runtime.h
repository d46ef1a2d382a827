#pragma once
// What the application keeps for its run inside the engine: the engine it runs in, the services its screens
// are handed and its root item.
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include "shell/app_services.h"

namespace pelwick {
class Engine;
}

namespace darnovi {

class AppRuntime : public QObject {
    Q_OBJECT
public:
    static AppRuntime* instance();  // null until the entry ran
    // `upper` brings the services of the domains above the shell (the mark handler, the PIN set-up page); the
    // shell adds the repository and the holders (StateFacade's), the navigator, the toast, connectivity and
    // the device position, the storage takes the local stores the host hands in (engine.hostObject()) or makes
    // its own, and the runtime provides the whole to the engine before it loads the root view.
    static int start(pelwick::Engine& engine, const QStringList& arguments, AppServices::Parts upper);
    ~AppRuntime() override;

    pelwick::Engine& engine() { return _engine; }
    AppServices* services() const { return _services; }
    QQuickItem* rootItem() const { return _root; }
    const QStringList& arguments() const { return _arguments; }

private:
    AppRuntime(pelwick::Engine& engine, QStringList arguments);
    pelwick::Engine& _engine;
    QStringList _arguments;
    AppServices* _services = nullptr;
    QPointer<QQuickItem> _root;
};

}  // namespace darnovi
