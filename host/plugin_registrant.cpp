#include "plugin_registrant.h"

#include "pelwick/engine.h"
#include "pelwick_plugins/plugins.h"

namespace pelwick::host {

const std::vector<NativePlugin>& NativePlugins() {
    static const std::vector<NativePlugin> plugins = {
        {"CameraPlugin", CameraPluginRegisterWithRegistrar},
        {"FileSelectorPlugin", FileSelectorPluginRegisterWithRegistrar},
        {"MessagingCorePlugin", MessagingCorePluginRegisterWithRegistrar},
        {"BarcodeReaderPlugin", BarcodeReaderPluginRegisterWithRegistrar},
        {"SecureStoragePlugin", SecureStoragePluginRegisterWithRegistrar},
        {"GeolocationPlugin", GeolocationPluginRegisterWithRegistrar},
        {"MonotonicClockPlugin", MonotonicClockPluginRegisterWithRegistrar},
        {"InferencePlugin", InferencePluginRegisterWithRegistrar},
        {"UrlLauncherPlugin", UrlLauncherPluginRegisterWithRegistrar},
        {"WebViewPlugin", WebViewPluginRegisterWithRegistrar},
    };
    return plugins;
}

void RegisterNativePlugins(Engine& engine) {
    RegisterPlugins(engine, NativePlugins());
}

}  // namespace pelwick::host
