/*
 * Exercises the container control against a headless window's paint manager: its child list and
 * index checks, when removed children are deleted (at once or at the next clean-up, per delayed
 * destroy and auto-destroy), visibility passed down to children, attributes and scroll-bar
 * creation, ranging of the vertical bar, hit testing, float placement, key and wheel scrolling,
 * the search for selectable rows, clipped painting and interface lookup. Most tests walk a table
 * in a loop under SCOPED_TRACE, so a failure names its row. Queued deletions only happen once
 * PumpPending runs, so each delayed case pumps after the removal before it checks.
 */
#include "ui/controls/containers/UIContainer.h"

#include <gtest/gtest.h>

#include "support/Surface.h"
#include "plat/testing.h"
#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/core/support/UiTestTree.h"
#include "ui/controls/support/ControlsTestKit.h"

using namespace SkyvaneLib;
using uicontrols_test::Child;
using uicontrols_test::MakeEvent;
using uicontrols_test::Recording;
using uicontrols_test::Str;

namespace {

// A headless window whose manager the container under test is bound to (not attached as its root, so the
// test decides when the container goes).
class ContainerTest : public uicore_test::HeadlessTest {
 protected:
  // The base set-up runs before the window opens, and a failed open stops the test here, because
  // every bound container below needs this manager.
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_NE(window_.Open(200, 200), nullptr);
  }
  CPaintManagerUI* pm() { return &window_.pm; }
  // As a fixture member it outlives the containers each test body builds on its stack, so their
  // manager is still there when they go.
  uicore_test::TestWindow window_;
};

TEST_F(ContainerTest, ChildListChecksIndexesBeforeTouchingTheChild) {
  CContainerUI box;
  box.SetManager(pm(), nullptr, false);
  auto* a = new Child(nullptr, "a");
  auto* b = new Child(nullptr, "b");
  auto* c = new Child(nullptr, "c");
  // A null child is refused before anything else is looked at.
  EXPECT_FALSE(box.Add(nullptr));
  ASSERT_TRUE(box.Add(a) && box.Add(b) && box.Add(c));
  EXPECT_EQ(a->GetManager(), pm());
  EXPECT_EQ(a->GetParent(), &box);
  EXPECT_EQ(pm()->FindControl("b"), b);  // names are registered as children arrive

  // A bad index refuses the child before binding it.
  auto* d = new Child(nullptr, "d");
  // Three children allow insertion at 0 to 3, so both 4 and -1 fail.
  EXPECT_FALSE(box.AddAt(d, 4));
  EXPECT_FALSE(box.AddAt(d, -1));
  EXPECT_EQ(d->GetManager(), nullptr);
  EXPECT_EQ(d->GetParent(), nullptr);
  ASSERT_TRUE(box.AddAt(d, 0));

  // Indexes count in the list without the moved child: 0 to 3 here; a bad one leaves it where it was.
  EXPECT_FALSE(box.SetItemIndex(a, 4));
  EXPECT_FALSE(box.SetItemIndex(a, -1));
  // After d went in at 0 the order is d, a, b, c; a still sits at 1, so neither refused move
  // touched it.
  EXPECT_EQ(box.GetItemIndex(a), 1);
  // Moving a to the last slot gives d, b, c, a, the order checked below.
  EXPECT_TRUE(box.SetItemIndex(a, 3));
  // Never added to the box, so every move, lookup or removal of it has to fail.
  Child stranger;
  EXPECT_FALSE(box.SetItemIndex(&stranger, 0));

  const char* order[] = {"d", "b", "c", "a"};
  ASSERT_EQ(box.GetCount(), 4);
  for (int i = 0; i < 4; i++) EXPECT_STREQ(box.GetItemAt(i)->GetName(), order[i]);
  // Reads outside 0 to count-1 answer null.
  EXPECT_EQ(box.GetItemAt(-1), nullptr);
  EXPECT_EQ(box.GetItemAt(4), nullptr);
  EXPECT_EQ(box.GetItemIndex(&stranger), -1);
  EXPECT_FALSE(box.Remove(nullptr));
  EXPECT_FALSE(box.Remove(&stranger));
  // An index equal to the count is one past the end.
  EXPECT_FALSE(box.RemoveAt(4));
}

