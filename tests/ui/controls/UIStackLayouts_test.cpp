// Vertical and horizontal layouts: how space is shared out, the scroll bar they range, and the drag band.
#include <gtest/gtest.h>

#include <vector>

#include "support/Surface.h"
#include "ui/controls/containers/UIHorizontalLayout.h"
#include "ui/controls/containers/UIVerticalLayout.h"
#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/core/support/UiTestTree.h"
#include "ui/controls/support/ControlsTestKit.h"

using namespace SkyvaneLib;
using uicontrols_test::Child;
using uicontrols_test::MakeEvent;
using uicontrols_test::Str;

namespace {

// One child: its size along the layout's axis (0 stretches), its minimum there, and its padding before and
// after along the axis.
struct ChildSize {
  // Fixed extent along the layout's axis; 0 makes the child share the free space.
  int size;
  // Minimum along the axis, which holds even for a stretching child.
  int min;
  // Leading padding; Fill puts it on the left or top.
  int padBefore;
  int padAfter;
};

// One layout case: its extent, the gap between children, the children in order and their expected
// rectangles.
struct StackCase {
  const char* what;
  // The layout's extent along its axis; the cross extent is fixed by each test at 50 wide or 40
  // high.
  int length;
  int childPadding;
  std::vector<ChildSize> children;
  std::vector<const char*> placed;  // each child's rectangle, as "left,top,right,bottom"
};

// Adds one heap-allocated Child per entry. Size, minimum and paddings go on the axis the layout
// runs along, and the cross axis is left at its defaults, so children fill the layout across.
void Fill(CContainerUI& layout, const StackCase& c, bool horizontal) {
  layout.SetChildPadding(c.childPadding);
  for (const ChildSize& s : c.children) {
    auto* child = new Child;
    if (horizontal) {
      child->SetFixedWidth(s.size);
      child->SetMinWidth(s.min);
      child->SetPadding(RECT{s.padBefore, 0, s.padAfter, 0});
    } else {
      child->SetFixedHeight(s.size);
      child->SetMinHeight(s.min);
      child->SetPadding(RECT{0, s.padBefore, 0, s.padAfter});
    }
    layout.Add(child);
  }
}

// Worked numbers: 200 minus the fixed 30 leaves 170, split 85 and 85. Three shares of 100 are 33
// each, with the last stretched to 34. With a fixed 20 the two stretch shares are 40 each, so the
// minimum of 60 grows the second and leaves the last 20.
TEST(StackLayoutTest, VerticalSharesTheFreeHeight) {
  const StackCase cases[] = {
      {"stretch, fixed 30, stretch", 200, 0, {{0, 0, 0, 0}, {30, 0, 0, 0}, {0, 0, 0, 0}},
       {"0,0,50,85", "0,85,50,115", "0,115,50,200"}},
      {"three shares of 100 truncate and the last takes the rest", 100, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
       {"0,0,50,33", "0,33,50,66", "0,66,50,100"}},
      {"child padding 10: 45 and 35", 100, 10, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {"0,0,50,45", "0,55,50,90"}},
      {"a minimum of 60 over a share of 40 pushes the rest down", 100, 0, {{20, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 0, 0}},
       {"0,0,50,20", "0,20,50,80", "0,80,50,100"}},
      {"the rectangle reaches over the bottom padding", 100, 3, {{20, 0, 0, 5}, {10, 0, 0, 0}},
       {"0,0,50,25", "0,28,50,38"}},
      {"fixed children past the bottom leave the stretch one 0", 100, 0, {{80, 0, 0, 0}, {0, 0, 0, 0}, {80, 0, 0, 0}},
       {"0,0,50,80", "0,80,50,80", "0,80,50,160"}},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.what);
    CVerticalLayoutUI layout;
    Fill(layout, c, false);
    layout.SetPos(RECT{0, 0, 50, c.length});
    // The index is streamed so a failure names the child.
    for (size_t i = 0; i < c.placed.size(); i++) EXPECT_EQ(Str(layout.GetItemAt(int(i))->GetPos()), c.placed[i]) << i;
  }
}

