// A MIT-SHM XImage shared by the X11 backend's presenting and screen reading.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace plat {

// An image whose pixels live in an owner-only System V segment attached to the server. The segment is marked
// for removal at once, so it goes away with the last attachment even if the process dies.
struct ShmImage {
  XShmSegmentInfo info{};
  XImage* image = nullptr;

  // False (and nothing held) when the segment cannot be made or the server cannot attach it.
  bool Make(Display* dpy, Visual* visual, int depth, int width, int height);
  void Release(Display* dpy);
  bool Fits(int width, int height) const { return image && image->width == width && image->height == height; }
};

}  // namespace plat
