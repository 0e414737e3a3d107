/*
 * Tests for the CWindowWnd wrapper: creating and destroying windows, routing messages through
 * HandleMessage, the final-message callback, the live-window counter cmpWnd, superclassing and
 * subclassing a registered class, centring, the modal loop, client resizing and icons.
 * RecordingWnd logs every message it receives and answers WM_USER+1 itself. BuiltinProc plays the
 * procedure of a class registered directly with the platform and logs into g_builtinSeen. Each
 * test creates its windows, checks them through plain window calls, and destroys them itself
 * before it ends.
 */
#include "ui/core/UIBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/testing.h"
#include "support/Images.h"
#include "ui/core/support/UiTestTree.h"

using namespace SkyvaneLib;

namespace {

class WindowWrapperTest : public uicore_test::HeadlessTest {};

// Logs each message before handing it to the base handler. WM_USER+1 is answered with 77 and never
// reaches the base, so a result of 77 proves the call went through this override.
class RecordingWnd : public CWindowWnd {
 public:
  // The class and superclass names are set per instance, so tests that need distinct classes can
  // each register one; the superclass is left null when the wrapper registers a class of its own.
  explicit RecordingWnd(const char* cls = "UiRecordingWnd", const char* super = nullptr)
      : m_cls(cls), m_super(super) {}
  const char* GetWindowClassName() const override { return m_cls; }
  const char* GetSuperClassName() const override { return m_super; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    messages.push_back(uMsg);
    if (uMsg == WM_USER + 1) return 77;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  }
  // Stores both the handle passed in and the handle the wrapper reports at that moment, so the
  // test can check that the wrapper has already forgotten its window.
  void OnFinalMessage(HWND hWnd) override {
    finalHandle = hWnd;
    handleAtFinal = GetHWND();
  }
  std::vector<UINT> messages;
  HWND finalHandle = nullptr;
  // Starts non-null so a null value after destruction can only have come from OnFinalMessage.
  HWND handleAtFinal = reinterpret_cast<HWND>(1);
  const char* m_cls;
  const char* m_super;
};

// Linear search, used to ask whether a message reached a handler at all, ignoring order and
// repeats.
bool Has(const std::vector<UINT>& v, UINT m) {
  for (UINT x : v)
    if (x == m) return true;
  return false;
}

TEST_F(WindowWrapperTest, MessagesReachHandleMessageAndTheFinalMessageGetsTheHandle) {
  RecordingWnd wnd;
  EXPECT_TRUE(wnd.RegisterWindowClass());
  EXPECT_TRUE(wnd.RegisterWindowClass());  // already there counts as success
  // The counter is compared with its value before this test, so windows left over from other tests
  // do not matter.
  const int before = CWindowWnd::cmpWnd;
  // RECT{10, 20, 110, 70} is a 100 by 50 window, which is what the size checks below expect.
  HWND h = wnd.Create(nullptr, "rec", WS_POPUP, 0, RECT{10, 20, 110, 70});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(wnd.GetHWND(), h);
  EXPECT_EQ(static_cast<HWND>(wnd), h);
  EXPECT_EQ(CWindowWnd::cmpWnd, before + 1);
  EXPECT_TRUE(Has(wnd.messages, WM_CREATE));
  RECT rc;
  ::GetWindowRect(h, &rc);
  EXPECT_EQ(rc.right - rc.left, 100);
  EXPECT_EQ(rc.bottom - rc.top, 50);
  EXPECT_EQ(wnd.SendMessage(WM_USER + 1), 77);
  // A posted message is only queued, so the pump is needed before it shows up in the log.
  wnd.PostMessage(WM_USER + 2);
  plat::testing::PumpPending();
  EXPECT_TRUE(Has(wnd.messages, WM_USER + 2));

  ::DestroyWindow(h);
  // After DestroyWindow the final message has received the old handle, the wrapper's handle is
  // already null, and the live count is back to its starting value.
  EXPECT_EQ(wnd.finalHandle, h);
  EXPECT_EQ(wnd.handleAtFinal, nullptr);
  EXPECT_EQ(wnd.GetHWND(), nullptr);
  EXPECT_EQ(CWindowWnd::cmpWnd, before);
  // The object can be created again.
  ASSERT_NE(wnd.Create(nullptr, "again", WS_POPUP, 0, 0, 0, 10, 10), nullptr);
  // The handle is checked only after pumping, so the check holds whether the close is carried out
  // at once or queued.
  wnd.Close();
  plat::testing::PumpPending();
  EXPECT_EQ(wnd.GetHWND(), nullptr);
}

// Shared by the superclass and subclass tests, so each clears it before the messages it checks.
std::vector<UINT> g_builtinSeen;
// Answers WM_USER+5 with 55 and leaves everything else to DefWindowProc, so a 55 shows that the
// class's own procedure ran.
LRESULT CALLBACK BuiltinProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  g_builtinSeen.push_back(m);
  if (m == WM_USER + 5) return 55;
  return ::DefWindowProc(h, m, w, l);
}

