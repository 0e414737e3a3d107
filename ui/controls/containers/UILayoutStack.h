// What the vertical and horizontal layouts share of their placement: the first pass that sizes the fixed
// children and counts the stretch ones.
#pragma once
#include "ui/controls/containers/UIContainer.h"

namespace SkyvaneLib {

// A size kept within a child's minimum and maximum; the maximum wins when the two cross.
inline int UIClampSize(int v, int iMin, int iMax) {
  if (v < iMin) v = iMin;
  if (v > iMax) v = iMax;
  return v;
}

struct TLayoutStackUI {
  int nStretch;    // children with no size of their own along the axis
  int nEstimated;  // visible, non-float children
  long long iFixed;  // their sizes and paddings along the axis, with the child padding between them (any
                     // number of children)
  int iCrossMax;   // the largest estimate across the axis (raised to 0, clamped to the child's limits)
};

// First pass over a layout's own visible, non-float children (its child list, not what its container
// interface answers) along y (vertical) or x (horizontal).
TLayoutStackUI UIMeasureStack(const CStdPtrArray& items, int iChildPadding, SIZE szAvailable, bool bHorizontal);

// The share of each stretch child: the free length divided among them, truncated, never below 0.
int UIStretchShare(const TLayoutStackUI& stack, int iAvailable);

// A rectangle whose edges were reckoned in 64 bits.
inline RECT UIMakeRect(long long left, long long top, long long right, long long bottom) {
  return RECT{UIClampInt(left), UIClampInt(top), UIClampInt(right), UIClampInt(bottom)};
}

}  // namespace SkyvaneLib
