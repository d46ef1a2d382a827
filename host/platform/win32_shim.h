#pragma once
// The few process-level calls of the desktop program, on this system. Consoles and COM have no counterpart here:
// a process keeps the streams its parent gave it, so these keep their names and do nothing.
#include <cstdint>

namespace pelwick::host {

inline constexpr uint32_t ATTACH_PARENT_PROCESS = 0xFFFFFFFFu;
inline constexpr uint32_t COINIT_APARTMENTTHREADED = 0x2;

bool AttachConsole(uint32_t processId);  // true: the inherited streams are the console
bool IsDebuggerPresent();                // a tracer is attached (TracerPid in /proc/self/status)
bool AllocConsole();                     // there is no console to open: false
long CoInitializeEx(void* reserved, uint32_t flags);
void CoUninitialize();

// Posts the quit message to the UI thread's queue; the Qt message pump takes it up.
void PostQuitMessage(int exitCode);
bool TakeQuitMessage(int* exitCode);  // true once per posted quit

// Can a window be shown at all? Checks the display before Qt is asked, because Qt aborts the process when its
// platform cannot start. Fills `why` when it cannot.
bool DisplayAvailable(const char** why);

}  // namespace pelwick::host
