// The input router: press sequence, hit testing, double clicks, capture, hover and leave, keys, characters,
// key state at retrieval, focus and the caption move.
#include <thread>

#include "user_fixture.h"

namespace {

class InputTest : public UserTest {};

using plat::testing::AdvanceClock;
using plat::testing::InjectButton;
using plat::testing::InjectClick;
using plat::testing::InjectKey;
using plat::testing::InjectMouseMove;

TEST_F(InputTest, PressSendsHitTestAndCursorThenPostsTheButtonInClientCoordinates) {
  HWND w = Top(100, 100, 200, 200);
  Pump();
  InjectKey(VK_SHIFT, true);
  InjectButton(0, true, 150, 160);
  SeenLog().clear();
  Pump();
  const std::vector<UINT> seq = Sequence({WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN}, w);
  EXPECT_EQ(seq, (std::vector<UINT>{WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN}));
  EXPECT_EQ(Of(WM_NCHITTEST, w)[0].lParam, MAKELPARAM(150, 160));
  EXPECT_EQ(Of(WM_SETCURSOR, w)[0].lParam, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  const Seen down = Of(WM_LBUTTONDOWN, w)[0];
  EXPECT_EQ(down.lParam, MAKELPARAM(50, 60));
  EXPECT_EQ(down.wParam, static_cast<WPARAM>(MK_LBUTTON | MK_SHIFT));
  InjectButton(0, false, 150, 160);
  Pump();
  EXPECT_EQ(Of(WM_LBUTTONUP, w)[0].wParam, static_cast<WPARAM>(MK_SHIFT));
}

TEST_F(InputTest, HitTestFollowsZOrderVisibilityEnabledStateShapeAndChildren) {
  HWND back = Top(0, 0, 300, 300);
  HWND front = Top(100, 100, 100, 100);
  HWND child = Child(front, 10, 10, 30, 30);
  HWND hidden = Child(front, 50, 10, 30, 30);
  ShowWindow(hidden, SW_HIDE);
  HWND disabled = Child(front, 10, 50, 30, 30);
  EnableWindow(disabled, FALSE);
  HWND shaped = Top(400, 0, 100, 100);
  SetWindowRgn(shaped, CreateRectRgn(0, 0, 50, 50), FALSE);
  Pump();
  struct Case {
    POINT pt;
    HWND expected;
  };
  const Case cases[] = {
      {{150, 180}, front},    // front window over the back one
      {{50, 50}, back},       // only the back window there
      {{115, 115}, child},    // a child inside
      {{155, 115}, front},    // a hidden child is skipped
      {{115, 155}, front},    // so is a disabled one
      {{410, 10}, shaped},    // inside the shape
      {{480, 80}, nullptr},   // outside the shape: nothing of ours
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
    SeenLog().clear();
    InjectButton(0, true, c.pt.x, c.pt.y);
    InjectButton(0, false, c.pt.x, c.pt.y);
    AdvanceClock(1000);  // no double clicks between cases
    Pump();
    auto downs = Of(WM_LBUTTONDOWN);
    if (!c.expected) {
      EXPECT_TRUE(downs.empty());
      continue;
    }
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hwnd, c.expected);
  }
}

TEST_F(InputTest, DoubleClickOnlyForClassesThatAskWithinTimeAndDistance) {
  struct Case {
    const char* cls;
    uint32_t gapMs;
    int dx;
    UINT second;
  };
  const Case cases[] = {
      {kDblClass, 200, 1, WM_LBUTTONDBLCLK},
      {kDblClass, 500, 2, WM_LBUTTONDBLCLK},
      {kDblClass, 501, 0, WM_LBUTTONDOWN},
      {kDblClass, 100, 3, WM_LBUTTONDOWN},
      {kClass, 100, 0, WM_LBUTTONDOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cls << " " << c.gapMs << "ms " << c.dx << "px");
    HWND w = Top(0, 0, 100, 100, c.cls);
    Pump();
    SeenLog().clear();
    InjectClick(20, 20);
    AdvanceClock(c.gapMs);
    InjectClick(20 + c.dx, 20);
    Pump();
    EXPECT_EQ(Sequence({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}, w), (std::vector<UINT>{WM_LBUTTONDOWN, c.second}));
    AdvanceClock(1000);
    DestroyWindow(w);
  }
}

TEST_F(InputTest, CaptureTakesTheMouseAndChangesAreAnnounced) {
  HWND a = Top(0, 0, 100, 100);
  HWND b = Top(200, 0, 100, 100);
  Pump();
  EXPECT_EQ(SetCapture(a), nullptr);
  SeenLog().clear();
  InjectMouseMove(250, 50);  // over b, but a has the capture
  Pump();
  auto moves = Of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, a);
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(250, 50));
  EXPECT_TRUE(Of(WM_NCHITTEST).empty());
  EXPECT_EQ(SetCapture(b), a);
  auto changed = Of(WM_CAPTURECHANGED, a);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].lParam, reinterpret_cast<LPARAM>(b));
  ReleaseCapture();
  ASSERT_EQ(Of(WM_CAPTURECHANGED, b).size(), 1u);
  EXPECT_EQ(Of(WM_CAPTURECHANGED, b)[0].lParam, 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, HoverAndLeaveArriveOnceEach) {
  HWND w = Top(0, 0, 100, 100);
  HWND other = Top(200, 0, 100, 100);
  InjectMouseMove(10, 10);
  Pump();
  TRACKMOUSEEVENT tme{sizeof tme, TME_HOVER | TME_LEAVE, w, 100};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  SeenLog().clear();
  AdvanceClock(60);
  Pump();
  EXPECT_TRUE(Of(WM_MOUSEHOVER).empty());
  InjectMouseMove(11, 11);  // small moves stay inside the hover rectangle
  AdvanceClock(40);
  Pump();
  auto hovers = Of(WM_MOUSEHOVER, w);
  ASSERT_EQ(hovers.size(), 1u);
  EXPECT_EQ(hovers[0].lParam, MAKELPARAM(11, 11));
  AdvanceClock(500);
  Pump();
  EXPECT_EQ(Of(WM_MOUSEHOVER).size(), 1u);
  InjectMouseMove(250, 10);
  Pump();
  InjectMouseMove(150, 10);
  Pump();
  EXPECT_EQ(Of(WM_MOUSELEAVE, w).size(), 1u);
  EXPECT_TRUE(Of(WM_MOUSELEAVE, other).empty());
  // Asking while the mouse is elsewhere answers with a leave at once.
  TRACKMOUSEEVENT again{sizeof again, TME_LEAVE, w, 0};
  TrackMouseEvent(&again);
  Pump();
  EXPECT_EQ(Of(WM_MOUSELEAVE, w).size(), 2u);
}

