// Windows of a process on the X display, another process's included: found by the _NET_WM_PID and
// WM_CLIENT_MACHINE that every client window carries, and withdrawn.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace plat {

// This machine's name as WM_CLIENT_MACHINE gives it.
std::string LocalHostName();

// Withdraws every mapped client window (top-level or popup) of process `pid` on machine `host`; a window a
// window manager framed is found inside its frame. The number withdrawn.
int WithdrawProcessWindows(Display* dpy, int screen, long pid, const std::string& host);

}  // namespace plat