// The same sharing along x. A left padding of 4 moves the first child to 4, and its rectangle
// reaches over its right padding to 30.
TEST(StackLayoutTest, HorizontalSharesTheFreeWidth) {
  const StackCase cases[] = {
      {"stretch, fixed 30, stretch", 200, 0, {{0, 0, 0, 0}, {30, 0, 0, 0}, {0, 0, 0, 0}},
       {"0,0,85,40", "85,0,115,40", "115,0,200,40"}},
      {"child padding 10: 45 and 35", 100, 10, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {"0,0,45,40", "55,0,90,40"}},
      {"the rectangle reaches over the right padding, not the left", 100, 0, {{20, 0, 4, 6}, {0, 0, 0, 0}},
       {"4,0,30,40", "30,0,90,40"}},  // the fixed remainder keeps the paddings: 10 short
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.what);
    CHorizontalLayoutUI layout;
    Fill(layout, c, true);
    layout.SetPos(RECT{0, 0, c.length, 40});
    for (size_t i = 0; i < c.placed.size(); i++) EXPECT_EQ(Str(layout.GetItemAt(int(i))->GetPos()), c.placed[i]) << i;
  }
}

// Inset 5 on every side: the fixed width keeps 30 from x 5, and the padded child spans 5+4 to
// 100-5-6. The hidden child takes no room, the floating one is placed by its fixed corner, and the
// maximum width trims the last child to 20.
TEST(StackLayoutTest, CrossAxisSizesAndHiddenAndFloatChildren) {
  CVerticalLayoutUI layout;
  layout.SetInset(RECT{5, 5, 5, 5});
  auto* fixedWidth = new Child;
  fixedWidth->SetFixedWidth(30);
  fixedWidth->SetFixedHeight(10);
  auto* padded = new Child;
  padded->SetFixedHeight(10);
  padded->SetPadding(RECT{4, 0, 6, 0});
  auto* hidden = new Child;
  hidden->SetVisible(false);
  auto* floating = new Child;
  floating->SetFloat(true);
  floating->SetFixedXY(SIZE{1, 1});
  floating->SetFixedWidth(3);
  floating->SetFixedHeight(3);
  auto* capped = new Child;
  capped->SetFixedHeight(10);
  capped->SetMaxWidth(20);
  for (CControlUI* p : std::vector<CControlUI*>{fixedWidth, padded, hidden, floating, capped}) layout.Add(p);
  layout.SetPos(RECT{0, 0, 100, 100});
  EXPECT_EQ(Str(fixedWidth->GetPos()), "5,5,35,15");
  EXPECT_EQ(Str(padded->GetPos()), "9,15,89,25");
  EXPECT_EQ(Str(floating->GetPos()), "1,1,4,4");  // from the item's corner, not the inset
  EXPECT_EQ(Str(capped->GetPos()), "5,25,25,35");  // the hidden child leaves no gap
}

// A headless 200-by-200 window whose manager the layouts attach to, used for scroll bars and drag
// painting.
class StackLayoutWindowTest : public uicore_test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_NE(window_.Open(200, 200), nullptr);
  }
  uicore_test::TestWindow window_;
};

// Fixed children of 80 and 80 need 160 in a height of 100, so the bar's range is 160-100 = 60 and
// the stretch child gets nothing. The bar takes 16 from the right, at 84..100.
TEST_F(StackLayoutWindowTest, NeededHeightRangesTheVerticalBar) {
  CVerticalLayoutUI layout;
  layout.SetManager(&window_.pm, nullptr, false);
  layout.EnableScrollBar(true, false);
  auto* stretch = new Child;
  for (int h : {80, 0, 80}) {
    auto* child = h == 0 ? stretch : new Child;
    child->SetFixedHeight(h);
    layout.Add(child);
  }
  layout.SetPos(RECT{0, 0, 100, 100});
  CScrollBarUI* bar = layout.GetVerticalScrollBar();
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->GetScrollRange(), 60);
  EXPECT_EQ(stretch->GetPos().bottom - stretch->GetPos().top, 0);
  EXPECT_EQ(Str(bar->GetPos()), "84,0,100,100");
  EXPECT_EQ(layout.GetItemAt(0)->GetPos().right, 84);  // the bar's width is taken off

  // EndDown scrolls to the end of the range, bringing the last child's bottom to the view's
  // bottom.
  layout.EndDown();
  EXPECT_EQ(layout.GetItemAt(2)->GetPos().bottom, 100);
  layout.SetPos(RECT{0, 0, 100, 100});  // a new pass keeps the scroll position
  EXPECT_EQ(layout.GetItemAt(2)->GetPos().bottom, 100);

  // Emptied, the layout hides its bar and resets it.
  layout.RemoveAll();
  layout.SetPos(RECT{0, 0, 100, 100});
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(bar->GetScrollPos(), 0);
  EXPECT_EQ(bar->GetScrollRange(), 0);
}

