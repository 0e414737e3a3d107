/*
 * Lays out the horizontal layout's children in two passes. First, UIMeasureStack sizes the fixed
 * children and counts the stretch ones. Then PlaceChildren walks the children left to right,
 * giving each fixed child its clamped estimate and each stretch child an equal share of the free
 * width. Heights fill the client area unless a child has a fixed height of its own. The drag band
 * and the separator attributes come from CStackLayoutUI.
 */
#include "ui/controls/containers/UIHorizontalLayout.h"

#include <cstring>

#include "ui/controls/scrollbar/UIScrollBar.h"

namespace SkyvaneLib {

CHorizontalLayoutUI::CHorizontalLayoutUI() : CStackLayoutUI(true) {}

const char* CHorizontalLayoutUI::GetClass() const { return "HorizontalLayoutUI"; }

LPVOID CHorizontalLayoutUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "HorizontalLayout") == 0)
    return static_cast<CHorizontalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  // With no children there is nothing to measure, but the scroll bars are still updated, here
  // against the inset rectangle.
  if (m_items.IsEmpty()) {
    ProcessScrollBar(InsetRect(), 0, 0);
    return;
  }
  rc = ClientRect();
  SIZE szAvailable = {rc.right - rc.left, rc.bottom - rc.top};
  // A visible horizontal bar widens the width offered to the children by its scroll range, so they
  // are laid out across the whole scrolled width.
  if (m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible())
    szAvailable.cx = UIClampInt(static_cast<long long>(szAvailable.cx) + m_pHorizontalScrollBar->GetScrollRange());
  PlaceChildren(rc, szAvailable, UIMeasureStack(m_items, m_iChildPadding, szAvailable, true));
  // No needed width is gathered: the horizontal bar keeps its own range.
  ProcessScrollBar(rc, 0, 0);
}

// Running positions and lengths are reckoned in 64 bits: they add up over any number of children.
void CHorizontalLayoutUI::PlaceChildren(const RECT& rc, SIZE szAvailable, const TLayoutStackUI& stack) {
  const int cxShare = UIStretchShare(stack, szAvailable.cx);
  long long iPosX = rc.left;
  if (m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible())
    iPosX -= m_pHorizontalScrollBar->GetScrollPos();
  long long cxRemaining = szAvailable.cx;
  long long cxFixedRemaining = stack.iFixed;
  int nStretch = 0;
  for (int i = 0; i < m_items.GetSize(); i++) {
    CControlUI* pControl = ChildToPlace(i);
    if (pControl == nullptr) continue;
    const RECT rcPadding = pControl->GetPadding();
    cxRemaining -= rcPadding.left;
    SIZE sz = pControl->EstimateSize(SIZE{UIClampInt(cxRemaining), szAvailable.cy});
    if (sz.cx == 0) {
      // Only the last stretch child takes what is left rather than the truncated share. With no
      // paddings, a width of 301, one fixed child of 100 and two stretch children, the share is
      // 100 and the last child gets 101.
      long long cx = ++nStretch == stack.nStretch ? cxRemaining - rcPadding.right - cxFixedRemaining : cxShare;
      if (cx < 0) cx = 0;
      sz.cx = UIClampSize(UIClampInt(cx), pControl->GetMinWidth(), pControl->GetMaxWidth());
    } else {
      sz.cx = UIClampSize(sz.cx, pControl->GetMinWidth(), pControl->GetMaxWidth());
      cxFixedRemaining -= sz.cx;
    }
    sz.cy = pControl->GetFixedHeight();
    // A child without a fixed height fills the client height less its top and bottom padding; a
    // negative result becomes 0 before clamping.
    if (sz.cy == 0) sz.cy = rc.bottom - rc.top - rcPadding.top - rcPadding.bottom;
    if (sz.cy < 0) sz.cy = 0;
    sz.cy = UIClampSize(sz.cy, pControl->GetMinHeight(), pControl->GetMaxHeight());

    const long long left = iPosX + rcPadding.left;
    const long long top = static_cast<long long>(rc.top) + rcPadding.top;
    pControl->SetPos(UIMakeRect(left, top, left + sz.cx + rcPadding.right, top + sz.cy));
    iPosX += static_cast<long long>(rcPadding.left) + sz.cx + rcPadding.right + m_iChildPadding;
    cxRemaining -= static_cast<long long>(sz.cx) + rcPadding.right + m_iChildPadding;
  }
}

void CHorizontalLayoutUI::SetSepWidth(int iWidth) { m_iSepSize = iWidth; }
int CHorizontalLayoutUI::GetSepWidth() const { return m_iSepSize; }

void CHorizontalLayoutUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  if (pstrName == nullptr || pstrValue == nullptr) return;
  // Null names or values are ignored; "sepwidth" and "sepimm" set the drag band, and every other
  // name goes to the container.
  if (!SetSeparatorAttribute(pstrName, pstrValue, "sepwidth")) CContainerUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace SkyvaneLib
