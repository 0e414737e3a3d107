// Our windows on the X display as another program sees them: found by their WM_CLASS, waited for until mapped.
// Header-only over Xlib, so only the programs that include it link X11.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstring>

namespace testsupport {

// Whether the WM_CLASS of `w` names `name` (as instance or class).
inline bool HasWindowClass(Display* dpy, Window w, const char* name) {
  XClassHint hint{};
  if (!XGetClassHint(dpy, w, &hint)) return false;
  const bool match = (hint.res_name && std::strcmp(hint.res_name, name) == 0) ||
                     (hint.res_class && std::strcmp(hint.res_class, name) == 0);
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return match;
}

// A mapped child of the root whose WM_CLASS names `name`; 0 when there is none.
inline Window FindMappedTopLevel(Display* dpy, const char* name) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(dpy, children[i], &attrs) && attrs.map_state == IsViewable &&
        HasWindowClass(dpy, children[i], name))
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// Waits, at most `ms`, for the MapNotify of a top-level window whose WM_CLASS names `name`. The caller selected
// SubstructureNotifyMask on the root before the window could appear. 0 when the time ran out.
inline Window WaitForMapNotify(Display* dpy, const char* name, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == MapNotify && HasWindowClass(dpy, ev.xmap.window, name)) return ev.xmap.window;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

// The first viewable window under `parent` (at any depth) whose WM_CLASS names `name`, with its root
// coordinates and size; 0 when there is none.
inline Window FindViewable(Display* dpy, Window parent, const char* name, int& x, int& y, int& w, int& h) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(dpy, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    if (HasWindowClass(dpy, children[i], name)) {
      Window child;
      XTranslateCoordinates(dpy, children[i], root, 0, 0, &x, &y, &child);
      w = attrs.width;
      h = attrs.height;
      found = children[i];
    } else {
      found = FindViewable(dpy, children[i], name, x, y, w, h);
    }
  }
  if (children) XFree(children);
  return found;
}

// Where a window stands on the screen and its size (whatever frame a window manager put round it); false when
// the window is gone.
inline bool WindowGeometry(Display* dpy, Window w, int& x, int& y, int& width, int& height) {
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(dpy, w, &attrs)) return false;
  Window child;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  width = attrs.width;
  height = attrs.height;
  return true;
}

}  // namespace testsupport