TEST_F(InputTest, KeysReachTheFocusWindowAndTranslateToCp1252Characters) {
  HWND a = Top(0, 0, 100, 100);
  HWND b = Child(a, 0, 0, 10, 10);
  SetFocus(b);
  struct Case {
    std::vector<UINT> held;
    UINT vk;
    char32_t ch;
    UINT keyMsg;
    UINT charMsg;
    int expected;  // character code, -1 for none
  };
  const Case cases[] = {
      {{}, 'A', U'a', WM_KEYDOWN, WM_CHAR, 'a'},
      {{VK_SHIFT}, 'A', 0, WM_KEYDOWN, WM_CHAR, 'A'},
      {{}, 'E', U'\u00e9', WM_KEYDOWN, WM_CHAR, 0xE9},
      {{}, 'E', U'\u20ac', WM_KEYDOWN, WM_CHAR, 0x80},
      {{}, 'X', U'\u4e2d', WM_KEYDOWN, WM_UNICHAR, 0x4E2D},  // outside the code page
      {{VK_CONTROL}, 'A', U'a', WM_KEYDOWN, WM_CHAR, 0x01},
      {{}, VK_RETURN, 0, WM_KEYDOWN, WM_CHAR, '\r'},
      {{}, VK_BACK, 0, WM_KEYDOWN, WM_CHAR, 0x08},
      {{}, VK_ESCAPE, 0, WM_KEYDOWN, WM_CHAR, 0x1B},
      {{VK_MENU}, 'F', U'f', WM_SYSKEYDOWN, WM_SYSCHAR, 'f'},
      {{}, VK_LEFT, 0, WM_KEYDOWN, WM_CHAR, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vk " << c.vk);
    for (UINT h : c.held) InjectKey(h, true);
    Pump();
    SeenLog().clear();
    InjectKey(c.vk, true, c.ch);
    InjectKey(c.vk, false);
    Pump();
    auto keys = Of(c.keyMsg, b);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].wParam, c.vk);
    EXPECT_EQ((keys[0].lParam & (1 << 29)) != 0, c.keyMsg == WM_SYSKEYDOWN);
    auto chars = Of(c.charMsg, b);
    if (c.expected < 0) {
      EXPECT_TRUE(chars.empty());
    } else {
      ASSERT_EQ(chars.size(), 1u);
      EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(c.expected));
    }
    for (UINT h : c.held) InjectKey(h, false);
    Pump();
  }
  EXPECT_TRUE(Of(WM_KEYDOWN, a).empty());
}

TEST_F(InputTest, KeyStateIsAsOfTheLastRetrievedMessage) {
  HWND w = Top(0, 0, 100, 100);
  Pump();
  InjectKey(VK_SHIFT, true);
  EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  InjectKey('A', true, U'A');
  InjectKey(VK_SHIFT, false);
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);  // nothing retrieved yet
  const struct {
    WPARAM vk;
    bool shiftDown;
  } steps[] = {{VK_SHIFT, true}, {'A', true}, {VK_SHIFT, false}};
  for (const auto& s : steps) {
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, s.vk);
    EXPECT_EQ((GetKeyState(VK_SHIFT) & 0x8000) != 0, s.shiftDown);
  }
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST_F(InputTest, FocusChangesAreAnnouncedAndTheWheelFollowsTheFocus) {
  HWND top = Top(0, 0, 200, 200);
  HWND a = Child(top, 0, 0, 50, 50);
  HWND b = Child(top, 100, 100, 50, 50);
  SetFocus(a);
  SeenLog().clear();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  auto kill = Of(WM_KILLFOCUS, a);
  auto set = Of(WM_SETFOCUS, b);
  ASSERT_EQ(kill.size(), 1u);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(kill[0].wParam, reinterpret_cast<WPARAM>(b));
  EXPECT_EQ(set[0].wParam, reinterpret_cast<WPARAM>(a));
  EXPECT_LT(IndexOf(WM_KILLFOCUS, a), IndexOf(WM_SETFOCUS, b));
  plat::testing::InjectWheel(-120, 10, 10);  // over a, but b has the focus
  Pump();
  auto wheel = Of(WM_MOUSEWHEEL);
  ASSERT_EQ(wheel.size(), 1u);
  EXPECT_EQ(wheel[0].hwnd, b);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), -120);
  EXPECT_EQ(wheel[0].lParam, MAKELPARAM(10, 10));
}

