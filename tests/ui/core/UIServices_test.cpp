// The call shapes that the application subsystems use of the framework core compile and behave as they expect.
#include <gtest/gtest.h>

#include <string>

#include "plat/testing.h"
#include "ui/core/UIDlgBuilder.h"
#include "ui/core/support/UiTestTree.h"

using namespace SkyvaneLib;
using uicore_test::RecordingControl;
using uicore_test::TestContainer;

namespace {

// Each test here runs under the shared headless fixture.
class ServicesTest : public uicore_test::HeadlessTest {};

// Acts as an application window: it builds its skin on WM_CREATE, records notifications, filters
// one user message and cleans up on its final message.
class AppWindow : public CWindowWnd, public INotifyUI, public IMessageFilterUI, public IDialogBuilderCallback {
 public:
  const char* GetWindowClassName() const override { return "UiServicesWnd"; }
  UINT GetClassStyle() const override { return 0; }
  // Each notification type is appended as "type;", so tests can search for a name in the string.
  void Notify(tagTNotifyUI& msg) override { seen += std::string(msg.sType.GetData()) + ";"; }
  LRESULT MessageHandler(UINT uMsg, WPARAM, LPARAM, bool& bHandled) override {
    // Only WM_USER + 9 is marked handled, so TranslateMessage returns true for it and false for
    // WM_USER + 10.
    if (uMsg == WM_USER + 9) bHandled = true;
    return 0;
  }
  CControlUI* CreateControl(const char* pstrClass) override {
    // The builder asks for tags it does not know. "Page" becomes a TestContainer, and anything
    // else gets nullptr.
    return strcmp(pstrClass, "Page") == 0 ? new TestContainer("page") : nullptr;
  }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_CREATE) {
      // The manager is bound to the window before the builder creates controls against it and
      // before AttachDialog.
      m_pm.Init(m_hWnd);
      CDialogBuilder builder;
      CControlUI* root = builder.Create("<Window size=\"300,200\" caption=\"0,0,0,24\" roundcorner=\"4,4\">"
                                        "<Page><Control name=\"Hit\" /></Page></Window>",
                                        nullptr, this, &m_pm);
      m_pm.AttachDialog(root);
      m_pm.AddNotifier(this);
      m_pm.AddPreMessageFilter(this);
      return 0;
    }
    LRESULT lRes = 0;
    // The manager gets each message first, and anything it does not handle falls through to
    // default window handling.
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  }
  void OnFinalMessage(HWND hWnd) override {
    CWindowWnd::OnFinalMessage(hWnd);
    m_pm.RemovePreMessageFilter(this);
    // The root was created by the builder and is owned by this window, so it is deleted here after
    // the filter is removed.
    delete m_pm.GetRoot();
    final = true;
  }
  CPaintManagerUI m_pm;
  std::string seen;
  bool final = false;
};

