// The container's plain layout, float placement, tree search and clipped painting.
#include "ui/controls/containers/UIContainer.h"
#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

// The inset is not clamped, so an inset wider than the control gives a rectangle with right below
// left.
RECT CContainerUI::InsetRect() const {
  RECT rc = m_rcItem;
  rc.left += m_rcInset.left;
  rc.top += m_rcInset.top;
  rc.right -= m_rcInset.right;
  rc.bottom -= m_rcInset.bottom;
  return rc;
}

// A bar takes space only while visible, and it takes its fixed width or height, not its present
// position.
RECT CContainerUI::ClientRect() const {
  RECT rc = InsetRect();
  if (m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible())
    rc.right -= m_pVerticalScrollBar->GetFixedWidth();
  if (m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible())
    rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
  return rc;
}

// A float child is placed as a side effect here, so every layout that walks its children through
// this also places the floats.
CControlUI* CContainerUI::ChildToPlace(int iIndex) {
  CControlUI* pControl = OwnItem(iIndex);
  if (pControl == nullptr || !pControl->IsVisible()) return nullptr;
  if (!pControl->IsFloat()) return pControl;
  SetFloatPos(iIndex);
  return nullptr;
}

// Each visible non-float child gets the whole inner rectangle, so such children overlap; the bars
// are not placed here.
void CContainerUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  if (m_items.IsEmpty()) return;
  const RECT rcInner = InsetRect();
  for (int i = 0; i < m_items.GetSize(); i++) {
    if (CControlUI* pControl = ChildToPlace(i)) pControl->SetPos(rcInner);
  }
}

// Example: a container from x 100 to 300 with cx -20 and width 50 gives right 280 and left 230.
void CContainerUI::SetFloatPos(int iIndex) {
  CControlUI* pControl = OwnItem(iIndex);
  if (pControl == nullptr || !pControl->IsVisible() || !pControl->IsFloat()) return;
  const SIZE szXY = pControl->GetFixedXY();
  const int w = pControl->GetFixedWidth();
  const int h = pControl->GetFixedHeight();
  RECT rcCtrl;
  // A negative position counts from the right (bottom) edge.
  if (szXY.cx >= 0) {
    rcCtrl.left = m_rcItem.left + szXY.cx;
    rcCtrl.right = rcCtrl.left + w;
  } else {
    rcCtrl.right = m_rcItem.right + szXY.cx;
    rcCtrl.left = rcCtrl.right - w;
  }
  if (szXY.cy >= 0) {
    rcCtrl.top = m_rcItem.top + szXY.cy;
    rcCtrl.bottom = rcCtrl.top + h;
  } else {
    rcCtrl.bottom = m_rcItem.bottom + szXY.cy;
    rcCtrl.top = rcCtrl.bottom - h;
  }
  if (pControl->IsRelativePos()) {
    const TRelativePosUI rel = pControl->GetRelativePos();
    // A recorded parent width of zero means no earlier pass, so the control is not moved and only
    // the size is recorded.
    const SIZE szParent = {m_rcItem.right - m_rcItem.left, m_rcItem.bottom - m_rcItem.top};
    // Moves and zooms follow the change of the container's size since the previous pass.
    if (rel.szParent.cx != 0) {
      // Percentages of a skin may be as large as its lengths: the products are taken in 64 bits.
      const long long dx = static_cast<long long>(szParent.cx) - rel.szParent.cx;
      const long long dy = static_cast<long long>(szParent.cy) - rel.szParent.cy;
      // Example: with the width going from 200 to 300, dx is 100 and a 50 percent move shifts the
      // left edge by 50.
      rcCtrl.left = UIClampInt(rcCtrl.left + rel.nMoveXPercent * dx / 100);
      rcCtrl.top = UIClampInt(rcCtrl.top + rel.nMoveYPercent * dy / 100);
      rcCtrl.right = UIClampInt(rcCtrl.left + static_cast<long long>(w) + rel.nZoomXPercent * dx / 100);
      rcCtrl.bottom = UIClampInt(rcCtrl.top + static_cast<long long>(h) + rel.nZoomYPercent * dy / 100);
    }
    // The present size is stored so that the next pass measures only the change since this one.
    pControl->SetRelativeParentSize(szParent);
  }
  pControl->SetPos(rcCtrl);
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  const bool bHitTest = (uFlags & UIFIND_HITTEST) != 0;
  const POINT* pt = static_cast<const POINT*>(pData);
  if (bHitTest) {
    // A point outside the container hits nothing in it, not even a float child drawn outside.
    if (!UIPtInRect(&m_rcItem, *pt)) return nullptr;
    // With mouse children disabled, the bars are tried and then the container itself, but never
    // the children.
    if (!m_bMouseChildEnabled) {
      CControlUI* pResult = nullptr;
      if (m_pVerticalScrollBar != nullptr) pResult = m_pVerticalScrollBar->FindControl(Proc, pData, uFlags);
      if (pResult == nullptr && m_pHorizontalScrollBar != nullptr)
        pResult = m_pHorizontalScrollBar->FindControl(Proc, pData, uFlags);
      if (pResult == nullptr) pResult = CControlUI::FindControl(Proc, pData, uFlags);
      return pResult;
    }
  }
  CControlUI* pResult = nullptr;
  // The bars are searched before the children, so a bar lying over content takes the hit.
  if (m_pVerticalScrollBar != nullptr) pResult = m_pVerticalScrollBar->FindControl(Proc, pData, uFlags);
  if (pResult == nullptr && m_pHorizontalScrollBar != nullptr)
    pResult = m_pHorizontalScrollBar->FindControl(Proc, pData, uFlags);
  if (pResult != nullptr) return pResult;

  if ((uFlags & UIFIND_ME_FIRST) != 0) {
    if ((pResult = CControlUI::FindControl(Proc, pData, uFlags)) != nullptr) return pResult;
  }
  const RECT rc = ClientRect();
  const int n = m_items.GetSize();
  const bool bTopFirst = (uFlags & UIFIND_TOP_FIRST) != 0;
  // DoPaint paints in index order, so later children lie on top; top-first reverses the walk so
  // that the topmost child is hit first.
  for (int k = 0; k < n; k++) {
    CControlUI* pControl = OwnItem(bTopFirst ? n - 1 - k : k);
    pResult = pControl->FindControl(Proc, pData, uFlags);
    if (pResult == nullptr) continue;
    // Outside the client area a hit counts only for float controls, which may lie over the inset.
    if (!bHitTest || pResult->IsFloat() || UIPtInRect(&rc, *pt)) return pResult;
  }
  // When no bar and no child matches, the container tests itself.
  return CControlUI::FindControl(Proc, pData, uFlags);
}

