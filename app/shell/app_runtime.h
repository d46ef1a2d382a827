#pragma once
// What the application keeps for its run inside the engine: the engine it runs in and its root item.
#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace pelwick {
class Engine;
}

namespace darnovi {

class AppRuntime : public QObject {
    Q_OBJECT
public:
    static AppRuntime* instance();  // null until the entry ran
    static int start(pelwick::Engine& engine, const QStringList& arguments);
    ~AppRuntime() override;

    pelwick::Engine& engine() { return _engine; }
    QQuickItem* rootItem() const { return _root; }
    const QStringList& arguments() const { return _arguments; }

private:
    AppRuntime(pelwick::Engine& engine, QStringList arguments);
    pelwick::Engine& _engine;
    QStringList _arguments;
    QPointer<QQuickItem> _root;
};

}  // namespace darnovi