TEST_F(ContainerTest, RemovedChildrenAreDeletedAtTheNextCleanUpOrAtOnce) {
  struct Case {
    bool delayed;
    bool bound;
    bool deletedAtOnce;
  };
  // Each row gives delayed destroy, whether a manager is set, and whether the child is expected
  // gone straight after Remove. Only a bound container with delayed destroy queues the deletion;
  // an unbound one deletes at once even with delayed destroy on.
  const Case cases[] = {{true, true, false}, {false, true, true}, {true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("delayed ") + (c.delayed ? "on" : "off") + ", manager " + (c.bound ? "set" : "none"));
    bool deleted = false;
    CContainerUI box;
    if (c.bound) box.SetManager(pm(), nullptr, false);
    box.SetDelayedDestroy(c.delayed);
    // The test sees the deletion only through this flag.
    auto* child = new Child(&deleted);
    box.Add(child);
    ASSERT_TRUE(box.Remove(child));
    EXPECT_EQ(box.GetCount(), 0);
    EXPECT_EQ(deleted, c.deletedAtOnce);
    if (!deleted) {
      // Still alive for whoever is sending it an event, but detached.
      EXPECT_EQ(child->GetParent(), nullptr);
      // Running the pending work carries out the queued deletion.
      plat::testing::PumpPending();
      EXPECT_TRUE(deleted);
    }
  }
}

TEST_F(ContainerTest, RemoveAllAndDestructionFollowAutoDestroy) {
  bool kept = false, gone = false, atEnd = false;
  // On the stack and declared outside the block, so it outlives the container; it is removed while
  // auto-destroy is still off, so the container no longer holds it when its end deletes children.
  Child keeper(&kept);
  {
    CContainerUI box;
    box.SetManager(pm(), nullptr, false);
    box.SetAutoDestroy(false);
    box.Add(&keeper);
    // With auto-destroy off RemoveAll only detaches, which is why kept stays false.
    box.RemoveAll();
    EXPECT_EQ(box.GetCount(), 0);
    EXPECT_FALSE(kept);

    box.SetAutoDestroy(true);
    box.Add(new Child(&gone));
    box.RemoveAll();
    EXPECT_FALSE(gone);  // queued for the clean-up
    // Still a child when the block ends, so the container's own destruction deletes it.
    box.Add(new Child(&atEnd));
  }
  EXPECT_TRUE(atEnd);  // the container's own end never queues
  plat::testing::PumpPending();
  EXPECT_TRUE(gone);
}

TEST_F(ContainerTest, ChildrenOfAHiddenContainerAreHiddenUntilItIsShown) {
  CContainerUI box;
  // Hidden before the child arrives, so Add has to pass the hidden state down.
  box.SetVisible(false);
  auto* child = new Child;
  box.Add(child);
  EXPECT_FALSE(child->IsVisible());
  box.SetVisible(true);
  EXPECT_TRUE(child->IsVisible());
  // The child follows the container's intern visibility as well as its plain visibility.
  box.SetInternVisible(false);
  EXPECT_FALSE(child->IsVisible());
}

TEST_F(ContainerTest, AttributesAndScrollBarCreation) {
  // Registered before any bar exists, so the list is applied when the vertical bar is made; the
  // line size of 3 checked below comes from here.
  pm()->AddDefaultAttributeList("VScrollBar", "linesize=\"3\"");
  CContainerUI unbound;
  unbound.SetAttribute("vscrollbar", "true");
  EXPECT_EQ(unbound.GetVerticalScrollBar(), nullptr);  // no bar before there is a manager

  CContainerUI box;
  box.SetManager(pm(), nullptr, false);
  struct Case {
    const char* name;
    const char* value;
    const char* inset;
  };
  // Missing numbers of an inset are 0; nothing past the value is read.
  const Case insets[] = {{"inset", "1,2,3,4", "1,2,3,4"}, {"inset", "5,6", "5,6,0,0"}, {"inset", "7,", "7,0,0,0"}};
  for (const Case& c : insets) {
    box.SetAttribute(c.name, c.value);
    EXPECT_EQ(Str(box.GetInset()), c.inset) << c.value;
  }
  box.SetAttribute("childpadding", "7");
  EXPECT_EQ(box.GetChildPadding(), 7);
  box.SetAttribute("mousechild", "false");
  EXPECT_FALSE(box.IsMouseChildEnabled());

  box.SetAttribute("vscrollbar", "true");
  CScrollBarUI* vbar = box.GetVerticalScrollBar();
  ASSERT_NE(vbar, nullptr);
  EXPECT_EQ(vbar->GetOwner(), &box);
  EXPECT_FALSE(vbar->IsHorizontal());
  EXPECT_EQ(vbar->GetLineSize(), 3);  // the window's default list
  // The style string goes to a new horizontal bar; its height of 16 is not set by the string.
  box.SetAttribute("hscrollbarstyle", "range=\"40\" linesize=\"5\"");
  CScrollBarUI* hbar = box.GetHorizontalScrollBar();
  ASSERT_NE(hbar, nullptr);
  EXPECT_EQ(box.GetVerticalScrollBar(), vbar);  // the other bar is kept
  EXPECT_TRUE(hbar->IsHorizontal());
  EXPECT_EQ(hbar->GetFixedHeight(), 16);
  EXPECT_EQ(hbar->GetScrollRange(), 40);
  EXPECT_EQ(hbar->GetLineSize(), 5);
  // Turning one bar off removes only that one.
  box.SetAttribute("vscrollbar", "false");
  EXPECT_EQ(box.GetVerticalScrollBar(), nullptr);
  EXPECT_EQ(box.GetHorizontalScrollBar(), hbar);
}

