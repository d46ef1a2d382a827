#pragma once
#include <QString>

#include <vector>

namespace pelwick {
class Engine;
class PluginRegistrar;
}  // namespace pelwick

namespace pelwick::host {

struct NativePlugin {
    const char* key;
    void (*registerWithRegistrar)(PluginRegistrar*);
};

// The ten plug-ins in their fixed order.
const std::vector<NativePlugin>& NativePlugins();

// Registers every plug-in with the engine, in order, once.
void RegisterNativePlugins(Engine& engine);

// The same over any registry that hands out registrars (the tests use their own).
template <typename Registry>
void RegisterPlugins(Registry& registry, const std::vector<NativePlugin>& plugins) {
    for (const NativePlugin& p : plugins)
        p.registerWithRegistrar(registry.registrarForPlugin(QString::fromLatin1(p.key)));
}

}  // namespace pelwick::host
