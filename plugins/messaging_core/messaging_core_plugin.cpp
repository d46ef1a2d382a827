// The messaging core: registered on the desktop and never called (no push service here).
#include "pelwick_plugins/plugins.h"

void MessagingCorePluginRegisterWithRegistrar(pelwick::PluginRegistrar*) {}
