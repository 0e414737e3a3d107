// System tray icons on X11: a small window per icon, docked into the tray manager with a dock request, painted
// from the icon's picture (the panel shows through its transparent pixels), its mouse presses reported.
#include "backend/x11_tray.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "plat/codepage.h"
#include "plat/winconst.h"

namespace plat {
namespace {

// Each icon window starts at this size until the tray's ConfigureNotify gives the socket's real
// size.
constexpr int kInitialSize = 22;
// These are the opcode of the system tray dock request and the XEmbed "mapped" flag.
constexpr long kDockRequest = 0;
constexpr long kXEmbedMapped = 1;

// The picture scaled into size x size by averaging the source pixels each target pixel covers (alpha-weighted).
std::vector<uint32_t> Scaled(const IconImage& src, int size) {
  std::vector<uint32_t> out(static_cast<size_t>(size) * size, 0);
  if (src.width <= 0 || src.height <= 0) return out;
  for (int y = 0; y < size; ++y) {
    // Each target row covers source rows [y0, y1), and always at least one. For example, scaling a
    // 48-row source to 22 gives row 0 the range 0..2 and row 21 the range 45..48. Scaling a 16-row
    // source up to 22 gives row 0 the single row 0.
    const int y0 = y * src.height / size, y1 = std::max(y0 + 1, (y + 1) * src.height / size);
    for (int x = 0; x < size; ++x) {
      const int x0 = x * src.width / size, x1 = std::max(x0 + 1, (x + 1) * src.width / size);
      uint64_t a = 0, r = 0, g = 0, b = 0, n = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx, ++n) {
          const uint32_t p = src.argb[static_cast<size_t>(sy) * src.width + sx];
          const uint32_t pa = p >> 24;
          a += pa;
          r += ((p >> 16) & 0xFF) * pa;
          g += ((p >> 8) & 0xFF) * pa;
          b += (p & 0xFF) * pa;
        }
      // A fully transparent block stays 0, which also avoids dividing by a zero alpha sum.
      if (!a) continue;
      // Alpha is the mean over all n pixels, while colour is weighted by alpha. For example, one
      // opaque red pixel and one transparent pixel give alpha 127 and red 255, so transparent
      // neighbours do not darken the colour.
      out[static_cast<size_t>(y) * size + x] = static_cast<uint32_t>((a / n) << 24 | (r / a) << 16 | (g / a) << 8 | b / a);
    }
  }
  return out;
}

}  // namespace

// The manager selection is per screen; screen 0 gives _NET_SYSTEM_TRAY_S0.
X11Tray::X11Tray(Display* dpy, Window root, int screen) : dpy_(dpy), root_(root) {
  char name[64];
  std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", screen);
  selection_ = XInternAtom(dpy_, name, False);
  opcode_ = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_OPCODE", False);
  manager_ = XInternAtom(dpy_, "MANAGER", False);
  xembedInfo_ = XInternAtom(dpy_, "_XEMBED_INFO", False);
  netWmName_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
  utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
  // A new manager announces itself to the root window's structure listeners.
  XWindowAttributes attrs{};
  XGetWindowAttributes(dpy_, root_, &attrs);
  // XSelectInput replaces this client's mask on the root, so the masks already selected are ORed
  // in to keep them.
  XSelectInput(dpy_, root_, attrs.your_event_mask | StructureNotifyMask);
  gc_ = XCreateGC(dpy_, root_, 0, nullptr);
  // This picks up a manager that was running before us; 0 means none yet.
  WatchManager(XGetSelectionOwner(dpy_, selection_));
}

X11Tray::~X11Tray() {
  for (auto& [key, icon] : icons_) XDestroyWindow(dpy_, icon.xid);
  if (gc_) XFreeGC(dpy_, gc_);
}

// Selecting StructureNotify on the manager makes its DestroyNotify reach Handle, which then drops
// the icons.
void X11Tray::WatchManager(Window manager) {
  owner_ = manager;
  if (owner_) XSelectInput(dpy_, owner_, StructureNotifyMask);
}

