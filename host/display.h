#pragma once

namespace pelwick::host {

// Can a window be shown at all? Checks the display before Qt is asked, because Qt aborts the process when its
// platform cannot start. Fills `why` when it cannot.
bool DisplayAvailable(const char** why);

}  // namespace pelwick::host
