/*
 * Checks the region and clip calls against fixed expectations: each combine mode of two
 * overlapping squares, membership at the edges and corners of a rounded rectangle, rejection of a
 * deleted handle, and a surface device context whose clip box follows intersections, the window
 * origin and saved states. Regions are held in unique_ptr wrappers, so each loop pass and each
 * test frees its own handles. The last test fills far past every edge and then reads surface rows
 * to confirm that only the clipped area was written.
 */
#include <gtest/gtest.h>

#include <memory>

#include "plat/gdi.h"
#include "surface.h"

namespace {

// Frees a region through DeleteObject when its owning Rgn goes out of scope, so every loop pass
// releases the handles it made.
struct RgnDeleter {
  void operator()(HRGN__* r) const { DeleteObject(r); }
};
using Rgn = std::unique_ptr<HRGN__, RgnDeleter>;

// Bounds are half-open, so Rect(0,0,10,10) holds x and y 0 to 9, and Rect(0,0,0,0) is the empty
// region used as a combine destination.
Rgn Rect(int l, int t, int r, int b) { return Rgn(CreateRectRgn(l, t, r, b)); }

TEST(Region, CombineTable) {
  // A = [0,10)x[0,10), B = [5,15)x[5,15).
  struct Case {
    // mode is an RGN_* code, and kind is the type that both CombineRgn and GetRgnBox must return.
    // For RGN_DIFF, A minus B leaves an L shape, which is complex with bounds still 0,0,10,10, and
    // (7,7) lies in B, so it is out. For RGN_XOR, (7,7) is in both squares, so it drops out.
    int mode;
    int kind;
    RECT box;
    POINT in, out;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {7, 7}, {2, 2}},
      {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {12, 12}, {12, 2}},
      {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {2, 2}, {7, 7}},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {12, 12}, {7, 7}},
      {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {9, 9}, {10, 10}},
  };
  for (const Case& c : cases) {
    // The five passes share the same assertions, so each failure is tagged with the mode that
    // produced it.
    SCOPED_TRACE(c.mode);
    // Each pass uses fresh regions, so one mode's result never feeds the next.
    Rgn a = Rect(0, 0, 10, 10), b = Rect(5, 5, 15, 15), d = Rect(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d.get(), a.get(), b.get(), c.mode), c.kind);
    RECT box;
    EXPECT_EQ(GetRgnBox(d.get(), &box), c.kind);
    EXPECT_EQ(box.left, c.box.left);
    EXPECT_EQ(box.top, c.box.top);
    EXPECT_EQ(box.right, c.box.right);
    EXPECT_EQ(box.bottom, c.box.bottom);
    EXPECT_TRUE(PtInRegion(d.get(), c.in.x, c.in.y));
    EXPECT_FALSE(PtInRegion(d.get(), c.out.x, c.out.y));
  }
  // The squares are disjoint, so their intersection is NULLREGION. A null second source with
  // RGN_OR is expected to fail with ERROR.
  Rgn a = Rect(0, 0, 4, 4), b = Rect(10, 10, 14, 14), d = Rect(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(d.get(), a.get(), b.get(), RGN_AND), NULLREGION);
  EXPECT_EQ(CombineRgn(d.get(), a.get(), nullptr, RGN_OR), ERROR);
}

