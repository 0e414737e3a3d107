#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "media/sources/UICaptureScreen.h"
#include "plat/display.h"
// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

using namespace SkyvaneLib;

namespace {

const unsigned long kColour = 0x3366CC;

// A plain X window of a known colour on the root, made through the test's own connection.
class ColouredWindow {
 public:
  ColouredWindow(Display* dpy, int x, int y, int w, int h) : dpy_(dpy) {
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = kColour;
    win_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                         CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    XSelectInput(dpy_, win_, ExposureMask);
    XMapRaised(dpy_, win_);
    shown_ = WaitExposed(std::chrono::seconds(10));  // mapped and painted with its background
    XSync(dpy_, False);
  }
  ~ColouredWindow() {
    XDestroyWindow(dpy_, win_);
    XSync(dpy_, False);
  }

  bool shown() const { return shown_; }

 private:
  // A server that never answers fails the test instead of holding it until the run's timeout.
  bool WaitExposed(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    XEvent ev;
    XFlush(dpy_);
    while (!XCheckWindowEvent(dpy_, win_, ExposureMask, &ev)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left.count()));
    }
    return true;
  }

  Display* dpy_;
  Window win_;
  bool shown_ = false;
};

uint32_t PixelAt(const unsigned char* bmp, const BITMAPINFOHEADER& h, int x, int y) {
  uint32_t p;
  std::memcpy(&p, bmp + 54 + (static_cast<size_t>(h.biHeight - 1 - y) * h.biWidth + x) * 4, 4);
  return p & 0xFFFFFF;
}

TEST(ScreenSourceX11, GrabsAWindowOnTheRootAndFollowsThePointer) {
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  Display* dpy = display.get();
  ASSERT_NE(dpy, nullptr);
  ASSERT_TRUE(plat::UseX11IfReachable());
  ColouredWindow window(dpy, 200, 150, 160, 120);
  ASSERT_TRUE(window.shown()) << "the X server did not expose a mapped window within 10 s";

  UICaptureScreen rect(TYPE_SCREEN_CUSTOM);
  rect.SetCustomRectX(190);
  rect.SetCustomRectY(140);
  rect.SetCustomRectW(370);
  rect.SetCustomRectH(280);
  ASSERT_TRUE(rect.CopyScreenToBitmap());
  const unsigned char* bmp = rect.sgGrabData();
  ASSERT_NE(bmp, nullptr);
  const BITMAPINFOHEADER& h = *rect.sgGetSampleGrabberInfoHeader();
  EXPECT_EQ(h.biWidth, 180);
  EXPECT_EQ(h.biHeight, 140);
  EXPECT_EQ(h.biBitCount, 32);
  EXPECT_EQ(PixelAt(bmp, h, 10, 10), kColour);    // the window's top-left pixel
  EXPECT_EQ(PixelAt(bmp, h, 169, 129), kColour);  // its bottom-right pixel
  EXPECT_NE(PixelAt(bmp, h, 5, 5), kColour);      // the root around it

  // The mouse square is centred on the pointer wherever it is, also outside our own windows.
  XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, 400, 300);
  XSync(dpy, False);
  UICaptureScreen mouse(TYPE_SCREEN_MOUSE);
  ASSERT_EQ(mouse.vcCaptureVideo(HWND{}), 0);
  ASSERT_TRUE(mouse.CopyScreenToBitmap());
  bmp = mouse.sgGrabData();
  ASSERT_NE(bmp, nullptr);
  const BITMAPINFOHEADER& m = *mouse.sgGetSampleGrabberInfoHeader();
  EXPECT_EQ(m.biWidth, 300);
  // The area starts at (250, 150): the window covers its columns 0 to 109 of rows 0 to 119.
  EXPECT_EQ(PixelAt(bmp, m, 0, 0), kColour);
  EXPECT_EQ(PixelAt(bmp, m, 109, 119), kColour);
  EXPECT_NE(PixelAt(bmp, m, 111, 121), kColour);
}

}  // namespace
