/*
 * Measures a stack layout's children along one axis in a single pass, giving the fixed length and
 * stretch count that UIStretchShare and the layouts' placement pass work from.
 */
#include "ui/controls/containers/UILayoutStack.h"

namespace SkyvaneLib {

TLayoutStackUI UIMeasureStack(const CStdPtrArray& items, int iChildPadding, SIZE szAvailable, bool bHorizontal) {
  TLayoutStackUI stack = {0, 0, 0, 0};
  for (int i = 0; i < items.GetSize(); i++) {
    CControlUI* pControl = static_cast<CControlUI*>(items.GetAt(i));
    if (!pControl->IsVisible() || pControl->IsFloat()) continue;
    const SIZE sz = pControl->EstimateSize(szAvailable);
    const RECT rcPadding = pControl->GetPadding();
    int size = bHorizontal ? sz.cx : sz.cy;
    // A zero estimate marks a stretch child, which adds only its paddings to iFixed.
    if (size == 0)
      stack.nStretch++;
    else if (bHorizontal)
      size = UIClampSize(size, pControl->GetMinWidth(), pControl->GetMaxWidth());
    else
      size = UIClampSize(size, pControl->GetMinHeight(), pControl->GetMaxHeight());
    stack.iFixed += static_cast<long long>(size) +
                    (bHorizontal ? rcPadding.left + rcPadding.right : rcPadding.top + rcPadding.bottom);
    stack.nEstimated++;
    int cross = bHorizontal ? sz.cy : sz.cx;
    if (cross < 0) cross = 0;
    cross = bHorizontal ? UIClampSize(cross, pControl->GetMinHeight(), pControl->GetMaxHeight())
                        : UIClampSize(cross, pControl->GetMinWidth(), pControl->GetMaxWidth());
    if (cross > stack.iCrossMax) stack.iCrossMax = cross;
  }
  // Gaps go between children only. For example, estimates of 40, 0 and 60 with no paddings and a
  // child padding of 10 give nStretch 1 and iFixed 120.
  stack.iFixed += static_cast<long long>(stack.nEstimated - 1) * iChildPadding;
  return stack;
}

int UIStretchShare(const TLayoutStackUI& stack, int iAvailable) {
  if (stack.nStretch == 0) return 0;
  // With 300 available, that example leaves (300 - 120) / 1 = 180 for the stretch child; a
  // negative free length gives 0.
  const long long share = (iAvailable - stack.iFixed) / stack.nStretch;
  return share < 0 ? 0 : UIClampInt(share);
}

}  // namespace SkyvaneLib
