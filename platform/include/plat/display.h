// Choosing the display: the X11 backend when a display is reachable, the headless backend otherwise.
#pragma once

namespace plat {

// Opens the X display named by `displayName` (null: $DISPLAY) and installs the X11 backend. Call before the
// first window is created. Returns false, keeping the headless backend, when no display is reachable.
bool UseX11IfReachable(const char* displayName = nullptr);

}  // namespace plat
