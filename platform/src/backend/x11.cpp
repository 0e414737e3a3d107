// The X11 backend: one Display whose descriptor joins the queue's poll. Top-level windows are X windows showing
// their surface (XShmPutImage when MIT-SHM is there, XPutImage otherwise); raw input goes to the input router.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
// Xlib's macros that clash with our names.
#undef CursorShape
#undef FillSolid

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "backend/backend.h"
#include "backend/x11_clipboard.h"
#include "backend/x11_grab.h"
#include "backend/x11_process_windows.h"
#include "backend/x11_shm.h"
#include "backend/x11_tray.h"
#include "gdi_internal.h"
#include "plat/codepage.h"
#include "plat/display.h"
#include "plat/winconst.h"

namespace plat {
namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The X server went away (it ended, or the session closed). Xlib would end the process from inside whichever call
// found it, in the middle of the program's work; instead the run ends as on SIGTERM (the studio's watcher turns it
// into its quit), and the headless backend takes over so that nothing more goes to the dead connection. The X11
// backend and its display are left as they are: a thread still inside one of its calls returns from it.
std::atomic<bool> g_displayLost{false};

int DisplayLost(Display*) {
  if (!g_displayLost.exchange(true)) {
    InstallBackend(MakeHeadlessBackend()).release();
    kill(getpid(), SIGTERM);
  }
  return 0;
}

// Xlib calls this after DisplayLost; returning marks the connection dead instead of ending the process.
void KeepRunning(Display*, void*) {}

UINT VirtualKey(KeySym ks) {
  if (ks >= XK_a && ks <= XK_z) return static_cast<UINT>('A' + (ks - XK_a));
  if (ks >= XK_A && ks <= XK_Z) return static_cast<UINT>('A' + (ks - XK_A));
  if (ks >= XK_0 && ks <= XK_9) return static_cast<UINT>('0' + (ks - XK_0));
  if (ks >= XK_F1 && ks <= XK_F12) return static_cast<UINT>(VK_F1 + (ks - XK_F1));
  if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (ks - XK_KP_0));
  switch (ks) {
    case XK_Return: case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_BackSpace: return VK_BACK;
    case XK_Tab: case XK_ISO_Left_Tab: return VK_TAB;
    case XK_space: return VK_SPACE;
    case XK_Left: case XK_KP_Left: return VK_LEFT;
    case XK_Right: case XK_KP_Right: return VK_RIGHT;
    case XK_Up: case XK_KP_Up: return VK_UP;
    case XK_Down: case XK_KP_Down: return VK_DOWN;
    case XK_Home: case XK_KP_Home: return VK_HOME;
    case XK_End: case XK_KP_End: return VK_END;
    case XK_Prior: case XK_KP_Prior: return VK_PRIOR;
    case XK_Next: case XK_KP_Next: return VK_NEXT;
    case XK_Insert: case XK_KP_Insert: return VK_INSERT;
    case XK_Delete: case XK_KP_Delete: return VK_DELETE;
    case XK_Shift_L: case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L: case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: case XK_ISO_Level3_Shift: return VK_MENU;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_Pause: return VK_PAUSE;
    case XK_Num_Lock: return VK_NUMLOCK;
    case XK_Scroll_Lock: return VK_SCROLL;
    case XK_Print: return VK_SNAPSHOT;
    case XK_Menu: return VK_APPS;
    case XK_Super_L: return VK_LWIN;
    case XK_Super_R: return VK_RWIN;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    case XK_semicolon: case XK_colon: return VK_OEM_1;
    case XK_equal: case XK_plus: return VK_OEM_PLUS;
    case XK_comma: case XK_less: return VK_OEM_COMMA;
    case XK_minus: case XK_underscore: return VK_OEM_MINUS;
    case XK_period: case XK_greater: return VK_OEM_PERIOD;
    case XK_slash: case XK_question: return VK_OEM_2;
    case XK_grave: case XK_asciitilde: return 0xC0;         // VK_OEM_3
    case XK_bracketleft: case XK_braceleft: return 0xDB;    // VK_OEM_4
    case XK_backslash: case XK_bar: return 0xDC;            // VK_OEM_5
    case XK_bracketright: case XK_braceright: return 0xDD;  // VK_OEM_6
    case XK_apostrophe: case XK_quotedbl: return 0xDE;      // VK_OEM_7
    default: break;
  }
  // Other Latin-1 keys (é, à, ...) and the French AZERTY digits row: the letter's own code, as OEM keys.
  return 0;
}

