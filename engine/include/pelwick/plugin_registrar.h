#pragma once
#include <QString>

namespace pelwick {

class Messenger;
class Engine;

// What a plug-in gets at registration: the messenger its channels live on and a key of its own. The engine
// hands these out; a test can make one over a messenger of its own.
class PluginRegistrar {
public:
    PluginRegistrar(Messenger& messenger, QString key, Engine* engine = nullptr)
        : _messenger(messenger), _engine(engine), _key(std::move(key)) {}
    Messenger& messenger() { return _messenger; }
    Engine* engine() { return _engine; }
    const QString& key() const { return _key; }

private:
    Messenger& _messenger;
    Engine* _engine;
    QString _key;
};

}  // namespace pelwick
