// Reading the X11 root window for screen capture: XShmGetImage into a reused segment when MIT-SHM works,
// XGetImage otherwise. Pixels come out as opaque BGRA whatever the visual.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "backend/x11_shm.h"
#include "plat/wintypes.h"

namespace plat {

class X11ScreenGrabber {
 public:
  X11ScreenGrabber(Display* dpy, Window root, Visual* visual, int depth, bool shm);
  ~X11ScreenGrabber();
  X11ScreenGrabber(const X11ScreenGrabber&) = delete;
  X11ScreenGrabber& operator=(const X11ScreenGrabber&) = delete;

  // `area` in screen coordinates, `screen` the root's size; what lies outside the screen reads black.
  // Any thread (the display was opened after XInitThreads).
  bool Read(const RECT& area, const RECT& screen, std::vector<uint32_t>& pixels);

 private:
  XImage* Grab(int x, int y, int w, int h, bool& owned);

  Display* dpy_;
  Window root_;
  Visual* visual_;
  int depth_;
  std::mutex mutex_;  // guards shm_ and useShm_: capture threads and the UI thread may read at once
  ShmImage shm_;
  bool useShm_;
};

}  // namespace plat
