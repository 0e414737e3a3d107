// Our windows under a window manager (openbox, as the studio's operators run) on the test display: a message box
// is modal for the manager and keeps the keyboard when the operator clicks its owner, and a popup we place
// ourselves goes aside with its minimised owner and comes back with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "plat/display.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "support/Programs.h"
#include "support/Pump.h"
// Xlib last: its macros (None, Status, ...) clash with other headers.
#include "support/X11Windows.h"
#include <X11/Xatom.h>

namespace {

using testsupport::Output;
using testsupport::PumpUntil;
using testsupport::RunProgram;

bool Viewable(Display* d, Window w) {
  XWindowAttributes attrs{};
  return w && XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable;
}

// The client window of one of ours, inside whatever frame the manager put round it; 0 when it is not shown.
Window Shown(Display* d, const char* className) {
  int x, y, w, h;
  return testsupport::FindViewable(d, DefaultRootWindow(d), className, x, y, w, h);
}

bool HasState(Display* d, Window w, const char* name) {
  const Atom wanted = XInternAtom(d, name, False);
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &n,
                         &after, &data) == Success &&
      data && format == 32) {
    const Atom* states = reinterpret_cast<const Atom*>(data);
    found = std::find(states, states + n, wanted) != states + n;
  }
  if (data) XFree(data);
  return found;
}

HWND MakeWindow(const char* className, DWORD style, int x, int y, int w, int h, HWND owner) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = className;
  RegisterClassExA(&wc);  // already there from an earlier case: fine
  return CreateWindowExA(0, className, className, style, x, y, w, h, owner, nullptr, nullptr, nullptr);
}

class UnderAWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!plat::UseX11IfReachable()) GTEST_SKIP() << "no X display";
    if (RunProgram({"sh", "-c", "command -v openbox"}, Output::Quiet) != 0) GTEST_SKIP() << "openbox is not installed";
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    managerSelection_ = XInternAtom(dpy_, ("WM_S" + std::to_string(DefaultScreen(dpy_))).c_str(), False);
    if (XGetSelectionOwner(dpy_, managerSelection_) != 0) GTEST_SKIP() << "the display has a window manager already";
    ASSERT_TRUE(manager_.Start({"openbox", "--sm-disable"}));
    // Ready once it frames a window: it takes the display a while before it manages what is shown, and a window
    // shown meanwhile may be left unframed (it is shown again then).
    const Window root = DefaultRootWindow(dpy_);
    const Window probe = XCreateSimpleWindow(dpy_, root, 0, 0, 10, 10, 0, 0, 0);
    const auto framed = [&] {
      Window r = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(dpy_, probe, &r, &parent, &children, &count)) return false;
      if (children) XFree(children);
      return parent != root;
    };
    bool managed = false;
    for (int attempt = 0; attempt < 30 && !managed; ++attempt) {
      XMapWindow(dpy_, probe);
      XSync(dpy_, False);
      managed = PumpUntil(framed, 100);
      if (!managed) XUnmapWindow(dpy_, probe);
    }
    XDestroyWindow(dpy_, probe);
    XSync(dpy_, False);
    ASSERT_TRUE(managed) << "openbox manages no window";
  }
  void TearDown() override {
    if (manager_.pid() > 0) {
      kill(manager_.pid(), SIGTERM);
      manager_.Wait(10000);
    }
    // The next tests of the display find it bare.
    if (dpy_) {
      PumpUntil([&] { return XGetSelectionOwner(dpy_, managerSelection_) == 0; }, 1000);
      XCloseDisplay(dpy_);
    }
  }

  Display* dpy_ = nullptr;
  Atom managerSelection_ = 0;
  testsupport::ChildProcess manager_;
};

// The "Imprimer" refusal, or any error box, over the studio: a click on the studio leaves the box the keyboard, so
// Return answers it.
TEST_F(UnderAWindowManager, AnOwnedBoxIsModalAndKeepsTheKeyboardWhenItsOwnerIsClicked) {
  HWND owner = MakeWindow("TessalyBoxOwner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 700, 500, nullptr);
  ASSERT_TRUE(owner);
  Window ownerX = 0;
  ASSERT_TRUE(PumpUntil([&] { return (ownerX = Shown(dpy_, "TessalyBoxOwner")) != 0; }));
  std::atomic<bool> answered{false};
  bool modal = false, clicked = false, closedByHand = false;
  std::thread operatorSide([&] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    Window box = 0;
    for (int i = 0; i < 3000 && !box; ++i) {
      box = Shown(d, "#32770");
      if (!box) usleep(10000);
    }
    if (box) {
      for (int i = 0; i < 500 && !modal; ++i) {
        modal = HasState(d, box, "_NET_WM_STATE_MODAL");
        if (!modal) usleep(10000);
      }
      // A corner of the owner that the box, centred on it, leaves bare.
      int x = 0, y = 0, w = 0, h = 0;
      testsupport::WindowGeometry(d, ownerX, x, y, w, h);
      clicked = RunProgram({"xdotool", "mousemove", std::to_string(x + 20), std::to_string(y + h - 20), "click",
                            "1"}) == 0;
      // The manager acts on the click before the key comes.
      usleep(1000000);
      RunProgram({"xdotool", "key", "Return"});
      for (int i = 0; i < 1000 && !answered; ++i) usleep(10000);
      if (!answered) {
        closedByHand = true;
        RunProgram({"xdotool", "key", "--window", std::to_string(box), "Return"}, Output::Quiet);
        for (int i = 0; i < 1000 && !answered; ++i) usleep(10000);
        if (!answered) PostMessageA(FindWindowA("#32770", nullptr), WM_CLOSE, 0, 0);
      }
    }
    XCloseDisplay(d);
  });
  const int answer = MessageBoxA(owner, "Impression impossible.", "Imprimer", MB_OK | MB_ICONEXCLAMATION);
  answered = true;
  operatorSide.join();
  EXPECT_TRUE(modal);
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(closedByHand) << "Return after a click on the owner did not reach the box";
  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

// The calendar's event window over a studio that the operator minimises: it goes with the studio, and comes back
// when the manager shows the studio again.
TEST_F(UnderAWindowManager, AnOwnedPopupGoesAsideWithItsMinimisedOwnerAndComesBack) {
  HWND owner = MakeWindow("TessalyPopupOwner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 700, 500, nullptr);
  HWND popup = MakeWindow("TessalyOwnedPopup", WS_POPUP | WS_VISIBLE, 300, 250, 300, 150, owner);
  ASSERT_TRUE(owner && popup);
  Window ownerX = 0, popupX = 0;
  ASSERT_TRUE(PumpUntil([&] {
    ownerX = Shown(dpy_, "TessalyPopupOwner");
    popupX = Shown(dpy_, "TessalyOwnedPopup");
    return ownerX && popupX;
  }));
  // "Réduire": the minimise command of the window's own menu.
  SendMessageA(owner, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(PumpUntil([&] { return !Viewable(dpy_, ownerX); })) << "the manager did not take the owner aside";
  XSync(dpy_, False);
  EXPECT_FALSE(Viewable(dpy_, popupX)) << "the popup stayed alone on the desktop";
  // The operator brings the studio back (its taskbar entry).
  RunProgram({"xdotool", "windowactivate", std::to_string(ownerX)}, Output::Quiet);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(dpy_, ownerX); })) << "the owner was not shown again";
  EXPECT_TRUE(PumpUntil([&] { return Viewable(dpy_, popupX); })) << "the popup did not come back";
  EXPECT_TRUE(IsWindowVisible(popup));
  DestroyWindow(owner);
}

}  // namespace
