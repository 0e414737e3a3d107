/*
 * Keeps one page of the tab layout visible at a time. Adding, inserting and removing pages keep
 * m_iCurSel on the page it named, or move it to page 0 when that page goes. SelectItem shows the
 * chosen page, hides the others and sends "tabselect". SetPos sizes only the selected page.
 */
#include "ui/controls/containers/UITabLayout.h"

#include <cstdlib>
#include <cstring>

#include "ui/controls/containers/UILayoutStack.h"

namespace SkyvaneLib {

CTabLayoutUI::CTabLayoutUI() : m_iCurSel(-1) {}

const char* CTabLayoutUI::GetClass() const { return "TabLayoutUI"; }

LPVOID CTabLayoutUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "TabLayout") == 0) return static_cast<CTabLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

int CTabLayoutUI::GetCurSel() const { return m_iCurSel; }

bool CTabLayoutUI::Add(CControlUI* pControl) {
  if (!CContainerUI::Add(pControl)) return false;
  // The first visible page added while nothing is selected becomes the selection; every other
  // added page is hidden.
  if (m_iCurSel == -1 && pControl->IsVisible())
    m_iCurSel = GetItemIndex(pControl);
  else
    pControl->SetVisible(false);
  return true;
}

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CContainerUI::AddAt(pControl, iIndex)) return false;
  // Inserting at or before the selected index shifts the selection. With pages 0 to 2 and page 1
  // selected, AddAt(p, 0) leaves the selection at 2.
  if (m_iCurSel == -1 && pControl->IsVisible()) {
    m_iCurSel = GetItemIndex(pControl);
  } else if (m_iCurSel != -1 && iIndex <= m_iCurSel) {
    // The selection keeps naming the same page; the new one keeps its own visibility.
    m_iCurSel += 1;
  } else {
    pControl->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl) {
  if (pControl == nullptr) return false;
  // The index must be read before the base Remove, since the control is no longer in the list
  // afterwards.
  const int iIndex = GetItemIndex(pControl);
  if (!CContainerUI::Remove(pControl)) return false;
  if (m_iCurSel == iIndex) {
    // Removing the selected page selects and shows page 0, or leaves no selection when no pages
    // remain. Removing an earlier page moves the selection down by one, for example from 2 to 1.
    if (GetCount() > 0) {
      m_iCurSel = 0;
      GetItemAt(0)->SetVisible(true);
    } else {
      m_iCurSel = -1;
    }
    NeedParentUpdate();
  } else if (m_iCurSel > iIndex) {
    m_iCurSel -= 1;
  }
  return true;
}

bool CTabLayoutUI::RemoveAt(int iIndex) {
  CControlUI* pControl = GetItemAt(iIndex);
  return pControl != nullptr && Remove(pControl);
}

void CTabLayoutUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
  NeedParentUpdate();
}

bool CTabLayoutUI::SelectItem(int iIndex) {
  if (iIndex < 0 || iIndex >= GetCount()) return false;
  // Reselecting the current page reports success without hiding, focusing or notifying.
  if (iIndex == m_iCurSel) return true;
  const int iOldSel = m_iCurSel;
  m_iCurSel = iIndex;
  for (int i = 0; i < GetCount(); i++) {
    CControlUI* pControl = GetItemAt(i);
    if (i == iIndex) {
      pControl->SetVisible(true);
      pControl->SetFocus();
    } else {
      pControl->SetVisible(false);
    }
  }
  NeedParentUpdate();
  if (m_pManager != nullptr) {
    m_pManager->SetNextTabControl();
    // The notification carries the new index in WPARAM and the previous one, -1 when there was
    // none, in LPARAM.
    m_pManager->SendNotify(this, "tabselect", static_cast<WPARAM>(iIndex), static_cast<LPARAM>(iOldSel));
  }
  return true;
}

void CTabLayoutUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  if (pstrName == nullptr || pstrValue == nullptr) return;
  // The value is read as a page index and is also passed on to the container.
  if (strcmp(pstrName, "selectedid") == 0) SelectItem(UIReadInt(pstrValue));
  CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CTabLayoutUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  const RECT rcPage = InsetRect();
  for (int i = 0; i < m_items.GetSize(); i++) {
    CControlUI* pControl = ChildToPlace(i);
    if (pControl == nullptr) continue;
    // Only the selected page is placed; the other pages keep their last rectangles.
    if (i != m_iCurSel) continue;
    const RECT rcPadding = pControl->GetPadding();
    RECT rcArea = rcPage;
    rcArea.left += rcPadding.left;
    rcArea.top += rcPadding.top;
    rcArea.right -= rcPadding.right;
    rcArea.bottom -= rcPadding.bottom;
    const SIZE szArea = {rcArea.right - rcArea.left, rcArea.bottom - rcArea.top};
    SIZE sz = pControl->EstimateSize(szArea);
    // A zero estimate fills the area inside the page's paddings, with a negative area taken as 0.
    // The page sits at the area's top-left corner and is not centred.
    if (sz.cx == 0) sz.cx = szArea.cx < 0 ? 0 : szArea.cx;
    if (sz.cy == 0) sz.cy = szArea.cy < 0 ? 0 : szArea.cy;
    sz.cx = UIClampSize(sz.cx, pControl->GetMinWidth(), pControl->GetMaxWidth());
    sz.cy = UIClampSize(sz.cy, pControl->GetMinHeight(), pControl->GetMaxHeight());
    pControl->SetPos(RECT{rcArea.left, rcArea.top, rcArea.left + sz.cx, rcArea.top + sz.cy});
  }
}

}  // namespace SkyvaneLib
