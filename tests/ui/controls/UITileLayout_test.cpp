/*
 * Checks the tile layout, which places visible, non-floating children left to right in equal-width
 * columns. Each row is as tall as its tallest tile, and a fixed-size tile is centred in its cell.
 * A table of cases lays children into a 200 x 300 area with the default two columns. Other tests
 * cover the column setter's limits and the vertical bar when rows run past the bottom.
 */
#include "ui/controls/containers/UITileLayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/core/support/UiTestTree.h"
#include "ui/controls/support/ControlsTestKit.h"

using namespace SkyvaneLib;
using uicontrols_test::Child;
using uicontrols_test::Str;

namespace {

struct Tile {
  int w, h;
  int padTop;
  bool visible;
  bool floating;
};

struct TileCase {
  const char* what;
  int childPadding;
  std::vector<Tile> tiles;
  std::vector<const char*> placed;  // "" for a tile not checked
};

TEST(TileLayoutTest, TilesFillRowsCentredInTheirCells) {
  const Tile t40 = {0, 40, 0, true, false};
  // Two columns of 200 make 100-wide cells, so a 50 x 30 tile in a 60-high row sits at (100 - 50)
  // / 2 = 25, (60 - 30) / 2 = 15. With padding 10, each column gives up 5 (0..95, 105..200), and
  // the next row starts at 40 + 10 = 50.
  const TileCase cases[] = {
      {"five tiles in two columns make three rows", 0, {t40, t40, t40, t40, t40},
       {"0,0,100,40", "100,0,200,40", "0,40,100,80", "100,40,200,80", "0,80,100,120"}},
      {"a 50 x 30 tile in a 100-wide cell of a 60-high row is centred", 0, {{50, 30, 0, true, false}, {0, 60, 0, true, false}},
       {"25,15,75,45", "100,0,200,60"}},
      {"child padding 10: half paddings inside, none at the outer edges, rows 10 apart", 10, {t40, t40, t40},
       {"0,0,95,40", "105,0,200,40", "0,50,95,90"}},
      {"hidden and float children leave no gap", 0,
       {t40, {0, 40, 0, false, false}, {10, 10, 0, true, true}, t40, t40},
       {"0,0,100,40", "", "5,5,15,15", "100,0,200,40", "0,40,100,80"}},
      {"a tile with no height gets the row's height less its top padding", 0, {{0, 0, 4, true, false}, t40},
       {"0,4,100,40", "100,0,200,40"}},
  };
  for (const TileCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTileLayoutUI layout;
    layout.SetChildPadding(c.childPadding);
    for (const Tile& t : c.tiles) {
      auto* child = new Child;
      child->SetFixedWidth(t.w);
      child->SetFixedHeight(t.h);
      child->SetPadding(RECT{0, t.padTop, 0, 0});
      child->SetVisible(t.visible);
      if (t.floating) {
        child->SetFloat(true);
        // A float child is placed at its fixed position, 5,5, with its 10 x 10 size, outside the
        // row flow.
        child->SetFixedXY(SIZE{5, 5});
      }
      layout.Add(child);
    }
    layout.SetPos(RECT{0, 0, 200, 300});
    for (size_t i = 0; i < c.placed.size(); i++) {
      if (*c.placed[i]) {
        EXPECT_EQ(Str(layout.GetItemAt(int(i))->GetPos()), c.placed[i]) << i;
      }
    }
  }
}

TEST(TileLayoutTest, ColumnCountsBelowOneAreRefused) {
  CTileLayoutUI layout;
  EXPECT_EQ(layout.GetColumns(), 2);
  layout.SetAttribute("columns", "3");
  EXPECT_EQ(layout.GetColumns(), 3);
  layout.SetAttribute("columns", "0");
  // Both 0 through the attribute and -2 through the setter are ignored, so the earlier 3 stays.
  layout.SetColumns(-2);
  EXPECT_EQ(layout.GetColumns(), 3);
  EXPECT_STREQ(layout.GetClass(), "TileLayoutUI");
  EXPECT_EQ(layout.GetInterface("TileLayout"), &layout);
}

class TileLayoutWindowTest : public uicore_test::HeadlessTest {};

TEST_F(TileLayoutWindowTest, RowsPastTheBottomRangeTheVerticalBar) {
  uicore_test::TestWindow window;
  ASSERT_NE(window.Open(), nullptr);
  CTileLayoutUI layout;
  layout.SetManager(&window.pm, nullptr, false);
  layout.EnableScrollBar(true, false);
  for (int i = 0; i < 5; i++) {
    auto* child = new Child;
    child->SetFixedHeight(40);
    layout.Add(child);
  }
  layout.SetPos(RECT{0, 0, 216, 100});
  EXPECT_TRUE(layout.GetVerticalScrollBar()->IsVisible());
  // Three rows of 40 need 120 against a height of 100, so the bar's range is 20. The cells share
  // 200 of the 216 width, and the rest goes to the bar.
  EXPECT_EQ(layout.GetVerticalScrollBar()->GetScrollRange(), 20);
  EXPECT_EQ(Str(layout.GetItemAt(1)->GetPos()), "100,0,200,40");  // cells share the width less the bar
  layout.EndDown();
  // Scrolled to the end, the third row moves up by the whole range: 80 - 20 = 60.
  EXPECT_EQ(Str(layout.GetItemAt(4)->GetPos()), "0,60,100,100");
}

}  // namespace