// The character a key types: Latin-1 keysyms are their code point, Unicode keysyms carry it.
char32_t KeyChar(KeySym ks) {
  if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF)) return static_cast<char32_t>(ks);
  if ((ks & 0xFF000000) == 0x01000000) return static_cast<char32_t>(ks & 0x00FFFFFF);
  if (ks == XK_EuroSign) return U'\u20AC';
  if (ks == XK_Return || ks == XK_KP_Enter) return U'\r';
  if (ks == XK_BackSpace) return 8;
  if (ks == XK_Tab) return 9;
  if (ks == XK_Escape) return 27;
  if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<char32_t>('0' + (ks - XK_KP_0));
  return 0;
}

class X11Backend : public Backend {
 public:
  explicit X11Backend(Display* d) : dpy_(d) {
    screen_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen_);
    visual_ = DefaultVisual(dpy_, screen_);
    depth_ = DefaultDepth(dpy_, screen_);
    XSetErrorHandler(IgnoreXError);
    host_ = LocalHostName();
    const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "_MOTIF_WM_HINTS",
                           "_NET_WM_ICON", "_NET_WM_WINDOW_OPACITY", "_NET_WM_MOVERESIZE", "_NET_WORKAREA",
                           "_NET_SUPPORTED", "_NET_WM_PID", ""};
    const std::string wmSelection = "WM_S" + std::to_string(screen_);
    names[kWmSelection] = wmSelection.c_str();
    XInternAtoms(dpy_, const_cast<char**>(names), kAtomCount, False, atoms_);
    int major, minor;
    Bool pixmaps;
    shm_ = depth_ == 24 && XShmQueryVersion(dpy_, &major, &minor, &pixmaps);
    grabber_ = std::make_unique<X11ScreenGrabber>(dpy_, root_, visual_, depth_, shm_);
    int eventBase, errorBase;
    shape_ = XShapeQueryExtension(dpy_, &eventBase, &errorBase);
    clipboard_ = std::make_unique<X11Clipboard>(dpy_, root_);
    tray_ = std::make_unique<X11Tray>(dpy_, root_, screen_);
    // The input method turns dead keys and compose sequences into characters; without one, keys are looked
    // up one by one.
    if (XSupportsLocale()) {
      XSetLocaleModifiers("");
      im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    }
    SetScreenSize(DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_));
  }

  ~X11Backend() override {
    for (auto& [hwnd, w] : windows_) ReleaseWindow(w);
    for (auto& [shape, c] : cursors_) XFreeCursor(dpy_, c);
    grabber_.reset();
    clipboard_.reset();
    tray_.reset();
    if (im_) XCloseIM(im_);
    XCloseDisplay(dpy_);
  }

  const char* Name() const override { return "x11"; }

  void CreateTopLevel(const TopLevelInfo& info) override {
    XSetWindowAttributes attrs{};
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                       KeyReleaseMask | StructureNotifyMask | FocusChangeMask | LeaveWindowMask | EnterWindowMask;
    attrs.background_pixmap = None;
    attrs.bit_gravity = NorthWestGravity;
    // Owned popups (menus, drop lists, tooltips) are placed by us, not by the window manager.
    const bool popup = info.owner && (info.style & WS_POPUP) && (info.style & WS_CAPTION) != WS_CAPTION;
    attrs.override_redirect = popup ? True : False;
    const int w = std::max(1, static_cast<int>(info.rect.right - info.rect.left));
    const int h = std::max(1, static_cast<int>(info.rect.bottom - info.rect.top));
    Window xw = XCreateWindow(dpy_, root_, info.rect.left, info.rect.top, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWEventMask | CWBackPixmap | CWBitGravity | CWOverrideRedirect, &attrs);
    Win win;
    win.xid = xw;
    win.surface = info.surface;
    win.rect = info.rect;
    win.popup = popup;
    win.gc = XCreateGC(dpy_, xw, 0, nullptr);
    if (im_) {
      win.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, xw,
                         XNFocusWindow, xw, nullptr);
      unsigned long imEvents = 0;
      if (win.ic && !XGetICValues(win.ic, XNFilterEvents, &imEvents, nullptr))
        XSelectInput(dpy_, xw, attrs.event_mask | static_cast<long>(imEvents));
    }
    // WM_CLASS is the window class name: tests and window managers find our windows by it.
    XClassHint ch;
    ch.res_name = const_cast<char*>(info.className.c_str());
    ch.res_class = const_cast<char*>(info.className.c_str());
    XSetClassHint(dpy_, xw, &ch);
    XSetWMProtocols(dpy_, xw, &atoms_[kDeleteWindow], 1);
    // The process and its machine: other programs (our crash-report helper) find the windows of a process by them.
    const long pid = static_cast<long>(getpid());
    XChangeProperty(dpy_, xw, atoms_[kPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XChangeProperty(dpy_, xw, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host_.data()), static_cast<int>(host_.size()));
    SetDecorations(xw, info.style);
    XSizeHints hints{};
    hints.flags = PPosition | PSize;
    hints.x = info.rect.left;
    hints.y = info.rect.top;
    hints.width = w;
    hints.height = h;
    XSetWMNormalHints(dpy_, xw, &hints);
    if (info.owner) {
      auto it = windows_.find(info.owner);
      if (it != windows_.end()) XSetTransientForHint(dpy_, xw, it->second.xid);
    }
    windows_[info.hwnd] = win;
    byXid_[xw] = info.hwnd;
    {
      std::lock_guard<std::mutex> hold(xidLock_);
      xids_[info.hwnd] = xw;
    }
    SetTitle(info.hwnd, info.title);
    XFlush(dpy_);
  }

  void DestroyTopLevel(HWND hwnd) override {
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    byXid_.erase(it->second.xid);
    {
      std::lock_guard<std::mutex> hold(xidLock_);
      xids_.erase(hwnd);
    }
    ReleaseWindow(it->second);
    windows_.erase(it);
    XFlush(dpy_);
  }

  void ShowTopLevel(HWND hwnd, bool visible, bool activate) override {
    Win* w = Find(hwnd);
    if (!w) return;
    if (visible) {
      XMapRaised(dpy_, w->xid);
      w->mapped = true;
      if (w->activatePending) {
        w->activatePending = false;
        if (!w->popup) XSetInputFocus(dpy_, w->xid, RevertToParent, CurrentTime);
      }
    } else {
      XUnmapWindow(dpy_, w->xid);
      w->mapped = false;
    }
    XFlush(dpy_);
  }

  // Windows are iconified by the window manager (ICCCM); without one nothing would take the window.
  bool CanIconify() const override { return XGetSelectionOwner(dpy_, atoms_[kWmSelection]) != None; }

  void IconifyTopLevel(HWND hwnd) override {
    Win* w = Find(hwnd);
    if (!w) return;
    // The map that shows it again comes after this request: maps reported before it are not that one.
    w->iconifySerial = NextRequest(dpy_);
    XIconifyWindow(dpy_, w->xid, screen_);
    XFlush(dpy_);
  }

  void MoveTopLevel(HWND hwnd, const RECT& r) override {
    Win* w = Find(hwnd);
    if (!w) return;
    w->rect = r;
    XMoveResizeWindow(dpy_, w->xid, r.left, r.top, static_cast<unsigned>(std::max(1, static_cast<int>(r.right - r.left))),
                      static_cast<unsigned>(std::max(1, static_cast<int>(r.bottom - r.top))));
    XFlush(dpy_);
  }

  void SetTitle(HWND hwnd, const std::string& title) override {
    Win* w = Find(hwnd);
    if (!w) return;
    const std::string utf8 = Cp1252ToUtf8(title);
    XChangeProperty(dpy_, w->xid, atoms_[kNetWmName], atoms_[kUtf8], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    // WM_NAME in Latin-1, the legacy form: CP1252's extra characters become '?'.
    std::string latin1;
    for (unsigned char c : title) latin1 += (c >= 0x80 && c < 0xA0) ? '?' : static_cast<char>(c);
    XStoreName(dpy_, w->xid, latin1.c_str());
    XFlush(dpy_);
  }

  void SetStyle(HWND hwnd, DWORD style) override {
    Win* w = Find(hwnd);
    if (!w) return;
    SetDecorations(w->xid, style);
    XFlush(dpy_);
  }

  void SetShape(HWND hwnd, HRGN region) override {
    Win* w = Find(hwnd);
    if (!w || !shape_) return;
    gdi::Region* r = region ? gdi::GetRegion(region) : nullptr;
    if (!r) {
      XShapeCombineMask(dpy_, w->xid, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
      int n = 0;
      const pixman_box32_t* boxes = pixman_region32_rectangles(&r->r, &n);
      std::vector<XRectangle> rects;
      rects.reserve(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i)
        rects.push_back(XRectangle{static_cast<short>(boxes[i].x1), static_cast<short>(boxes[i].y1),
                                   static_cast<unsigned short>(boxes[i].x2 - boxes[i].x1),
                                   static_cast<unsigned short>(boxes[i].y2 - boxes[i].y1)});
      XShapeCombineRectangles(dpy_, w->xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                              ShapeSet, Unsorted);
    }
    XFlush(dpy_);
  }

  void SetOpacity(HWND hwnd, BYTE alpha) override {
    Win* w = Find(hwnd);
    if (!w) return;
    if (alpha == 255) {
      XDeleteProperty(dpy_, w->xid, atoms_[kOpacity]);
    } else {
      const unsigned long v = static_cast<unsigned long>(alpha) * 0x01010101ul;
      XChangeProperty(dpy_, w->xid, atoms_[kOpacity], XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&v), 1);
    }
    XFlush(dpy_);
  }

  // _NET_WM_ICON: width, height and the ARGB pixels of each picture, one after the other.
  void SetIcons(HWND hwnd, const std::vector<IconImage>& icons) override {
    Win* w = Find(hwnd);
    if (!w) return;
    std::vector<unsigned long> data;  // format 32 properties are arrays of longs
    for (const IconImage& icon : icons) {
      if (icon.width <= 0 || icon.height <= 0 || icon.argb.size() != static_cast<size_t>(icon.width) * icon.height)
        continue;
      data.push_back(static_cast<unsigned long>(icon.width));
      data.push_back(static_cast<unsigned long>(icon.height));
      data.insert(data.end(), icon.argb.begin(), icon.argb.end());
    }
    if (data.empty())
      XDeleteProperty(dpy_, w->xid, atoms_[kNetWmIcon]);
    else
      XChangeProperty(dpy_, w->xid, atoms_[kNetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    XFlush(dpy_);
  }

  void SetCursor(CursorShape shape) override {
    unsigned glyph = XC_left_ptr;
    switch (shape) {
      case CursorShape::IBeam: glyph = XC_xterm; break;
      case CursorShape::Wait: case CursorShape::AppStarting: glyph = XC_watch; break;
      case CursorShape::Cross: glyph = XC_crosshair; break;
      case CursorShape::UpArrow: glyph = XC_sb_up_arrow; break;
      case CursorShape::SizeNWSE: glyph = XC_bottom_right_corner; break;
      case CursorShape::SizeNESW: glyph = XC_bottom_left_corner; break;
      case CursorShape::SizeWE: glyph = XC_sb_h_double_arrow; break;
      case CursorShape::SizeNS: glyph = XC_sb_v_double_arrow; break;
      case CursorShape::SizeAll: glyph = XC_fleur; break;
      case CursorShape::No: glyph = XC_X_cursor; break;
      case CursorShape::Hand: glyph = XC_hand2; break;
      case CursorShape::Help: glyph = XC_question_arrow; break;
      default: break;
    }
    auto it = cursors_.find(glyph);
    if (it == cursors_.end()) it = cursors_.emplace(glyph, XCreateFontCursor(dpy_, glyph)).first;
    for (auto& [h, w] : windows_) XDefineCursor(dpy_, w.xid, it->second);
    XFlush(dpy_);
  }

  void Activate(HWND hwnd) override {
    Win* w = Find(hwnd);
    if (!w) return;
    // Activated before it is shown (its focus set while it was built): the focus follows when it is mapped.
    w->activatePending = !w->mapped;
    if (!w->mapped) return;
    XRaiseWindow(dpy_, w->xid);
    // An owned popup (drop list, menu) has the keyboard focus only in the window system: the display's focus
    // stays with its owner, whose keys the router sends on to the popup.
    if (!w->popup) XSetInputFocus(dpy_, w->xid, RevertToParent, CurrentTime);
    XFlush(dpy_);
  }

  void SetModal(HWND hwnd) override {
    Win* w = Find(hwnd);
    if (!w) return;
    if (w->mapped) {
      AddModalState(dpy_, screen_, w->xid);
    } else {
      // A window not shown yet states its first state itself; the window manager reads it when it maps it.
      const Atom state = XInternAtom(dpy_, "_NET_WM_STATE", False);
      const Atom modal = XInternAtom(dpy_, "_NET_WM_STATE_MODAL", False);
      XChangeProperty(dpy_, w->xid, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<const unsigned char*>(&modal),
                      1);
    }
    XFlush(dpy_);
  }

  bool GrabInput(HWND hwnd, bool grab) override {
    if (!grab) {
      XUngrabPointer(dpy_, CurrentTime);
      XUngrabKeyboard(dpy_, CurrentTime);
      XFlush(dpy_);
      return true;
    }
    Win* w = Find(hwnd);
    if (!w || !w->mapped) return false;
    XSync(dpy_, False);
    // The window may not be viewable yet, or another client may hold a grab for a moment: try a little while.
    constexpr unsigned kMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (XGrabPointer(dpy_, w->xid, True, kMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) ==
          GrabSuccess) {
        XGrabKeyboard(dpy_, w->xid, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        XFlush(dpy_);
        return true;
      }
      usleep(2000);
    }
    return false;
  }

  bool TrayAdd(uintptr_t key, const IconImage& icon, const std::string& tip) override {
    return tray_->Add(key, icon, tip);
  }
  void TrayModify(uintptr_t key, const IconImage* icon, const std::string* tip) override {
    tray_->Modify(key, icon, tip);
  }
  void TrayRemove(uintptr_t key) override { tray_->Remove(key); }

  void OfferClipboard(const std::string& utf8) override { clipboard_->Offer(utf8); }
  int ReadClipboard(std::string& utf8) override { return clipboard_->Read(utf8); }

  void Present(HWND hwnd, const RECT& dirty) override {
    Win* w = Find(hwnd);
    if (!w || !w->surface) return;
    Surface& s = *w->surface;
    std::lock_guard<std::mutex> lock(s.mutex);
    const int l = std::max<int>(0, dirty.left), t = std::max<int>(0, dirty.top);
    const int r = std::min<int>(s.width, dirty.right), b = std::min<int>(s.height, dirty.bottom);
    if (r <= l || b <= t || depth_ < 24) return;
    if (shm_ && PresentShm(*w, s, l, t, r, b)) return;
    XImage* img = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                               reinterpret_cast<char*>(s.pixels.data()), static_cast<unsigned>(s.width),
                               static_cast<unsigned>(s.height), 32, s.width * 4);
    if (!img) return;
    XPutImage(dpy_, w->xid, w->gc, img, l, t, l, t, static_cast<unsigned>(r - l), static_cast<unsigned>(b - t));
    img->data = nullptr;  // the surface owns the pixels
    XDestroyImage(img);
    XFlush(dpy_);
  }

  bool BeginSystemMove(HWND hwnd, POINT pt) override {
    Win* w = Find(hwnd);
    if (!w || !Supported(atoms_[kMoveResize])) return false;
    XUngrabPointer(dpy_, CurrentTime);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w->xid;
    ev.xclient.message_type = atoms_[kMoveResize];
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = pt.x;
    ev.xclient.data.l[1] = pt.y;
    ev.xclient.data.l[2] = 8;  // move
    ev.xclient.data.l[3] = Button1;
    ev.xclient.data.l[4] = 1;
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(dpy_);
    return true;
  }

  unsigned long HostWindowId(HWND hwnd) override {
    std::lock_guard<std::mutex> hold(xidLock_);
    auto it = xids_.find(hwnd);
    return it == xids_.end() ? 0 : it->second;
  }

  int TieProcessWindows(long pid, HWND owner) override {
    const Window xid = static_cast<Window>(HostWindowId(owner));
    if (xid == 0) return 0;
    const int tied = plat::TieProcessWindows(dpy_, screen_, pid, host_, xid);
    XFlush(dpy_);
    return tied;
  }

  int HideProcessWindows(long pid) override {
    const int hidden = WithdrawProcessWindows(dpy_, screen_, pid, host_);
    XSync(dpy_, False);
    return hidden;
  }

  int PollFd() const override { return ConnectionNumber(dpy_); }

  void Pump() override {
    while (XPending(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (XFilterEvent(&ev, None)) continue;  // taken by the input method (a dead key, a compose step)
      Handle(ev);
    }
  }

  RECT ScreenRect() const override {
    return RECT{0, 0, DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)};
  }

  RECT WorkArea() const override {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    RECT r = ScreenRect();
    if (XGetWindowProperty(dpy_, root_, atoms_[kWorkArea], 0, 4, False, XA_CARDINAL, &type, &format, &n, &after,
                           &data) == Success &&
        data && format == 32 && n >= 4) {
      const long* v = reinterpret_cast<const long*>(data);
      if (v[2] > 0 && v[3] > 0) r = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]),
                                         static_cast<LONG>(v[0] + v[2]), static_cast<LONG>(v[1] + v[3])};
    }
    if (data) XFree(data);
    return r;
  }

  bool ReadScreen(const RECT& area, std::vector<uint32_t>& pixels) override {
    return grabber_->Read(area, ScreenRect(), pixels);
  }

  bool QueryPointer(POINT& screenPt) override {
    Window rootReturn, child;
    int x, y, wx, wy;
    unsigned mask;
    if (!XQueryPointer(dpy_, root_, &rootReturn, &child, &x, &y, &wx, &wy, &mask)) return false;
    screenPt = POINT{x, y};
    return true;
  }

 private:
  enum {
    kProtocols, kDeleteWindow, kNetWmName, kUtf8, kMotifHints, kNetWmIcon, kOpacity, kMoveResize, kWorkArea,
    kSupported, kPid, kWmSelection, kAtomCount
  };

  struct Win {
    Window xid = 0;
    GC gc = nullptr;
    std::shared_ptr<Surface> surface;
    RECT rect{};
    bool mapped = false;
    bool popup = false;
    bool activatePending = false;
    unsigned long iconifySerial = 0;  // of the last iconify request, until the window is shown again
    XIC ic = nullptr;
    // The MIT-SHM image, sized to the surface when it was made.
    ShmImage shm;
  };

  // Undecorated unless the window asks for a caption.
  void SetDecorations(Window xw, DWORD style) {
    long motif[5] = {2 /* decorations given */, 0, (style & WS_CAPTION) == WS_CAPTION ? 1 : 0, 0, 0};
    XChangeProperty(dpy_, xw, atoms_[kMotifHints], atoms_[kMotifHints], 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
  }

  Win* Find(HWND hwnd) {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
  }

  HWND FindX(Window xw) const {
    auto it = byXid_.find(xw);
    return it == byXid_.end() ? nullptr : it->second;
  }

  void ReleaseWindow(Win& w) {
    if (w.ic) XDestroyIC(w.ic);
    w.shm.Release(dpy_);
    if (w.gc) XFreeGC(dpy_, w.gc);
    XDestroyWindow(dpy_, w.xid);
  }

  bool PresentShm(Win& w, Surface& s, int l, int t, int r, int b) {
    if (!w.shm.Fits(s.width, s.height) && !w.shm.Make(dpy_, visual_, depth_, s.width, s.height)) return shm_ = false;
    XImage* img = w.shm.image;
    for (int y = t; y < b; ++y)
      std::memcpy(img->data + static_cast<size_t>(y) * img->bytes_per_line + l * 4, s.Row(y) + l,
                  static_cast<size_t>(r - l) * 4);
    XShmPutImage(dpy_, w.xid, w.gc, img, l, t, l, t, static_cast<unsigned>(r - l), static_cast<unsigned>(b - t), False);
    // The image is reused: wait until the server has read it.
    XSync(dpy_, False);
    return true;
  }

  bool Supported(Atom a) const {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(dpy_, root_, atoms_[kSupported], 0, 4096, False, XA_ATOM, &type, &format, &n, &after,
                           &data) == Success &&
        data) {
      const Atom* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < n && !found; ++i) found = atoms[i] == a;
    }
    if (data) XFree(data);
    return found;
  }

  void Handle(XEvent& ev) {
    if (clipboard_->Handle(ev)) return;
    if (tray_->Handle(ev)) return;
    switch (ev.type) {
      case Expose: {
        if (HWND h = FindX(ev.xexpose.window))
          InputRouter::HostExposed(h, RECT{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                                           ev.xexpose.y + ev.xexpose.height});
        break;
      }
      case ButtonPress:
      case ButtonRelease: {
        const POINT pt{ev.xbutton.x_root, ev.xbutton.y_root};
        const bool down = ev.type == ButtonPress;
        switch (ev.xbutton.button) {
          case Button1: InputRouter::MouseButton(InputRouter::Button::Left, down, pt); break;
          case Button2: InputRouter::MouseButton(InputRouter::Button::Middle, down, pt); break;
          case Button3: InputRouter::MouseButton(InputRouter::Button::Right, down, pt); break;
          case Button4: if (down) InputRouter::MouseWheel(120, pt); break;
          case Button5: if (down) InputRouter::MouseWheel(-120, pt); break;
          default: break;
        }
        break;
      }
      case MotionNotify:
        InputRouter::MouseMove(POINT{ev.xmotion.x_root, ev.xmotion.y_root});
        break;
      case LeaveNotify:
        if (ev.xcrossing.mode == NotifyNormal && ev.xcrossing.detail != NotifyInferior) InputRouter::MouseLeftScreen();
        break;
      case KeyPress:
      case KeyRelease:
        Key(ev.xkey);
        break;
      case MappingNotify:
        // The keyboard layout changed (or a tool mapped a key for a moment): look keys up in the new one.
        XRefreshKeyboardMapping(&ev.xmapping);
        break;
      case ConfigureNotify: {
        HWND h = FindX(ev.xconfigure.window);
        Win* w = h ? Find(h) : nullptr;
        if (!w) break;
        int x = ev.xconfigure.x, y = ev.xconfigure.y;
        Window child;
        // A reparenting window manager reports positions in its frame: ask for root coordinates.
        if (!ev.xconfigure.send_event) XTranslateCoordinates(dpy_, w->xid, root_, 0, 0, &x, &y, &child);
        const RECT r{x, y, x + ev.xconfigure.width, y + ev.xconfigure.height};
        if (r.left != w->rect.left || r.top != w->rect.top || r.right != w->rect.right || r.bottom != w->rect.bottom) {
          w->rect = r;
          InputRouter::HostMoved(h, r);
        }
        break;
      }
      case MapNotify: {
        HWND h = FindX(ev.xmap.window);
        Win* w = h ? Find(h) : nullptr;
        if (w && w->iconifySerial && ev.xmap.serial >= w->iconifySerial) {
          w->iconifySerial = 0;
          InputRouter::HostRestored(h);
        }
        break;
      }
      case ClientMessage:
        if (ev.xclient.message_type == atoms_[kProtocols] &&
            static_cast<Atom>(ev.xclient.data.l[0]) == atoms_[kDeleteWindow]) {
          if (HWND h = FindX(ev.xclient.window)) InputRouter::CloseRequest(h);
        }
        break;
      case FocusIn:
      case FocusOut:
        if (ev.xfocus.mode == NotifyNormal || ev.xfocus.mode == NotifyWhileGrabbed) {
          if (HWND h = FindX(ev.xfocus.window)) {
            if (Win* w = Find(h); w && w->ic) {
              if (ev.type == FocusIn) XSetICFocus(w->ic);
              else XUnsetICFocus(w->ic);
            }
            InputRouter::HostActivated(h, ev.type == FocusIn);
          }
        }
        break;
      default:
        break;
    }
  }

  // A key: its virtual key from the unshifted keysym, its characters through the input method when there is
  // one (UTF-8, possibly several), else from the keysym.
  void Key(XKeyEvent& key) {
    KeySym ks = 0;
    std::u32string chars;
    HWND h = FindX(key.window);
    Win* w = h ? Find(h) : nullptr;
    if (key.type == KeyPress && w && w->ic) {
      char buf[64];
      Status status = 0;
      int len = Xutf8LookupString(w->ic, &key, buf, sizeof buf, &ks, &status);
      std::string text;
      if (status == XBufferOverflow) {
        std::string big(static_cast<size_t>(len), '\0');
        len = Xutf8LookupString(w->ic, &key, big.data(), len, &ks, &status);
        text = big.substr(0, static_cast<size_t>(std::max(0, len)));
      } else if (status == XLookupChars || status == XLookupBoth) {
        text.assign(buf, static_cast<size_t>(std::max(0, len)));
      }
      if (status != XLookupKeySym && status != XLookupBoth) ks = 0;
      const std::u16string units = Utf8ToUtf16(text);
      for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
          u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
        // Control characters come from their keysyms (Return, Tab, ...), never from the looked-up text.
        if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) chars += u;
      }
    } else {
      char buf[16];
      XLookupString(&key, buf, sizeof buf, &ks, nullptr);
    }
    const KeySym base = XLookupKeysym(&key, 0);
    UINT vk = VirtualKey(base);
    if (!vk) vk = VirtualKey(ks);
    const bool down = key.type == KeyPress;
    char32_t ch = 0;
    if (down) ch = chars.empty() ? KeyChar(ks) : chars[0];
    if (vk || ch) InputRouter::Key(vk, down, ch);
    // A composed text of several characters: the others follow as keys of their own.
    for (size_t i = 1; i < chars.size(); ++i) {
      InputRouter::Key(0, true, chars[i]);
      InputRouter::Key(0, false);
    }
  }

  Display* dpy_;
  int screen_ = 0;
  Window root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  bool shm_ = false;
  bool shape_ = false;
  std::string host_;
  Atom atoms_[kAtomCount] = {};
  std::map<HWND, Win> windows_;
  std::map<Window, HWND> byXid_;
  // The X window of each top-level for other threads, which never read windows_.
  std::mutex xidLock_;
  std::map<HWND, Window> xids_;
  std::map<unsigned, Cursor> cursors_;
  std::unique_ptr<X11ScreenGrabber> grabber_;
  std::unique_ptr<X11Clipboard> clipboard_;
  std::unique_ptr<X11Tray> tray_;
  XIM im_ = nullptr;
};

}  // namespace

namespace {
constexpr int kDisplayRetries = 40;
constexpr int kDisplayRetryMs = 50;
}  // namespace

bool UseX11IfReachable(const char* displayName) {
  const char* name = displayName ? displayName : getenv("DISPLAY");
  if (!name || !*name) return false;
  XInitThreads();
  // An X server refuses connections for a moment while it resets (as its last client leaves): a display that
  // refuses is tried again for a little while before the run goes on without windows.
  Display* d = XOpenDisplay(name);
  for (int retry = 0; !d && retry < kDisplayRetries; ++retry) {
    usleep(kDisplayRetryMs * 1000);
    d = XOpenDisplay(name);
  }
  if (!d) return false;
  XSetIOErrorHandler(DisplayLost);
  XSetIOErrorExitHandler(d, KeepRunning, nullptr);
  InstallBackend(std::make_unique<X11Backend>(d));
  return true;
}

int HideProcessWindows(int pid) { return pid > 0 ? CurrentBackend().HideProcessWindows(pid) : 0; }

}  // namespace plat