TEST_F(ContainerTest, ProcessScrollBarShowsHidesAndRangesTheVerticalBar) {
  Recording<CContainerUI> box;
  box.SetManager(pm(), nullptr, false);
  box.EnableScrollBar(true, false);
  box.SetPos(RECT{0, 0, 100, 200});
  CScrollBarUI* bar = box.GetVerticalScrollBar();
  // Hidden at the start, so the first step has to show it.
  bar->SetVisible(false);
  // The client width of 84 is the box's 100 less the bar's 16, the strip where the bar ends up.
  const RECT client = {0, 0, 84, 200};
  struct Step {
    const char* what;
    int needed;
    bool visible;
    int range;
    int pos;
    int layouts;
  };
  // The range is the needed height less the client height of 200: 300 gives 100, 350 gives 150. A
  // layout is counted only in the steps where the bar's visibility changes.
  const Step steps[] = {
      {"content 300 in 200 shows the bar", 300, true, 100, 0, 1},
      {"same content keeps it", 300, true, 100, 0, 0},
      {"more content widens the range", 350, true, 150, 0, 0},
      {"content that fits hides and resets it", 150, false, 0, 0, 1},
      {"fitting content leaves a hidden bar alone", 180, false, 0, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The counter is reset so each step counts only its own layouts.
    box.layouts = 0;
    box.ProcessScrollBar(client, 0, s.needed);
    EXPECT_EQ(bar->IsVisible(), s.visible);
    EXPECT_EQ(bar->GetScrollRange(), s.range);
    EXPECT_EQ(bar->GetScrollPos(), s.pos);
    EXPECT_EQ(box.layouts, s.layouts);
  }
  // A range that shrinks under the position lays the children out again for the clamped position.
  box.ProcessScrollBar(client, 0, 300);
  // With a range of 100, position 90 is valid; content of 250 then gives a range of 50, and 90 is
  // clamped to 50.
  bar->SetScrollPos(90);
  box.layouts = 0;
  box.ProcessScrollBar(client, 0, 250);
  EXPECT_EQ(bar->GetScrollPos(), 50);
  EXPECT_EQ(box.layouts, 1);
  // The bar takes the right 16 pixels over the full height.
  EXPECT_EQ(Str(bar->GetPos()), "84,0,100,200");
}

TEST_F(ContainerTest, HitTestsVisitBarsFirstThenChildrenInTheClientArea) {
  CContainerUI box;
  box.SetManager(pm(), nullptr, false);
  box.EnableScrollBar(true, false);
  // The inset of 10 and the bar's 16 leave a client area from 10 to 74 across.
  box.SetInset(RECT{10, 10, 10, 10});
  auto* under = new Child(nullptr, "under");
  auto* over = new Child(nullptr, "over");
  auto* floating = new Child(nullptr, "float");
  floating->SetFloat(true);
  // At 75,40 with size 10 x 20 the float child covers 75 to 85 across and 40 to 60 down, right of
  // the client edge at 74.
  floating->SetFixedXY(SIZE{75, 40});
  floating->SetFixedWidth(10);
  floating->SetFixedHeight(20);
  box.Add(under);
  box.Add(over);
  box.Add(floating);
  box.SetPos(RECT{0, 0, 100, 100});  // plain layout: both children over (10,10,90,90)
  // Placed by hand over the right 16 pixels.
  box.GetVerticalScrollBar()->SetPos(RECT{84, 0, 100, 100});
  struct Case {
    POINT pt;
    UINT flags;
    const char* found;
  };
  const UINT hit = UIFIND_VISIBLE | UIFIND_HITTEST;
  // Both plain children cover 50,50: with UIFIND_TOP_FIRST the last one added answers, without it
  // the first.
  const Case cases[] = {
      {{50, 50}, hit | UIFIND_TOP_FIRST, "over"},
      {{50, 50}, hit, "under"},
      {{90, 50}, hit, "ScrollBarUI"},             // the bar before anything under it
      {{80, 45}, hit, "float"},                   // a float child counts outside the client area
      {{80, 70}, hit, "ContainerUI"},             // a plain child does not: client right edge is 74
      {{5, 5}, hit, "ContainerUI"},               // the inset
      {{150, 50}, hit, nullptr},
  };
  for (const Case& c : cases) {
    POINT pt = c.pt;
    CControlUI* found = box.FindControl(CPaintManagerUI::__FindControlFromPoint, &pt, c.flags);
    SCOPED_TRACE(std::to_string(pt.x) + "," + std::to_string(pt.y));
    if (c.found == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      // The container and the bar have no name, so they are matched by class name.
      EXPECT_STREQ(found->GetName().IsEmpty() ? found->GetClass() : found->GetName().GetData(), c.found);
    }
  }
  // Without mouse children only the bars and the container answer.
  box.SetMouseChildEnabled(false);
  POINT pt = {50, 50};
  EXPECT_EQ(box.FindControl(CPaintManagerUI::__FindControlFromPoint, &pt, hit), &box);
  pt = {90, 50};
  // The bar still answers at 90,50 while children are off.
  EXPECT_EQ(box.FindControl(CPaintManagerUI::__FindControlFromPoint, &pt, hit), box.GetVerticalScrollBar());
}

TEST(ContainerFloatTest, FloatChildrenArePlacedFromTheirAnchorEdges) {
  struct Case {
    SIZE xy;
    int w, h;
    const char* placed;
  };
  // A negative offset counts from the far edge of the 100 x 50 box: -10,-10 with size 20 puts the
  // right edge at 100-10=90 and the bottom at 50-10=40, giving 70,20,90,40; 5,-5 puts the bottom
  // at 50-5=45 and the top at 35.
  const Case cases[] = {
      {{-10, -10}, 20, 20, "70,20,90,40"},
      {{5, 5}, 10, 10, "5,5,15,15"},
      {{5, -5}, 10, 10, "5,35,15,45"},
  };
  for (const Case& c : cases) {
    // A fresh box for each row; placement needs no manager.
    Recording<CContainerUI> box;
    auto* child = new Child;
    child->SetFloat(true);
    child->SetFixedXY(c.xy);
    child->SetFixedWidth(c.w);
    child->SetFixedHeight(c.h);
    box.Add(child);
    box.SetPos(RECT{0, 0, 100, 50});
    EXPECT_EQ(Str(child->GetPos()), c.placed);
  }
}

TEST(ContainerFloatTest, RelativeFloatChildrenFollowTheSizeChangeSinceTheLastPass) {
  CContainerUI box;
  auto* child = new Child;
  child->SetFloat(true);
  child->SetFixedXY(SIZE{10, 10});
  child->SetFixedWidth(20);
  child->SetFixedHeight(20);
  // With 50 on x, a width change of 100 moves the child 50 along x.
  child->SetRelativePos(SIZE{50, 0}, SIZE{0, 0});
  box.Add(child);
  box.SetPos(RECT{0, 0, 200, 100});
  EXPECT_EQ(Str(child->GetPos()), "10,10,30,30");  // the first pass only records the size
  box.SetPos(RECT{0, 0, 300, 100});
  // The width went from 200 to 300: half of the 100 is 50, added to the fixed x of 10.
  EXPECT_EQ(Str(child->GetPos()), "60,10,80,30");
  box.SetPos(RECT{0, 0, 300, 100});
  // Same width as the last pass, so the change is 0 and the child goes back to its fixed place;
  // moves do not build up across passes.
  EXPECT_EQ(Str(child->GetPos()), "10,10,30,30");
}

TEST_F(ContainerTest, KeysAndWheelScrollThroughTheVisibleBar) {
  struct Case {
    bool vertical, horizontal;
    int type;
    char key;
    WPARAM wheel;
    const char* call;
  };
  // With only the vertical bar shown, the keys page, jump and step it, and Left does nothing; with
  // only the horizontal bar shown, PageUp and End act sideways, and Right does nothing. A wheel
  // wParam of 0 scrolls up and 1 scrolls down, and with both bars shown the vertical one takes the
  // wheel.
  const Case cases[] = {
      {true, false, UIEVENT_KEYDOWN, VK_PRIOR, 0, "PageUp"},
      {true, false, UIEVENT_KEYDOWN, VK_NEXT, 0, "PageDown"},
      {true, false, UIEVENT_KEYDOWN, VK_HOME, 0, "HomeUp"},
      {true, false, UIEVENT_KEYDOWN, VK_END, 0, "EndDown"},
      {true, false, UIEVENT_KEYDOWN, VK_UP, 0, "LineUp"},
      {true, false, UIEVENT_KEYDOWN, VK_DOWN, 0, "LineDown"},
      {true, false, UIEVENT_KEYDOWN, VK_LEFT, 0, ""},
      {false, true, UIEVENT_KEYDOWN, VK_PRIOR, 0, "PageLeft"},
      {false, true, UIEVENT_KEYDOWN, VK_END, 0, "EndRight"},
      {false, true, UIEVENT_KEYDOWN, VK_RIGHT, 0, ""},
      {true, false, UIEVENT_SCROLLWHEEL, 0, 0, "LineUp"},
      {true, false, UIEVENT_SCROLLWHEEL, 0, 1, "LineDown"},
      {false, true, UIEVENT_SCROLLWHEEL, 0, 1, "LineRight"},
      {true, true, UIEVENT_SCROLLWHEEL, 0, 1, "LineDown"},  // the vertical bar wins
      {false, false, UIEVENT_SCROLLWHEEL, 0, 1, ""},
  };
  for (const Case& c : cases) {
    Recording<CContainerUI> box;
    box.SetManager(pm(), nullptr, false);
    box.EnableScrollBar(true, true);
    box.GetVerticalScrollBar()->SetVisible(c.vertical);
    box.GetHorizontalScrollBar()->SetVisible(c.horizontal);
    // Drops what the set-up recorded, so only this event's calls are compared.
    box.calls.clear();
    tagTEventUI event = MakeEvent(c.type, &box, POINT{0, 0}, c.wheel, c.key);
    box.DoEvent(event);
    std::string calls;
    // Entries starting with "event" are left out, so only the scroll calls are compared.
    for (const auto& call : box.calls)
      if (call.rfind("event", 0) != 0) calls += call;
    EXPECT_EQ(calls, c.call) << "event " << c.type << " key " << int(c.key) << " wheel " << c.wheel;
  }
}

TEST_F(ContainerTest, ScrollingMovesTheChildrenButNotTheFloatOnes) {
  CContainerUI box;
  box.SetManager(pm(), nullptr, false);
  box.EnableScrollBar(true, false);
  auto* child = new Child;
  auto* floating = new Child;
  floating->SetFloat(true);
  floating->SetFixedWidth(10);
  floating->SetFixedHeight(10);
  box.Add(child);
  box.Add(floating);
  box.SetPos(RECT{0, 0, 100, 100});
  CScrollBarUI* bar = box.GetVerticalScrollBar();
  bar->SetScrollRange(100);
  // A line is the default font's height plus 8; without a manager it is only the 8, as the next
  // test shows.
  const int line = pm()->GetDefaultFontInfo()->tm.tmHeight + 8;
  box.LineDown();
  EXPECT_EQ(box.GetScrollPos().cy, line);
  EXPECT_EQ(child->GetPos().top, -line);
  EXPECT_EQ(floating->GetPos().top, 0);
  box.EndDown();
  // EndDown goes to the full range of 100.
  EXPECT_EQ(child->GetPos().top, -100);
  box.PageDown();  // clamped by the bar: nothing moves
  EXPECT_EQ(child->GetPos().top, -100);
  box.HomeUp();
  EXPECT_EQ(child->GetPos().top, 0);
  bar->SetVisible(false);
  box.LineDown();  // a hidden bar scrolls nothing
  EXPECT_EQ(box.GetScrollPos().cy, 0);
  // A hidden bar also reports no position and no range.
  EXPECT_EQ(box.GetScrollRange().cy, 0);
}

TEST_F(ContainerTest, LineStepWithoutAManagerIsEightPixels) {
  // Bars are made under a manager; the container may lose it afterwards.
  CContainerUI box;
  box.SetManager(pm(), nullptr, false);
  box.EnableScrollBar(true, false);
  // The bar made under the manager stays after the manager is dropped.
  box.SetManager(nullptr, nullptr, false);
  box.GetVerticalScrollBar()->SetScrollRange(50);
  box.LineDown();
  EXPECT_EQ(box.GetScrollPos().cy, 8);
  box.EnableScrollBar(true, true);
  // Without a manager no new bar is made.
  EXPECT_EQ(box.GetHorizontalScrollBar(), nullptr);
}

TEST(ContainerSelectableTest, FindSelectableSkipsWhatIsNotASelectableRow) {
  // Rows: 0 plain, 1 list item hidden, 2 list item, 3 list item disabled, 4 plain.
  CContainerUI box;
  for (int i = 0; i < 5; i++) {
    auto* child = new Child;
    child->listItem = i >= 1 && i <= 3;
    if (i == 1) child->SetVisible(false);
    if (i == 3) child->SetEnabled(false);
    box.Add(child);
  }
  struct Case {
    int start;
    bool forward;
    int found;
  };
  // Start -3 is taken as row 0, and the forward search reaches row 2. From 3 forward, row 3 is
  // disabled and row 4 is plain, so the answer is -1. Start 9 backward is taken as row 4 and finds
  // 2. From 1 or 0 backward nothing selectable lies behind, yet the answer is still 2, the first
  // selectable row forward.
  const Case cases[] = {{-3, true, 2}, {3, true, -1}, {9, false, 2}, {1, false, 2}, {0, false, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(box.FindSelectable(c.start, c.forward), c.found) << c.start << (c.forward ? " forward" : " backward");
  CContainerUI plain;
  for (int i = 0; i < 3; i++) plain.Add(new Child);
  // With no list items at all the answer is -1 for any start.
  EXPECT_EQ(plain.FindSelectable(5, false), -1);
  CContainerUI empty;
  EXPECT_EQ(empty.FindSelectable(0, true), -1);
}

TEST(ContainerPaintTest, ChildrenArePaintedClippedToTheClientAreaAndFloatsToTheItem) {
  const uint32_t white = 0xFFFFFFFF;
  testsupport::Surface dib(80, 60, white);
  CContainerUI box;
  box.SetBkColor(0xFF0000FF);
  box.SetInset(RECT{10, 10, 10, 10});
  auto* child = new Child;
  child->SetBkColor(0xFFFF0000);
  auto* floating = new Child;
  floating->SetFloat(true);
  floating->SetBkColor(0xFF00FF00);
  box.Add(child);
  box.Add(floating);
  box.SetPos(RECT{0, 0, 60, 40});
  // The box is laid out first, and then both children are placed by hand, so their rectangles
  // reach past the client area and past the box.
  child->SetPos(RECT{0, 0, 60, 40});
  floating->SetPos(RECT{-5, -5, 15, 15});

  box.DoPaint(dib.dc(), RECT{70, 50, 80, 60});  // misses the container: nothing at all
  EXPECT_EQ(dib.At(5, 5), white);

  box.DoPaint(dib.dc(), RECT{0, 0, 80, 60});
  struct Probe {
    int x, y;
    uint32_t rgb;
  };
  const Probe probes[] = {
      {20, 20, 0xFF0000}, {47, 27, 0xFF0000},  // the child, inside the client area
      {55, 35, 0x0000FF}, {20, 5, 0x0000FF},   // its parts over the inset are clipped away
      {0, 0, 0x00FF00}, {14, 14, 0x00FF00},    // the float child, clipped to the item
      {65, 20, 0xFFFFFF},                      // outside the container
  };
  for (const Probe& p : probes) EXPECT_EQ(dib.At(p.x, p.y) & 0xFFFFFF, p.rgb) << p.x << "," << p.y;
}

TEST(ContainerIdentityTest, NamesAndInterfaces) {
  CContainerUI box;
  EXPECT_STREQ(box.GetClass(), "ContainerUI");
  EXPECT_EQ(box.GetInterface("Container"), &box);
  EXPECT_EQ(box.GetInterface("Control"), static_cast<CControlUI*>(&box));
  EXPECT_EQ(box.GetInterface("IContainer"), static_cast<IContainerUI*>(&box));
  EXPECT_NE(box.GetInterface("IContainer"), static_cast<void*>(&box));  // a part of the object, not its start
  // Names are matched case-sensitively.
  EXPECT_EQ(box.GetInterface("icontainer"), nullptr);
}

}  // namespace
