// The list's construction, its rows and header through the container interface, and its selection.
#include "ui/controls/list/UIList.h"

#include <cstring>

#include "ui/controls/list/UIListBody.h"
#include "ui/controls/list/UIListHeader.h"

namespace SkyvaneLib {

namespace {

// The count is capped at UILIST_MAX_COLUMNS.
int ColumnCount(const CListHeaderUI* pHeader) {
  const int n = pHeader->GetCount();
  return n < UILIST_MAX_COLUMNS ? n : UILIST_MAX_COLUMNS;
}

// Returns null for a null control and for a control without the ListItem interface.
IListItemUI* ListItemOf(CControlUI* pControl) {
  return pControl != nullptr ? static_cast<IListItemUI*>(pControl->GetInterface("ListItem")) : nullptr;
}

}  // namespace

CListUI::CListUI()
    : m_bScrollSelect(false), m_iCurSel(-1), m_iExpandedItem(-1), m_pCallback(nullptr), m_pList(nullptr),
      m_pHeader(nullptr) {
  // m_pHeader must be set before Add, which reads it. Add finds the header is already m_pHeader,
  // sets the column count and places it first. The body goes in through the container's own Add,
  // so it is never treated as a row.
  m_pList = new CListBodyUI(this);
  m_pHeader = new CListHeaderUI;
  Add(m_pHeader);
  CContainerUI::Add(m_pList);
}

const char* CListUI::GetClass() const { return "ListUI"; }

LPVOID CListUI::GetInterface(const char* pstrName) {
  if (pstrName == nullptr) return nullptr;
  if (strcmp(pstrName, "List") == 0) return static_cast<CListUI*>(this);
  if (strcmp(pstrName, "IList") == 0) return static_cast<IListUI*>(this);
  if (strcmp(pstrName, "IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(pstrName);
}

UINT CListUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

// Headers are recognised by interface, header items by a substring of the class name.
bool CListUI::IsHeader(CControlUI* pControl) { return pControl->GetInterface("ListHeader") != nullptr; }

bool CListUI::IsHeaderItem(CControlUI* pControl) {
  const char* pstrClass = pControl->GetClass();
  return pstrClass != nullptr && strstr(pstrClass, "ListHeaderItemUI") != nullptr;
}

CControlUI* CListUI::GetItemAt(int iIndex) const { return m_pList->GetItemAt(iIndex); }
int CListUI::GetCount() const { return m_pList->GetCount(); }

int CListUI::GetItemIndex(CControlUI* pControl) const {
  if (pControl == nullptr) return -1;
  // Returns the index among the list's own children for a header, the index within the header for
  // a header item, and otherwise the row index in the body.
  if (IsHeader(pControl)) return CVerticalLayoutUI::GetItemIndex(pControl);
  if (IsHeaderItem(pControl)) return m_pHeader->GetItemIndex(pControl);
  return m_pList->GetItemIndex(pControl);
}

void CListUI::RenumberRows(int iFrom, int iTo) {
  // Bounded by the row count, so an iTo past the end does no harm; rows without the ListItem
  // interface are skipped.
  for (int i = iFrom; i <= iTo && i < m_pList->GetCount(); i++) {
    if (IListItemUI* pListItem = ListItemOf(m_pList->GetItemAt(i))) pListItem->SetIndex(i);
  }
}

bool CListUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  if (pControl == nullptr) return false;
  if (IsHeader(pControl)) return CVerticalLayoutUI::SetItemIndex(pControl, iIndex);
  if (IsHeaderItem(pControl)) return m_pHeader->SetItemIndex(pControl, iIndex);
  const int iOrginIndex = m_pList->GetItemIndex(pControl);
  if (iOrginIndex == -1) return false;
  if (iOrginIndex == iIndex) return true;
  // The selected control is remembered before the move, so m_iCurSel can be looked up again at its
  // new index afterwards.
  CControlUI* pSelected = m_iCurSel >= 0 ? m_pList->GetItemAt(m_iCurSel) : nullptr;
  if (!m_pList->SetItemIndex(pControl, iIndex)) return false;
  RenumberRows(iOrginIndex < iIndex ? iOrginIndex : iIndex, iOrginIndex < iIndex ? iIndex : iOrginIndex);
  if (pSelected != nullptr) m_iCurSel = m_pList->GetItemIndex(pSelected);
  return true;
}

bool CListUI::Add(CControlUI* pControl) {
  if (pControl == nullptr) return false;
  if (IsHeader(pControl)) {
    // An empty header gives way to the new one; one with items stays, and the newcomer is only a child.
    if (m_pHeader != pControl && m_pHeader->GetCount() == 0) {
      CVerticalLayoutUI::Remove(m_pHeader);
      m_pHeader = static_cast<CListHeaderUI*>(pControl->GetInterface("ListHeader"));
    }
    // The column count always comes from the header that is kept, and the new header goes first
    // among the list's own children.
    m_ListInfo.nColumns = ColumnCount(m_pHeader);
    return CVerticalLayoutUI::AddAt(pControl, 0);
  }
  if (IsHeaderItem(pControl)) {
    const bool bAdded = m_pHeader->Add(pControl);
    m_ListInfo.nColumns = ColumnCount(m_pHeader);
    // The column rectangles are taken by the list's own layout, which a change of the header alone skips.
    NeedUpdate();
    return bAdded;
  }
  if (IListItemUI* pListItem = ListItemOf(pControl)) {
    // A row is given this list as owner and its final index (the current count) before the body
    // adds it.
    pListItem->SetOwner(this);
    pListItem->SetIndex(GetCount());
  }
  return m_pList->Add(pControl);
}

bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
  if (pControl == nullptr) return false;
  if (IsHeader(pControl)) return Add(pControl);
  if (IsHeaderItem(pControl)) {
    const bool bAdded = m_pHeader->AddAt(pControl, iIndex);
    m_ListInfo.nColumns = ColumnCount(m_pHeader);
    NeedUpdate();
    return bAdded;
  }
  // Owner and index are set only after the body accepts the row. Then the later rows are
  // renumbered, and a selection at or after iIndex moves down with them: with row 3 selected,
  // inserting at 2 makes the selection 4.
  if (!m_pList->AddAt(pControl, iIndex)) return false;
  if (IListItemUI* pListItem = ListItemOf(pControl)) {
    pListItem->SetOwner(this);
    pListItem->SetIndex(iIndex);
  }
  RenumberRows(iIndex + 1, m_pList->GetCount() - 1);
  if (m_iCurSel >= iIndex) m_iCurSel += 1;
  return true;
}

bool CListUI::Remove(CControlUI* pControl) {
  if (pControl == nullptr) return false;
  if (IsHeader(pControl)) {
    // The list always keeps a header: the current one cannot be taken out.
    if (pControl == m_pHeader) return false;
    return CVerticalLayoutUI::Remove(pControl);
  }
  if (IsHeaderItem(pControl)) {
    // The layout is marked for update first, whether or not the removal succeeds.
    NeedUpdate();
    return m_pHeader->Remove(pControl);
  }
  const int iIndex = m_pList->GetItemIndex(pControl);
  // A control that is not a row returns false; rows go through RemoveAt, so renumbering and
  // selection repair both happen.
  if (iIndex == -1) return false;
  return RemoveAt(iIndex);
}

bool CListUI::RemoveAt(int iIndex) {
  if (!m_pList->RemoveAt(iIndex)) return false;
  RenumberRows(iIndex, m_pList->GetCount() - 1);
  RepairSelection(iIndex);
  return true;
}

void CListUI::RepairSelection(int iIndex) {
  // Removing the selected row clears it and selects whatever FindSelectable(iIndex, false)
  // returns. Removing a row above the selection shifts it up: with 5 selected, removing 2 makes it
  // 4.
  if (iIndex == m_iCurSel) {
    m_iCurSel = -1;
    SelectItem(FindSelectable(iIndex, false));
  } else if (iIndex < m_iCurSel) {
    m_iCurSel -= 1;
  }
}

void CListUI::RemoveAll() {
  // Selection and expansion reset without any notification, and the header stays.
  m_iCurSel = -1;
  m_iExpandedItem = -1;
  m_pList->RemoveAll();
}

TListInfoUI* CListUI::GetListInfo() { return &m_ListInfo; }
int CListUI::GetCurSel() const { return m_iCurSel; }
CListHeaderUI* CListUI::GetHeader() const { return m_pHeader; }
CContainerUI* CListUI::GetList() const { return m_pList; }
IListCallbackUI* CListUI::GetTextCallback() const { return m_pCallback; }
void CListUI::SetTextCallback(IListCallbackUI* pCallback) { m_pCallback = pCallback; }
int CListUI::GetExpandedItem() const { return m_iExpandedItem; }

bool CListUI::SelectItem(int iIndex) {
  // Selecting the current index succeeds with no notification.
  if (iIndex == m_iCurSel) return true;
  const int iOldSel = m_iCurSel;
  if (m_iCurSel >= 0) {
    if (IListItemUI* pListItem = ListItemOf(GetItemAt(m_iCurSel))) pListItem->Select(false);
    // The old selection is dropped before the new one is checked, so a failed selection leaves
    // nothing selected, and a negative index just clears the selection.
    m_iCurSel = -1;
  }
  if (iIndex < 0) return false;
  // Only the enabled state counts: a hidden row may be selected.
  CControlUI* pControl = GetItemAt(iIndex);
  if (pControl == nullptr || !pControl->IsEnabled()) return false;
  IListItemUI* pListItem = ListItemOf(pControl);
  if (pListItem == nullptr) return false;
  // Set before the row's Select call and reverted if that call returns false.
  m_iCurSel = iIndex;
  if (!pListItem->Select(true)) {
    m_iCurSel = -1;
    return false;
  }
  EnsureVisible(m_iCurSel);
  // "itemselect" carries the new index and the old one, which is -1 if there was none.
  if (m_pManager != nullptr) m_pManager->SendNotify(this, "itemselect", m_iCurSel, iOldSel);
  return true;
}

bool CListUI::ExpandItem(int iIndex, bool bExpand) {
  // In single-expand mode the open row is collapsed first, so ExpandItem(i, false) closes it
  // whatever i is. In multi-expand mode, a false bExpand only marks the layout for update.
  if (!m_ListInfo.bMultiExpandable && m_iExpandedItem >= 0) {
    if (IListItemUI* pListItem = ListItemOf(GetItemAt(m_iExpandedItem))) pListItem->Expand(false);
    m_iExpandedItem = -1;
  }
  if (bExpand) {
    CControlUI* pControl = GetItemAt(iIndex);
    // Unlike selection, expanding needs a visible row.
    if (pControl == nullptr || !pControl->IsVisible()) return false;
    IListItemUI* pListItem = ListItemOf(pControl);
    if (pListItem == nullptr) return false;
    m_iExpandedItem = iIndex;
    if (!pListItem->Expand(true)) {
      m_iExpandedItem = -1;
      return false;
    }
  }
  // The layout is marked for update after any expansion request that gets this far.
  NeedUpdate();
  return true;
}

}  // namespace SkyvaneLib