// A positive size puts a band of that thickness on the bottom or right edge, a negative one on the
// top or left edge. A size of 80 exceeds the 50-high layout, and the band then covers all of it.
TEST(StackLayoutSeparatorTest, BandsAlongEachEdge) {
  struct Case {
    bool horizontal;
    int size;
    const char* band;
  };
  const Case cases[] = {{false, 4, "0,46,100,50"}, {false, -4, "0,0,100,4"}, {true, 4, "96,0,100,50"},
                        {true, -4, "0,0,4,50"},    {false, 80, "0,0,100,50"}};
  for (const Case& c : cases) {
    CVerticalLayoutUI vertical;
    CHorizontalLayoutUI horizontal;
    vertical.SetSepHeight(c.size);
    horizontal.SetSepWidth(c.size);
    vertical.SetPos(RECT{0, 0, 100, 50});
    horizontal.SetPos(RECT{0, 0, 100, 50});
    EXPECT_EQ(Str(c.horizontal ? horizontal.GetThumbRect() : vertical.GetThumbRect()), c.band) << c.size;
  }
  CVerticalLayoutUI layout;
  // The set-cursor flag is reported only while a band exists and the layout is enabled.
  EXPECT_EQ(layout.GetControlFlags(), 0u);
  layout.SetAttribute("sepheight", "4");
  EXPECT_EQ(layout.GetControlFlags(), UINT(UIFLAG_SETCURSOR));
  layout.SetEnabled(false);
  EXPECT_EQ(layout.GetControlFlags(), 0u);
}

// A press at y 48 is inside the 46..50 band and registers the layout for post-painting. Moves then
// change the fixed height and the preview band, while the position changes only on release.
TEST_F(StackLayoutWindowTest, DraggingTheBottomBandPreviewsAndStopsAtTheMinimum) {
  CVerticalLayoutUI layout;
  layout.SetManager(&window_.pm, nullptr, false);
  layout.SetAttribute("sepheight", "4");
  layout.SetMinHeight(30);
  layout.SetPos(RECT{0, 0, 100, 50});
  auto send = [&](int type, int y) {
    tagTEventUI event = MakeEvent(type, &layout, POINT{50, y});
    layout.DoEvent(event);
  };
  send(UIEVENT_BUTTONDOWN, 48);
  EXPECT_EQ(window_.pm.GetPostPaintCount(), 1);
  send(UIEVENT_MOUSEMOVE, 52);  // not yet 4 pixels past the dragged edge
  EXPECT_EQ(Str(layout.GetThumbRect(true)), "0,46,100,50");
  send(UIEVENT_MOUSEMOVE, 57);
  EXPECT_EQ(Str(layout.GetThumbRect(true)), "0,51,100,55");
  EXPECT_EQ(layout.GetFixedHeight(), 55);
  EXPECT_EQ(Str(layout.GetPos()), "0,0,100,50");  // the item changes on release only

  // DoPostPaint draws the preview as translucent black over the new band, leaving the old edge at
  // y 49 white.
  testsupport::Surface dib(100, 60, 0xFFFFFFFF);
  layout.DoPostPaint(dib.dc(), RECT{0, 0, 100, 60});
  const uint32_t shade = dib.At(50, 53) & 0xFF;
  EXPECT_LT(shade, 0x80u);  // translucent black over white
  EXPECT_GT(shade, 0x40u);
  EXPECT_EQ(dib.At(50, 49), 0xFFFFFFFFu);

  // The minimum height of 30 bounds the drag.
  send(UIEVENT_MOUSEMOVE, 20);  // would make it 20 high: stops at the minimum
  EXPECT_EQ(layout.GetFixedHeight(), 30);
  send(UIEVENT_MOUSEMOVE, 10);  // starts at the minimum: ignored
  EXPECT_EQ(layout.GetFixedHeight(), 30);
  send(UIEVENT_BUTTONUP, 10);
  EXPECT_EQ(Str(layout.GetPos()), "0,0,100,30");
  // Release also removes the layout from the post-paint list.
  EXPECT_EQ(window_.pm.GetPostPaintCount(), 0);
}

