/*
 * Drives CPaintManagerUI through a headless window to check how window messages become control
 * events, notifications, focus changes, timers and lookups. Most tests open a TestWindow, build a
 * tree of TestContainer and RecordingControl nodes, attach it with AttachDialog and call
 * PumpPending so the first layout and paint run. RecordingControl keeps the events it received and
 * writes lines into the shared Log, and TestWindow collects the notifications its manager sends.
 * Time comes from AdvanceClock, so timers fire only when a test moves the clock and then pumps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "plat/testing.h"
#include "ui/core/support/UiTestTree.h"

using namespace SkyvaneLib;
using uicore_test::Log;
using uicore_test::RecordingControl;
using uicore_test::TestContainer;
using uicore_test::TestWindow;

namespace {

class PaintManagerTest : public uicore_test::HeadlessTest {};

// Delegate for a control's OnNotify: logs the sender's name, the word delegate and the
// notification type, and returns true.
bool LogSenderDelegate(void* p) {
  auto* msg = static_cast<tagTNotifyUI*>(p);
  Log().push_back(std::string(msg->pSender->GetName().GetData()) + ":delegate:" + msg->sType.GetData());
  return true;
}

TEST_F(PaintManagerTest, ClickReachesTheControlThenItsDelegatesThenTheNotifiers) {
  TestWindow w;
  ASSERT_NE(w.Open(200, 100), nullptr);
  auto* root = new TestContainer("root");
  auto* button = new RecordingControl("button");
  button->notifyOnButtonUp = true;
  button->passEvents = false;
  // The button's fixed box spans 20..70 across and 20..50 down, so the click at 30,30 lands on it.
  button->SetFixedXY(SIZE{20, 20});
  button->SetFixedWidth(50);
  button->SetFixedHeight(30);
  button->OnNotify += LogSenderDelegate;
  root->Add(button);
  ASSERT_TRUE(w.pm.AttachDialog(root));
  plat::testing::PumpPending();

  // The log is emptied so only what the click produces is compared.
  Log().clear();
  plat::testing::InjectClick(30, 30);
  plat::testing::PumpPending();
  std::vector<std::string> expected = {"button:event22", "button:delegate:setfocus", "button:notify:setfocus",
                                       "button:event13", "button:event14", "button:delegate:click",
                                       "button:notify:click"};
  // Lines for event9 and event11 are filtered out. The rest must show focus being set, two further
  // button events, then the click, with the delegate line coming before the notify line for both
  // setfocus and click.
  std::vector<std::string> buttons;
  for (const auto& line : Log())
    if (line.find("event9") == std::string::npos && line.find("event11") == std::string::npos) buttons.push_back(line);
  EXPECT_EQ(buttons, expected);
  ASSERT_GE(button->events.size(), 2u);
  // The second-last recorded event is the press: sent by the button, at client point 30,30, with
  // the left button in its key state. After the release no control holds the capture, and the
  // focus stays on the button.
  const tagTEventUI& down = button->events[button->events.size() - 2];
  EXPECT_EQ(down.pSender, button);
  EXPECT_EQ(down.ptMouse.x, 30);
  EXPECT_EQ(down.ptMouse.y, 30);
  EXPECT_EQ(down.wKeyState & MK_LBUTTON, MK_LBUTTON);
  EXPECT_FALSE(w.pm.IsCaptured());
  EXPECT_EQ(w.pm.GetFocus(), button);
}

// Counts the notifications of one type that the window has received so far.
int CountNotifications(const TestWindow& w, const char* type) {
  int n = 0;
  for (const auto& msg : w.notifications)
    if (msg.sType == type) n++;
  return n;
}

TEST_F(PaintManagerTest, WindowInitOnceAndOnlyAfterALayoutWithARealSize) {
  TestWindow w;
  // The window has zero size, so attaching and pumping sends no windowinit. The resize to 120x80
  // sends it and lays the root out at that width; the later resize to 150x90 relays the root out
  // without sending it again.
  ASSERT_NE(w.Open(0, 0), nullptr);
  auto* root = new TestContainer("root");
  w.pm.AttachDialog(root);
  plat::testing::PumpPending();
  EXPECT_EQ(CountNotifications(w, "windowinit"), 0);

  ::SetWindowPos(w.GetHWND(), nullptr, 0, 0, 120, 80, SWP_NOZORDER | SWP_NOMOVE);
  plat::testing::PumpPending();
  EXPECT_EQ(CountNotifications(w, "windowinit"), 1);
  EXPECT_EQ(root->GetWidth(), 120);

  ::SetWindowPos(w.GetHWND(), nullptr, 0, 0, 150, 90, SWP_NOZORDER | SWP_NOMOVE);
  plat::testing::PumpPending();
  EXPECT_EQ(CountNotifications(w, "windowinit"), 1);
  EXPECT_EQ(root->GetWidth(), 150);
}

// Control that asks for an update during its first paint only, so the test can see whether the
// manager paints a second time.
class RelayoutOnFirstPaint : public CControlUI {
 public:
  void DoPaint(HDC hDC, const RECT& rc) override {
    paints++;
    if (paints == 1) NeedUpdate();
    CControlUI::DoPaint(hDC, rc);
  }
  int paints = 0;
};

TEST_F(PaintManagerTest, NeedUpdateDuringPaintGivesASecondPass) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  auto* root = new RelayoutOnFirstPaint;
  root->SetBkColor(0xFF00FF00);
  w.pm.AttachDialog(root);
  plat::testing::PumpPending();
  // The update asked for mid-paint gives exactly one more paint, and the green background reaches
  // the window pixel at the centre.
  EXPECT_EQ(root->paints, 2);
  EXPECT_EQ(plat::testing::WindowPixel(w.GetHWND(), 50, 50) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(PaintManagerTest, PaintBeforeAttachOnlyValidates) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  plat::testing::PumpPending();
  RECT rc;
  // With no root attached, the paint still validates the window, so no update region remains.
  EXPECT_FALSE(::GetUpdateRect(w.GetHWND(), &rc, FALSE));
}

TEST_F(PaintManagerTest, TabOrderWrapsBothWays) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  auto* root = new TestContainer("root");
  auto* a = new RecordingControl("a", UIFLAG_TABSTOP);
  auto* b = new RecordingControl("b", UIFLAG_TABSTOP);
  auto* hidden = new RecordingControl("hidden", UIFLAG_TABSTOP);
  auto* c = new RecordingControl("c", UIFLAG_TABSTOP);
  // hidden is a tab stop but invisible, so every move below must skip it.
  hidden->SetVisible(false);
  for (CControlUI* p : {static_cast<CControlUI*>(a), static_cast<CControlUI*>(b), static_cast<CControlUI*>(hidden),
                        static_cast<CControlUI*>(c)})
    root->Add(p);
  w.pm.AttachDialog(root);
  // A move asked for while a layout is pending waits for the paint.
  EXPECT_TRUE(w.pm.SetNextTabControl(true));
  EXPECT_EQ(w.pm.GetFocus(), nullptr);
  plat::testing::PumpPending();
  EXPECT_EQ(w.pm.GetFocus(), a);  // the first paint focuses the first tab stop

  struct Step {
    bool forward;
    CControlUI* expect;
  };
  // Starting from a: back wraps past hidden to c, three moves forward go a, b, c, one more wraps
  // to a, and two moves back go c then b. Tab goes through PreMessageHandler; backward moves call
  // SetNextTabControl directly.
  const Step steps[] = {{false, c}, {true, a}, {true, b}, {true, c}, {true, a}, {false, c}, {false, b}};
  for (const Step& s : steps) {
    LRESULT lRes = 0;
    if (s.forward) {
      EXPECT_TRUE(w.pm.PreMessageHandler(WM_KEYDOWN, VK_TAB, 0, lRes));
    } else {
      w.pm.SetNextTabControl(false);
    }
    EXPECT_EQ(w.pm.GetFocus(), s.expect) << s.expect->GetName().GetData();
  }
  EXPECT_TRUE(b->IsFocused());
  EXPECT_FALSE(c->IsFocused());
  // One setfocus for the first paint plus one for each of the seven steps gives 8; each step took
  // the focus from another control, giving 7 killfocus.
  int kills = CountNotifications(w, "killfocus");
  int sets = CountNotifications(w, "setfocus");
  EXPECT_EQ(sets, 8);
  EXPECT_EQ(kills, 7);
}

TEST_F(PaintManagerTest, DeletingTheFocusedControlClearsFocusSilently) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  auto* root = new TestContainer("root");
  auto* a = new RecordingControl("a", UIFLAG_TABSTOP);
  root->Add(a);
  w.pm.AttachDialog(root);
  plat::testing::PumpPending();
  ASSERT_EQ(w.pm.GetFocus(), a);
  w.notifications.clear();
  // Removing a from the tree drops it from the focus and from the name map without sending
  // killfocus.
  root->Remove(a);
  EXPECT_EQ(w.pm.GetFocus(), nullptr);
  EXPECT_EQ(CountNotifications(w, "killfocus"), 0);
  EXPECT_EQ(w.pm.FindControl("a"), nullptr);
}

// Message filter that records the native wParam of each WM_TIMER and returns 0 without marking it
// handled.
class TimerProbe : public IMessageFilterUI {
 public:
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&) override {
    if (uMsg == WM_TIMER) nativeIds.push_back(static_cast<UINT>(wParam));
    return 0;
  }
  std::vector<UINT> nativeIds;
};

// Control-level timer ids taken from the UIEVENT_TIMER events a control received, in order.
std::vector<UINT_PTR> TimerIds(const RecordingControl& c) {
  std::vector<UINT_PTR> ids;
  for (const auto& e : c.events)
    if (e.Type == UIEVENT_TIMER) ids.push_back(e.wParam);
  return ids;
}

TEST_F(PaintManagerTest, TimersTable) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  RecordingControl a("a"), b("b");
  a.passEvents = b.passEvents = false;
  a.SetManager(&w.pm, nullptr, false);
  b.SetManager(&w.pm, nullptr, false);
  TimerProbe probe;
  w.pm.AddMessageFilter(&probe);

  // a's timer 1 and b's timer 1 show up below as native 17 and 19; the fourth call names a timer
  // that is already running and changes nothing.
  EXPECT_TRUE(w.pm.SetTimer(&a, 1, 10));
  EXPECT_TRUE(w.pm.SetTimer(&a, 2, 20));
  EXPECT_TRUE(w.pm.SetTimer(&b, 1, 10));
  EXPECT_FALSE(w.pm.SetTimer(&a, 1, 50));  // running: unchanged
  // At 10 ms only the two 10 ms timers fire; at 20 ms a's timer 1 fires again and its 20 ms timer
  // 2 fires once, giving 1, 1, 2.
  plat::testing::AdvanceClock(10);
  plat::testing::PumpPending();
  EXPECT_EQ(TimerIds(a), (std::vector<UINT_PTR>{1}));
  EXPECT_EQ(probe.nativeIds, (std::vector<UINT>{17, 19}));
  plat::testing::AdvanceClock(10);
  plat::testing::PumpPending();
  EXPECT_EQ(TimerIds(a), (std::vector<UINT_PTR>{1, 1, 2}));

  // Killed by id, then restarted with a new interval under the same native id.
  EXPECT_TRUE(w.pm.KillTimer(&a, 1));
  EXPECT_FALSE(w.pm.KillTimer(&a, 1));
  EXPECT_TRUE(w.pm.SetTimer(&a, 1, 30));
  a.events.clear();
  probe.nativeIds.clear();
  // The clock is at 20 when timer 1 restarts with 30 ms. At 45 only timer 2, due at 40, has fired;
  // at 50 timer 1 fires for the first time, still as native 17.
  plat::testing::AdvanceClock(25);
  plat::testing::PumpPending();
  EXPECT_TRUE(TimerIds(a) == (std::vector<UINT_PTR>{2}));  // only the 20 ms timer
  a.events.clear();
  probe.nativeIds.clear();
  plat::testing::AdvanceClock(5);
  plat::testing::PumpPending();
  EXPECT_EQ(TimerIds(a), (std::vector<UINT_PTR>{1}));
  EXPECT_EQ(probe.nativeIds, (std::vector<UINT>{17}));

  // Killing by control removes both of a's timers and leaves b's running.
  w.pm.KillTimer(&a);
  a.events.clear();
  b.events.clear();
  // With a's timers killed, a 20 ms advance fires only b's.
  plat::testing::AdvanceClock(20);
  plat::testing::PumpPending();
  EXPECT_TRUE(TimerIds(a).empty());
  EXPECT_FALSE(TimerIds(b).empty());
  w.pm.RemoveAllTimers();
  w.pm.RemoveMessageFilter(&probe);
  a.SetManager(nullptr, nullptr, false);
  b.SetManager(nullptr, nullptr, false);
}

TEST_F(PaintManagerTest, NativeTimerIdsWrapAndSkipIdsInUse) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  RecordingControl keep("keep"), churn("churn"), wrapped("wrapped"), after("after");
  for (RecordingControl* c : {&keep, &churn, &wrapped, &after}) {
    c->passEvents = false;
    c->SetManager(&w.pm, nullptr, false);
  }
  TimerProbe probe;
  w.pm.AddMessageFilter(&probe);
  ASSERT_TRUE(w.pm.SetTimer(&keep, 1, 10));  // native 17, kept running
  for (int i = 0; i < 237; i++) {            // 18 .. 254
    ASSERT_TRUE(w.pm.SetTimer(&churn, 1, 10));
    w.pm.KillTimer(&churn);
  }
  ASSERT_TRUE(w.pm.SetTimer(&wrapped, 7, 10));  // the 239th: native 0
  for (int i = 0; i < 16; i++) {               // 1 .. 16
    ASSERT_TRUE(w.pm.SetTimer(&churn, 1, 10));
    w.pm.KillTimer(&churn);
  }
  ASSERT_TRUE(w.pm.SetTimer(&after, 9, 10));  // 17 is held by "keep": 18
  plat::testing::AdvanceClock(10);
  plat::testing::PumpPending();
  std::sort(probe.nativeIds.begin(), probe.nativeIds.end());
  // All three timers fire at 10 ms, so the sorted native ids show the wrap to 0 and the skip from
  // 17 to 18, while the control-level ids stay 1, 7 and 9.
  EXPECT_EQ(probe.nativeIds, (std::vector<UINT>{0, 17, 18}));
  EXPECT_EQ(TimerIds(keep), (std::vector<UINT_PTR>{1}));
  EXPECT_EQ(TimerIds(wrapped), (std::vector<UINT_PTR>{7}));
  EXPECT_EQ(TimerIds(after), (std::vector<UINT_PTR>{9}));
  w.pm.RemoveMessageFilter(&probe);
  for (RecordingControl* c : {&keep, &churn, &wrapped, &after}) c->SetManager(nullptr, nullptr, false);
}

// Set by the old tree's OnDestroy delegate to show when that tree is deleted.
bool g_oldDeleted = false;
bool MarkOldDeleted(void*) {
  g_oldDeleted = true;
  return true;
}

TEST_F(PaintManagerTest, SecondAttachDialogReplacesNamesAndDeletesTheOldTreeLater) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  auto* first = new TestContainer("root");
  auto* onlyOld = new RecordingControl("onlyold");
  first->Add(onlyOld);
  first->Add(new RecordingControl("shared"));
  first->OnDestroy += MarkOldDeleted;
  w.pm.AttachDialog(first);
  plat::testing::PumpPending();
  ASSERT_EQ(w.pm.FindControl("onlyold"), onlyOld);
  // A timer owned by a control of the first tree, still running when that tree is replaced.
  w.pm.SetTimer(onlyOld, 3, 10);

  auto* second = new TestContainer("root2");
  auto* shared = new RecordingControl("shared");
  second->Add(shared);
  g_oldDeleted = false;
  // Names now map to the second tree only: onlyold is gone and shared points to the new control,
  // even though the old tree still exists.
  ASSERT_TRUE(w.pm.AttachDialog(second));
  EXPECT_EQ(w.pm.FindControl("onlyold"), nullptr);
  EXPECT_EQ(w.pm.FindControl("shared"), shared);
  EXPECT_FALSE(g_oldDeleted);  // handlers may still return through the old tree
  // The old tree is deleted once messages are pumped. The second tree stays root, and attaching
  // nothing is refused.
  plat::testing::AdvanceClock(10);
  plat::testing::PumpPending();
  EXPECT_TRUE(g_oldDeleted);
  EXPECT_EQ(w.pm.GetRoot(), second);
  EXPECT_FALSE(w.pm.AttachDialog(nullptr));
  // The detached tree goes with the delayed cleanup.
}

TEST_F(PaintManagerTest, LookupsByNameClassAndPoint) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  auto* root = new TestContainer("root");
  auto* a = new RecordingControl("Alpha");
  auto* b = new RecordingControl("beta");
  // b is the only control with another class, so RecordingUI lookups leave it out.
  b->m_pstrClass = "OtherUI";
  auto* hidden = new RecordingControl("hidden");
  hidden->SetVisible(false);
  root->Add(a);
  root->Add(b);
  root->Add(hidden);
  w.pm.AttachDialog(root);
  plat::testing::PumpPending();

  EXPECT_EQ(w.pm.FindControl("Alpha"), a);
  EXPECT_EQ(w.pm.FindControl("alpha"), nullptr);  // the name map is exact
  // FindSubControlByName searches the tree ignoring case and also finds hidden controls, unlike
  // the exact name map.
  EXPECT_EQ(w.pm.FindSubControlByName(nullptr, "ALPHA"), a);
  EXPECT_EQ(w.pm.FindSubControlByName(nullptr, "hidden"), hidden);

  struct Case {
    const char* cls;
    int index;
    CControlUI* expect;
  };
  // The index counts matches in the order the search visits them: children a, b, hidden, then root
  // itself at 3, so 4 is past the end. RecordingUI index 1 is hidden because b does not match;
  // class names are case-sensitive; a negative index finds nothing.
  const Case cases[] = {{"*", 0, a},           {"*", 2, hidden},           {"*", 3, root},
                        {"*", 4, nullptr},     {"RecordingUI", 1, hidden}, {"OtherUI", 0, b},
                        {"recordingui", 0, nullptr}, {"*", -1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.index));
    EXPECT_EQ(w.pm.FindSubControlByClass(nullptr, c.cls, c.index), c.expect);
  }
  // Collects a and hidden into the manager's own array, the same one GetSubControlsByClass then
  // returns.
  CStdPtrArray* all = w.pm.FindSubControlsByClass(root, "RecordingUI");
  ASSERT_EQ(all->GetSize(), 2);
  EXPECT_EQ(all->GetAt(0), a);
  EXPECT_EQ(w.pm.GetSubControlsByClass(), all);

  // By point: the topmost visible child; never the hidden one.
  POINT pt = {50, 50};
  EXPECT_EQ(w.pm.FindControl(pt), b);
  EXPECT_EQ(w.pm.FindSubControlByPoint(nullptr, pt), b);
}

TEST_F(PaintManagerTest, AsyncNotificationsWaitForTheNextMessage) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  plat::testing::PumpPending();
  RecordingControl c("c");
  c.SetManager(&w.pm, nullptr, false);
  // Both notifications are queued with async true, so nothing arrives until the manager handles
  // its next message; the null type arrives as an empty string.
  w.pm.SendNotify(&c, "later", 1, 2, true);
  w.pm.SendNotify(&c, nullptr, 0, 0, true);
  EXPECT_TRUE(w.notifications.empty());
  LRESULT lRes = 0;
  w.pm.MessageHandler(WM_NULL, 0, 0, lRes);
  ASSERT_EQ(w.notifications.size(), 2u);
  EXPECT_STREQ(w.notifications[0].sType, "later");
  EXPECT_EQ(w.notifications[0].lParam, 2);
  EXPECT_STREQ(w.notifications[1].sType, "");
  // A queued notification whose sender dies arrives without one.
  {
    RecordingControl gone("gone");
    gone.SetManager(&w.pm, nullptr, false);
    w.pm.SendNotify(&gone, "orphan", 0, 0, true);
  }
  w.pm.MessageHandler(WM_NULL, 0, 0, lRes);
  ASSERT_EQ(w.notifications.size(), 3u);
  EXPECT_EQ(w.notifications[2].pSender, nullptr);
  c.SetManager(nullptr, nullptr, false);
}

TEST_F(PaintManagerTest, ReflectionOnlyToAValidWindow) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  struct Case {
    UINT msg;
    LPARAM lParam;
  };
  // NMHDR carrying the same stale handle value as the second WM_COMMAND case.
  NMHDR stale = {reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7FFF1234)), 0, 0};
  const Case cases[] = {
      {WM_COMMAND, 0},
      {WM_COMMAND, 0x7FFF1234},
      {WM_CTLCOLOREDIT, 0},
      {WM_NOTIFY, 0},
      {WM_NOTIFY, reinterpret_cast<LPARAM>(&stale)},
  };
  // Each message carries either no handle or one that names no live window, and the manager must
  // leave every one unhandled.
  for (const Case& c : cases) {
    LRESULT lRes = 0;
    EXPECT_FALSE(w.pm.MessageHandler(c.msg, 0, c.lParam, lRes)) << c.msg;
  }
}

TEST_F(PaintManagerTest, PostPaintIndexAndMinMaxInfo) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  CControlUI a, b;
  // a is added, then b is placed at index 0, giving two entries.
  EXPECT_TRUE(w.pm.AddPostPaint(&a));
  EXPECT_TRUE(w.pm.SetPostPaintIndex(&b, 0));
  EXPECT_EQ(w.pm.GetPostPaintCount(), 2);
  EXPECT_FALSE(w.pm.SetPostPaintIndex(&a, 5));  // past the end: left out
  EXPECT_EQ(w.pm.GetPostPaintCount(), 1);
  EXPECT_TRUE(w.pm.RemovePostPaint(&b));
  EXPECT_FALSE(w.pm.RemovePostPaint(&b));

  // Zero parts of the limits leave the structure alone: only the minimum width 30 and maximum
  // height 400 replace the 1 and 4 it held, while 2 and 3 stay.
  w.pm.SetMinInfo(30, 0);
  w.pm.SetMaxInfo(0, 400);
  MINMAXINFO mmi = {};
  mmi.ptMinTrackSize = POINT{1, 2};
  mmi.ptMaxTrackSize = POINT{3, 4};
  LRESULT lRes = 0;
  EXPECT_FALSE(w.pm.MessageHandler(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi), lRes));
  EXPECT_EQ(mmi.ptMinTrackSize.x, 30);
  EXPECT_EQ(mmi.ptMinTrackSize.y, 2);
  EXPECT_EQ(mmi.ptMaxTrackSize.x, 3);
  EXPECT_EQ(mmi.ptMaxTrackSize.y, 400);
}

TEST_F(PaintManagerTest, AManagerBoundTwiceLeavesNoEntryBehind) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  {
    // Init is called twice on the same window before the manager is destroyed.
    auto pm = std::make_unique<CPaintManagerUI>();
    pm->Init(w.GetHWND());
    pm->Init(w.GetHWND());
  }
  // Every manager left in the list is alive: offering a message must not reach the destroyed one.
  MSG msg = {};
  msg.hwnd = w.GetHWND();
  msg.message = WM_SYSKEYDOWN;
  // A message for that window after the manager is gone must find no manager to handle it.
  EXPECT_FALSE(CPaintManagerUI::TranslateMessage(&msg));
}

TEST_F(PaintManagerTest, OptionGroups) {
  CPaintManagerUI pm;
  CControlUI a, b;
  // Adding the same control to a group twice is refused, and a group disappears once its last
  // member is removed.
  EXPECT_TRUE(pm.AddOptionGroup("g", &a));
  EXPECT_FALSE(pm.AddOptionGroup("g", &a));
  EXPECT_TRUE(pm.AddOptionGroup("g", &b));
  ASSERT_NE(pm.GetOptionGroup("g"), nullptr);
  EXPECT_EQ(pm.GetOptionGroup("g")->GetSize(), 2);
  pm.RemoveOptionGroup("g", &a);
  pm.RemoveOptionGroup("g", &b);
  EXPECT_EQ(pm.GetOptionGroup("g"), nullptr);
  pm.AddOptionGroup("h", &a);
}

}  // namespace

namespace {

TEST_F(PaintManagerTest, MessagesBecomeControlEvents) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  auto* root = new TestContainer("root");
  auto* c = new RecordingControl("c");
  c->passEvents = false;
  root->Add(c);
  w.pm.AttachDialog(root);
  plat::testing::PumpPending();
  w.pm.SetFocus(c);
  ASSERT_EQ(w.pm.GetFocus(), c);

  struct Case {
    const char* name;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<int> types;
  };
  // Point 10,10 lies inside c. The cases run in order, and each depends on the state earlier ones
  // left, such as which control holds the key or the click.
  const LPARAM at10 = MAKELPARAM(10, 10);
  // A key up goes to the control that got the key down, and a second one finds none. The wheel at
  // delta -120 sends wParam 1 and also brings c under the mouse. A context menu goes to the
  // control of the right press, once. WM_CLOSE ends hover, press and focus together.
  const Case cases[] = {
      {"key down", WM_KEYDOWN, 'A', 0, {UIEVENT_KEYDOWN}},
      {"key up to the key control", WM_KEYUP, 'A', 0, {UIEVENT_KEYUP}},
      {"key up without a key down", WM_KEYUP, 'A', 0, {}},
      {"char", WM_CHAR, 'x', 0, {UIEVENT_CHAR}},
      {"wheel down", WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), at10,
       {UIEVENT_SCROLLWHEEL, UIEVENT_MOUSEENTER, UIEVENT_MOUSEMOVE}},
      {"move away leaves", WM_MOUSEMOVE, 0, static_cast<LPARAM>(-1), {UIEVENT_MOUSELEAVE}},
      {"right down", WM_RBUTTONDOWN, MK_RBUTTON, at10, {UIEVENT_RBUTTONDOWN}},
      {"context menu to the click control", WM_CONTEXTMENU, 0, at10, {UIEVENT_CONTEXTMENU}},
      {"context menu without a click control", WM_CONTEXTMENU, 0, at10, {}},
      {"double click", WM_LBUTTONDBLCLK, MK_LBUTTON, at10, {UIEVENT_DBLCLICK}},
      {"button up after it", WM_LBUTTONUP, 0, at10, {UIEVENT_BUTTONUP}},
      {"move over enters", WM_MOUSEMOVE, 0, at10, {UIEVENT_MOUSEENTER, UIEVENT_MOUSEMOVE}},
      {"press", WM_LBUTTONDOWN, MK_LBUTTON, at10, {UIEVENT_BUTTONDOWN}},
      {"close: leave, release, focus lost", WM_CLOSE, 0, 0, {UIEVENT_MOUSELEAVE, UIEVENT_BUTTONUP, UIEVENT_KILLFOCUS}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c->events.clear();
    LRESULT lRes = 0;
    // The handler's return is not checked, only the events c recorded for this message.
    w.pm.MessageHandler(k.msg, k.wParam, k.lParam, lRes);
    std::vector<int> types;
    for (const auto& e : c->events) types.push_back(e.Type);
    EXPECT_EQ(types, k.types);
    for (const auto& e : c->events) {
      // Key events carry no sender; the focus lost at close names the control that takes it: none.
      const bool senderless = e.Type == UIEVENT_KEYDOWN || e.Type == UIEVENT_KEYUP || e.Type == UIEVENT_CHAR ||
                              e.Type == UIEVENT_KILLFOCUS;
      EXPECT_EQ(e.pSender, senderless ? nullptr : c) << e.Type;
      if (e.Type == UIEVENT_KEYDOWN) {
        EXPECT_EQ(e.chKey, 'A');
      }
      if (e.Type == UIEVENT_SCROLLWHEEL) {
        EXPECT_EQ(e.wParam, 1u);
        EXPECT_EQ(e.ptMouse.x, 0);  // wheel events carry no mouse position
      }
      if (e.Type == UIEVENT_CONTEXTMENU) {
        EXPECT_EQ(e.lParam, reinterpret_cast<LPARAM>(c));
      }
      if (e.Type == UIEVENT_DBLCLICK) {
        EXPECT_EQ(e.ptMouse.x, 10);
        EXPECT_EQ(e.wParam, 0u);
        EXPECT_EQ(e.wKeyState, MK_LBUTTON);
      }
    }
  }
  // After WM_CLOSE no control keeps the focus.
  EXPECT_EQ(w.pm.GetFocus(), nullptr);
}

TEST_F(PaintManagerTest, ALabelShortcutHandsTheFocusToTheNextControl) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  auto* root = new TestContainer("root");
  auto* label = new RecordingControl("label");
  label->m_pstrClass = "LabelUI";
  label->SetShortcut('s');
  auto* next = new RecordingControl("next");
  // The search visits children from the last, so the control handed the activation is the one before the label.
  root->Add(next);
  root->Add(label);
  w.pm.AttachDialog(root);
  plat::testing::PumpPending();
  LRESULT lRes = 0;
  // q matches no shortcut and is left unhandled; S matches the label's s regardless of case and is
  // handled.
  EXPECT_FALSE(w.pm.PreMessageHandler(WM_SYSCHAR, 'q', 0, lRes));
  EXPECT_TRUE(w.pm.PreMessageHandler(WM_SYSCHAR, 'S', 0, lRes));
  EXPECT_EQ(w.pm.GetFocus(), next);
}

}  // namespace

namespace {

TEST_F(PaintManagerTest, FocusNeededTakesEffectAtTheNextPaint) {
  TestWindow w;
  ASSERT_NE(w.Open(100, 100), nullptr);
  auto* root = new TestContainer("root");
  auto* a = new RecordingControl("a", UIFLAG_TABSTOP);
  auto* b = new RecordingControl("b", UIFLAG_TABSTOP);
  auto* c = new RecordingControl("c", UIFLAG_TABSTOP);
  root->Add(a);
  root->Add(b);
  root->Add(c);
  w.pm.AttachDialog(root);
  plat::testing::PumpPending();
  ASSERT_EQ(w.pm.GetFocus(), a);
  w.notifications.clear();
  // The focus is taken from a at once, hence one killfocus, but moves to c only at the next paint.
  w.pm.SetFocusNeeded(c);
  EXPECT_EQ(CountNotifications(w, "killfocus"), 1);
  plat::testing::PumpPending();
  EXPECT_EQ(w.pm.GetFocus(), c);
  EXPECT_TRUE(c->IsFocused());

  // A resize tells the focused control.
  c->events.clear();
  ::SetWindowPos(w.GetHWND(), nullptr, 0, 0, 120, 120, SWP_NOZORDER | SWP_NOMOVE);
  plat::testing::PumpPending();
  ASSERT_FALSE(c->events.empty());
  EXPECT_EQ(c->events[0].Type, UIEVENT_WINDOWSIZE);
  EXPECT_EQ(root->GetWidth(), 120);
}

}  // namespace
