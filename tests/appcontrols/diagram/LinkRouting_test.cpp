#include "appcontrols/diagram/LinkRouting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace SkyvaneLib::diagram;

namespace {

LinkEndShape Box(int point, double l, double t, bool condition = false) {
  return {point, l, t, l + 128, t + 64, 1.0, condition};
}

// The line OnLink draws: from the centre of one entity to the centre of the other.
RECT CentreToCentre(const LinkEndShape& a, const LinkEndShape& b) {
  return {LONG((a.left + a.right) / 2), LONG((a.top + a.bottom) / 2), LONG((b.left + b.right) / 2),
          LONG((b.top + b.bottom) / 2)};
}

struct RouteCase {
  const char* name;
  LinkEndShape from, to;
  std::vector<POINT> polyline;
  int sideStart, sideEnd;
};

TEST(LinkRoutingTest, EndsMoveOntoTheOutlines) {
  const RouteCase cases[] = {
      // Side by side on one line: from the right side of one to the left side of the other.
      {"level", Box(LINK_POINT_START, 0, 0), Box(LINK_POINT_END, 300, 0), {{128, 32}, {300, 32}}, SIDE_RIGHT,
       SIDE_LEFT},
      // The same, drawn leftward.
      {"level leftward", Box(LINK_POINT_START, 300, 0), Box(LINK_POINT_END, 0, 0), {{300, 32}, {128, 32}}, SIDE_LEFT,
       SIDE_RIGHT},
      // Below, centre within the upper box's span: one vertical segment at the lower box's centre x.
      {"below", Box(LINK_POINT_START, 0, 0), Box(LINK_POINT_END, 40, 200), {{104, 64}, {104, 200}}, SIDE_BELOW,
       SIDE_ABOVE},
      // Beside, the start's y within the other box's height: one horizontal segment at the start's y.
      {"beside", Box(LINK_POINT_START, 0, 0), Box(LINK_POINT_END, 300, 10), {{128, 32}, {300, 32}}, SIDE_RIGHT,
       SIDE_LEFT},
      // From a condition to a box right of it and lower: out of the diamond's right corner, along, through the
      // chamfer and down into the box's top.
      {"condition elbow", Box(LINK_POINT_START, 0, 0, true), Box(LINK_POINT_END, 300, 100),
       {{128, 32}, {359, 32}, {364, 37}, {364, 100}}, SIDE_RIGHT, SIDE_ABOVE},
      // From a condition to a box below it: out of the diamond's bottom corner.
      {"condition below", Box(LINK_POINT_START, 0, 0, true), Box(LINK_POINT_END, 40, 200),
       {{64, 64}, {99, 64}, {104, 69}, {104, 200}}, SIDE_BELOW, SIDE_ABOVE},
      // Upward and leftward: the chamfer turns the other way.
      {"up and left", Box(LINK_POINT_START, 300, 300), Box(LINK_POINT_END, 0, 0),
       {{300, 332}, {69, 332}, {64, 327}, {64, 64}}, SIDE_LEFT, SIDE_BELOW},
  };
  for (const RouteCase& c : cases) {
    const RECT rc = CentreToCentre(c.from, c.to);
    const LinkRoute route = PlaceLinkEnds(rc, 1.0, &c.from, &c.to);
    POINT pts[4];
    const int n = RoutePolyline(rc, route, pts);
    ASSERT_EQ(n, static_cast<int>(c.polyline.size())) << c.name;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(pts[i].x, c.polyline[i].x) << c.name << " point " << i;
      EXPECT_EQ(pts[i].y, c.polyline[i].y) << c.name << " point " << i;
    }
    EXPECT_EQ(route.sideStart, c.sideStart) << c.name;
    EXPECT_EQ(route.sideEnd, c.sideEnd) << c.name;
    EXPECT_FALSE(RouteInsideEnd(route, 1.0, &c.from, &c.to)) << c.name;
  }
}

TEST(LinkRoutingTest, FreeEndsStayAndZoomScalesTheOutline) {
  const LinkEndShape to = {LINK_POINT_END, 300, 0, 428, 64, 2.0, false};
  const RECT rc = {100, 64, 728, 64};  // drawn at zoom 2
  LinkRoute route = PlaceLinkEnds(rc, 2.0, nullptr, &to);
  EXPECT_EQ(route.start.x, 100);
  EXPECT_EQ(route.sideStart, SIDE_NONE);
  EXPECT_EQ(route.end.x, 728 - 128);
  const LinkEndShape nowhere = {LINK_POINT_NONE, 300, 0, 428, 64, 1.0, false};
  route = PlaceLinkEnds(rc, 2.0, nullptr, &nowhere);
  EXPECT_EQ(route.end.x, 728);
}

TEST(LinkRoutingTest, OverlappingEntitiesHideTheLine) {
  const LinkEndShape from = Box(LINK_POINT_START, 0, 0), to = Box(LINK_POINT_END, 20, 10);
  const RECT rc = CentreToCentre(from, to);
  const LinkRoute route = PlaceLinkEnds(rc, 1.0, &from, &to);
  EXPECT_TRUE(RouteInsideEnd(route, 1.0, &from, &to));
}

TEST(LinkRoutingTest, FlipCycle) {
  int type = LINK_END;
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) seen.push_back(type = NextLinkType(type));
  EXPECT_EQ(seen, (std::vector<int>{15, 0, 16, 32}));
  EXPECT_EQ(NextLinkType(7), 0);
}

TEST(LinkRoutingTest, ArrowHeadsPointIntoTheEntity) {
  struct Case {
    int side;
    POINT b1, b2;
  } cases[] = {
      {SIDE_RIGHT, {58, 46}, {58, 54}},
      {SIDE_LEFT, {42, 46}, {42, 54}},
      {SIDE_BELOW, {46, 58}, {54, 58}},
      {SIDE_ABOVE, {46, 42}, {54, 42}},
  };
  for (const Case& c : cases) {
    POINT tri[3];
    ASSERT_TRUE(ArrowHead({50, 50}, c.side, 4, tri));
    EXPECT_EQ(tri[0].x, 50);
    EXPECT_EQ(tri[1].x, c.b1.x) << c.side;
    EXPECT_EQ(tri[1].y, c.b1.y) << c.side;
    EXPECT_EQ(tri[2].x, c.b2.x) << c.side;
    EXPECT_EQ(tri[2].y, c.b2.y) << c.side;
  }
  POINT tri[3];
  EXPECT_FALSE(ArrowHead({50, 50}, SIDE_NONE, 4, tri));
}

}  // namespace
