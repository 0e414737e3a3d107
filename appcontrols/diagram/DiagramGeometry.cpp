/*
 * Provides the geometry the diagram needs as pure functions over Windows RECT, POINT and SIZE:
 * rectangle tests, marker squares, hit codes, segment tests and title rectangles. Hit testing
 * first rejects distant points with BeyondReach. It then checks the marker squares from
 * MarkerRect, and finally the body, which is a rectangle region or a line. Lines are tested
 * against the exact pixels a DDA walk would produce, in closed form through Dda. Only
 * DiamondMeetsRect depends on GDI, through a temporary polygon region.
 */
#include "appcontrols/diagram/DiagramGeometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "plat/gdi.h"

namespace SkyvaneLib {
namespace diagram {

RECT Normalized(const RECT& rc) {
  return {std::min(rc.left, rc.right), std::min(rc.top, rc.bottom), std::max(rc.left, rc.right),
          std::max(rc.top, rc.bottom)};
}

bool InRectRegion(POINT p, const RECT& rc) {
  const RECT r = Normalized(rc);
  // The test is half-open: a point on the right or bottom edge is outside.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool RectsIntersect(const RECT& a, const RECT& b) {
  if (a.left >= a.right || a.top >= a.bottom || b.left >= b.right || b.top >= b.bottom) return false;
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

RECT MarkerRect(int hitCode, const RECT& rc, SIZE marker) {
  // For example, rc {0, 0, 10, 20} with a 6 x 6 marker and HIT_TOPMIDDLE puts the centre at (5, 0)
  // and gives the square {2, -3, 8, 3}.
  const LONG midX = rc.left + (rc.right - rc.left) / 2;
  const LONG midY = rc.top + (rc.bottom - rc.top) / 2;
  POINT c;
  switch (hitCode) {
    case HIT_TOPLEFT: c = {rc.left, rc.top}; break;
    case HIT_TOPMIDDLE: c = {midX, rc.top}; break;
    case HIT_TOPRIGHT: c = {rc.right, rc.top}; break;
    case HIT_BOTTOMLEFT: c = {rc.left, rc.bottom}; break;
    case HIT_BOTTOMMIDDLE: c = {midX, rc.bottom}; break;
    case HIT_BOTTOMRIGHT: c = {rc.right, rc.bottom}; break;
    case HIT_LEFTMIDDLE: c = {rc.left, midY}; break;
    case HIT_RIGHTMIDDLE: c = {rc.right, midY}; break;
    default: return RECT{0, 0, 0, 0};
  }
  // An odd marker size is halved down, so a 7-wide marker gives a square 6 wide.
  const LONG hx = marker.cx / 2, hy = marker.cy / 2;
  return {c.x - hx, c.y - hy, c.x + hx, c.y + hy};
}

namespace {

// The DDA of a segment in closed form. The walk steps the major axis once per point; after i steps the minor
// axis has stepped floor((2 * minor * i + major - 1) / (2 * major)) times, which is where the error term of
// the iterative walk changes sign.
struct Dda {
  int64_t x0, y0, ax, ay, sx, sy;
  bool xMajor;
  int64_t count;  // points enumerated: the major distance

  Dda(POINT a, POINT b)
      : x0(a.x), y0(a.y), ax(std::llabs(int64_t(b.x) - a.x)), ay(std::llabs(int64_t(b.y) - a.y)),
        sx(a.x < b.x ? 1 : -1), sy(a.y < b.y ? 1 : -1), xMajor(ax >= ay), count(std::max(ax, ay)) {}

  int64_t Minor(int64_t i) const {
    // The product 2 * minor * i can exceed 64 bits for far-apart coordinates, so it is computed in
    // 128 bits. Callers only get here with count > 0, so major is never zero.
    const __int128 major = xMajor ? ax : ay, minor = xMajor ? ay : ax;
    // For example, from (0, 0) to (5, 2), x is the major axis and Minor(i) = (4i + 4) / 10 gives
    // 0, 0, 1, 1, 2. The points are (0,0), (1,0), (2,1), (3,1) and (4,2), and (5,2) itself is not
    // among them.
    return static_cast<int64_t>((2 * minor * i + major - 1) / (2 * major));
  }
  // Major and minor coordinate of point i.
  int64_t MajorAt(int64_t i) const { return xMajor ? x0 + sx * i : y0 + sy * i; }
  int64_t MinorAt(int64_t i) const { return xMajor ? y0 + sy * Minor(i) : x0 + sx * Minor(i); }
  // The step indexes (clipped to the walk) whose major coordinate lies in [lo, hi]; false when none.
  bool StepsWithMajorIn(int64_t lo, int64_t hi, int64_t& first, int64_t& last) const {
    const int64_t origin = xMajor ? x0 : y0, step = xMajor ? sx : sy;
    // The step is ±1, so the major coordinate origin + step * i lies in [lo, hi] exactly for i
    // between these two values. A negative step reverses their order.
    int64_t a = (lo - origin) * step, b = (hi - origin) * step;
    if (a > b) std::swap(a, b);
    first = std::max<int64_t>(a, 0);
    last = std::min<int64_t>(b, count - 1);
    return first <= last;
  }
};

}  // namespace

bool NearSegment(POINT p, POINT a, POINT b) {
  const Dda d(a, b);
  // A zero-length segment enumerates no points, as LineDDA does, so it is never near anything.
  if (d.count == 0) return false;
  const int64_t pMajor = d.xMajor ? p.x : p.y, pMinor = d.xMajor ? p.y : p.x;
  int64_t first, last;
  // Only steps whose major coordinate is within one of p can qualify. There are at most three of
  // them, which keeps the test constant-time.
  if (!d.StepsWithMajorIn(pMajor - 1, pMajor + 1, first, last)) return false;
  for (int64_t i = first; i <= last; ++i) {
    if (std::llabs(d.MinorAt(i) - pMinor) <= 1) return true;
  }
  return false;
}

bool SegmentMeetsRect(POINT a, POINT b, const RECT& rc) {
  const RECT r = Normalized(rc);
  const Dda d(a, b);
  if (d.count == 0 || r.left >= r.right || r.top >= r.bottom) return false;
  // The right and bottom edges are excluded, so the inclusive ranges end one below them.
  const int64_t majorLo = d.xMajor ? r.left : r.top, majorHi = (d.xMajor ? r.right : r.bottom) - 1;
  const int64_t minorLo = d.xMajor ? r.top : r.left, minorHi = (d.xMajor ? r.bottom : r.right) - 1;
  int64_t first, last;
  if (!d.StepsWithMajorIn(majorLo, majorHi, first, last)) return false;
  // The minor coordinate moves by at most one per step, so it takes every value between its two ends.
  const int64_t m0 = d.MinorAt(first), m1 = d.MinorAt(last);
  // The two ranges are intersected: the minor values reached within the clipped steps against the
  // rectangle's minor span.
  return std::max(std::min(m0, m1), minorLo) <= std::min(std::max(m0, m1), minorHi);
}

void ElbowOfRect(const RECT& rc, POINT out[4]) {
  // The first leg stops 5 short of the right edge and the last starts 5 below the top, for example
  // (0,0), (95,0), (100,5), (100,50) for {0, 0, 100, 50}. When left equals right, xm lands 5
  // beyond the right edge.
  const LONG xm = rc.left < rc.right ? rc.right - 5 : rc.right + 5;
  const LONG ym = rc.bottom >= rc.top ? rc.top + 5 : rc.top - 5;
  out[0] = {rc.left, rc.top};
  out[1] = {xm, rc.top};
  out[2] = {rc.right, ym};
  out[3] = {rc.right, rc.bottom};
}

bool NearElbow(POINT p, const RECT& rc) {
  POINT pts[4];
  ElbowOfRect(rc, pts);
  // Each segment leaves out its end point, but the next segment starts there. Only the final
  // corner (right, bottom) is left out, and in LineHitCode the end marker covers that corner.
  for (int i = 0; i < 3; ++i) {
    if (NearSegment(p, pts[i], pts[i + 1])) return true;
  }
  return false;
}

namespace {

// Every marker square, the body and the one-pixel reach of a line lie within the rectangle widened by half a
// marker (and at least one pixel, plus the 5 pixels an elbow may overshoot a narrow rectangle by): a point
// outside it hits nothing, which settles most of an editor's scan.
bool BeyondReach(POINT p, const RECT& rc, SIZE marker, LONG overshoot = 0) {
  const RECT r = Normalized(rc);
  // At least one pixel of reach is always allowed, so a zero or one-pixel marker still leaves room
  // for the near-line test.
  const LONG hx = std::max<LONG>(std::abs(marker.cx / 2), 1) + overshoot;
  const LONG hy = std::max<LONG>(std::abs(marker.cy / 2), 1) + overshoot;
  return p.x < r.left - hx || p.x > r.right + hx || p.y < r.top - hy || p.y > r.bottom + hy;
}

}  // namespace

int ShapeHitCode(POINT p, const RECT& rc, SIZE marker) {
  if (BeyondReach(p, rc, marker)) return HIT_NONE;
  // Counting down means that when markers overlap on a small rectangle, the higher code wins. The
  // body is tested only after all the markers.
  for (int code = HIT_RIGHTMIDDLE; code >= HIT_TOPLEFT; --code) {
    if (InRectRegion(p, MarkerRect(code, rc, marker))) return code;
  }
  return InRectRegion(p, rc) ? HIT_BODY : HIT_NONE;
}

int LineHitCode(POINT p, const RECT& rc, SIZE marker, bool elbow) {
  if (BeyondReach(p, rc, marker, elbow ? 5 : 0)) return HIT_NONE;
  // The end marker is tested before the start marker, so on a short line where the two overlap, a
  // drag picks the end.
  if (InRectRegion(p, MarkerRect(HIT_BOTTOMRIGHT, rc, marker))) return HIT_BOTTOMRIGHT;
  if (InRectRegion(p, MarkerRect(HIT_TOPLEFT, rc, marker))) return HIT_TOPLEFT;
  // A line that is flat in either direction is tested as the straight segment, because its elbow
  // would be degenerate.
  const bool onLine = elbow && rc.right != rc.left && rc.bottom != rc.top
                          ? NearElbow(p, rc)
                          : NearSegment(p, {rc.left, rc.top}, {rc.right, rc.bottom});
  return onLine ? HIT_BODY : HIT_NONE;
}

bool DiamondMeetsRect(const RECT& shape, const RECT& band) {
  const LONG midX = shape.left + (shape.right - shape.left) / 2;
  const LONG midY = shape.top + (shape.bottom - shape.top) / 2;
  const POINT pts[4] = {{shape.left, midY}, {midX, shape.top}, {shape.right, midY}, {midX, shape.bottom}};
  // Fill mode 1 is ALTERNATE. If the region cannot be created, the answer is "no overlap".
  HRGN rgn = CreatePolygonRgn(pts, 4, 1);
  if (!rgn) return false;
  const bool meets = RectInRegion(rgn, &band) != FALSE;
  DeleteObject(rgn);
  return meets;
}

void ConstrainRect(double& left, double& top, double& right, double& bottom, SIZE minimum, SIZE maximum) {
  // The width is taken from the truncated edges. For example, left 10.7 and right 15.2 give 15 -
  // 10 = 5, and with a minimum of 8 the right edge moves to 18.7.
  auto width = [&] { return static_cast<long long>(right) - static_cast<long long>(left); };
  auto height = [&] { return static_cast<long long>(bottom) - static_cast<long long>(top); };
  if (minimum.cx != -1 && width() < minimum.cx) right = left + minimum.cx;
  if (minimum.cy != -1 && height() < minimum.cy) bottom = top + minimum.cy;
  // The maximum is applied after the minimum, so when a minimum exceeds a maximum, the maximum
  // wins.
  if (maximum.cx != -1 && width() > maximum.cx) right = left + maximum.cx;
  if (maximum.cy != -1 && height() > maximum.cy) bottom = top + maximum.cy;
}

// Negative values truncate toward zero after the shift, so -2.7 becomes -2.
int Rounded(double value) { return static_cast<int>(value + 0.5); }

RECT ScaledRect(double left, double top, double right, double bottom, double zoom) {
  // Each edge is rounded on its own, so the drawn width can differ by one from the rounded scaled
  // width.
  return {Rounded(left * zoom), Rounded(top * zoom), Rounded(right * zoom), Rounded(bottom * zoom)};
}

RECT ConditionTitleRect(const RECT& rc) {
  // The result keeps the middle half in each direction. For example, a 100 x 40 rectangle is inset
  // by 25 on the sides and 10 on the top and bottom.
  const LONG qx = (rc.right - rc.left) / 4, qy = (rc.bottom - rc.top) / 4;
  return {rc.left + qx, rc.top + qy, rc.right - qx, rc.bottom - qy};
}

RECT BoxTitleRect(const RECT& rc, double zoom, int markerWidth) {
  // For example, a marker width of 8 at zoom 1.5 gives a = 12, so the title is inset 12 on the
  // sides and 6 on the top and bottom.
  const int a = Rounded(markerWidth * zoom);
  return {rc.left + a, rc.top + a / 2, rc.right - a, rc.bottom - a / 2};
}

RECT LineTitleRect(POINT a, POINT b, double zoom, int markerWidth, size_t chars) {
  const LONG x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const LONG y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  const int gap = Rounded(markerWidth * zoom * 0.5);
  const int glyph = Rounded(zoom * 14);
  // A horizontal line gets one glyph height, plus the gap, above it.
  if (a.y == b.y) return {x0, y0 - gap - glyph, x1, y1};
  // For example, at zoom 1 with a marker width of 8 and 10 characters, the gap is 4, a glyph is
  // 14, and each side widens by (140 + 4) / 2 = 72. The product is formed in 64 bits so that long
  // titles cannot overflow.
  const auto half = static_cast<LONG>((static_cast<int64_t>(glyph) * static_cast<int64_t>(chars) + gap) / 2);
  return {x0 - half, y0 - gap / 2, x1 + half, y1 + gap / 2};
}

}  // namespace diagram
}  // namespace SkyvaneLib