// The right and bottom arguments are one past the item, and the cases check x 0..99 and y 0..29.
// Mid-edge points are in, while x=100 and y=30 are out. The four exact corners are cut away by the
// 6-pixel rounding, while (3,3) and (96,26) just inside them stay in.
TEST(Region, RoundRectMembership) {
  // The region spans [0, 100) x [0, 30) for an item of 0,0,100,30 widened by one, as the clip code builds it.
  Rgn r(CreateRoundRectRgn(0, 0, 101, 31, 6, 6));
  struct Case {
    int x, y;
    bool in;
  } cases[] = {
      {50, 0, true},  {50, 29, true}, {0, 15, true},  {99, 15, true},  {100, 15, false}, {50, 30, false},
      {0, 0, false},  {99, 0, false}, {0, 29, false}, {99, 29, false}, {3, 3, true},     {96, 26, true},
      {-1, 15, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PtInRegion(r.get(), c.x, c.y) != 0, c.in) << c.x << "," << c.y;
  // corner covers only pixel (0,0), which the rounding removes, so RectInRegion must report no
  // overlap.
  RECT inside{10, 10, 20, 20}, outside{200, 0, 210, 10}, corner{0, 0, 1, 1};
  EXPECT_TRUE(RectInRegion(r.get(), &inside));
  EXPECT_FALSE(RectInRegion(r.get(), &outside));
  EXPECT_FALSE(RectInRegion(r.get(), &corner));
  // A null region is treated as containing no point.
  EXPECT_FALSE(plat::RegionContainsPoint(nullptr, 1, 1));
}

// Once deleted, the handle must be rejected by each call: membership is false, GetRgnBox returns
// ERROR, and a second DeleteObject returns false.
TEST(Region, StaleHandleFailsCleanly) {
  HRGN r = CreateRectRgn(0, 0, 5, 5);
  ASSERT_TRUE(DeleteObject(r));
  EXPECT_FALSE(plat::RegionContainsPoint(r, 1, 1));
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), ERROR);
  EXPECT_FALSE(DeleteObject(r));
}

TEST(Region, ClipBoxFollowsClipAndOrigin) {
  auto surface = std::make_shared<plat::Surface>();
  surface->Resize(100, 80);
  Rgn sys = Rect(10, 10, 90, 70);
  // A child window at (10, 10) of its top-level surface.
  HDC dc = plat::CreateSurfaceDC(surface, POINT{10, 10}, sys.get());
  ASSERT_TRUE(dc);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 80);
  EXPECT_EQ(box.bottom, 60);

  // 5,5,200,20 is trimmed to 5,5,80,20. The right edge stays at 80 because the system clip bounds
  // it.
  EXPECT_EQ(IntersectClipRect(dc, 5, 5, 200, 20), SIMPLEREGION);
  GetClipBox(dc, &box);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 80);
  EXPECT_EQ(box.bottom, 20);

  // A window origin of x=5 shifts logical coordinates by +5, so the device left edge of 5 reads as
  // 10. The origin is put back before the next step.
  SetWindowOrgEx(dc, 5, 0, nullptr);
  GetClipBox(dc, &box);
  EXPECT_EQ(box.left, 10);
  SetWindowOrgEx(dc, 0, 0, nullptr);

  // SaveDC and RestoreDC bracket the RGN_DIFF, so the hole at x 20..29 hides x=25 only inside the
  // bracket.
  const int saved = SaveDC(dc);
  Rgn hole = Rect(20, 0, 30, 100);
  EXPECT_EQ(ExtSelectClipRgn(dc, hole.get(), RGN_DIFF), COMPLEXREGION);
  EXPECT_FALSE(PtVisible(dc, 25, 10));
  EXPECT_TRUE(PtVisible(dc, 35, 10));
  ASSERT_TRUE(RestoreDC(dc, saved));
  EXPECT_TRUE(PtVisible(dc, 25, 10));

  // A null clip region drops the application clip, including the earlier IntersectClipRect, so the
  // bottom edge returns to 60.
  EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
  GetClipBox(dc, &box);
  EXPECT_EQ(box.bottom, 60);

  // Drawing lands only inside the clip, offset by the origin.
  RECT all{-50, -50, 500, 500};
  // Only surface pixels inside 10..89 x 10..69 turn opaque black, while rows 9 and 70 stay zero.
  // Surface coordinates therefore include the 10,10 origin.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(surface->Row(9)[50], 0u);
  EXPECT_EQ(surface->Row(10)[50], 0xFF000000u);
  EXPECT_EQ(surface->Row(69)[89], 0xFF000000u);
  EXPECT_EQ(surface->Row(70)[89], 0u);
  plat::DeleteSurfaceDC(dc);
}

}  // namespace