// When no manager is known, the selection owner is queried again, so a tray that started unseen is
// still found.
Window X11Tray::Manager() {
  if (!owner_) WatchManager(XGetSelectionOwner(dpy_, selection_));
  return owner_;
}

bool X11Tray::Add(uintptr_t key, const IconImage& image, const std::string& tip) {
  // With no tray running, no window is made and Add returns false.
  if (!Manager()) return false;
  XSetWindowAttributes attrs{};
  // A ParentRelative background lets the tray's own background show in cleared areas.
  attrs.background_pixmap = ParentRelative;
  attrs.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  Icon icon;
  icon.image = image;
  icon.width = icon.height = kInitialSize;
  icon.xid = XCreateWindow(dpy_, root_, 0, 0, kInitialSize, kInitialSize, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWBackPixmap | CWEventMask, &attrs);
  if (!icon.xid) return false;
  // _XEMBED_INFO holds version 0 and the mapped flag, which asks the embedder to map the window
  // once docked.
  const long info[2] = {0, kXEmbedMapped};
  XChangeProperty(dpy_, icon.xid, xembedInfo_, xembedInfo_, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(info), 2);
  XClassHint hint{const_cast<char*>("tessaly-tray"), const_cast<char*>("Tessaly")};
  XSetClassHint(dpy_, icon.xid, &hint);
  // Trays that size their socket from the icon's hints (trayer) would otherwise give it a single pixel.
  XSizeHints size{};
  size.flags = PMinSize;
  size.min_width = size.min_height = kInitialSize;
  XSetWMNormalHints(dpy_, icon.xid, &size);
  SetTip(icon.xid, tip);
  // The dock request goes only to the manager. Docking reparents the window, which is why it can
  // be created on the root.
  Dock(icon);
  icons_[key] = icon;
  XFlush(dpy_);
  return true;
}

// The message carries a time, the opcode and the window, in that order. The event is sent to the
// manager's own client with no event mask.
void X11Tray::Dock(const Icon& icon) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = owner_;
  ev.xclient.message_type = opcode_;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = CurrentTime;
  ev.xclient.data.l[1] = kDockRequest;
  ev.xclient.data.l[2] = static_cast<long>(icon.xid);
  XSendEvent(dpy_, owner_, False, NoEventMask, &ev);
}

