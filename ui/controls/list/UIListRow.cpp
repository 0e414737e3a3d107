/*
 * Implements what text rows and container rows share, compiled for both bases at the end. A row
 * keeps its index and owner; selecting it through Select tells the owner with
 * SelectItem(m_iIndex), and hiding a selected row calls SelectItem(-1). DoRowMouseEvent is called
 * from the label row's DoEvent, which falls back to its base when it returns false. Background and
 * text colours follow one precedence: disabled over selected over hot over normal.
 */
#include "ui/controls/list/UIListRow.h"

#include <cstring>

#include "ui/controls/UIControlState.h"
#include "ui/controls/UIControlValues.h"
#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

template <class Base>
UINT CListRowBase<Base>::GetControlFlags() const {
  // Asking for Return lets VK_RETURN reach the row for DoRowActivateEvent.
  return UIFLAG_WANTRETURN;
}

template <class Base>
bool CListRowBase<Base>::Activate() {
  // Calls CControlUI::Activate directly rather than Base's; "itemactivate" is sent only when that
  // succeeds.
  if (!CControlUI::Activate()) return false;
  if (this->m_pManager != nullptr) this->m_pManager->SendNotify(this, "itemactivate");
  return true;
}

template <class Base>
void CListRowBase<Base>::SetVisible(bool bVisible) {
  Base::SetVisible(bVisible);
  // A hidden row gives up the selection, without a notification.
  if (!this->IsVisible() && m_bSelected) {
    m_bSelected = false;
    if (m_pOwner != nullptr) m_pOwner->SelectItem(-1);
  }
}

template <class Base>
void CListRowBase<Base>::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Disabling clears the hot state, so a disabled row is not left drawn as hot.
  if (!this->IsEnabled()) m_uButtonState = 0;
}

template <class Base>
void CListRowBase<Base>::SetAttribute(const char* pstrName, const char* pstrValue) {
  if (pstrName == nullptr || pstrValue == nullptr) return;
  // Whatever the value says.
  if (strcmp(pstrName, "selected") == 0)
    Select();
  else
    Base::SetAttribute(pstrName, pstrValue);
}

template <class Base>
int CListRowBase<Base>::GetIndex() const {
  return m_iIndex;
}

template <class Base>
void CListRowBase<Base>::SetIndex(int iIndex) {
  m_iIndex = iIndex;
}

template <class Base>
IListOwnerUI* CListRowBase<Base>::GetOwner() {
  return m_pOwner;
}

template <class Base>
void CListRowBase<Base>::SetOwner(CControlUI* pOwner) {
  // The owner is found through GetInterface("IListOwner"); a control that gives no answer leaves
  // m_pOwner null, and the row then paints no background.
  m_pOwner = pOwner != nullptr ? static_cast<IListOwnerUI*>(pOwner->GetInterface("IListOwner")) : nullptr;
}

template <class Base>
bool CListRowBase<Base>::IsSelected() const {
  return m_bSelected;
}

template <class Base>
bool CListRowBase<Base>::Select(bool bSelect) {
  // A disabled row cannot change its selection and reports false.
  if (!this->IsEnabled()) return false;
  // Asking for the state already held counts as success, with no repaint.
  if (bSelect == m_bSelected) return true;
  m_bSelected = bSelect;
  // Only selecting tells the owner; deselecting just clears the flag and repaints.
  if (bSelect && m_pOwner != nullptr) m_pOwner->SelectItem(m_iIndex);
  Invalidate();
  return true;
}

template <class Base>
bool CListRowBase<Base>::IsExpanded() const {
  return false;
}

template <class Base>
bool CListRowBase<Base>::Expand(bool) {
  return false;
}

template <class Base>
bool CListRowBase<Base>::IsHot() const {
  return (m_uButtonState & UISTATE_HOT) != 0;
}

template <class Base>
void CListRowBase<Base>::Invalidate() {
  // A hidden row asks for no repaint.
  if (!this->IsVisible()) return;
  CControlUI* pParent = this->GetParent();
  auto* pContainer = pParent != nullptr ? static_cast<CContainerUI*>(pParent->GetInterface("Container")) : nullptr;
  // Without a container parent the control's own Invalidate is used.
  if (pContainer == nullptr) {
    CControlUI::Invalidate();
    return;
  }
  // The parent's client area is its rectangle less insets and visible scroll bars, e.g. width
  // 0–200 with inset 2 and a 16-wide vertical bar gives 2–182.
  RECT rc = pContainer->GetPos();
  const RECT rcInset = pContainer->GetInset();
  rc.left += rcInset.left;
  rc.top += rcInset.top;
  rc.right -= rcInset.right;
  rc.bottom -= rcInset.bottom;
  CScrollBarUI* pVertical = pContainer->GetVerticalScrollBar();
  if (pVertical != nullptr && pVertical->IsVisible()) rc.right -= pVertical->GetFixedWidth();
  CScrollBarUI* pHorizontal = pContainer->GetHorizontalScrollBar();
  if (pHorizontal != nullptr && pHorizontal->IsVisible()) rc.bottom -= pHorizontal->GetFixedHeight();
  RECT rcInvalidate;
  // A row scrolled wholly out of the client area is not repainted.
  if (!UIIntersectRect(&rcInvalidate, &this->m_rcItem, &rc)) return;
  // Each further ancestor narrows the area; if any ancestor has no overlap, nothing is repainted.
  for (CControlUI* p = pParent->GetParent(); p != nullptr; p = p->GetParent()) {
    const RECT rcTemp = rcInvalidate;
    const RECT& rcAncestor = p->GetPos();
    if (!UIIntersectRect(&rcInvalidate, &rcTemp, &rcAncestor)) return;
  }
  if (this->m_pManager != nullptr) this->m_pManager->Invalidate(rcInvalidate);
}

