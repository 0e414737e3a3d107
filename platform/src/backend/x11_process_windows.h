// Windows of a process on the X display, another process's included: found by the _NET_WM_PID and
// WM_CLIENT_MACHINE that every client window carries, and withdrawn, or tied to a window of ours.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace plat {

// This machine's name as WM_CLIENT_MACHINE gives it.
std::string LocalHostName();

// Withdraws every mapped client window (top-level or popup) of process `pid` on machine `host`; a window a
// window manager framed is found inside its frame. The number withdrawn.
int WithdrawProcessWindows(Display* dpy, int screen, long pid, const std::string& host);

// Adds _NET_WM_STATE_MODAL to the state of a mapped window: the window manager is asked (EWMH), or, on a display
// without one, the state is written in place.
void AddModalState(Display* dpy, int screen, Window w);

// Makes every mapped client window of process `pid` on machine `host` that is not tied to a window yet transient
// for `owner` (WM_TRANSIENT_FOR) and modal (_NET_WM_STATE_MODAL): a window manager keeps it above the owner. The number of the process's mapped
// client windows, tied now or before.
int TieProcessWindows(Display* dpy, int screen, long pid, const std::string& host, Window owner);

}  // namespace plat