// sepwidth -4 gives a band at x 50..54 on the left edge. With sepimm, each move resizes at once
// with no preview, so nothing is registered for post-painting. Moving from 52 to 42 moves the left
// edge from 50 to 40; at 12 the width would exceed the maximum of 120, so the edge stops at
// 150-120 = 30.
TEST_F(StackLayoutWindowTest, ImmediateDragOfTheLeftBandResizesAtOnce) {
  CHorizontalLayoutUI layout;
  layout.SetManager(&window_.pm, nullptr, false);
  layout.SetAttribute("sepwidth", "-4");
  layout.SetAttribute("sepimm", "true");
  layout.SetMaxWidth(120);
  layout.SetPos(RECT{50, 0, 150, 40});
  auto send = [&](int type, int x) {
    tagTEventUI event = MakeEvent(type, &layout, POINT{x, 20});
    layout.DoEvent(event);
  };
  send(UIEVENT_BUTTONDOWN, 52);
  EXPECT_EQ(window_.pm.GetPostPaintCount(), 0);
  send(UIEVENT_MOUSEMOVE, 42);
  EXPECT_EQ(Str(layout.GetPos()), "40,0,150,40");
  send(UIEVENT_MOUSEMOVE, 12);  // the maximum width stops it
  EXPECT_EQ(Str(layout.GetPos()), "30,0,150,40");
  EXPECT_EQ(layout.GetFixedWidth(), 120);
  send(UIEVENT_BUTTONUP, 12);
  // A press at x 100 lies outside the band.
  tagTEventUI down = MakeEvent(UIEVENT_BUTTONDOWN, &layout, POINT{100, 20});
  layout.DoEvent(down);  // outside the band: not a drag
  send(UIEVENT_MOUSEMOVE, 90);
  EXPECT_EQ(Str(layout.GetPos()), "30,0,150,40");
}

// Deleting the layout while its drag preview is registered removes it from the manager's
// post-paint list.
TEST_F(StackLayoutWindowTest, ALayoutDeletedMidDragLeavesThePostPaintList) {
  auto* layout = new CVerticalLayoutUI;
  layout->SetManager(&window_.pm, nullptr, false);
  layout->SetSepHeight(4);
  layout->SetPos(RECT{0, 0, 100, 50});
  tagTEventUI event = MakeEvent(UIEVENT_BUTTONDOWN, layout, POINT{50, 48});
  layout->DoEvent(event);
  ASSERT_EQ(window_.pm.GetPostPaintCount(), 1);
  delete layout;
  EXPECT_EQ(window_.pm.GetPostPaintCount(), 0);
}

// GetInterface answers only the layout's own names. The "IContainer" query returns the container
// interface pointer, which the test compares after the same cast.
TEST(StackLayoutIdentityTest, NamesAndInterfaces) {
  CVerticalLayoutUI vertical;
  CHorizontalLayoutUI horizontal;
  EXPECT_STREQ(vertical.GetClass(), "VerticalLayoutUI");
  EXPECT_STREQ(horizontal.GetClass(), "HorizontalLayoutUI");
  EXPECT_EQ(vertical.GetInterface("VerticalLayout"), &vertical);
  EXPECT_EQ(vertical.GetInterface("HorizontalLayout"), nullptr);
  EXPECT_EQ(horizontal.GetInterface("HorizontalLayout"), &horizontal);
  EXPECT_EQ(horizontal.GetInterface("IContainer"), static_cast<IContainerUI*>(&horizontal));
}

}  // namespace
