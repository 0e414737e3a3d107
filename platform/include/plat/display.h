// Choosing the display: the X11 backend when a display is reachable, the headless backend otherwise. Hiding
// another process's windows on it.
#pragma once

namespace plat {

// Opens the X display named by `displayName` (null: $DISPLAY) and installs the X11 backend. Call before the
// first window is created. Returns false, keeping the headless backend, when no display is reachable.
bool UseX11IfReachable(const char* displayName = nullptr);

// Hides the windows that another process of this machine shows on the display (those carrying its process id),
// as the crash-report helper does for the crashed program, which cannot talk to the display any more. The number
// hidden; 0 without a display.
int HideProcessWindows(int pid);

}  // namespace plat
