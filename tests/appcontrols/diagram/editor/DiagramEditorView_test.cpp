// The editor's view: page set-up, snapping, restraints, zoom clamps, scroll bars and the painted picture.
#include <gtest/gtest.h>

#include <string>

#include "appcontrols/diagram/editor/support/EditorFixture.h"
#include "plat/gdi_testing.h"

namespace editor_test {
namespace {

using plat::testing::MemoryDib;

const uint32_t kGrey = 0xFFA0A0A0;  // the system's button shadow, around the page

uint32_t Rgb(uint32_t px) { return px & 0xFFFFFF; }

TEST_F(EditorTest, ANewEditorShowsASixteenInchPageAndClearUIGoesBackToFiveUnits) {
  EXPECT_EQ(editor->GetScreenResolution(), 96);
  EXPECT_EQ(editor->GetVirtualSize().cx, 1536);
  EXPECT_EQ(editor->GetVirtualSize().cy, 1536);
  EXPECT_EQ(std::string(editor->GetFileName()).rfind("Diagram_", 0), 0u);
  const int next = CDiagramEditorUI::s_currentID;
  editor->ClearUI();
  EXPECT_EQ(editor->GetVirtualSize().cx, 5);
  EXPECT_EQ(editor->GetVirtualSize().cy, 5);
  EXPECT_STREQ(editor->GetFileName(), "");
  editor->DoInit();
  EXPECT_EQ(std::string(editor->GetFileName()), "Diagram_" + std::to_string(next));
  EXPECT_EQ(editor->GetVirtualSize().cx, 1536);
}

TEST_F(EditorTest, SnapRoundsToTheNearestGridLineTowardZero) {
  struct Case {
    int value, snapped;
  } cases[] = {{11, 8}, {12, 16}, {-5, 0}, {-13, -8}, {0, 0}, {3, 0}, {4, 8}, {1000003, 1000000}};
  for (const Case& c : cases) {
    EXPECT_EQ(editor->SnapX(c.value), c.snapped) << c.value;
    EXPECT_EQ(editor->SnapY(c.value), c.snapped) << c.value;
  }
  editor->SetGridSize({0, -3});
  EXPECT_EQ(editor->SnapX(11), 11) << "a grid of no size leaves values as they are";
  EXPECT_EQ(editor->SnapY(11), 11);
}

TEST_F(EditorTest, ZoomIsClampedToItsLimits) {
  struct Case {
    double asked, got;
  } cases[] = {{-1, 0.0}, {12.5, 7.9}, {2.5, 2.5}, {7.9, 7.9}, {0, 0}};
  for (const Case& c : cases) {
    editor->SetZoom(c.asked);
    EXPECT_DOUBLE_EQ(editor->GetZoom(), c.got) << c.asked;
  }
  // The keypad's plus at the top still marks the diagram modified.
  editor->SetZoom(7.9);
  editor->SetModified(false);
  Key(VK_ADD);
  EXPECT_DOUBLE_EQ(editor->GetZoom(), 7.9);
  EXPECT_TRUE(editor->IsModified());
  Key(VK_SUBTRACT);
  EXPECT_NEAR(editor->GetZoom(), 7.89, 1e-9);
}

TEST_F(EditorTest, RestraintsPushRectanglesBackOntoThePage) {
  editor->SetVirtualSize({100, 100});
  struct Case {
    double l, t, r, b;
    double el, et, er, eb;
    int result;
  } cases[] = {
      {10, 10, 30, 20, 10, 10, 30, 20, 0},      // inside
      {-5, 10, 15, 20, 0, 10, 20, 20, 1},       // off the left
      {10, -8, 30, 2, 10, 0, 30, 10, 2},        // off the top
      {90, 10, 110, 20, 80, 10, 100, 20, 1},    // off the right
      {90, 95, 110, 105, 80, 90, 100, 100, 2},  // right then bottom: the last correction wins
  };
  for (const Case& c : cases) {
    double l = c.l, t = c.t, r = c.r, b = c.b;
    EXPECT_EQ(editor->AdjustForRestraints(l, t, r, b), c.result) << c.l << "," << c.t;
    EXPECT_EQ(l, c.el);
    EXPECT_EQ(t, c.et);
    EXPECT_EQ(r, c.er);
    EXPECT_EQ(b, c.eb);
  }
  EXPECT_TRUE(editor->OutsideRestraints({90, 0}, RECT{0, 0, 20, 10}));
  EXPECT_FALSE(editor->OutsideRestraints({80, 90}, RECT{0, 0, 20, 10}));
  EXPECT_TRUE(editor->OutsideRestraints({-1, 0}, RECT{0, 0, 20, 10}));
  // The selection moved as one: the whole box stays on the page.
  Place(Model(), new CEntityLabel, 10, 10, true);
  Place(Model(), new CEntityLabel, 50, 80, true);
  double dx = 100, dy = -30;
  editor->InsideRestraints(dx, dy);
  EXPECT_EQ(dx, 10);  // the second label's right edge (90) meets the page's (100)
  EXPECT_EQ(dy, -10);
}

TEST_F(EditorTest, ScrollBarsFollowThePageAndTheZoom) {
  CScrollBarUI* h = editor->GetHorizontalScrollBar();
  CScrollBarUI* v = editor->GetVerticalScrollBar();
  ASSERT_TRUE(h && v);
  // 1536 units at zoom 1 in a 400 x 300 control: both bars, their ranges what the bars leave visible.
  EXPECT_TRUE(h->IsVisible());
  EXPECT_TRUE(v->IsVisible());
  EXPECT_EQ(h->GetScrollRange(), 1536 - (400 - v->GetFixedWidth()));
  EXPECT_EQ(v->GetScrollRange(), 1536 - (300 - h->GetFixedHeight()));
  EXPECT_EQ(editor->HScroll(50), 50);
  EXPECT_EQ(editor->HScroll(-80), -50) << "kept within the range";
  editor->SetHScroll(700);
  // A page that fits hides the bars and puts them back to 0.
  editor->SetVirtualSize({200, 100});
  editor->SetupScrollbars();
  EXPECT_FALSE(h->IsVisible());
  EXPECT_FALSE(v->IsVisible());
  EXPECT_EQ(h->GetScrollPos(), 0);
  EXPECT_EQ(editor->HScroll(10), 0);
  // The zoom makes it larger again.
  editor->SetZoom(3);
  EXPECT_TRUE(h->IsVisible());
  EXPECT_EQ(h->GetScrollRange(), 600 - (400 - v->GetFixedWidth()));
  // A pointer dragged right of the control scrolls by 10.
  const POINT moved = editor->ScrollPoint({450, 100});
  EXPECT_EQ(moved.x, 10);
  EXPECT_EQ(moved.y, 0);
}

TEST_F(EditorTest, ZoomToFitScalesTheDiagramIntoTheView) {
  EXPECT_FALSE(editor->ZoomToFit(POINT{0, 0}, SIZE{400, 300})) << "an empty diagram has nothing to fit";
  EXPECT_DOUBLE_EQ(editor->GetZoom(), 1.0);
  Place(Model(), new CEntityBox, 0, 0);  // 128 x 64
  editor->SetModified(false);
  EXPECT_TRUE(editor->ZoomToFit(POINT{0, 0}, SIZE{400, 300}));
  EXPECT_DOUBLE_EQ(editor->GetZoom(), 400.0 / (128 + 16));
  EXPECT_TRUE(editor->IsModified());
  EXPECT_FALSE(editor->ZoomToSelect(SIZE{400, 300}, SIZE{0, 10}));
}

TEST_F(EditorTest, PageMarkersAndThePageHitCode) {
  editor->SetVirtualSize({100, 100});
  struct Case {
    POINT p;
    int hit;
  } cases[] = {{{0, 0}, 2},   {{50, 0}, 3},   {{100, 0}, 4}, {{0, 100}, 5}, {{50, 100}, 6},
               {{100, 100}, 7}, {{0, 50}, 8}, {{100, 50}, 9}, {{50, 50}, 1},  {{200, 20}, 0}};
  for (const Case& c : cases) EXPECT_EQ(editor->GetHitCode(c.p), c.hit) << c.p.x << "," << c.p.y;
  editor->SetZoom(2);
  EXPECT_EQ(editor->GetHitCode({100, 50}), 9) << "markers sit on the zoomed page";
  const RECT m = editor->GetSelectionMarkerRect(9);
  EXPECT_EQ(m.left, 196);
  EXPECT_EQ(m.top, 96);
  EXPECT_EQ(m.right, 204);
}

TEST_F(EditorTest, PaintShowsThePageItsGridAndLinksOverShapes) {
  // A 16-unit page with an 8-unit grid has 3 x 3 dots.
  editor->SetVirtualSize({16, 16});
  editor->SetupScrollbars();
  editor->SetGridColor(RGB(0, 0, 255));
  editor->ShowGrid(true);
  MemoryDib dib(400, 300);
  editor->OnPaintUI(dib.dc, RECT{0, 0, 400, 300});
  int dots = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) dots += Rgb(dib.at(x, y)) == 0x0000FF;
  EXPECT_EQ(dots, 9);
  EXPECT_EQ(Rgb(dib.at(8, 16)), 0x0000FFu);
  EXPECT_EQ(Rgb(dib.at(4, 4)), 0xFAFAE6u) << "the page's background colour";
  EXPECT_EQ(dib.at(100, 100), kGrey) << "around the page";

