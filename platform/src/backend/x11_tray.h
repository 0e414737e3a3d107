// The notification-area icons on X11: the system tray protocol (the manager owns _NET_SYSTEM_TRAY_S<n> and
// embeds our icon windows through XEmbed). The manager's appearance stands for a new taskbar.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "backend/backend.h"
// Xlib after our headers: its CursorShape macro would clash with our name.
#include <X11/Xlib.h>
#undef CursorShape

namespace plat {

class X11Tray {
 public:
  X11Tray(Display* dpy, Window root, int screen);
  ~X11Tray();
  X11Tray(const X11Tray&) = delete;
  X11Tray& operator=(const X11Tray&) = delete;

  bool Add(uintptr_t key, const IconImage& icon, const std::string& tip);
  void Modify(uintptr_t key, const IconImage* icon, const std::string* tip);
  void Remove(uintptr_t key);
  // True when the event was the tray's (an icon window's, or the manager coming or going).
  bool Handle(const XEvent& ev);

 private:
  struct Icon {
    Window xid = 0;
    IconImage image;
    int width = 0;
    int height = 0;
  };

  Window Manager();
  void WatchManager(Window manager);
  void Dock(const Icon& icon);
  void SetTip(Window xid, const std::string& tip);
  void Paint(Icon& icon);
  void LoseIcons();
  Icon* Find(Window xid, uintptr_t* key);

  Display* dpy_;
  Window root_;
  Atom selection_, opcode_, manager_, xembedInfo_, netWmName_, utf8_;
  Window owner_ = 0;  // the tray manager we docked into, 0 when none
  GC gc_ = nullptr;
  std::map<uintptr_t, Icon> icons_;
};

}  // namespace plat
