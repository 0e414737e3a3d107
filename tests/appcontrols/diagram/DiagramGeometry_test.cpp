#include "appcontrols/diagram/DiagramGeometry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "plat/gdi.h"

using namespace SkyvaneLib::diagram;

namespace {

const SIZE kMarker = {8, 8};

std::vector<POINT> DdaPoints(POINT a, POINT b) {
  std::vector<POINT> pts;
  LineDDA(
      a.x, a.y, b.x, b.y,
      [](int x, int y, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<POINT>*>(data)->push_back({x, y});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&pts));
  return pts;
}

// The constant-time answers must agree with walking the segment point by point, in every octant.
TEST(DiagramGeometryTest, SegmentTestsAgreeWithTheDdaWalk) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-12, 12);
  for (int round = 0; round < 400; ++round) {
    const POINT a = {coord(rng), coord(rng)}, b = {coord(rng), coord(rng)};
    const std::vector<POINT> pts = DdaPoints(a, b);
    for (int y = -15; y <= 15; ++y) {
      for (int x = -15; x <= 15; ++x) {
        bool near = false;
        for (const POINT& q : pts) near = near || (std::abs(q.x - x) <= 1 && std::abs(q.y - y) <= 1);
        ASSERT_EQ(NearSegment({x, y}, a, b), near) << a.x << "," << a.y << " " << b.x << "," << b.y << " @" << x
                                                   << "," << y;
      }
    }
    const RECT band = {coord(rng), coord(rng), coord(rng), coord(rng)};
    const RECT n = Normalized(band);
    bool meets = false;
    for (const POINT& q : pts) meets = meets || (q.x >= n.left && q.x < n.right && q.y >= n.top && q.y < n.bottom);
    ASSERT_EQ(SegmentMeetsRect(a, b, band), meets) << a.x << "," << a.y << " " << b.x << "," << b.y;
  }
}

TEST(DiagramGeometryTest, LongSegmentsAnswerWithoutWalking) {
  const POINT a = {-2000000000, -1000000000}, b = {2000000000, 1000000000};
  EXPECT_TRUE(NearSegment({0, 0}, a, b));
  EXPECT_FALSE(NearSegment({0, 5}, a, b));
  EXPECT_TRUE(SegmentMeetsRect(a, b, {-3, -3, 3, 3}));
  EXPECT_FALSE(SegmentMeetsRect(a, b, {10, -10, 20, 0}));
  EXPECT_FALSE(NearSegment({3, 3}, {3, 3}, {3, 3}));  // an empty segment has no points
}

