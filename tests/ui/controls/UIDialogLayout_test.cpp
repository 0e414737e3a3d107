/*
 * Checks the dialog layout, which puts children at fixed rectangles relative to itself and hands
 * out the room it has beyond its children's area through per-child stretch records. A record
 * starts a group or a line, grows a child in x or y, or moves it by what the grown children before
 * it in its group gained; the skin's stretch attribute sets the same records by word. The tables
 * give each child's rectangle, stretch mode and maximum width, and compare the placed rectangles
 * after SetPos.
 */
#include "ui/controls/containers/UIDialogLayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/core/UIDlgBuilder.h"
#include "ui/controls/support/ControlsTestKit.h"

using namespace SkyvaneLib;
using uicontrols_test::Child;
using uicontrols_test::Str;

namespace {

TEST(DialogLayoutTest, StretchWordsOfASkinWidenTheChosenChild) {
  CDialogBuilder builder;
  CControlUI* root = builder.Create(
      "<Window><DialogLayout><Control name=\"label\" pos=\"0,0,100,20\" stretch=\"group\" />"
      "<Control name=\"edit\" pos=\"110,0,200,20\" stretch=\"size_x\" /></DialogLayout></Window>");
  ASSERT_NE(root, nullptr);
  auto* layout = static_cast<CDialogLayoutUI*>(root->GetInterface("DialogLayout"));
  ASSERT_NE(layout, nullptr);
  layout->SetPos(RECT{0, 0, 300, 50});
  EXPECT_EQ(Str(layout->GetItemAt(0)->GetPos()), "0,0,100,20");
  EXPECT_EQ(Str(layout->GetItemAt(1)->GetPos()), "110,0,300,20");  // 90 + the spare 100
  delete root;
}

// One child: its fixed rectangle (relative to the layout), its stretch mode (0: no record) and a maximum width.
struct Rec {
  RECT pos;
  UINT mode;
  int maxWidth;
};

// One scenario: the layout's rectangle, its children, and each child's expected rectangle as
// left,top,right,bottom.
struct DialogCase {
  const char* what;
  RECT layout;
  std::vector<Rec> children;
  std::vector<const char*> placed;
};

TEST(DialogLayoutTest, GroupsLinesMovesAndLimits) {
  const UINT G = UISTRETCH_NEWGROUP, L = UISTRETCH_NEWLINE, MX = UISTRETCH_MOVE_X, SX = UISTRETCH_SIZE_X,
             SY = UISTRETCH_SIZE_Y, MY = UISTRETCH_MOVE_Y;
  // The children end at x 200 in a 300-wide layout, so 100 is spare. In the second row each sized
  // record takes 50, and the third also moves by the 50 the second grew, to 160,0,300,20. In the
  // last row the children end at y 50 in a layout 100 high, so the sized child grows by 50 but
  // moves by 0, since no grown child comes before it in its group.
  const DialogCase cases[] = {
      {"a move after a size in the same group follows its growth",
       {0, 0, 300, 100},
       {{{0, 0, 50, 20}, G, 9999}, {{60, 0, 100, 20}, SX, 9999}, {{110, 0, 200, 20}, MX, 9999}},
       {"0,0,50,20", "60,0,200,20", "210,0,300,20"}},
      {"two stretched records share the spare width",
       {0, 0, 300, 100},
       {{{0, 0, 50, 20}, G, 9999}, {{60, 0, 100, 20}, SX, 9999}, {{110, 0, 200, 20}, SX | MX, 9999}},
       {"0,0,50,20", "60,0,150,20", "160,0,300,20"}},
      {"a line resets the moves, not the shares",
       {0, 0, 300, 100},
       {{{0, 0, 50, 20}, G, 9999}, {{60, 0, 100, 20}, SX, 9999}, {{0, 30, 100, 50}, L | SX, 9999},
        {{110, 30, 200, 50}, MX, 9999}},
       {"0,0,50,20", "60,0,200,20", "0,30,200,50", "210,30,300,50"}},
      {"the maximum width cuts a stretched child at its own left edge",
       {0, 0, 300, 100},
       {{{0, 0, 100, 20}, G, 9999}, {{110, 0, 200, 20}, SX, 150}},
       {"0,0,100,20", "110,0,260,20"}},
      {"a child without a record starts a group and neither moves nor grows",
       {10, 10, 310, 110},
       {{{0, 0, 100, 20}, 0, 9999}, {{0, 30, 100, 50}, SY | MY, 9999}},
       {"10,10,110,30", "10,40,110,110"}},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.what);
    CDialogLayoutUI layout;
    for (const Rec& r : c.children) {
      auto* child = new Child;
      child->SetFixedXY(SIZE{r.pos.left, r.pos.top});
      child->SetFixedWidth(r.pos.right - r.pos.left);
      child->SetFixedHeight(r.pos.bottom - r.pos.top);
      child->SetMaxWidth(r.maxWidth);
      layout.Add(child);
      // Records are set after the child is added; a mode of 0 leaves the child without one.
      if (r.mode != 0) layout.SetStretchMode(child, r.mode);
    }
    layout.SetPos(c.layout);
    for (size_t i = 0; i < c.placed.size(); i++) EXPECT_EQ(Str(layout.GetItemAt(int(i))->GetPos()), c.placed[i]) << i;
  }
}

TEST(DialogLayoutTest, TheAreaCoversVisibleChildrenOnly) {
  CDialogLayoutUI layout;
  auto* child = new Child;
  child->SetFixedXY(SIZE{20, 30});
  child->SetFixedWidth(50);
  child->SetFixedHeight(10);
  layout.Add(child);
  EXPECT_EQ(Str(layout.RecalcArea()), "20,30,70,40");
  EXPECT_EQ(layout.EstimateSize(SIZE{10, 10}).cx, 50);  // no vertical bar: not capped
  child->SetVisible(false);
  // With no visible child the area keeps these starting values.
  EXPECT_EQ(Str(layout.RecalcArea()), "9999,9999,0,0");
  EXPECT_STREQ(layout.GetClass(), "DialogLayoutUI");
}

}  // namespace