template <class Base>
void CListRowBase<Base>::DrawItemBk(HDC hDC, const RECT& rcItem) {
  if (m_pOwner == nullptr) return;
  TListInfoUI* pInfo = m_pOwner->GetListInfo();
  // Index -1 gives -1 % 2 == -1, so an unplaced row counts as odd.
  const bool bEven = m_iIndex % 2 == 0;
  const bool bEnabled = this->IsEnabled();
  // Later assignments win, giving disabled over selected over hot over the even-row colour; odd
  // rows start with no fill.
  DWORD dwBkColor = bEven ? pInfo->dwBkColor : 0;
  if (IsHot()) dwBkColor = pInfo->dwHotBkColor;
  if (m_bSelected) dwBkColor = pInfo->dwSelectedBkColor;
  if (!bEnabled) dwBkColor = pInfo->dwDisabledBkColor;
  // A colour of 0 means no fill.
  if (dwBkColor != 0) CRenderEngine::DrawColor(hDC, rcItem, this->GetAdjustColor(dwBkColor), 255);

  // When UIDrawImageOnce reports a state image drawn, painting stops there, with no background
  // image and no bottom line.
  if (!bEnabled && UIDrawImageOnce(this, hDC, pInfo->sDisabledImage)) return;
  if (m_bSelected && UIDrawImageOnce(this, hDC, pInfo->sSelectedImage)) return;
  if (IsHot() && UIDrawImageOnce(this, hDC, pInfo->sHotImage)) return;

  // A row with its own background image shows it on even rows only, and never the shared one.
  CStdString& sOwnBkImage = this->m_sBkImage;
  if (!sOwnBkImage.IsEmpty() && bEven) UIDrawImageOnce(this, hDC, sOwnBkImage);
  // The shared background image also ends painting when drawn; the row's own image does not, so
  // the line still follows it.
  if (sOwnBkImage.IsEmpty() && UIDrawImageOnce(this, hDC, pInfo->sBkImage)) return;

  if (pInfo->dwLineColor != 0) {
    // A one-pixel line along the bottom pixel row of the item.
    const RECT rcLine = {rcItem.left, rcItem.bottom - 1, rcItem.right, rcItem.bottom - 1};
    CRenderEngine::DrawLine(hDC, rcLine, 1, this->GetAdjustColor(pInfo->dwLineColor));
  }
}

template <class Base>
DWORD CListRowBase<Base>::RowTextColor(const TListInfoUI* pInfo) const {
  // Same precedence as the background colour.
  DWORD dwColor = pInfo->dwTextColor;
  if (IsHot()) dwColor = pInfo->dwHotTextColor;
  if (m_bSelected) dwColor = pInfo->dwSelectedTextColor;
  if (!this->IsEnabled()) dwColor = pInfo->dwDisabledTextColor;
  return dwColor;
}

template <class Base>
bool CListRowBase<Base>::DoRowActivateEvent(tagTEventUI& event) {
  // A double click is taken even on a disabled row, though only an enabled row activates.
  if (event.Type == UIEVENT_DBLCLICK) {
    if (this->IsEnabled()) {
      Activate();
      Invalidate();
    }
    return true;
  }
  // Return on a disabled row is not taken and falls through to the caller.
  if (event.Type == UIEVENT_KEYDOWN && this->IsEnabled() && event.chKey == VK_RETURN) {
    Activate();
    Invalidate();
    return true;
  }
  return false;
}

template <class Base>
bool CListRowBase<Base>::DoRowMouseEvent(tagTEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
      // Presses on a disabled row are swallowed without selecting or notifying.
      if (!this->IsEnabled()) return true;
      // "itemclick" goes out before Select, so a handler still sees the previous selection.
      if (this->m_pManager != nullptr) this->m_pManager->SendNotify(this, "itemclick");
      Select();
      Invalidate();
      return true;
    case UIEVENT_MOUSEENTER:
      if (!this->IsEnabled()) return true;
      m_uButtonState |= UISTATE_HOT;
      Invalidate();
      return true;
    case UIEVENT_MOUSELEAVE:
      // Leaving a row that is not hot changes nothing but is still taken.
      if (!IsHot()) return true;
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
      return true;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP:
      return true;
    default:
      return false;
  }
}

// The two bases used by the rows, matching the extern declarations in the header.
template class CListRowBase<CControlUI>;
template class CListRowBase<CContainerUI>;

}  // namespace SkyvaneLib
