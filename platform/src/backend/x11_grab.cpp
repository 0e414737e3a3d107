/*
 * Copies part of the root window into opaque BGRA pixels. Read clips the asked area to the screen,
 * fills whatever lies outside with black, and takes mutex_ before calling Grab. Grab uses the
 * reused shared-memory image while that works and XGetImage otherwise; the owned flag tells Read
 * whether it must destroy the image. ConvertRow writes each row at its offset inside the area.
 */
#include "backend/x11_grab.h"

#include <algorithm>
#include <cstring>

namespace plat {
namespace {

// One row of an image into opaque BGRA. 32-bit little-endian 8:8:8 images are already BGRX.
void ConvertRow(XImage* img, int y, int w, uint32_t* out) {
  if (img->bits_per_pixel == 32 && img->byte_order == LSBFirst && img->red_mask == 0xFF0000 &&
      img->green_mask == 0xFF00 && img->blue_mask == 0xFF) {
    const uint32_t* in = reinterpret_cast<const uint32_t*>(img->data + static_cast<size_t>(y) * img->bytes_per_line);
    // The fast path only sets alpha on each 32-bit word.
    for (int x = 0; x < w; ++x) out[x] = in[x] | 0xFF000000u;
    return;
  }
  // Keeps the low 24 bits of each pixel value as they are and sets alpha.
  for (int x = 0; x < w; ++x) out[x] = 0xFF000000u | (static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFFu);
}

}  // namespace

X11ScreenGrabber::X11ScreenGrabber(Display* dpy, Window root, Visual* visual, int depth, bool shm)
    : dpy_(dpy), root_(root), visual_(visual), depth_(depth), useShm_(shm) {}

X11ScreenGrabber::~X11ScreenGrabber() { shm_.Release(dpy_); }

XImage* X11ScreenGrabber::Grab(int x, int y, int w, int h, bool& owned) {
  owned = false;
  if (useShm_) {
    // The segment is remade only when the size does not fit. A failure to make it or to read into
    // it turns shared memory off for good, and the grab falls through to XGetImage.
    if (!shm_.Fits(w, h) && !shm_.Make(dpy_, visual_, depth_, w, h)) useShm_ = false;
    else if (XShmGetImage(dpy_, root_, shm_.image, x, y, AllPlanes)) return shm_.image;
    else useShm_ = false;
  }
  // An XGetImage result belongs to the caller.
  owned = true;
  return XGetImage(dpy_, root_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
}

bool X11ScreenGrabber::Read(const RECT& area, const RECT& screen, std::vector<uint32_t>& pixels) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  if (w <= 0 || h <= 0) return false;
  const int l = std::max<int>(area.left, screen.left), t = std::max<int>(area.top, screen.top);
  const int r = std::min<int>(area.right, screen.right), b = std::min<int>(area.bottom, screen.bottom);
  const bool inside = l == area.left && t == area.top && r == area.right && b == area.bottom;
  const size_t count = static_cast<size_t>(w) * h;
  // Only a fully inside area skips the fill, because the grab then overwrites every pixel.
  if (!inside) pixels.assign(count, 0xFF000000u);
  else pixels.resize(count);
  // With no overlap, the result is all black and still counts as success.
  if (r <= l || b <= t) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  bool owned = false;
  XImage* img = Grab(l, t, r - l, b - t, owned);
  if (!img) return false;
  for (int y = 0; y < b - t; ++y)
    ConvertRow(img, y, r - l, pixels.data() + static_cast<size_t>(y + t - area.top) * w + (l - area.left));
  if (owned) XDestroyImage(img);
  return true;
}

}  // namespace plat
