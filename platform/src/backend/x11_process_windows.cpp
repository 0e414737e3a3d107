#include "backend/x11_process_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <functional>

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
    // A window its program tied already (to its owner, or to another of its windows) keeps its tie.
    Window already = 0;
    if (!XGetTransientForHint(dpy, w, &already) || already == 0) XSetTransientForHint(dpy, w, owner);
    ++tied;
  });
  return tied;
}

}  // namespace plat