namespace {

bool Meets(const RECT& a, const RECT& b) {
  RECT r;
  return UIIntersectRect(&r, &a, &b);
}

}  // namespace

void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT rcTemp;
  // Nothing is painted when the dirty area misses the container; everything below is clipped to
  // the container.
  if (!UIIntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return;
  CRenderClip clip;
  CRenderClip::GenerateClip(hDC, rcTemp, clip);
  CControlUI::DoPaint(hDC, rcPaint);

  if (!m_items.IsEmpty()) {
    const RECT rc = ClientRect();
    // When the dirty area misses the client area, only float children can show, since they may lie
    // over the inset or the bars.
    if (!UIIntersectRect(&rcTemp, &rcPaint, &rc)) {
      for (int i = 0; i < m_items.GetSize(); i++) {
        CControlUI* pControl = OwnItem(i);
        if (!pControl->IsVisible() || !pControl->IsFloat()) continue;
        const RECT& rcChild = pControl->GetPos();
        if (Meets(rcPaint, rcChild) && Meets(m_rcItem, rcChild)) pControl->DoPaint(hDC, rcPaint);
      }
    } else {
      CRenderClip childClip;
      // A second clip narrows non-float children to the part of the client area being painted.
      CRenderClip::GenerateClip(hDC, rcTemp, childClip);
      for (int i = 0; i < m_items.GetSize(); i++) {
        CControlUI* pControl = OwnItem(i);
        if (!pControl->IsVisible()) continue;
        const RECT& rcChild = pControl->GetPos();
        if (!Meets(rcPaint, rcChild)) continue;
        if (pControl->IsFloat()) {
          if (!Meets(m_rcItem, rcChild)) continue;
          // A float child may lie over the inset and the bars: it gets the container's clip.
          CRenderClip::UseOldClipBegin(hDC, childClip);
          pControl->DoPaint(hDC, rcPaint);
          CRenderClip::UseOldClipEnd(hDC, childClip);
        } else if (Meets(rc, rcChild)) {
          pControl->DoPaint(hDC, rcPaint);
        }
      }
    }
  }
  // The bars are painted after the children, so they cover any child that runs under them.
  if (m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible() &&
      Meets(rcPaint, m_pVerticalScrollBar->GetPos()))
    m_pVerticalScrollBar->DoPaint(hDC, rcPaint);
  if (m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible() &&
      Meets(rcPaint, m_pHorizontalScrollBar->GetPos()))
    m_pHorizontalScrollBar->DoPaint(hDC, rcPaint);
}

}  // namespace SkyvaneLib
