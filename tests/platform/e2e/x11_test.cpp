/*
 * Shows a window of the platform layer on a real X display and checks it from outside through
 * Xlib. Its painting is read back pixel by pixel, a click injected with xdotool must reach its
 * window procedure in client coordinates, and icons set with WM_SETICON must appear in
 * _NET_WM_ICON. ProbeProc records paints and clicks in the global g_probe, which the test polls
 * through PumpUntil. The test skips when no display is reachable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/display.h"
#include "plat/gdi.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "plat/winconst.h"
#include "support/Programs.h"
#include "support/Pump.h"
// Xlib last: its macros (None, Status, ...) clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using testsupport::PumpUntil;
using testsupport::RunProgram;

const char kClass[] = "TessalyX11Probe";

struct Probe {
  int clicks = 0;
  // Starts at (-1,-1) so that a click that never arrived cannot pass for a position.
  POINT clickAt{-1, -1};
  int paints = 0;
};
Probe g_probe;

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Fills the client area red, then a white square from (10,10) to (30,30) with the right and
    // bottom edges excluded; the checks at (15,15) and (9,9) rely on these bounds.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(dc, &rc, red);
      DeleteObject(red);
      RECT box{10, 10, 30, 30};
      FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      EndPaint(hwnd, &ps);
      ++g_probe.paints;
      return 0;
    }
    case WM_LBUTTONDOWN:
      ++g_probe.clicks;
      // GET_X_LPARAM and GET_Y_LPARAM take signed client coordinates from the low and high words
      // of lp.
      g_probe.clickAt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

// Finds a top-level X window by its WM_CLASS, as outside tools do.
Window FindByClass(Display* d, const char* cls) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  // Only direct children of the root are searched; both class-hint strings are freed whether or
  // not they match.
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XClassHint hint{};
    if (XGetClassHint(d, children[i], &hint)) {
      if (hint.res_class && std::string(hint.res_class) == cls) found = children[i];
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
  }
  if (children) XFree(children);
  return found;
}

TEST(X11, WindowShowsItsPaintingAndReceivesClicks) {
  if (!plat::UseX11IfReachable()) GTEST_SKIP() << "no X display";
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ProbeProc;
  wc.lpszClassName = kClass;
  ASSERT_TRUE(RegisterClassExA(&wc));
  HWND hwnd = CreateWindowExA(0, kClass, "Probe \xE9", WS_POPUP | WS_VISIBLE, 40, 50, 160, 100, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_TRUE(hwnd);
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);

  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  Window xw = 0;
  // Reads a 1x1 image and keeps the 24 RGB bits; the 0xFFFFFFFF failure value can never equal a
  // masked pixel.
  auto pixel = [&](int x, int y) -> unsigned long {
    XImage* img = XGetImage(d, xw, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xFFFFFFFF;
    const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  };
  // Waits for a mapped window, at least one paint and a red centre pixel, since mapping can come
  // before the first paint reaches the screen.
  ASSERT_TRUE(PumpUntil([&] {
    if (!xw) xw = FindByClass(d, kClass);
    if (!xw) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(d, xw, &a) && a.map_state == IsViewable && g_probe.paints > 0 &&
           pixel(80, 50) == 0xFF0000;
  })) << "window " << xw << " paints " << g_probe.paints;
  EXPECT_EQ(pixel(80, 50), 0xFF0000u);
  EXPECT_EQ(pixel(15, 15), 0xFFFFFFu);
  EXPECT_EQ(pixel(9, 9), 0xFF0000u);
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(d, xw, &attrs));
  EXPECT_EQ(attrs.width, 160);
  EXPECT_EQ(attrs.height, 100);

  // A click injected by an outside tool reaches the window procedure.
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", "120", "100", "click", "1"}), 0);
  ASSERT_TRUE(PumpUntil([] { return g_probe.clicks > 0; }));
  // The window sits unbordered at (40,50), so screen point (120,100) becomes client point (80,50).
  EXPECT_EQ(g_probe.clickAt.x, 80);
  EXPECT_EQ(g_probe.clickAt.y, 50);

  // The window's icons become its _NET_WM_ICON, large then small, ARGB with straight alpha.
  std::vector<uint32_t> big(32 * 32, 0x802040C0u), small(16 * 16, 0xFF00FF00u);
  // The 0x80 alpha of the large icon is half transparent, and the check below that its colour
  // bytes come back unchanged shows that nothing is premultiplied.
  HBITMAP bigColor = CreateBitmap(32, 32, 1, 32, big.data()), smallColor = CreateBitmap(16, 16, 1, 32, small.data());
  // fIcon is TRUE, the hotspot is (0,0), there is no mask bitmap, and only a colour bitmap is
  // given.
  ICONINFO info{TRUE, 0, 0, nullptr, bigColor};
  HICON bigIcon = CreateIconIndirect(&info);
  info.hbmColor = smallColor;
  HICON smallIcon = CreateIconIndirect(&info);
  // The small icon is set first, yet the property still lists the large one first.
  SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
  SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
  const Atom netWmIcon = XInternAtom(d, "_NET_WM_ICON", False);
  std::vector<unsigned long> property;
  ASSERT_TRUE(PumpUntil([&] {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, xw, netWmIcon, 0, 1 << 16, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success || !data)
      return false;
    property.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
    // Each icon is width, height and then its pixels: 2 + 1024 + 2 + 256 = 1284 items.
    return property.size() == 2 + 32 * 32 + 2 + 16 * 16;
  })) << property.size();
  EXPECT_EQ(property[0], 32u);
  EXPECT_EQ(property[1], 32u);
  // Xlib hands 32-bit items back as longs, sign-extended.
  EXPECT_EQ(static_cast<uint32_t>(property[2]), 0x802040C0u);
  EXPECT_EQ(property[2 + 32 * 32], 16u);
  EXPECT_EQ(static_cast<uint32_t>(property[2 + 32 * 32 + 2]), 0xFF00FF00u);
  DestroyIcon(bigIcon);
  DestroyIcon(smallIcon);
  DeleteObject(bigColor);
  DeleteObject(smallColor);

  DestroyWindow(hwnd);
  // Flushes the requests before the connection closes.
  XSync(d, False);
  XCloseDisplay(d);
}

}  // namespace
