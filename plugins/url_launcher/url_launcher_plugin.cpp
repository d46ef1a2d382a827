// Answers "not implemented" until the service behind its channel is built.
#include "pelwick_plugins/plugins.h"

#include "pelwick/channels.h"
#include "pelwick/method_channel.h"
#include "pelwick/plugin_registrar.h"

void UrlLauncherPluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar) {
    pelwick::registerNotImplementedChannel(registrar->messenger(), pelwick::channels::kUrlLauncher);
}