TEST_F(ServicesTest, WindowManagerBuilderAndControlCallShapes) {
  // The handle value 1 is only stored and compared, never used as a module.
  CPaintManagerUI::SetInstance(reinterpret_cast<HINSTANCE>(1));
  EXPECT_EQ(CPaintManagerUI::GetInstance(), reinterpret_cast<HINSTANCE>(1));
  CPaintManagerUI::SetHWNDParent(nullptr);
  const CStdString path = CPaintManagerUI::GetInstancePath();
  // The instance path is either empty or ends in a separator, so file names can be appended
  // directly.
  EXPECT_TRUE(path.IsEmpty() || path.GetAt(path.GetLength() - 1) == '/' || path.GetAt(path.GetLength() - 1) == '\\');

  AppWindow w;
  HWND h = w.Create(nullptr, "app", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(static_cast<HWND>(w), w.GetHWND());
  w.CenterWindow();
  w.ShowWindow(true, false);
  w.SetIcon(1);
  EXPECT_EQ(w.m_pm.GetPaintWindow(), h);
  EXPECT_NE(w.m_pm.GetPaintDC(), nullptr);
  // These values come from the skin's size, caption and roundcorner attributes, not from the
  // Create call.
  EXPECT_EQ(w.m_pm.GetInitSize().cx, 300);
  EXPECT_EQ(w.m_pm.GetCaptionRect().bottom, 24);
  EXPECT_EQ(w.m_pm.GetRoundCorner().cx, 4);
  // "windowinit" is only seen after pending messages are pumped.
  plat::testing::PumpPending();
  EXPECT_NE(w.seen.find("windowinit;"), std::string::npos);

  CControlUI* hit = w.m_pm.FindControl("Hit");
  ASSERT_NE(hit, nullptr);
  // The name lookup is case-insensitive: "hit" finds the control named "Hit".
  EXPECT_EQ(w.m_pm.GetRoot()->FindControl(CPaintManagerUI::__FindControlFromName, const_cast<char*>("hit"), 0), hit);
  EXPECT_EQ(w.m_pm.FindControl(POINT{10, 10}), hit);
  EXPECT_NE(hit->GetManager(), nullptr);
  EXPECT_EQ(hit->GetParent(), w.m_pm.GetRoot());

  // The pre-message filter sees messages of the window before dispatch.
  MSG msg = {};
  msg.hwnd = h;
  msg.message = WM_USER + 9;
  EXPECT_TRUE(CPaintManagerUI::TranslateMessage(&msg));
  msg.message = WM_USER + 10;
  EXPECT_FALSE(CPaintManagerUI::TranslateMessage(&msg));
  // MapKeyState sets no bits outside the 0x2F mask.
  EXPECT_EQ(CPaintManagerUI::MapKeyState() & ~0x2Fu, 0u);

  w.m_pm.SendNotify(hit, "custom", 0, 0, false);
  // The notification is checked with no pump in between, so SendNotify with false delivers it
  // immediately.
  EXPECT_NE(w.seen.find("custom;"), std::string::npos);
  EXPECT_TRUE(w.m_pm.SetTimer(hit, 5, 100));
  EXPECT_TRUE(w.m_pm.KillTimer(hit, 5));
  EXPECT_EQ(w.SendMessage(WM_NULL, 0, 0), 0);

  // Close does not finish at once: OnFinalMessage runs only after the pending messages are pumped.
  w.Close();
  plat::testing::PumpPending();
  EXPECT_TRUE(w.final);
}

bool KeepGoing(void*) { return true; }

TEST_F(ServicesTest, ControlOperationsUsedByTheApplication) {
  // This control has no manager, so focus and invalidation must do nothing and not fail.
  CControlUI c;
  c.OnEvent += KeepGoing;
  c.SetTag(reinterpret_cast<UINT_PTR>(&c));
  EXPECT_EQ(c.GetTag(), reinterpret_cast<UINT_PTR>(&c));
  c.SetPadding(RECT{1, 2, 3, 4});
  c.SetFixedWidth(10);
  c.SetFixedHeight(20);
  c.SetText("t");
  c.SetEnabled(false);
  EXPECT_FALSE(c.IsEnabled());
  EXPECT_TRUE(c.IsMouseEnabled());
  c.SetVisible(false);
  EXPECT_FALSE(c.IsVisible());
  EXPECT_EQ(c.GetBkColor(), 0u);
  c.SetFocus();  // no manager: nothing
  c.Invalidate();
  c.SetAttribute("pos", "0,0,10,10");
  tagTEventUI e = {};
  e.Type = UIEVENT_SETCURSOR;
  c.Event(e);
  // These constants are pinned because the application depends on their exact values.
  EXPECT_EQ(UIFLAG_SETCURSOR, 2);
  EXPECT_EQ(UIEVENT_ITEMDELETE, 28);
  EXPECT_TRUE(UIEVENT__MOUSEBEGIN < UIEVENT_MOUSEMOVE && UIEVENT_SCROLLWHEEL < UIEVENT__MOUSEEND);
  EXPECT_EQ(UIMSG_DELAYEDCLEANUP, 0x8001);
  EXPECT_EQ(UIMSG_TRAYICON, 0x9388);
}

}  // namespace