TEST(DiagramGeometryTest, MarkerSquaresSitOnTheRectangle) {
  const RECT rc = {10, 20, 111, 61};  // odd sizes: the middles halve toward the left and top
  struct Case {
    int code;
    RECT expected;
  } cases[] = {
      {HIT_TOPLEFT, {6, 16, 14, 24}},      {HIT_TOPMIDDLE, {56, 16, 64, 24}},    {HIT_TOPRIGHT, {107, 16, 115, 24}},
      {HIT_BOTTOMLEFT, {6, 57, 14, 65}},   {HIT_BOTTOMMIDDLE, {56, 57, 64, 65}}, {HIT_BOTTOMRIGHT, {107, 57, 115, 65}},
      {HIT_LEFTMIDDLE, {6, 36, 14, 44}},   {HIT_RIGHTMIDDLE, {107, 36, 115, 44}}, {HIT_BODY, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const RECT got = MarkerRect(c.code, rc, kMarker);
    EXPECT_EQ(got.left, c.expected.left) << c.code;
    EXPECT_EQ(got.top, c.expected.top) << c.code;
    EXPECT_EQ(got.right, c.expected.right) << c.code;
    EXPECT_EQ(got.bottom, c.expected.bottom) << c.code;
  }
}

TEST(DiagramGeometryTest, ShapeHitCodesPreferTheHighestMarker) {
  struct Case {
    RECT rc;
    POINT p;
    int expected;
  } cases[] = {
      {{0, 0, 100, 50}, {0, 0}, HIT_TOPLEFT},
      {{0, 0, 100, 50}, {50, 0}, HIT_TOPMIDDLE},
      {{0, 0, 100, 50}, {99, 3}, HIT_TOPRIGHT},
      {{0, 0, 100, 50}, {3, 49}, HIT_BOTTOMLEFT},
      {{0, 0, 100, 50}, {50, 50}, HIT_BOTTOMMIDDLE},
      {{0, 0, 100, 50}, {103, 53}, HIT_BOTTOMRIGHT},
      {{0, 0, 100, 50}, {0, 25}, HIT_LEFTMIDDLE},
      {{0, 0, 100, 50}, {100, 25}, HIT_RIGHTMIDDLE},
      {{0, 0, 100, 50}, {30, 30}, HIT_BODY},
      {{0, 0, 100, 50}, {104, 25}, HIT_NONE},   // a marker's right edge is outside it
      {{0, 0, 100, 50}, {60, 50}, HIT_NONE},    // the body's bottom edge too
      {{100, 50, 0, 0}, {30, 30}, HIT_BODY},    // an inverted rectangle still has a body
      {{0, 0, 6, 6}, {1, 1}, HIT_LEFTMIDDLE},   // 2, 3 and 8 overlap there: 8 wins
      {{0, 0, 4, 4}, {2, 2}, HIT_RIGHTMIDDLE},  // all eight overlap: 9 wins
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShapeHitCode(c.p, c.rc, kMarker), c.expected) << c.p.x << "," << c.p.y;
}

TEST(DiagramGeometryTest, LineHitCodes) {
  struct Case {
    RECT rc;
    bool elbow;
    POINT p;
    int expected;
  } cases[] = {
      {{0, 0, 4, 4}, false, {2, 2}, HIT_BOTTOMRIGHT},  // both end markers hold the point: the end wins
      {{0, 0, 100, 40}, false, {1, 2}, HIT_TOPLEFT},
      {{0, 0, 100, 40}, false, {50, 20}, HIT_BODY},
      {{0, 0, 100, 40}, false, {50, 26}, HIT_NONE},
      {{10, 30, 10, 90}, false, {11, 60}, HIT_BODY},  // vertical: within one pixel
      {{10, 30, 10, 90}, false, {12, 60}, HIT_NONE},
      // The linkable line is tested as its elbow: along the top to x = 95, then down the right side.
      {{0, 0, 100, 40}, true, {50, 1}, HIT_BODY},
      {{0, 0, 100, 40}, true, {101, 20}, HIT_BODY},
      {{0, 0, 100, 40}, true, {50, 20}, HIT_NONE},
      {{0, 20, 100, 20}, true, {50, 21}, HIT_BODY},  // flat: straight
      {{0, 0, 1, 40}, true, {-5, 0}, HIT_BODY},      // a narrow elbow overshoots its rectangle to x = -4
      {{0, 0, 1, 40}, false, {-5, 0}, HIT_NONE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LineHitCode(c.p, c.rc, kMarker, c.elbow), c.expected) << c.p.x << "," << c.p.y;
}

TEST(DiagramGeometryTest, DiamondAndRectangleMeetings) {
  const RECT diamond = {0, 0, 128, 64};
  EXPECT_FALSE(DiamondMeetsRect(diamond, {0, 0, 10, 10}));  // the rectangle's corner lies outside the diamond
  EXPECT_TRUE(DiamondMeetsRect(diamond, {60, 0, 70, 10}));
  EXPECT_TRUE(DiamondMeetsRect(diamond, {-50, -50, 500, 500}));
  EXPECT_TRUE(RectsIntersect({0, 0, 10, 10}, {9, 9, 20, 20}));
  EXPECT_FALSE(RectsIntersect({0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_FALSE(RectsIntersect({10, 10, 0, 0}, {0, 0, 20, 20}));  // an inverted rectangle is empty
}

TEST(DiagramGeometryTest, Constraints) {
  struct Case {
    double l, t, r, b;
    SIZE min, max;
    double er, eb;
  } cases[] = {
      {5, 5, 300, 300, {128, 64}, {128, 64}, 133, 69},
      {5, 5, 6, 6, {128, 64}, {128, 64}, 133, 69},
      {0.5, 0, 128.9, 64, {128, 64}, {128, 64}, 128.9, 64},  // truncated width 128 is within
      {0, 0, 10, 10, {40, 12}, {-1, -1}, 40, 12},
      {0, 0, 1000, 1000, {40, 12}, {-1, -1}, 1000, 1000},  // -1: no maximum
      {300, 50, 100, 200, {-1, -1}, {-1, -1}, 100, 200},  // a reversed line stays as it is
  };
  for (const Case& c : cases) {
    double l = c.l, t = c.t, r = c.r, b = c.b;
    ConstrainRect(l, t, r, b, c.min, c.max);
    EXPECT_DOUBLE_EQ(l, c.l);
    EXPECT_DOUBLE_EQ(t, c.t);
    EXPECT_DOUBLE_EQ(r, c.er) << c.l << "," << c.r;
    EXPECT_DOUBLE_EQ(b, c.eb) << c.t << "," << c.b;
  }
}

TEST(DiagramGeometryTest, TitleRectangles) {
  // Horizontal line: above it, by the marker gap and one line of text.
  RECT rc = LineTitleRect({100, 50}, {20, 50}, 1.0, 8, 5);
  EXPECT_EQ(rc.left, 20);
  EXPECT_EQ(rc.top, 50 - 4 - 14);
  EXPECT_EQ(rc.right, 100);
  EXPECT_EQ(rc.bottom, 50);
  // Sloped, two characters: widened on each side by (2 x 14 + 4) / 2.
  rc = LineTitleRect({10, 80}, {50, 20}, 1.0, 8, 2);
  EXPECT_EQ(rc.left, 10 - 16);
  EXPECT_EQ(rc.top, 20 - 2);
  EXPECT_EQ(rc.right, 50 + 16);
  EXPECT_EQ(rc.bottom, 80 + 2);
  rc = BoxTitleRect({0, 0, 256, 128}, 2.0, 8);
  EXPECT_EQ(rc.left, 16);
  EXPECT_EQ(rc.top, 8);
  EXPECT_EQ(rc.right, 240);
  EXPECT_EQ(rc.bottom, 120);
  rc = ConditionTitleRect({0, 0, 128, 64});
  EXPECT_EQ(rc.left, 32);
  EXPECT_EQ(rc.top, 16);
  EXPECT_EQ(rc.right, 96);
  EXPECT_EQ(rc.bottom, 48);
  rc = ScaledRect(10.2, 10.5, 20.7, -3.0, 1.0);
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 11);
  EXPECT_EQ(rc.right, 21);
  EXPECT_EQ(rc.bottom, -2);  // + 0.5, truncated toward zero
}

}  // namespace
