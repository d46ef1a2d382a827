#include "win32_shim.h"

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace pelwick::host {

namespace {
std::atomic<bool> g_quitPosted{false};
std::atomic<int> g_quitCode{0};
}  // namespace

bool AttachConsole(uint32_t) { return true; }

bool IsDebuggerPresent() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

bool AllocConsole() { return false; }
long CoInitializeEx(void*, uint32_t) { return 0; }
void CoUninitialize() {}

void PostQuitMessage(int exitCode) {
    g_quitCode = exitCode;
    g_quitPosted = true;
}

bool TakeQuitMessage(int* exitCode) {
    if (!g_quitPosted.exchange(false)) return false;
    if (exitCode) *exitCode = g_quitCode;
    return true;
}

bool DisplayAvailable(const char** why) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool xcb = platform == nullptr || *platform == '\0' || std::strncmp(platform, "xcb", 3) == 0;
    if (!xcb) return true;  // offscreen, wayland...: Qt reports their own failures
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        *why = "no display: DISPLAY is not set (run under Xvfb, or set QT_QPA_PLATFORM=offscreen)";
        return false;
    }
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display, &screen);
    const bool ok = c != nullptr && xcb_connection_has_error(c) == 0;
    if (c) xcb_disconnect(c);
    if (!ok) *why = "no display: cannot connect to the X display named by DISPLAY";
    return ok;
}

}  // namespace pelwick::host
