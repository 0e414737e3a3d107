/*
 * Constructors and in-place arithmetic for the point, size and rectangle wrappers, working
 * directly on the inherited Windows fields. Join always takes the bounding box, while Union first
 * sets aside a side that IsEmptyRect finds empty, so the two differ when one rectangle is empty.
 */
#include "foundation/Geometry.h"

#include <algorithm>

namespace SkyvaneLib {

namespace {

// A width or height of zero or less counts as empty, so an unnormalized rectangle such as
// (5,0,2,10) is empty too.
bool IsEmptyRect(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

}  // namespace

CPoint::CPoint() { x = y = 0; }
CPoint::CPoint(const POINT& src) {
  x = src.x;
  y = src.y;
}
CPoint::CPoint(int _x, int _y) {
  x = _x;
  y = _y;
}
CPoint::CPoint(LPARAM lParam) {
  x = GET_X_LPARAM(lParam);
  y = GET_Y_LPARAM(lParam);
}

CSize::CSize() { cx = cy = 0; }
CSize::CSize(const SIZE& src) {
  cx = src.cx;
  cy = src.cy;
}
CSize::CSize(const RECT rc) {
  cx = rc.right - rc.left;
  cy = rc.bottom - rc.top;
}
CSize::CSize(int _cx, int _cy) {
  cx = _cx;
  cy = _cy;
}

CRect::CRect() { left = top = right = bottom = 0; }
CRect::CRect(const RECT& src) {
  left = src.left;
  top = src.top;
  right = src.right;
  bottom = src.bottom;
}
CRect::CRect(int _left, int _top, int _right, int _bottom) {
  left = _left;
  top = _top;
  right = _right;
  bottom = _bottom;
}
CRect& CRect::operator=(const RECT& src) {
  left = src.left;
  top = src.top;
  right = src.right;
  bottom = src.bottom;
  return *this;
}

int CRect::GetWidth() const { return right - left; }
int CRect::GetHeight() const { return bottom - top; }
void CRect::Empty() { left = top = right = bottom = 0; }
// Tests for all four coordinates being zero, which differs from emptiness: (3,3,3,3) is empty but
// not null.
bool CRect::IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }

void CRect::Join(const RECT& rc) {
  left = std::min(left, rc.left);
  top = std::min(top, rc.top);
  right = std::max(right, rc.right);
  bottom = std::max(bottom, rc.bottom);
}

// Moves the top-left corner to the origin and keeps the size: (10,20,30,50) becomes (0,0,20,30).
void CRect::ResetOffset() { Offset(-left, -top); }

void CRect::Normalize() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

void CRect::Offset(int cx, int cy) {
  left += cx;
  right += cx;
  top += cy;
  bottom += cy;
}

void CRect::Inflate(int cx, int cy) {
  left -= cx;
  top -= cy;
  right += cx;
  bottom += cy;
}

void CRect::Deflate(int cx, int cy) { Inflate(-cx, -cy); }

void CRect::Union(CRect& rc) {
  // The rules of the system's rectangle union: an empty side is ignored, and two empty ones give all zeros.
  const bool thisEmpty = IsEmptyRect(*this);
  const bool otherEmpty = IsEmptyRect(rc);
  // With this at (0,0,0,0) and rc at (2,2,5,5), the result is a copy of rc, where Join would give
  // (0,0,5,5).
  if (thisEmpty && otherEmpty) {
    Empty();
  } else if (thisEmpty) {
    *this = rc;
  } else if (!otherEmpty) {
    Join(rc);
  }
}

}  // namespace SkyvaneLib
