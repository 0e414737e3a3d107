// How a linkable line is drawn between the entities at its ends, as pure functions of the drawing rectangle:
// where each end leaves or enters its entity, the horizontal leg, chamfer and vertical leg, and the arrow heads.
#pragma once

#include "plat/wintypes.h"

namespace SkyvaneLib {
namespace diagram {

// Which point of the line an end is attached at.
enum LinkPoint : int { LINK_POINT_NONE = 0, LINK_POINT_START = 2, LINK_POINT_END = 7 };

// Arrow heads of a link, and the side of an end point on which the line continues.
enum LinkType : int { LINK_NONE = 0, LINK_START = 16, LINK_END = 32, LINK_BOTH = 15 };
enum LinkSide : int { SIDE_NONE = 0, SIDE_RIGHT = 1, SIDE_LEFT = 2, SIDE_BELOW = 4, SIDE_ABOVE = 8 };

// The link type after a flip: 0 -> 16 -> 32 -> 15 -> 0; any other value -> 0.
int NextLinkType(int linkType);

// An entity at one end of a line: the point of the line attached to it, its rectangle in diagram units, the
// zoom it was last drawn with, and whether it is a condition (the line then meets the diamond's corners).
struct LinkEndShape {
  int point;
  double left, top, right, bottom;
  double zoom;
  bool condition;
};

struct LinkRoute {
  POINT start;  // P0'
  POINT end;    // P1'
  int sideStart = SIDE_NONE;
  int sideEnd = SIDE_NONE;
  bool straight = false;
};

// Moves the two points of the drawing rectangle `rc` (a line drawn at zoom `zoom`) onto the outlines of the
// entities at its ends, the to end first. A null end, or one attached at no point, is not placed.
LinkRoute PlaceLinkEnds(const RECT& rc, double zoom, const LinkEndShape* from, const LinkEndShape* to);

// True when one of the end entities, scaled by the line's zoom, contains the whole placed line: the entities
// overlap and nothing of the line would show.
bool RouteInsideEnd(const LinkRoute& route, double zoom, const LinkEndShape* from, const LinkEndShape* to);

// The polyline drawn for a placed route: one segment (2 points) when the rectangle is flat or the route
// straight, else the elbow (4 points). Returns the number of points.
int RoutePolyline(const RECT& rc, const LinkRoute& route, POINT out[4]);

// The arrow head with its tip at `tip`, its base 2s away on `side`, 2s wide; false (no triangle) for side 0.
bool ArrowHead(POINT tip, int side, int s, POINT out[3]);

}  // namespace diagram
}  // namespace SkyvaneLib
