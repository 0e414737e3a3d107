// The rectangle helpers of the window system.
#include "plat/user.h"

BOOL EqualRect(const RECT* a, const RECT* b) {
  if (!a || !b) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// Left and top edges are inside and right and bottom edges outside, so with left 0 and right 10, x
// 10 is not in the rectangle.
BOOL PtInRect(const RECT* rc, POINT pt) {
  if (!rc) return FALSE;
  return pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

BOOL OffsetRect(LPRECT rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left += dx;
  rc->right += dx;
  rc->top += dy;
  rc->bottom += dy;
  return TRUE;
}

// Positive amounts push each side outward and negative ones pull it inward, with no reordering
// afterwards.
BOOL InflateRect(LPRECT rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left -= dx;
  rc->right += dx;
  rc->top -= dy;
  rc->bottom += dy;
  return TRUE;
}