TEST_F(InputTest, PressOnACaptionMovesTheWindowWithTheMouse) {
  HWND w = Top(100, 100, 200, 100);
  Answers().push_back({w, WM_NCHITTEST, HTCAPTION});
  Pump();
  SeenLog().clear();
  InjectButton(0, true, 150, 110);
  Pump();
  auto nc = Of(WM_NCLBUTTONDOWN, w);
  ASSERT_EQ(nc.size(), 1u);
  EXPECT_EQ(nc[0].wParam, static_cast<WPARAM>(HTCAPTION));
  EXPECT_TRUE(Of(WM_LBUTTONDOWN, w).empty());
  InjectMouseMove(180, 130);
  InjectButton(0, false, 180, 130);
  Pump();
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 130);
  EXPECT_EQ(r.top, 120);
  EXPECT_EQ(r.right - r.left, 200);
  // A quick drag: the pointer moves on before the press is handled, and the window still follows it from the
  // press.
  AdvanceClock(1000);  // not a double click
  InjectButton(0, true, 140, 130);
  InjectMouseMove(150, 140);
  Pump();
  InjectMouseMove(160, 150);
  InjectButton(0, false, 160, 150);
  Pump();
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 140);
}

TEST_F(InputTest, ClickOnAnInactiveWindowAsksMouseActivate) {
  HWND a = Top(0, 0, 100, 100);
  HWND b = Top(200, 0, 100, 100);
  Pump();
  ASSERT_EQ(GetActiveWindow(), b);
  SeenLog().clear();
  InjectButton(0, true, 50, 50);
  Pump();
  InjectButton(0, false, 50, 50);
  Pump();
  EXPECT_EQ(Sequence({WM_NCHITTEST, WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN}, a),
            (std::vector<UINT>{WM_NCHITTEST, WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN, WM_NCHITTEST,
                                WM_SETCURSOR}));
  EXPECT_EQ(GetActiveWindow(), a);
  // A window that eats the activating click gets no button message.
  Answers().push_back({b, WM_MOUSEACTIVATE, MA_NOACTIVATEANDEAT});
  SeenLog().clear();
  InjectClick(250, 50);
  Pump();
  EXPECT_TRUE(Of(WM_LBUTTONDOWN, b).empty());
  EXPECT_EQ(GetActiveWindow(), a);
}

// Once another program has the display's focus, the program's own activations (a closing window handing the
// focus back to its owner, SetFocus) stay inside it: nothing is raised over that program's window, nor is its
// focus taken. The user's press on one of our windows, or the display's focus coming back, ends that.
TEST_F(InputTest, AnotherProgramsFocusIsNotTakenBackUntilTheUserTurnsToUs) {
  using plat::testing::ActivationCount;
  HWND a = Top(0, 0, 100, 100);
  HWND b = Top(200, 0, 100, 100);
  Pump();
  ASSERT_EQ(GetActiveWindow(), b);
  const int before = ActivationCount(a), beforeB = ActivationCount(b);
  SetActiveWindow(a);
  EXPECT_EQ(ActivationCount(a), before + 1);  // ours to give

  plat::testing::InjectHostActivated(a, false);  // a file dialog of another program took it
  Pump();
  EXPECT_EQ(GetActiveWindow(), nullptr);
  SetFocus(b);
  SetActiveWindow(a);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(ActivationCount(a), before + 1);
  EXPECT_EQ(ActivationCount(b), beforeB);

  InjectClick(250, 50);  // the user clicks one of ours
  Pump();
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(ActivationCount(b), beforeB + 1);

  plat::testing::InjectHostActivated(b, false);
  plat::testing::InjectHostActivated(a, true);  // the window manager gives one of ours the focus
  Pump();
  SetActiveWindow(b);
  EXPECT_EQ(ActivationCount(b), beforeB + 2);
}

TEST_F(InputTest, AWorkersHiddenWindowDoesNotTakeTheInputFromTheThreadThatShowsWindows) {
  std::thread worker([] {
    HWND hidden = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(hidden);
    DestroyWindow(hidden);
  });
  worker.join();
  HWND w = Top(0, 0, 100, 100);
  Pump();
  EXPECT_EQ(plat::UIThreadId(), GetCurrentThreadId());
  SeenLog().clear();
  InjectClick(10, 10);
  Pump();
  EXPECT_EQ(Of(WM_LBUTTONDOWN, w).size(), 1u);
}

}  // namespace
