#pragma once
// What the application keeps for its run inside the engine: the engine it runs in, the services its screens
// are handed and its root item.
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <functional>

#include "shell/app_services.h"

namespace pelwick {
class Engine;
}

namespace darnovi {

class StateFacade;

class AppRuntime : public QObject {
    Q_OBJECT
public:
    static AppRuntime* instance();  // null until the entry ran
    // `upper` brings the services of the domains above the shell (the mark handler, the PIN set-up page); the
    // shell adds the repository and the holders (StateFacade's), the navigator, the toast, connectivity and
    // the device position, and provides the whole to the engine before it loads the root view. `onRepository`
    // then adds the services above the shell that are built on the shell's own (the picture fetchers on the
    // repository's ApiClient), made as children of `owner`, which goes with the engine.
    using Completion = std::function<void(AppServices::Parts& parts, QObject* owner)>;
    static int start(pelwick::Engine& engine, const QStringList& arguments, AppServices::Parts upper,
                     const Completion& onRepository = {});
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
    // The engine's repository and holders (a child).
    StateFacade* _facade = nullptr;
};

}  // namespace darnovi
