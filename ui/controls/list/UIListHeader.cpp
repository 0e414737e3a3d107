/*
 * Sizes the list header: the fixed height, or without one the tallest item's height held to at
 * least the default font height plus 6, and a width that is the sum of its items' estimated
 * widths.
 */
#include "ui/controls/list/UIListHeader.h"

#include <cstring>


namespace SkyvaneLib {

const char* CListHeaderUI::GetClass() const { return "ListHeaderUI"; }

LPVOID CListHeaderUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "ListHeader") == 0) return static_cast<CListHeaderUI*>(this);
  return CHorizontalLayoutUI::GetInterface(pstrName);
}

SIZE CListHeaderUI::EstimateSize(SIZE szAvailable) {
  SIZE cXY = {0, m_cyFixed};
  if (cXY.cy == 0 && m_pManager != nullptr) {
    for (int i = 0; i < m_items.GetSize(); i++) {
      const int cy = OwnItem(i)->EstimateSize(szAvailable).cy;
      if (cy > cXY.cy) cXY.cy = cy;
    }
    // E.g. a font height of 16 gives a floor of 22.
    const int cyMin = m_pManager->GetDefaultFontInfo()->tm.tmHeight + 6;
    if (cXY.cy < cyMin) cXY.cy = cyMin;
  }
  // The width is summed whether or not the height is fixed.
  for (int i = 0; i < m_items.GetSize(); i++) cXY.cx += OwnItem(i)->EstimateSize(szAvailable).cx;
  return cXY;
}

}  // namespace SkyvaneLib
