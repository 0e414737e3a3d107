#include "backend/x11_process_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace plat {
namespace {

// Root's children are top-level windows or frames; a frame holds the client, sometimes one level deeper.
constexpr int kSearchDepth = 3;

struct Search {
  Display* dpy;
  Atom pidAtom;
  long pid;
  const std::string& host;
  const std::function<void(Window)>& each;
};

// _NET_WM_PID of `w`; -1 when it has none (a frame, or a window of a client that does not say).
long WindowPid(const Search& s, Window w) {
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(s.dpy, w, s.pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
          Success &&
      data && format == 32 && n == 1)
    pid = *reinterpret_cast<const long*>(data);  // format 32 comes as longs
  if (data) XFree(data);
  return pid;
}

// A process id means something only on its own machine.
bool OnHost(const Search& s, Window w) {
  XTextProperty text{};
  if (!XGetWMClientMachine(s.dpy, w, &text)) return false;
  const bool same = text.value && text.format == 8 &&
                    s.host == std::string(reinterpret_cast<const char*>(text.value), text.nitems);
  if (text.value) XFree(text.value);
  return same;
}

void Visit(Search& s, Window w, int depth) {
  if (const long pid = WindowPid(s, w); pid >= 0) {
    XWindowAttributes attrs{};
    if (pid == s.pid && OnHost(s, w) && XGetWindowAttributes(s.dpy, w, &attrs) && attrs.map_state != IsUnmapped)
      s.each(w);
    return;
  }
  if (depth == kSearchDepth) return;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(s.dpy, w, &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) Visit(s, children[i], depth + 1);
  if (children) XFree(children);
}

// Calls `each` for every mapped client window of process `pid` on machine `host`.
void ForEachProcessWindow(Display* dpy, int screen, long pid, const std::string& host,
                          const std::function<void(Window)>& each) {
  Search s{dpy, XInternAtom(dpy, "_NET_WM_PID", False), pid, host, each};
  Window root = RootWindow(dpy, screen), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) Visit(s, children[i], 1);
  if (children) XFree(children);
}

}  // namespace

// The state of a mapped window is the window manager's to change: it is asked (EWMH), or, on a display without
// one, the state is written in place.
void AddModalState(Display* dpy, int screen, Window w) {
  const Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
  const Atom modal = XInternAtom(dpy, "_NET_WM_STATE_MODAL", False);
  const std::string manager = "WM_S" + std::to_string(screen);
  if (XGetSelectionOwner(dpy, XInternAtom(dpy, manager.c_str(), False)) != 0) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = state;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
    ev.xclient.data.l[1] = static_cast<long>(modal);
    ev.xclient.data.l[3] = 1;  // from an application
    XSendEvent(dpy, RootWindow(dpy, screen), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    return;
  }
  XChangeProperty(dpy, w, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<const unsigned char*>(&modal), 1);
}

std::string LocalHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

int WithdrawProcessWindows(Display* dpy, int screen, long pid, const std::string& host) {
  int withdrawn = 0;
  ForEachProcessWindow(dpy, screen, pid, host, [&](Window w) {
    // Unmapped, and the window manager told (a synthetic UnmapNotify), as a client hides its own window.
    XWithdrawWindow(dpy, w, screen);
    ++withdrawn;
  });
  return withdrawn;
}

int TieProcessWindows(Display* dpy, int screen, long pid, const std::string& host, Window owner) {
  int tied = 0;
  ForEachProcessWindow(dpy, screen, pid, host, [&](Window w) {
    // A window its program tied already (to its owner, or to another of its windows) keeps its tie. One tied here
    // is also made modal, as its program was asked (zenity's forms take neither --attach nor --modal).
    Window already = 0;
    if (!XGetTransientForHint(dpy, w, &already) || already == 0) {
      XSetTransientForHint(dpy, w, owner);
      AddModalState(dpy, screen, w);
    }
    ++tied;
  });
  return tied;
}

}  // namespace plat