TEST_F(WindowWrapperTest, SuperclassedWindowKeepsTheCopiedClassBehaviour) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = BuiltinProc;
  wc.lpszClassName = "UiTestBuiltin";
  // Registered straight with the platform, so the wrapper has an existing class to copy when it
  // superclasses.
  plat::RegisterBuiltinClass(wc);
  RecordingWnd wnd("UiSuperWnd", "UiTestBuiltin");
  g_builtinSeen.clear();
  HWND h = wnd.Create(nullptr, "s", WS_POPUP, 0, 0, 0, 10, 10);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(wnd.SendMessage(WM_USER + 5), 55);  // unhandled: through HandleMessage to the copied procedure
  EXPECT_TRUE(Has(wnd.messages, WM_USER + 5));
  // WM_CREATE and, later, WM_NCDESTROY reach the copied procedure even though the wrapper sees
  // them first.
  EXPECT_TRUE(Has(g_builtinSeen, WM_CREATE));
  ::DestroyWindow(h);
  EXPECT_EQ(wnd.finalHandle, h);
  EXPECT_TRUE(Has(g_builtinSeen, WM_NCDESTROY));

  // A superclass name that was never registered makes Create fail and return null.
  RecordingWnd missing("UiSuperMissing", "NoSuchClass");
  EXPECT_EQ(missing.Create(nullptr, "m", WS_POPUP, 0, 0, 0, 10, 10), nullptr);
}

// Work area 1000x800. With no owner, 200x100 lands at (1000-200)/2=400 and (800-100)/2=350. The
// middle owner has its centre at (500,400), giving 500-50=450 and 400-25=375. The top-left owner
// has its centre at (50,50), giving -100,-50, which is clamped to 0,0. The bottom-right owner has
// its centre at (950,750), giving 800,650, but the right edge 1100 goes past the work area, so the
// window is pushed to 700,600.
TEST_F(WindowWrapperTest, CenterWindowTable) {
  plat::testing::SetWorkArea(RECT{0, 0, 1000, 800});
  struct Case {
    const char* name;
    bool owned;
    RECT owner;
    int cx, cy;
    int left, top;
  };
  const Case cases[] = {
      {"no owner: the work area", false, {}, 200, 100, 400, 350},
      {"owner near the top left: pushed right and down", true, {0, 0, 100, 100}, 300, 200, 0, 0},
      {"owner near the bottom right: pushed back inside", true, {900, 700, 1000, 800}, 300, 200, 700, 600},
      {"owner in the middle", true, {400, 300, 600, 500}, 100, 50, 450, 375},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWnd owner("UiOwnerWnd");
    HWND hOwner = nullptr;
    if (c.owned) {
      hOwner = owner.Create(nullptr, "o", WS_POPUP, 0, c.owner);
      ASSERT_NE(hOwner, nullptr);
    }
    RecordingWnd wnd;
    // The starting position 5,5 is irrelevant, since CenterWindow replaces it; only the size
    // carries into the expectations.
    ASSERT_NE(wnd.Create(hOwner, "c", WS_POPUP, 0, 5, 5, c.cx, c.cy), nullptr);
    wnd.CenterWindow();
    RECT rc;
    ::GetWindowRect(wnd.GetHWND(), &rc);
    EXPECT_EQ(rc.left, c.left);
    EXPECT_EQ(rc.top, c.top);
    EXPECT_EQ(rc.right - rc.left, c.cx);
    ::DestroyWindow(wnd.GetHWND());
    if (hOwner) ::DestroyWindow(hOwner);
  }
}

