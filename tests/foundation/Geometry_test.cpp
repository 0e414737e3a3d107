/*
 * Checks the Windows-style point, size and rectangle wrappers against hand-worked edge values.
 * CPoint is built from a packed message parameter or a POINT, and CSize from a RECT. CRect goes
 * through join, union, offset, inflate, deflate, normalize and assignment, and each result is read
 * back edge by edge through ExpectRect.
 */
#include <gtest/gtest.h>

#include "foundation/Geometry.h"

using SkyvaneLib::CPoint;
using SkyvaneLib::CRect;
using SkyvaneLib::CSize;

namespace {

// Compares the four edges in the order left, top, right, bottom, so a failure names the edge that
// differs.
void ExpectRect(const RECT& rc, int l, int t, int r, int b) {
  EXPECT_EQ(rc.left, l);
  EXPECT_EQ(rc.top, t);
  EXPECT_EQ(rc.right, r);
  EXPECT_EQ(rc.bottom, b);
}

}  // namespace

TEST(Geometry, PointFromMessageParameterSignExtendsEachWord) {
  struct Case {
    LPARAM lParam;
    int x;
    int y;
  };
  // Each 16-bit word is sign-extended on its own. In 0xFFFF0001 the low word 1 gives x = 1 and the
  // high word 0xFFFF gives y = -1.
  const Case cases[] = {
      {static_cast<LPARAM>(0xFFFF0001), 1, -1},
      {MAKELPARAM(-5, 300), -5, 300},
      {MAKELPARAM(32767, -32768), 32767, -32768},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    CPoint pt(c.lParam);
    EXPECT_EQ(pt.x, c.x);
    EXPECT_EQ(pt.y, c.y);
  }
  POINT raw{3, 4};
  CPoint copy(raw);
  EXPECT_EQ(copy.x, 3);
  EXPECT_EQ(copy.y, 4);
}

TEST(Geometry, SizeFromRect) {
  // Width and height are right minus left and bottom minus top, with no clamping: 40 - 10 = 30 and
  // 15 - 20 = -5.
  CSize sz(RECT{10, 20, 40, 15});
  EXPECT_EQ(sz.cx, 30);
  EXPECT_EQ(sz.cy, -5);
  EXPECT_EQ(CSize().cx, 0);
}

TEST(Geometry, JoinIncludesEmptyRectsUnionIgnoresThem) {
  struct Case {
    const char* name;
    RECT a;
    RECT b;
    RECT join;
    RECT unite;
  };
  // Join takes the outer edges of both rects whatever their shape, so {0,0,0,0} pulls the result
  // to the origin. Union skips any rect with right <= left or bottom <= top, and two such rects
  // give all zeros.
  const Case cases[] = {
      {"both solid", {10, 10, 20, 20}, {15, 5, 30, 18}, {10, 5, 30, 20}, {10, 5, 30, 20}},
      {"empty at origin", {10, 10, 20, 20}, {0, 0, 0, 0}, {0, 0, 20, 20}, {10, 10, 20, 20}},
      {"this empty", {5, 5, 5, 9}, {1, 2, 3, 4}, {1, 2, 5, 9}, {1, 2, 3, 4}},
      {"both empty", {5, 5, 5, 9}, {7, 7, 6, 6}, {5, 5, 6, 9}, {0, 0, 0, 0}},
      {"inverted counts as empty", {10, 10, 20, 20}, {30, 30, 25, 40}, {10, 10, 25, 40}, {10, 10, 20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRect joined(c.a);
    joined.Join(c.b);
    ExpectRect(joined, c.join.left, c.join.top, c.join.right, c.join.bottom);
    CRect united(c.a);
    CRect other(c.b);
    united.Union(other);
    ExpectRect(united, c.unite.left, c.unite.top, c.unite.right, c.unite.bottom);
  }
}

TEST(Geometry, RectOperations) {
  CRect rc(10, 20, 50, 80);
  EXPECT_EQ(rc.GetWidth(), 40);
  EXPECT_EQ(rc.GetHeight(), 60);
  rc.Offset(-5, 5);
  ExpectRect(rc, 5, 25, 45, 85);
  // Each edge moves outward: 5 - 2 = 3, 25 - 3 = 22, 45 + 2 = 47 and 85 + 3 = 88.
  rc.Inflate(2, 3);
  ExpectRect(rc, 3, 22, 47, 88);
  rc.Deflate(2, 3);
  ExpectRect(rc, 5, 25, 45, 85);
  rc.ResetOffset();
  ExpectRect(rc, 0, 0, 40, 60);
  EXPECT_FALSE(rc.IsNull());
  rc.Empty();
  EXPECT_TRUE(rc.IsNull());

  CRect inverted(50, 80, 10, 20);
  EXPECT_EQ(inverted.GetWidth(), -40);
  inverted.Normalize();
  ExpectRect(inverted, 10, 20, 50, 80);

  CRect assigned;
  assigned = RECT{1, 2, 3, 4};
  ExpectRect(assigned, 1, 2, 3, 4);
  // Usable wherever the plain record is expected.
  RECT* asRecord = &assigned;
  EXPECT_EQ(asRecord->bottom, 4);
}