  // A linkable line placed before a box is still painted over it.
  editor->ShowGrid(false);
  editor->SetVirtualSize({400, 300});
  auto* line = new CEntityLinkableLineSegment;
  line->SetRect(10, 115, 300, 115);
  Model().Add(line);
  Place(Model(), new CEntityBox, 100, 60);
  editor->OnPaintUI(dib.dc, RECT{0, 0, 400, 300});
  EXPECT_EQ(Rgb(dib.at(110, 115)), 0u);
  EXPECT_EQ(Rgb(dib.at(110, 110)), 0xFFFFFFu) << "the box's body around it";
}

TEST_F(EditorTest, PaintFollowsTheScrollBars) {
  Place(Model(), new CEntityBox, 600, 400);
  MemoryDib dib(400, 300);
  editor->SetHScroll(550);
  editor->SetVScroll(350);
  editor->OnPaintUI(dib.dc, RECT{0, 0, 400, 300});
  // The box's top-left corner (600, 400) shows at (50, 50) of the control.
  EXPECT_EQ(Rgb(dib.at(50, 50)), 0u);
  EXPECT_EQ(Rgb(dib.at(52, 52)), 0xFFFFFFu);
  EXPECT_EQ(Rgb(dib.at(48, 48)), 0xFAFAE6u);
}

}  // namespace
}  // namespace editor_test
