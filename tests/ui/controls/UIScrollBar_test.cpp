/*
 * Exercises the scroll bar both alone and as a container's own scroll bar. It checks how the bar's
 * length, range and position place its two buttons and thumb, how values clamp and attributes
 * parse, and how presses, repeat-timer ticks and drags become owner calls or, for a free bar,
 * position changes with "scroll" notifications. The event tests share a fixture that binds a
 * container-owned bar and a free-standing bar to one headless window and sends synthetic events
 * straight to DoEvent. The last tests check that a notification handler may detach the bar
 * mid-press, and that painting outlines parts that have no usable image.
 */
#include "ui/controls/scrollbar/UIScrollBar.h"

#include <gtest/gtest.h>

#include "support/Surface.h"
#include "plat/testing.h"
#include "ui/controls/containers/UIContainer.h"
#include "support/SkinFolder.h"
#include "ui/core/support/UiTestTree.h"
#include "ui/controls/support/ControlsTestKit.h"

using namespace SkyvaneLib;
using uicontrols_test::MakeEvent;
using uicontrols_test::Recording;
using uicontrols_test::Str;

namespace {

// Each case gives the expected button 1, button 2 and thumb rectangles. In a 200-long vertical bar
// each button takes 16 at its end, leaving a 168 track. The thumb is length*track/(length+range)
// long, and a huge range still leaves it one button long.
TEST(ScrollBarGeometryTest, PartsFollowLengthRangeAndPosition) {
  struct Case {
    const char* what;
    bool horizontal;
    RECT pos;
    int range, value;
    bool button1, button2;
    const char* b1;
    const char* b2;
    const char* thumb;
  };
  // The horizontal case works the same along x: buttons at 10..26 and 194..210, and a thumb 112
  // long starting at 26+56*50/100 = 54.
  const Case cases[] = {
      {"thumb 200*168/300 = 112 long from 16+56*50/100", false, {0, 0, 16, 200}, 100, 50, true, true, "0,0,16,16",
       "0,184,16,200", "0,44,16,156"},
      {"at the end the thumb ends at button 2", false, {0, 0, 16, 200}, 100, 100, true, true, "0,0,16,16",
       "0,184,16,200", "0,72,16,184"},
      {"a large range keeps the thumb one button long", false, {0, 0, 16, 200}, 100000, 100000, true, true,
       "0,0,16,16", "0,184,16,200", "0,168,16,184"},
      {"range 0 fills the track", false, {0, 0, 16, 200}, 0, 0, true, true, "0,0,16,16", "0,184,16,200",
       "0,16,16,184"},
      {"no room for a track: two half buttons and no thumb", false, {0, 0, 16, 20}, 100, 0, true, true, "0,0,16,10",
       "0,10,16,20", "0,0,0,0"},
      {"hidden buttons give the track their room", false, {0, 0, 16, 200}, 0, 0, false, false, "0,0,0,0",
       "0,200,0,200", "0,0,16,200"},
      {"a horizontal bar runs along x", true, {10, 5, 210, 21}, 100, 50, true, true, "10,5,26,21", "194,5,210,21",
       "54,5,166,21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh bar per case, so no state carries over between cases.
    CScrollBarUI bar;
    bar.SetHorizontal(c.horizontal);
    bar.SetShowButton1(c.button1);
    bar.SetShowButton2(c.button2);
    bar.SetScrollRange(c.range);
    bar.SetScrollPos(c.value);
    // The rectangles are read only after SetPos, once range, position and button visibility are
    // all in place.
    bar.SetPos(c.pos);
    EXPECT_EQ(Str(bar.GetButton1Rect()), c.b1);
    EXPECT_EQ(Str(bar.GetButton2Rect()), c.b2);
    EXPECT_EQ(Str(bar.GetThumbRect()), c.thumb);
  }
}

// Checks the defaults, clamping of the position to 0..range and of a negative range to 0, and
// attribute parsing.
TEST(ScrollBarValueTest, DefaultsClampsAndAttributes) {
  CScrollBarUI bar;
  EXPECT_FALSE(bar.IsHorizontal());
  EXPECT_EQ(bar.GetScrollRange(), 100);
  EXPECT_EQ(bar.GetScrollPos(), 0);
  EXPECT_EQ(bar.GetLineSize(), 8);
  EXPECT_EQ(bar.GetFixedWidth(), 16);
  EXPECT_EQ(bar.GetFixedHeight(), 0);
  EXPECT_TRUE(bar.GetShowButton1() && bar.GetShowButton2());
  EXPECT_STREQ(bar.GetClass(), "ScrollBarUI");
  EXPECT_EQ(bar.GetInterface("ScrollBar"), &bar);

  bar.SetScrollPos(-5);
  EXPECT_EQ(bar.GetScrollPos(), 0);
  bar.SetScrollPos(500);
  EXPECT_EQ(bar.GetScrollPos(), 100);
  bar.SetScrollRange(40);  // the position follows a range that shrinks under it
  EXPECT_EQ(bar.GetScrollPos(), 40);
  // A negative range clamps to 0, and the position clamps with it.
  bar.SetScrollRange(-3);
  EXPECT_EQ(bar.GetScrollRange(), 0);
  EXPECT_EQ(bar.GetScrollPos(), 0);

  // Switching to horizontal moves the fixed 16 from width to height; the image attribute is kept
  // as its raw string.
  bar.ApplyAttributeList(
      "hor=\"true\" range=\"300\" value=\"20\" linesize=\"12\" showbutton1=\"false\" thumbhotimage=\"file='t.png'\"");
  EXPECT_TRUE(bar.IsHorizontal());
  EXPECT_EQ(bar.GetFixedWidth(), 0);
  EXPECT_EQ(bar.GetFixedHeight(), 16);
  EXPECT_EQ(bar.GetScrollRange(), 300);
  EXPECT_EQ(bar.GetScrollPos(), 20);
  EXPECT_EQ(bar.GetLineSize(), 12);
  EXPECT_FALSE(bar.GetShowButton1());
  EXPECT_STREQ(bar.GetThumbHotImage(), "file='t.png'");
  // A null image string reads back as an empty string.
  bar.SetBkDisabledImage(nullptr);
  EXPECT_STREQ(bar.GetBkDisabledImage(), "");
}

// A bar bound to a headless window, owned by a recording container or on its own.
class ScrollBarEventTest : public uicore_test::HeadlessTest {
 protected:
  // The owner gets a vertical bar only, laid along its right edge at x 84..100, so points with x
  // 90 hit it; own_ is a 16-by-200 bar at the origin on the same manager.
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_NE(window_.Open(200, 300), nullptr);
    owner_.SetManager(&window_.pm, nullptr, false);
    owner_.EnableScrollBar(true, false);
    owner_.SetPos(RECT{0, 0, 100, 200});
    owned_ = owner_.GetVerticalScrollBar();
    owned_->SetPos(RECT{84, 0, 100, 200});
    own_.SetManager(&window_.pm, nullptr, false);
    own_.SetPos(RECT{0, 0, 16, 200});
    // Clears what layout recorded, so each test sees only the calls its own events cause.
    owner_.calls.clear();
  }
  // own_ drops its manager before the window is torn down.
  void TearDown() override {
    own_.SetManager(nullptr, nullptr, false);
    HeadlessTest::TearDown();
  }
  // Builds an event aimed at the bar with MakeEvent and delivers it directly, without the window's
  // hit testing.
  static void Send(CScrollBarUI* bar, int type, POINT pt = {0, 0}, WPARAM wParam = 0) {
    tagTEventUI event = MakeEvent(type, bar, pt, wParam);
    bar->DoEvent(event);
  }
  // One timer event carrying the bar's DEFAULT_TIMERID, as the repeat timer would deliver it.
  static void Tick(CScrollBarUI* bar) { Send(bar, UIEVENT_TIMER, POINT{0, 0}, CScrollBarUI::DEFAULT_TIMERID); }
  // Counts the window's notifications whose type is "scroll"; each comparison adds 1 or 0.
  int ScrollNotifications() const {
    int n = 0;
    for (const auto& msg : window_.notifications) n += msg.sType == "scroll";
    return n;
  }
  uicore_test::TestWindow window_;
  // Records the scroll calls the container receives, read back with Calls() as a comma-separated
  // list.
  Recording<CContainerUI> owner_;
  // The container's own vertical bar, obtained after EnableScrollBar.
  CScrollBarUI* owned_ = nullptr;
  CScrollBarUI own_;
};

// y 195 lies in button 2 (184..200) and y 5 in button 1 of the owned bar. A press acts at once,
// ticks 1 to 5 do nothing, and the sixth and seventh ticks each repeat the step.
TEST_F(ScrollBarEventTest, HoldingAButtonRepeatsFromTheSixthTick) {
  Send(owned_, UIEVENT_BUTTONDOWN, POINT{90, 195});
  EXPECT_EQ(owner_.Calls(), "LineDown");
  for (int i = 1; i <= 5; i++) Tick(owned_);
  EXPECT_EQ(owner_.Calls(), "LineDown");
  Tick(owned_);
  Tick(owned_);
  EXPECT_EQ(owner_.Calls(), "LineDown,LineDown,LineDown");
  Send(owned_, UIEVENT_BUTTONUP, POINT{90, 195});
  Send(owned_, UIEVENT_BUTTONDOWN, POINT{90, 5});
  EXPECT_EQ(owner_.Calls(), "LineDown,LineDown,LineDown,LineUp");
  EXPECT_EQ(ScrollNotifications(), 0);  // an owned bar never notifies
}

TEST_F(ScrollBarEventTest, ABarOfItsOwnScrollsItselfAndNotifies) {
  own_.SetScrollRange(1000);
  Send(&own_, UIEVENT_BUTTONDOWN, POINT{5, 195});  // button 2: one line on
  EXPECT_EQ(own_.GetScrollPos(), 8);
  EXPECT_EQ(ScrollNotifications(), 1);
  for (int i = 1; i <= 5; i++) Tick(&own_);
  EXPECT_EQ(ScrollNotifications(), 1);  // a press waits five ticks before repeating, silently
  Tick(&own_);
  EXPECT_EQ(own_.GetScrollPos(), 16);
  EXPECT_EQ(ScrollNotifications(), 2);
  Send(&own_, UIEVENT_BUTTONUP);

  // The track pages by the bar's length, towards the press.
  const int thumbBottom = own_.GetThumbRect().bottom;
  // At position 16 with range 1000, the thumb is 200*168/1200 = 28 long and starts at
  // 16+140*16/1000 = 18, ending at 46. A press at 48 hits the track below it, so the position
  // moves by the bar's 200 length, from 16 to 216.
  Send(&own_, UIEVENT_BUTTONDOWN, POINT{5, thumbBottom + 2});
  EXPECT_EQ(own_.GetScrollPos(), 216);
  Send(&own_, UIEVENT_BUTTONUP);
  EXPECT_EQ(ScrollNotifications(), 3);
}

// The thumb sits at 44..156. Moving the mouse 28 of the 56 free pixels maps to 28*100/56 = 50,
// applied only when the timer ticks, and the owner's scroll position follows.
TEST_F(ScrollBarEventTest, DraggingTheThumbFollowsTheMouseOnTheNextTick) {
  owner_.GetVerticalScrollBar()->SetScrollRange(100);
  const RECT thumb = owned_->GetThumbRect();  // 112 long: the free track is 200 - 32 - 112 = 56
  Send(owned_, UIEVENT_BUTTONDOWN, POINT{90, thumb.top + 5});
  Send(owned_, UIEVENT_MOUSEMOVE, POINT{90, thumb.top + 5 + 28});
  EXPECT_EQ(owned_->GetScrollPos(), 0);  // nothing before the tick
  Tick(owned_);
  EXPECT_EQ(owned_->GetScrollPos(), 50);
  EXPECT_EQ(owner_.GetScrollPos().cy, 50);
  Send(owned_, UIEVENT_BUTTONUP);
  // After release, mouse moves and ticks no longer drag.
  Send(owned_, UIEVENT_MOUSEMOVE, POINT{90, 150});
  Tick(owned_);
  EXPECT_EQ(owned_->GetScrollPos(), 50);
}

// Both parts give the drag a free track of zero or less; either way the position must stay at 0.
TEST_F(ScrollBarEventTest, ADragWithoutFreeTrackChangesNothing) {
  // Range 0: the thumb fills the track, whose free length is 0.
  own_.SetScrollRange(0);
  const RECT thumb = own_.GetThumbRect();
  Send(&own_, UIEVENT_BUTTONDOWN, POINT{5, thumb.top + 5});
  Send(&own_, UIEVENT_MOUSEMOVE, POINT{5, thumb.top + 50});
  Tick(&own_);
  EXPECT_EQ(own_.GetScrollPos(), 0);
  Send(&own_, UIEVENT_BUTTONUP);
  // Hidden buttons: the divisor counts two buttons anyway and goes negative.
  own_.SetShowButton1(false);
  own_.SetShowButton2(false);
  own_.SetScrollRange(50);
  own_.SetPos(RECT{0, 0, 16, 40});
  Send(&own_, UIEVENT_BUTTONDOWN, POINT{5, own_.GetThumbRect().top + 1});
  Send(&own_, UIEVENT_MOUSEMOVE, POINT{5, 39});
  Tick(&own_);
  EXPECT_EQ(own_.GetScrollPos(), 0);
}

// The wheel is forwarded to the owner, which records the raw event before scrolling; focus and
// context-menu events leave the owner's record empty.
TEST_F(ScrollBarEventTest, OtherEventsReachTheOwnerAndADisabledBarIgnoresPresses) {
  Send(owned_, UIEVENT_SCROLLWHEEL, POINT{90, 100}, 1);
  EXPECT_EQ(owner_.Calls(), "event19,LineDown");  // the wheel over the bar scrolls the container
  owner_.calls.clear();
  Send(owned_, UIEVENT_SETFOCUS);
  Send(owned_, UIEVENT_CONTEXTMENU);
  EXPECT_EQ(owner_.Calls(), "");
  // Disabled, a press on button 2 produces no LineDown.
  owned_->SetEnabled(false);
  Send(owned_, UIEVENT_BUTTONDOWN, POINT{90, 195});
  EXPECT_EQ(owner_.Calls(), "");
  // A bar that takes no mouse hands its mouse events to the owner.
  owned_->SetEnabled(true);
  // With mouse input off, the press is handed to the owner as a raw event instead of being acted
  // on.
  owned_->SetMouseEnabled(false);
  Send(owned_, UIEVENT_BUTTONDOWN, POINT{90, 195});
  EXPECT_EQ(owner_.Calls(), "event13");
}

// Removes the sender of "scroll" from its container while the bar is still handling the press.
class RemoveOnScroll : public INotifyUI {
 public:
  // Holds a non-owning pointer to the container. Remove's result is summed into removed, which
  // counts successful removals.
  explicit RemoveOnScroll(CContainerUI* box) : box_(box) {}
  void Notify(tagTNotifyUI& msg) override {
    if (msg.sType == "scroll") removed += box_->Remove(msg.pSender);
  }
  int removed = 0;

