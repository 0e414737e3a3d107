/*
 * Works out, with no DC or entity access, where a linkable line leaves and enters the entities at
 * its ends, and the points and arrow heads drawn for it. PlaceLinkEnds starts from the drawing
 * rectangle's corners and lets each attached end move its point onto an edge of its entity.
 * Whether that point leaves sideways or vertically depends on where the other point lies.
 * RouteInsideEnd, RoutePolyline and ArrowHead then work from that LinkRoute, and a route marked
 * straight is drawn as one segment.
 */
#include "appcontrols/diagram/LinkRouting.h"

#include <algorithm>

namespace SkyvaneLib {
namespace diagram {

// Steps through no arrows, start, end and both; any value outside that cycle goes back to none.
int NextLinkType(int linkType) {
  switch (linkType) {
    case LINK_NONE: return LINK_START;
    case LINK_START: return LINK_END;
    case LINK_END: return LINK_BOTH;
    default: return LINK_NONE;
  }
}

namespace {

// Half sizes use the end's own zoom, while the edge tests in PlaceStart and PlaceEnd scale its
// rectangle by the line's zoom.
double HalfWidth(const LinkEndShape& q) { return (q.right - q.left) * q.zoom * 0.5; }
double HalfHeight(const LinkEndShape& q) { return (q.bottom - q.top) * q.zoom * 0.5; }
// Truncates toward zero: 120.9 becomes 120 and -120.9 becomes -120.
LONG Trunc(double v) { return static_cast<LONG>(v); }

// The start point leaves q: sideways when the other end is not above or below q, else through its top or bottom.
void PlaceStart(const RECT& rc, double zoom, const LinkEndShape& q, LinkRoute& route) {
  const LONG l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
  const double hw = HalfWidth(q), hh = HalfHeight(q);
  auto sideways = [&] {
    // rc.left/top is the start point; with the entity spanning 80..120 across at zoom 1 and rc
    // {100, 50, 300, 200}, hw is 20 and the start moves to (120, 50), leaving through the right
    // side.
    route.start = l < r ? POINT{Trunc(l + hw), t} : POINT{Trunc(l - hw), t};
    route.sideStart = l < r ? SIDE_RIGHT : SIDE_LEFT;
  };
  auto vertical = [&](LONG x) {
    route.start = b < t ? POINT{x, Trunc(t - hh)} : POINT{x, Trunc(t + hh)};
    route.sideStart = b < t ? SIDE_ABOVE : SIDE_BELOW;
  };
  // A flat rectangle only allows a move along its one extent; with no extent at all the point
  // stays where it is.
  if (l == r || t == b) {
    if (t == b && l != r) sideways();
    if (l == r && t != b) vertical(l);
    return;
  }
  // Compares with the end point as placed so far: when it lies outside the entity's scaled
  // left..right span, the line leaves sideways.
  const LONG x1 = route.end.x;
  if (x1 <= zoom * q.left || x1 >= zoom * q.right) {
    sideways();
  } else if (q.condition) {
    // A condition is left through its top or bottom corner at rc.left, the x the sideways move
    // treats as its centre.
    vertical(l);
  } else {
    // Otherwise the line leaves straight up or down at the end's x, so the whole route is one
    // vertical segment.
    vertical(x1);
    route.straight = true;
  }
}

// The end point enters q: through its top or bottom when the other end is not beside q, else sideways.
void PlaceEnd(const RECT& rc, double zoom, const LinkEndShape& q, LinkRoute& route) {
  const LONG l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
  const double hw = HalfWidth(q), hh = HalfHeight(q);
  auto sideways = [&](LONG y) {
    // rc.right/bottom is the end point; sideways it moves hw back toward the start and enters
    // through the near side, which is SIDE_LEFT when the line runs rightward.
    route.end = l < r ? POINT{Trunc(r - hw), y} : POINT{Trunc(r + hw), y};
    route.sideEnd = l < r ? SIDE_LEFT : SIDE_RIGHT;
  };
  auto vertical = [&] {
    route.end = b < t ? POINT{r, Trunc(b + hh)} : POINT{r, Trunc(b - hh)};
    route.sideEnd = b < t ? SIDE_BELOW : SIDE_ABOVE;
  };
  if (l == r || t == b) {
    if (t == b && l != r) sideways(b);
    if (l == r && t != b) vertical();
    return;
  }
  // Uses the start's y as placed so far; outside the entity's scaled top..bottom span the line
  // enters from above or below.
  const LONG y0 = route.start.y;
  if (y0 <= zoom * q.top || y0 >= zoom * q.bottom) {
    vertical();
  } else if (q.condition) {
    sideways(b);
  } else {
    sideways(y0);
    // Start and end share a row, so the route is one horizontal segment.
    route.straight = true;
  }
}

void Place(const RECT& rc, double zoom, const LinkEndShape* q, LinkRoute& route) {
  // A null end keeps the rectangle's corner; an end whose point is neither start nor end is
  // ignored.
  if (!q) return;
  if (q->point == LINK_POINT_START) PlaceStart(rc, zoom, *q, route);
  if (q->point == LINK_POINT_END) PlaceEnd(rc, zoom, *q, route);
}

bool Contains(const LinkEndShape* q, double zoom, LONG x0, LONG y0, LONG x1, LONG y1) {
  return q && zoom * q->left <= x0 && zoom * q->right >= x1 && zoom * q->top <= y0 && zoom * q->bottom >= y1;
}

}  // namespace

LinkRoute PlaceLinkEnds(const RECT& rc, double zoom, const LinkEndShape* from, const LinkEndShape* to) {
  LinkRoute route;
  route.start = {rc.left, rc.top};
  route.end = {rc.right, rc.bottom};
  // The to end is placed first, so an end placed afterwards for from reads the other point where
  // it has already moved.
  Place(rc, zoom, to, route);
  Place(rc, zoom, from, route);
  return route;
}

bool RouteInsideEnd(const LinkRoute& route, double zoom, const LinkEndShape* from, const LinkEndShape* to) {
  // Normalised bounds of the placed line, checked against each end entity scaled by the line's
  // zoom.
  const LONG x0 = std::min(route.start.x, route.end.x), x1 = std::max(route.start.x, route.end.x);
  const LONG y0 = std::min(route.start.y, route.end.y), y1 = std::max(route.start.y, route.end.y);
  return Contains(from, zoom, x0, y0, x1, y1) || Contains(to, zoom, x0, y0, x1, y1);
}

int RoutePolyline(const RECT& rc, const LinkRoute& route, POINT out[4]) {
  out[0] = route.start;
  // A flat rectangle or a straight route gives a single segment.
  if (rc.left == rc.right || rc.top == rc.bottom || route.straight) {
    out[1] = route.end;
    return 2;
  }
  // For start (120, 50) and end (300, 170) in a rightward, downward rectangle, the points are
  // (120,50), (295,50), (300,55) and (300,170): a horizontal leg stopping 5 short, a 5 by 5
  // chamfer, then a vertical leg.
  const LONG dx = rc.left < rc.right ? -5 : 5;
  const LONG dy = rc.bottom >= rc.top ? 5 : -5;
  out[1] = {route.end.x + dx, route.start.y};
  out[2] = {route.end.x, route.start.y + dy};
  out[3] = route.end;
  return 4;
}

// With s = 4, SIDE_RIGHT and the tip at (10, 10), the base corners are (18, 6) and (18, 14); side
// 0 or any unknown side fills only out[0] and returns false.
bool ArrowHead(POINT tip, int side, int s, POINT out[3]) {
  out[0] = tip;
  switch (side) {
    case SIDE_RIGHT: out[1] = {tip.x + 2 * s, tip.y - s}; out[2] = {tip.x + 2 * s, tip.y + s}; return true;
    case SIDE_LEFT: out[1] = {tip.x - 2 * s, tip.y - s}; out[2] = {tip.x - 2 * s, tip.y + s}; return true;
    case SIDE_BELOW: out[1] = {tip.x - s, tip.y + 2 * s}; out[2] = {tip.x + s, tip.y + 2 * s}; return true;
    case SIDE_ABOVE: out[1] = {tip.x - s, tip.y - 2 * s}; out[2] = {tip.x + s, tip.y - 2 * s}; return true;
    default: return false;
  }
}

}  // namespace diagram
}  // namespace SkyvaneLib