TEST_F(WindowWrapperTest, ShowModalRepostsQuitAndReenablesTheOwner) {
  RecordingWnd owner("UiOwnerWnd");
  HWND hOwner = owner.Create(nullptr, "o", WS_POPUP | WS_VISIBLE, 0, 0, 0, 100, 100);
  ASSERT_NE(hOwner, nullptr);
  RecordingWnd dialog;
  ASSERT_NE(dialog.Create(hOwner, "d", WS_POPUP, 0, 0, 0, 50, 50), nullptr);
  ::PostQuitMessage(7);
  EXPECT_TRUE(dialog.ShowModal());
  EXPECT_TRUE(::IsWindowEnabled(hOwner));
  EXPECT_TRUE(::IsWindowVisible(dialog.GetHWND()));
  int code = -1;
  plat::testing::PumpPending(&code);
  EXPECT_EQ(code, 7);

  // A close ends the loop through the window's own destruction.
  dialog.Close();
  // The close was requested before the loop began; the loop ends when the window is destroyed, and
  // the owner is enabled again afterwards.
  EXPECT_TRUE(dialog.ShowModal());
  EXPECT_EQ(dialog.GetHWND(), nullptr);
  EXPECT_TRUE(::IsWindowEnabled(hOwner));
  ::DestroyWindow(hOwner);
}

TEST_F(WindowWrapperTest, ResizeClientKeepsTheSideGivenAsMinusOne) {
  RecordingWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, "r", WS_POPUP, 0, 0, 0, 120, 80), nullptr);
  // -1 keeps the current width of 120 while the height becomes 200.
  wnd.ResizeClient(-1, 200);
  RECT rc;
  ::GetClientRect(wnd.GetHWND(), &rc);
  EXPECT_EQ(rc.right, 120);
  EXPECT_EQ(rc.bottom, 200);
  // With a single argument the height is kept at 200, just as an explicit -1 would keep it.
  wnd.ResizeClient(60);
  ::GetClientRect(wnd.GetHWND(), &rc);
  EXPECT_EQ(rc.right, 60);
  EXPECT_EQ(rc.bottom, 200);
  ::DestroyWindow(wnd.GetHWND());
}

// The program's icon resource at the system's two icon sizes; without the resource the window keeps none.
TEST_F(WindowWrapperTest, SetIconGivesTheWindowItsLargeAndSmallIcon) {
  RecordingWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, "r", WS_POPUP, 0, 0, 0, 120, 80), nullptr);
  // No resource 110 exists yet, so no icon sizes are presented and WM_GETICON returns 0.
  wnd.SetIcon(110);
  EXPECT_TRUE(plat::testing::PresentedIconSizes(wnd.GetHWND()).empty());
  EXPECT_EQ(::SendMessage(wnd.GetHWND(), WM_GETICON, ICON_BIG, 0), 0);

  const auto png = testsupport::PngBytes(testsupport::Rgba(48, 48, 0x2040C0FF));
  // A null module registers the 48x48 single-colour PNG as the program's group icon 110.
  plat::AddResource(nullptr, RT_GROUP_ICON, MAKEINTRESOURCE(110), png.data(), png.size());
  wnd.SetIcon(110);
  std::vector<std::vector<uint32_t>> pixels;
  EXPECT_EQ(plat::testing::PresentedIconSizes(wnd.GetHWND(), &pixels),
            (std::vector<std::pair<int, int>>{{::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON)},
                                              {::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON)}}));
  ASSERT_EQ(pixels.size(), 2u);
  // The RGBA fill 0x2040C0FF reads back in ARGB order as 0xFF2040C0.
  EXPECT_EQ(pixels[1][0], 0xFF2040C0u);
  EXPECT_NE(::SendMessage(wnd.GetHWND(), WM_GETICON, ICON_SMALL, 0), 0);
  // Removing the resources keeps icon 110 from leaking into later tests.
  plat::RemoveAllResources();
  ::DestroyWindow(wnd.GetHWND());
}

TEST_F(WindowWrapperTest, SubclassAndUnsubclass) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = BuiltinProc;
  wc.lpszClassName = "UiTestPlain";
  plat::RegisterBuiltinClass(wc);
  HWND h = ::CreateWindowEx(0, "UiTestPlain", "p", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  RecordingWnd sub("UiSubWnd");
  // Subclass returns the handle it took over, and from then on RecordingWnd sees the window's
  // messages first.
  EXPECT_EQ(sub.Subclass(h), h);
  EXPECT_EQ(::SendMessage(h, WM_USER + 1, 0, 0), 77);
  EXPECT_TRUE(Has(sub.messages, WM_USER + 1));
  EXPECT_EQ(::SendMessage(h, WM_USER + 5, 0, 0), 55);  // unhandled: the replaced procedure
  // After Unsubclass, messages go straight back to BuiltinProc and are no longer logged by the
  // wrapper.
  sub.Unsubclass();
  sub.messages.clear();
  g_builtinSeen.clear();
  ::SendMessage(h, WM_USER + 3, 0, 0);
  EXPECT_FALSE(Has(sub.messages, WM_USER + 3));
  EXPECT_TRUE(Has(g_builtinSeen, WM_USER + 3));
  ::DestroyWindow(h);
}

}  // namespace
