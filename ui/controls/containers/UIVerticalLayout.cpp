/*
 * Lays out the vertical layout's children top to bottom in two passes. UIMeasureStack sizes the
 * fixed children and counts the stretch ones. PlaceChildren then gives each fixed child its
 * clamped estimate and each stretch child an equal share of the free height, and returns the
 * height they cover so SetPos can size the vertical scroll bar. Widths come from ChildWidth. The
 * drag band and the separator attributes come from CStackLayoutUI.
 */
#include "ui/controls/containers/UIVerticalLayout.h"

#include <cstring>

#include "ui/controls/scrollbar/UIScrollBar.h"

namespace SkyvaneLib {

CVerticalLayoutUI::CVerticalLayoutUI() : CStackLayoutUI(false) {}

const char* CVerticalLayoutUI::GetClass() const { return "VerticalLayoutUI"; }

LPVOID CVerticalLayoutUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "VerticalLayout") == 0) return static_cast<CVerticalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

void CVerticalLayoutUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  rc = ClientRect();
  if (m_items.IsEmpty()) {
    ProcessScrollBar(rc, 0, 0);
    return;
  }
  SIZE szAvailable = {rc.right - rc.left, rc.bottom - rc.top};
  // A visible horizontal bar widens the width offered to the children by its scroll range.
  if (m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible())
    szAvailable.cx = UIClampInt(static_cast<long long>(szAvailable.cx) + m_pHorizontalScrollBar->GetScrollRange());
  const TLayoutStackUI stack = UIMeasureStack(m_items, m_iChildPadding, szAvailable, false);
  const long long cyNeeded = PlaceChildren(rc, szAvailable, stack);
  // PlaceChildren counts no gaps, so they are added here. Children of 30 and 40 with no paddings
  // and a child padding of 8 need 78.
  ProcessScrollBar(rc, 0, UIClampInt(cyNeeded + static_cast<long long>(stack.nEstimated - 1) * m_iChildPadding));
}

// Running positions and lengths are reckoned in 64 bits: they add up over any number of children.
long long CVerticalLayoutUI::PlaceChildren(const RECT& rc, SIZE szAvailable, const TLayoutStackUI& stack) {
  const int cyShare = UIStretchShare(stack, szAvailable.cy);
  long long iPosX = rc.left;
  long long iPosY = rc.top;
  // Both scroll positions shift the starting point, so the children move opposite to the scroll.
  if (m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible())
    iPosY -= m_pVerticalScrollBar->GetScrollPos();
  if (m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible())
    iPosX -= m_pHorizontalScrollBar->GetScrollPos();
  long long cyRemaining = szAvailable.cy;
  long long cyFixedRemaining = stack.iFixed;
  int nStretch = 0;
  long long cyNeeded = 0;
  for (int i = 0; i < m_items.GetSize(); i++) {
    CControlUI* pControl = ChildToPlace(i);
    if (pControl == nullptr) continue;
    const RECT rcPadding = pControl->GetPadding();
    cyRemaining -= rcPadding.top;
    // Each child is offered the height still left below it.
    SIZE sz = pControl->EstimateSize(SIZE{szAvailable.cx, UIClampInt(cyRemaining)});
    if (sz.cy == 0) {
      // The last stretch child takes what is left, so truncated shares lose nothing.
      long long cy = ++nStretch == stack.nStretch ? cyRemaining - rcPadding.bottom - cyFixedRemaining : cyShare;
      if (cy < 0) cy = 0;
      sz.cy = UIClampSize(UIClampInt(cy), pControl->GetMinHeight(), pControl->GetMaxHeight());
    } else {
      sz.cy = UIClampSize(sz.cy, pControl->GetMinHeight(), pControl->GetMaxHeight());
      // Fixed heights are taken off cyFixedRemaining, so the last stretch child's length leaves
      // room for the fixed children after it.
      cyFixedRemaining -= sz.cy;
    }
    sz.cx = ChildWidth(pControl, szAvailable, rcPadding);

    const long long left = iPosX + rcPadding.left;
    const long long top = iPosY + rcPadding.top;
    pControl->SetPos(UIMakeRect(left, top, left + sz.cx, top + sz.cy + rcPadding.bottom));
    // The extent counts both paddings; the gap to the next child goes into iPosY only.
    const long long extent = static_cast<long long>(rcPadding.top) + sz.cy + rcPadding.bottom;
    iPosY += extent + m_iChildPadding;
    cyNeeded += extent;
    cyRemaining -= static_cast<long long>(sz.cy) + rcPadding.bottom + m_iChildPadding;
  }
  return cyNeeded;
}

int CVerticalLayoutUI::ChildWidth(CControlUI* pControl, SIZE szAvailable, const RECT& rcPadding) const {
  long long cx = pControl->GetFixedWidth();
  // Without a fixed width, a child spans the available width less its side paddings: 200 with
  // paddings of 5 gives 190. A negative result becomes 0 before clamping.
  if (cx == 0) cx = static_cast<long long>(szAvailable.cx) - rcPadding.left - rcPadding.right;
  if (cx < 0) cx = 0;
  return UIClampSize(UIClampInt(cx), pControl->GetMinWidth(), pControl->GetMaxWidth());
}

// The sign of the height picks the edge of the drag band, as m_iSepSize records.
void CVerticalLayoutUI::SetSepHeight(int iHeight) { m_iSepSize = iHeight; }
int CVerticalLayoutUI::GetSepHeight() const { return m_iSepSize; }

void CVerticalLayoutUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  if (pstrName == nullptr || pstrValue == nullptr) return;
  // Null names or values are ignored; "sepheight" and "sepimm" set the drag band, and other names
  // go to the container.
  if (!SetSeparatorAttribute(pstrName, pstrValue, "sepheight")) CContainerUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace SkyvaneLib
