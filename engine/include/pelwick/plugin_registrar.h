#pragma once
#include <QString>

namespace pelwick {

class Messenger;
class Engine;

// What a plug-in gets at registration: the engine's messenger and a key of its own.
class PluginRegistrar {
public:
    PluginRegistrar(Engine& engine, QString key) : _engine(engine), _key(std::move(key)) {}
    Messenger& messenger();
    Engine& engine() { return _engine; }
    const QString& key() const { return _key; }

private:
    Engine& _engine;
    QString _key;
};

}  // namespace pelwick
