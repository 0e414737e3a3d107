// Geometry of diagram entities as pure functions: hit codes, selection markers, size constraints, rubber-band
// tests and title rectangles. The entities and the editor call these; tests check them without a DC.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

namespace SkyvaneLib {
namespace diagram {

// Hit codes: the part of an entity (or of the page) under a point; 2 to 9 also name the marker positions.
enum HitCode : int {
  HIT_NONE = 0,
  HIT_BODY = 1,
  HIT_TOPLEFT = 2,
  HIT_TOPMIDDLE = 3,
  HIT_TOPRIGHT = 4,
  HIT_BOTTOMLEFT = 5,
  HIT_BOTTOMMIDDLE = 6,
  HIT_BOTTOMRIGHT = 7,
  HIT_LEFTMIDDLE = 8,
  HIT_RIGHTMIDDLE = 9,
};

// Windows rectangle tests: right and bottom edges excluded, an inverted rectangle taken in order first.
RECT Normalized(const RECT& rc);
bool InRectRegion(POINT p, const RECT& rc);
// Windows IntersectRect: false when either rectangle is empty or inverted.
bool RectsIntersect(const RECT& a, const RECT& b);

// The marker square of hit code 2 to 9 on a rectangle (centres by integer halving); an empty rectangle for any
// other code.
RECT MarkerRect(int hitCode, const RECT& rc, SIZE marker);

// Points of the segment a-b as the Windows LineDDA function enumerates them (the end point excluded).
// NearSegment: some such point lies within one pixel of p in x and in y. SegmentMeetsRect: some such point lies
// in the rectangle's region. Both answer in constant time, whatever the length of the segment.
bool NearSegment(POINT p, POINT a, POINT b);
bool SegmentMeetsRect(POINT a, POINT b, const RECT& rc);

// The elbow a linkable line is drawn as, from its undrawn rectangle: (left, top) to (xm, top) to (right, ym) to
// (right, bottom).
void ElbowOfRect(const RECT& rc, POINT out[4]);
bool NearElbow(POINT p, const RECT& rc);

// Hit codes by family: the closed shapes (markers 9 down to 2 first, then the body), and the two lines (end
// marker, start marker, then the line itself, straight or as the elbow).
int ShapeHitCode(POINT p, const RECT& rc, SIZE marker);
int LineHitCode(POINT p, const RECT& rc, SIZE marker, bool elbow);

// True when the diamond inscribed in `shape` (as a polygon region) and `band` share a pixel.
bool DiamondMeetsRect(const RECT& shape, const RECT& band);

// Size constraints applied to a rectangle held in doubles: the truncated width and height are raised to the
// minimum, then lowered to the maximum, by moving the right and bottom edges; -1 means no limit.
void ConstrainRect(double& left, double& top, double& right, double& bottom, SIZE minimum, SIZE maximum);

// A rectangle in diagram units as drawn at a zoom: each value times the zoom plus 0.5, truncated.
RECT ScaledRect(double left, double top, double right, double bottom, double zoom);
// (int)(value + 0.5): the rounding every drawn length goes through.
int Rounded(double value);

// Title rectangles of the shapes, from the drawing rectangle.
RECT ConditionTitleRect(const RECT& rc);
RECT BoxTitleRect(const RECT& rc, double zoom, int markerWidth);
// Title of a line from a to b: above a horizontal line, else centred on it and widened for `chars` characters.
RECT LineTitleRect(POINT a, POINT b, double zoom, int markerWidth, size_t chars);

}  // namespace diagram
}  // namespace SkyvaneLib