 private:
  CContainerUI* box_;
};

// ProbeBar sets a flag the test owns when destroyed, so the test can tell detaching from deleting.
TEST_F(ScrollBarEventTest, AScrollHandlerMayRemoveTheBarItCameFrom) {
  struct ProbeBar : CScrollBarUI {
    explicit ProbeBar(bool* deleted) : deleted_(deleted) {}
    ~ProbeBar() override { *deleted_ = true; }
    bool* deleted_;
  };
  bool deleted = false;
  auto* box = new CContainerUI;  // the window's root: the window deletes it
  auto* bar = new ProbeBar(&deleted);
  box->Add(bar);
  ASSERT_TRUE(window_.pm.AttachDialog(box));
  box->SetPos(RECT{0, 0, 16, 200});
  // Registered with the window so the press's "scroll" notification reaches it while DoEvent is
  // still running.
  RemoveOnScroll handler(box);
  window_.pm.AddNotifier(&handler);
  Send(bar, UIEVENT_BUTTONDOWN, POINT{5, 195});
  EXPECT_EQ(handler.removed, 1);
  EXPECT_FALSE(deleted);  // alive, detached, until the window's clean-up
  EXPECT_EQ(box->GetCount(), 0);
  // Running pending window work is what finally deletes the detached bar.
  plat::testing::PumpPending();
  EXPECT_TRUE(deleted);
  // The handler lives on the stack, so it is unregistered before it goes out of scope.
  window_.pm.RemoveNotifier(&handler);
}

// Uses a real paint manager, a skin folder and a white 20-by-220 surface; both set images name a
// file that does not exist.
TEST(ScrollBarPaintTest, PartsWithoutImagesAreOutlinedAndBrokenImagesAreDropped) {
  testsupport::SkinFolder dir;
  const uint32_t white = 0xFFFFFFFF;
  testsupport::Surface dib(20, 220, white);
  CPaintManagerUI pm;
  CScrollBarUI bar;
  bar.SetManager(&pm, nullptr, false);
  bar.SetPos(RECT{0, 0, 16, 200});
  bar.SetThumbNormalImage("file='missing.png'");
  bar.SetRailNormalImage("file='missing.png'");
  bar.DoPaint(dib.dc(), RECT{0, 0, 20, 220});
  // The colour drawn around parts that have no image.
  const uint32_t outline = 0x85E4FF;
  EXPECT_EQ(dib.At(0, 0) & 0xFFFFFF, outline);      // button 1
  EXPECT_EQ(dib.At(1, 199) & 0xFFFFFF, outline);    // button 2
  EXPECT_EQ(dib.At(8, 8) & 0xFFFFFF, 0xFFFFFFu);    // outlines only
  EXPECT_EQ(dib.At(0, 20) & 0xFFFFFF, outline);     // the thumb, whose image failed
  EXPECT_STREQ(bar.GetThumbNormalImage(), "");      // tried once
  EXPECT_STREQ(bar.GetRailNormalImage(), "");
}

}  // namespace
