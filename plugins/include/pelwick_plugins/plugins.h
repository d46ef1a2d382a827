/*
 * Declares the entry points through which a host hands each plug-in a registrar, on which the
 * plug-in can set its channel handlers. They share one signature, and a forward declaration of the
 * registrar is enough because only pointers to it appear. The clock function stands apart: it is
 * called directly, without a channel.
 */
#pragma once
// Registration entries of the native plug-ins, one library each.
#include <cstdint>

namespace pelwick {
class PluginRegistrar;
}

// Keeps a symbol exported even when the library is built with hidden visibility.
#define PELWICK_PLUGIN_EXPORT __attribute__((visibility("default")))

PELWICK_PLUGIN_EXPORT void CameraPluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar);
PELWICK_PLUGIN_EXPORT void FileSelectorPluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar);
PELWICK_PLUGIN_EXPORT void MessagingCorePluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar);
PELWICK_PLUGIN_EXPORT void BarcodeReaderPluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar);
PELWICK_PLUGIN_EXPORT void SecureStoragePluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar);
PELWICK_PLUGIN_EXPORT void GeolocationPluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar);
PELWICK_PLUGIN_EXPORT void MonotonicClockPluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar);
PELWICK_PLUGIN_EXPORT void InferencePluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar);
PELWICK_PLUGIN_EXPORT void UrlLauncherPluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar);
PELWICK_PLUGIN_EXPORT void WebViewPluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar);

// C linkage keeps the name unmangled, so it can be looked up by its plain text.
extern "C" PELWICK_PLUGIN_EXPORT int64_t pelwick_monotonic_clock_now_us(void);