// Trays that show a name show the tooltip.
void X11Tray::SetTip(Window xid, const std::string& tip) {
  // Tips arrive in Cp1252, but _NET_WM_NAME is UTF8_STRING.
  const std::string utf8 = Cp1252ToUtf8(tip);
  XChangeProperty(dpy_, xid, netWmName_, utf8_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

// An unknown key is ignored. A null pointer leaves that part unchanged, and a new image is
// repainted at once.
void X11Tray::Modify(uintptr_t key, const IconImage* image, const std::string* tip) {
  auto it = icons_.find(key);
  if (it == icons_.end()) return;
  if (tip) SetTip(it->second.xid, *tip);
  if (image) {
    it->second.image = *image;
    Paint(it->second);
  }
  XFlush(dpy_);
}

void X11Tray::Remove(uintptr_t key) {
  auto it = icons_.find(key);
  if (it == icons_.end()) return;
  XDestroyWindow(dpy_, it->second.xid);
  icons_.erase(it);
  XFlush(dpy_);
}

void X11Tray::Paint(Icon& icon) {
  // The picture is a square of the shorter side, at least 1, centred in the window. For a 24x22
  // window, size is 22, ox is 1 and oy is 0.
  const int size = std::max(1, std::min(icon.width, icon.height));
  const std::vector<uint32_t> px = Scaled(icon.image, size);
  XClearWindow(dpy_, icon.xid);
  // Pixels at least half opaque are drawn; the rest shows the tray through the parent-relative background.
  const int stride = (size + 7) / 8;
  std::vector<char> mask(static_cast<size_t>(stride) * size, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if ((px[static_cast<size_t>(y) * size + x] >> 24) >= 128) mask[static_cast<size_t>(y) * stride + x / 8] |= 1 << (x % 8);
  Pixmap clip = XCreateBitmapFromData(dpy_, icon.xid, mask.data(), static_cast<unsigned>(size), static_cast<unsigned>(size));
  const int ox = (icon.width - size) / 2, oy = (icon.height - size) / 2;
  // This wraps the vector's ARGB words as the image's pixels without copying them, so px must
  // outlive img.
  XImage* img = XCreateImage(dpy_, DefaultVisual(dpy_, DefaultScreen(dpy_)), 24, ZPixmap, 0,
                             const_cast<char*>(reinterpret_cast<const char*>(px.data())), static_cast<unsigned>(size),
                             static_cast<unsigned>(size), 32, size * 4);
  // If either the image or the mask could not be made, the icon stays cleared rather than drawn
  // unclipped.
  if (img && clip) {
    XSetClipMask(dpy_, gc_, clip);
    XSetClipOrigin(dpy_, gc_, ox, oy);
    XPutImage(dpy_, icon.xid, gc_, img, 0, 0, ox, oy, static_cast<unsigned>(size), static_cast<unsigned>(size));
    // gc_ is shared by every icon, so the clip is reset after each paint.
    XSetClipMask(dpy_, gc_, None);
  }
  if (img) {
    img->data = nullptr;  // the vector owns the pixels
    XDestroyImage(img);
  }
  if (clip) XFreePixmap(dpy_, clip);
}

// The windows are destroyed and owner_ is cleared, so the next Add queries the selection owner
// again.
void X11Tray::LoseIcons() {
  for (auto& [key, icon] : icons_) XDestroyWindow(dpy_, icon.xid);
  icons_.clear();
  owner_ = 0;
  TrayEvents::IconsLost();
}

// This scans the icons linearly; *key is written only when an icon matches.
X11Tray::Icon* X11Tray::Find(Window xid, uintptr_t* key) {
  for (auto& [k, icon] : icons_)
    if (icon.xid == xid) {
      *key = k;
      return &icon;
    }
  return nullptr;
}

bool X11Tray::Handle(const XEvent& ev) {
  // A MANAGER message on the root carries the selection in l[1] and the new owner in l[2].
  if (ev.type == ClientMessage && ev.xclient.window == root_ && ev.xclient.message_type == manager_) {
    // This is another screen's or another selection's manager, so the event is not the tray's.
    if (static_cast<Atom>(ev.xclient.data.l[1]) != selection_) return false;
    // A tray started: icons of an earlier one are gone.
    if (!icons_.empty()) LoseIcons();
    WatchManager(static_cast<Window>(ev.xclient.data.l[2]));
    TrayEvents::TrayAppeared();
    return true;
  }
  // When the manager we docked into is destroyed, our icons went with it.
  if (ev.type == DestroyNotify && owner_ && ev.xdestroywindow.window == owner_) {
    LoseIcons();
    return true;
  }
  uintptr_t key = 0;
  Icon* icon = Find(ev.xany.window, &key);
  if (!icon) return false;
  switch (ev.type) {
    case Expose:
      // Only the last Expose of a series paints, so the whole icon is painted once.
      if (ev.xexpose.count == 0) Paint(*icon);
      break;
    case ConfigureNotify:
      // The socket's size decides the picture's size, so the icon is repainted at the new size.
      icon->width = ev.xconfigure.width;
      icon->height = ev.xconfigure.height;
      Paint(*icon);
      break;
    case ButtonPress:
    case ButtonRelease: {
      const bool down = ev.type == ButtonPress;
      UINT msg = 0;
      // Only buttons 1, 3 and 2 are reported; others, such as the wheel's 4 and 5, are dropped.
      if (ev.xbutton.button == Button1) msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      else if (ev.xbutton.button == Button3) msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      else if (ev.xbutton.button == Button2) msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      if (msg) TrayEvents::Mouse(key, msg);
      break;
    }
    case MotionNotify:
      TrayEvents::Mouse(key, WM_MOUSEMOVE);
      break;
    default:
      break;
  }
  // Every event on an icon window is consumed, including those not reported.
  return true;
}

}  // namespace plat
