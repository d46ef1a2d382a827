/*
 * Decides whether a window can be shown from QT_QPA_PLATFORM and, for X11, by a trial connection
 * to the display that is closed before returning.
 */
#include "display.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace pelwick::host {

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
    // xcb_connect hands back an object even when it fails, and that too must be freed with
    // xcb_disconnect.
    if (c) xcb_disconnect(c);
    if (!ok) *why = "no display: cannot connect to the X display named by DISPLAY";
    return ok;
}

}  // namespace pelwick::host
