/*
 * The combo control. It keeps a selected index over its children, which are usually list items,
 * and keeps each list item's index and owner in step as items are added, moved or removed.
 * Activate opens a CComboWnd popup that borrows the same item objects. Every item change first
 * calls CloseDropList, so the popup never lays out a stale row. m_pWindow is shared with
 * CComboWnd, which clears it when its window dies on its own. m_uButtonState carries the pushed,
 * captured, hot, focused and disabled bits that PaintStatusImage turns into an image.
 */
#include "ui/controls/combo/UICombo.h"

#include <cstdlib>
#include <cstring>

#include "ui/controls/UIControlValues.h"
#include "ui/controls/combo/UIComboWnd.h"

namespace SkyvaneLib {

// No selection yet. A drop box width of 0 makes the popup as wide as the combo, and 150 is the
// most height the popup may take.
CComboUI::CComboUI()
    : m_pWindow(nullptr), m_iCurSel(-1), m_rcTextPadding{0, 0, 0, 0}, m_szDropBox{0, 150}, m_uButtonState(0) {}

// An open drop list would otherwise hold the items and reach this combo after it is gone.
CComboUI::~CComboUI() {
  if (m_pWindow != nullptr) m_pWindow->DetachAndDestroy();
  m_pWindow = nullptr;
}

const char* CComboUI::GetClass() const { return "ComboUI"; }

// An unknown or null name gives nullptr. "Container" and "Control" hand back the same pointer as
// "Combo".
LPVOID CComboUI::GetInterface(const char* pstrName) {
  if (pstrName == nullptr) return nullptr;
  if (strcmp(pstrName, "Combo") == 0) return static_cast<CComboUI*>(this);
  if (strcmp(pstrName, "IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  if (strcmp(pstrName, "IContainer") == 0) return static_cast<IContainerUI*>(this);
  if (strcmp(pstrName, "Container") == 0 || strcmp(pstrName, "Control") == 0) return static_cast<CComboUI*>(this);
  return nullptr;
}

// The tab-stop flag lets keyboard focus land on the combo, so the arrow keys in DoEvent reach it.
UINT CComboUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

void CComboUI::DoInit() {
  // This picks the first item only when nothing was chosen before init. It stays at -1 when there
  // are no items or item 0 is hidden, disabled or not a list item.
  if (m_iCurSel < 0) SelectItem(0);
}

int CComboUI::GetCurSel() const { return m_iCurSel; }

// This first posts WM_CLOSE to an open popup, so the list closes after this call returns, not
// during it. Choosing the current index again returns true with no notification.
bool CComboUI::SelectItem(int iIndex) {
  if (m_pWindow != nullptr && ::IsWindow(m_pWindow->GetHWND())) m_pWindow->PostMessage(WM_CLOSE);
  if (iIndex == m_iCurSel) return true;
  const int iOldSel = m_iCurSel;
  // The old item is unselected and the index cleared before the new one is checked. A failed
  // choice therefore leaves no selection, not the old one. If the old item cannot be fetched,
  // nothing changes and false is returned.
  if (m_iCurSel >= 0) {
    CControlUI* pControl = GetItemAt(m_iCurSel);
    if (pControl == nullptr) return false;
    auto* pListItem = static_cast<IListItemUI*>(pControl->GetInterface("ListItem"));
    if (pListItem != nullptr) pListItem->Select(false);
    m_iCurSel = -1;
  }
  // A negative index clears the selection but reports false. An index past the end is clamped:
  // with 5 items, SelectItem(9) selects index 4.
  if (iIndex < 0 || m_items.GetSize() == 0) return false;
  if (iIndex >= m_items.GetSize()) iIndex = m_items.GetSize() - 1;
  CControlUI* pControl = GetItemAt(iIndex);
  if (pControl == nullptr || !pControl->IsVisible() || !pControl->IsEnabled()) return false;
  auto* pListItem = static_cast<IListItemUI*>(pControl->GetInterface("ListItem"));
  if (pListItem == nullptr) return false;
  m_iCurSel = iIndex;
  // Focus moves to the item only while a drop list exists, so keyboard focus follows the choice
  // inside the open list.
  if (m_pWindow != nullptr) pControl->SetFocus();
  pListItem->Select(true);
  // "itemselect" carries the new index as wParam and the previous one as lParam, which is -1 when
  // nothing was selected.
  if (m_pManager != nullptr) m_pManager->SendNotify(this, "itemselect", m_iCurSel, iOldSel);
  Invalidate();
  return true;
}

// Unlike SelectItem, this neither calls Select on the items nor sends "itemselect".
void CComboUI::SetCurSel(int iIndex) {
  // Painting and GetText read the item at the selection: an index without an item is no selection.
  m_iCurSel = iIndex >= 0 && iIndex < m_items.GetSize() ? iIndex : -1;
  Invalidate();
}

TListInfoUI* CComboUI::GetListInfo() { return &m_ListInfo; }

// The loop stops at the item count, so a range that runs past the end is harmless. A range with
// iFirst greater than iLast does nothing.
void CComboUI::Renumber(int iFirst, int iLast) {
  for (int i = iFirst; i <= iLast && i < GetCount(); i++) {
    auto* pListItem = static_cast<IListItemUI*>(GetItemAt(i)->GetInterface("ListItem"));
    if (pListItem != nullptr) pListItem->SetIndex(i);
  }
}

// A control that is not an item gives false. Moving to its own index gives true without closing
// the list.
bool CComboUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  const int iOrginIndex = GetItemIndex(pControl);
  if (iOrginIndex == -1) return false;
  if (iOrginIndex == iIndex) return true;
  CloseDropList();
  // The selected control is remembered by pointer so the selection follows it. Example: with A,B,C
  // and B selected (1), moving A to 2 gives B,C,A, renumbers 0..2 and sets the selection to 0.
  CControlUI* pSelected = m_iCurSel >= 0 ? GetItemAt(m_iCurSel) : nullptr;
  if (!CContainerUI::SetItemIndex(pControl, iIndex)) return false;
  Renumber(std::min(iOrginIndex, iIndex), std::max(iOrginIndex, iIndex));
  if (pSelected != nullptr) m_iCurSel = GetItemIndex(pSelected);
  return true;
}

// The index is the current count because the base Add appends. Appending never shifts the
// selection.
bool CComboUI::Add(CControlUI* pControl) {
  if (pControl == nullptr) return false;
  CloseDropList();
  auto* pListItem = static_cast<IListItemUI*>(pControl->GetInterface("ListItem"));
  if (pListItem != nullptr) {
    pListItem->SetOwner(this);
    pListItem->SetIndex(m_items.GetSize());
  }
  return CContainerUI::Add(pControl);
}

// iIndex may equal the count, which appends. Any larger or negative index is rejected before the
// list is closed.
bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
  if (pControl == nullptr || iIndex < 0 || iIndex > GetCount()) return false;
  CloseDropList();
  if (!CContainerUI::AddAt(pControl, iIndex)) return false;
  auto* pListItem = static_cast<IListItemUI*>(pControl->GetInterface("ListItem"));
  if (pListItem != nullptr) {
    pListItem->SetOwner(this);
    pListItem->SetIndex(iIndex);
  }
  // Every item after the new one moved up one place, so those items are renumbered.
  Renumber(iIndex + 1, GetCount() - 1);
  // A selection at or after the insert point shifts with its item. Example: selection 2, insert at
  // 1, selection becomes 3.
  if (m_iCurSel >= iIndex) m_iCurSel += 1;
  return true;
}

// Items after the removed one moved down one place, so they are renumbered from the removed index.
void CComboUI::AfterRemoval(int iIndex) {
  Renumber(iIndex, GetCount() - 1);
  // m_iCurSel is set to -1 before reselecting, so SelectItem does not try to unselect whatever now
  // sits at the old index, or an index past the new end. The replacement comes from FindSelectable
  // starting at the old index. Its notification reports -1 as the old selection.
  if (iIndex == m_iCurSel && m_iCurSel >= 0) {
    const int iSel = m_iCurSel;
    m_iCurSel = -1;
    SelectItem(FindSelectable(iSel, false));
  } else if (iIndex < m_iCurSel) {
    // Example: selection 3, remove item 1, selection becomes 2.
    m_iCurSel -= 1;
  }
}

// A control that is not an item gives false and leaves an open list alone.
bool CComboUI::Remove(CControlUI* pControl) {
  const int iIndex = GetItemIndex(pControl);
  if (iIndex == -1) return false;
  CloseDropList();
  if (!CContainerUI::RemoveAt(iIndex)) return false;
  AfterRemoval(iIndex);
  return true;
}

// An index without an item is rejected before the list is closed.
bool CComboUI::RemoveAt(int iIndex) {
  if (GetItemAt(iIndex) == nullptr) return false;
  CloseDropList();
  if (!CContainerUI::RemoveAt(iIndex)) return false;
  AfterRemoval(iIndex);
  return true;
}

// The selection is dropped silently: no "itemselect" is sent.
void CComboUI::RemoveAll() {
  CloseDropList();
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

// m_pWindow is cleared before the window is destroyed. A call that re-enters during the
// destruction then sees no list. DetachAndDestroy clears the window's owner, so its OnFinalMessage
// never touches this combo. The pushed bit set on button-down is cleared here because the list is
// no longer open.
void CComboUI::CloseDropList() {
  if (m_pWindow == nullptr) return;
  CComboWnd* pWindow = m_pWindow;
  m_pWindow = nullptr;
  pWindow->DetachAndDestroy();
  m_uButtonState &= ~static_cast<UINT>(UISTATE_PUSHED);
  Invalidate();
}

// An already open list counts as success and is not opened twice.
bool CComboUI::Activate() {
  // The list opens from the combo's window: without one there is nothing to open.
  if (!CControlUI::Activate() || m_pManager == nullptr) return false;
  if (m_pWindow != nullptr) return true;
  m_pWindow = new CComboWnd();
  m_pWindow->ShowDropList(this);
  // When Create failed inside ShowDropList, the window never got a handle and no OnFinalMessage
  // will run.
  if (m_pWindow != nullptr && m_pWindow->GetHWND() == nullptr) {
    delete m_pWindow;  // no window was made: nothing else deletes it
    m_pWindow = nullptr;
    return false;
  }
  // The list may be closed again by a "dropdown" handler that changes the items. Activate still
  // returns true in that case.
  if (m_pManager != nullptr) m_pManager->SendNotify(this, "dropdown");
  Invalidate();
  return true;
}

// The text is the selected item's text, empty when there is no selection or no item at that index.
CStdString CComboUI::GetText() const {
  if (m_iCurSel < 0) return CStdString();
  CControlUI* pControl = GetItemAt(m_iCurSel);
  return pControl != nullptr ? pControl->GetText() : CStdString();
}

// Disabling wipes every state bit, including pushed, hot and captured. PaintStatusImage sets the
// disabled bit again from IsEnabled.
void CComboUI::SetEnabled(bool bEnable) {
  CContainerUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}

CStdString CComboUI::GetDropBoxAttributeList() { return m_sDropBoxAttributes; }
// A null list is stored as empty.
void CComboUI::SetDropBoxAttributeList(const char* pstrList) { m_sDropBoxAttributes = pstrList ? pstrList : ""; }
SIZE CComboUI::GetDropBoxSize() const { return m_szDropBox; }
void CComboUI::SetDropBoxSize(SIZE szDropBox) { m_szDropBox = szDropBox; }
RECT CComboUI::GetTextPadding() const { return m_rcTextPadding; }

void CComboUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}

const char* CComboUI::GetNormalImage() const { return m_sNormalImage; }
void CComboUI::SetNormalImage(const char* pStrImage) { UISetImageText(this, m_sNormalImage, pStrImage); }
const char* CComboUI::GetHotImage() const { return m_sHotImage; }
void CComboUI::SetHotImage(const char* pStrImage) { UISetImageText(this, m_sHotImage, pStrImage); }
const char* CComboUI::GetPushedImage() const { return m_sPushedImage; }
void CComboUI::SetPushedImage(const char* pStrImage) { UISetImageText(this, m_sPushedImage, pStrImage); }
const char* CComboUI::GetFocusedImage() const { return m_sFocusedImage; }
void CComboUI::SetFocusedImage(const char* pStrImage) { UISetImageText(this, m_sFocusedImage, pStrImage); }
const char* CComboUI::GetDisabledImage() const { return m_sDisabledImage; }
void CComboUI::SetDisabledImage(const char* pStrImage) { UISetImageText(this, m_sDisabledImage, pStrImage); }

void CComboUI::SetItemFont(int index) {
  m_ListInfo.nFont = index;
  Invalidate();
}
void CComboUI::SetItemTextStyle(UINT uStyle) {
  m_ListInfo.uTextStyle = uStyle;
  Invalidate();
}
RECT CComboUI::GetItemTextPadding() const { return m_ListInfo.rcTextPadding; }
void CComboUI::SetItemTextPadding(RECT rc) {
  m_ListInfo.rcTextPadding = rc;
  Invalidate();
}
DWORD CComboUI::GetItemTextColor() const { return m_ListInfo.dwTextColor; }
void CComboUI::SetItemTextColor(DWORD dwTextColor) {
  m_ListInfo.dwTextColor = dwTextColor;
  Invalidate();
}
DWORD CComboUI::GetItemBkColor() const { return m_ListInfo.dwBkColor; }
// This setter and the ones below it only store the value: no repaint is requested.
void CComboUI::SetItemBkColor(DWORD dwBkColor) { m_ListInfo.dwBkColor = dwBkColor; }
const char* CComboUI::GetItemBkImage() const { return m_ListInfo.sBkImage; }
void CComboUI::SetItemBkImage(const char* pStrImage) { m_ListInfo.sBkImage = pStrImage ? pStrImage : ""; }
bool CComboUI::IsAlternateBk() const { return m_ListInfo.bAlternateBk; }
void CComboUI::SetAlternateBk(bool bAlternateBk) { m_ListInfo.bAlternateBk = bAlternateBk; }
DWORD CComboUI::GetSelectedItemTextColor() const { return m_ListInfo.dwSelectedTextColor; }
void CComboUI::SetSelectedItemTextColor(DWORD dwTextColor) { m_ListInfo.dwSelectedTextColor = dwTextColor; }
DWORD CComboUI::GetSelectedItemBkColor() const { return m_ListInfo.dwSelectedBkColor; }
void CComboUI::SetSelectedItemBkColor(DWORD dwBkColor) { m_ListInfo.dwSelectedBkColor = dwBkColor; }
const char* CComboUI::GetSelectedItemImage() const { return m_ListInfo.sSelectedImage; }
void CComboUI::SetSelectedItemImage(const char* pStrImage) { m_ListInfo.sSelectedImage = pStrImage ? pStrImage : ""; }
DWORD CComboUI::GetHotItemTextColor() const { return m_ListInfo.dwHotTextColor; }
void CComboUI::SetHotItemTextColor(DWORD dwTextColor) { m_ListInfo.dwHotTextColor = dwTextColor; }
DWORD CComboUI::GetHotItemBkColor() const { return m_ListInfo.dwHotBkColor; }
void CComboUI::SetHotItemBkColor(DWORD dwBkColor) { m_ListInfo.dwHotBkColor = dwBkColor; }
const char* CComboUI::GetHotItemImage() const { return m_ListInfo.sHotImage; }
void CComboUI::SetHotItemImage(const char* pStrImage) { m_ListInfo.sHotImage = pStrImage ? pStrImage : ""; }
DWORD CComboUI::GetDisabledItemTextColor() const { return m_ListInfo.dwDisabledTextColor; }
void CComboUI::SetDisabledItemTextColor(DWORD dwTextColor) { m_ListInfo.dwDisabledTextColor = dwTextColor; }
DWORD CComboUI::GetDisabledItemBkColor() const { return m_ListInfo.dwDisabledBkColor; }
void CComboUI::SetDisabledItemBkColor(DWORD dwBkColor) { m_ListInfo.dwDisabledBkColor = dwBkColor; }
const char* CComboUI::GetDisabledItemImage() const { return m_ListInfo.sDisabledImage; }
void CComboUI::SetDisabledItemImage(const char* pStrImage) { m_ListInfo.sDisabledImage = pStrImage ? pStrImage : ""; }
DWORD CComboUI::GetItemLineColor() const { return m_ListInfo.dwLineColor; }
void CComboUI::SetItemLineColor(DWORD dwLineColor) { m_ListInfo.dwLineColor = dwLineColor; }
bool CComboUI::IsItemShowHtml() { return m_ListInfo.bShowHtml; }
// An unchanged value skips the repaint.
void CComboUI::SetItemShowHtml(bool bShowHtml) {
  if (m_ListInfo.bShowHtml == bShowHtml) return;
  m_ListInfo.bShowHtml = bShowHtml;
  Invalidate();
}

// The combo never lays out its items: they are placed only in the drop list.
void CComboUI::SetPos(RECT rc) {
  const RECT rcNull = {0, 0, 0, 0};
  // Each item gets an empty rectangle, so none takes space in the combo's own box. PaintText moves
  // the selected one in only for the time it is painted.
  for (int i = 0; i < m_items.GetSize(); i++) OwnItem(i)->SetPos(rcNull);
  CControlUI::SetPos(rc);
}

void CComboUI::DoEvent(tagTEventUI& event) {
  // When the combo ignores the mouse, mouse events go to the parent, or to the container's
  // handling when there is no parent.
  if (!IsMouseEnabled() && UIIsMouseEvent(event)) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CContainerUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      Invalidate();
      break;
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        // Marked first: a list that closes while it opens (its "dropdown" handler changed the items) unmarks it.
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Activate();
      }
      return;
    case UIEVENT_BUTTONUP:
      // Only the captured bit is dropped. Pushed stays set until the list closes.
      if (m_uButtonState & UISTATE_CAPTURED) {
        m_uButtonState &= ~static_cast<UINT>(UISTATE_CAPTURED);
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_CONTEXTMENU:
      return;
    case UIEVENT_KEYDOWN:
      switch (event.chKey) {
        case VK_F4: Activate(); return;
        case VK_UP:
        // Each key moves from the current selection. With no selection (-1), Down starts at index
        // 0.
        case VK_PRIOR: SelectItem(FindSelectable(m_iCurSel - 1, false)); return;
        case VK_DOWN:
        case VK_NEXT: SelectItem(FindSelectable(m_iCurSel + 1, true)); return;
        case VK_HOME: SelectItem(FindSelectable(0, false)); return;
        case VK_END: SelectItem(FindSelectable(GetCount() - 1, true)); return;
        default: break;
      }
      break;
    case UIEVENT_SCROLLWHEEL:
      // wParam 1 means the next item. CComboWnd sets it for a negative wheel delta.
      if (event.wParam == 1) SelectItem(FindSelectable(m_iCurSel + 1, true));
      else SelectItem(FindSelectable(m_iCurSel - 1, false));
      return;
    case UIEVENT_MOUSEENTER:
      // The hot bit is set only when the pointer is actually inside the combo's rectangle.
      if (UIPtInRect(&m_rcItem, event.ptMouse)) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if (m_uButtonState & UISTATE_HOT) {
        m_uButtonState &= ~static_cast<UINT>(UISTATE_HOT);
        Invalidate();
      }
      return;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

SIZE CComboUI::EstimateSize(SIZE) {
  // A fixed height wins. Otherwise the height is the default font's height plus 12: a 16-pixel
  // font gives 28.
  if (m_cyFixed != 0 || m_pManager == nullptr) return SIZE{m_cxFixed, m_cyFixed};
  return SIZE{m_cxFixed, m_pManager->GetDefaultFontInfo()->tm.tmHeight + 12};
}

// This returns false for names it does not know, so SetAttribute can pass them on. "itemfont" and
// "itemalign" store their value without a repaint. "itemalign" changes only the horizontal
// alignment bits.
bool CComboUI::SetItemAttribute(const char* pstrName, const char* pstrValue) {
  if (strcmp(pstrName, "itemfont") == 0) m_ListInfo.nFont = atoi(pstrValue);
  else if (strcmp(pstrName, "itemalign") == 0) m_ListInfo.uTextStyle = UIApplyHorizontalAlign(m_ListInfo.uTextStyle, pstrValue);
  else if (strcmp(pstrName, "itemtextpadding") == 0) SetItemTextPadding(UIReadRect(pstrValue));
  else if (strcmp(pstrName, "itemtextcolor") == 0) SetItemTextColor(UIReadColor(pstrValue));
  else if (strcmp(pstrName, "itembkcolor") == 0) SetItemBkColor(UIReadColor(pstrValue));
  else if (strcmp(pstrName, "itembkimage") == 0) SetItemBkImage(pstrValue);
  else if (strcmp(pstrName, "itemaltbk") == 0) SetAlternateBk(UIIsTrue(pstrValue));
  else if (strcmp(pstrName, "itemselectedtextcolor") == 0) SetSelectedItemTextColor(UIReadColor(pstrValue));
  else if (strcmp(pstrName, "itemselectedbkcolor") == 0) SetSelectedItemBkColor(UIReadColor(pstrValue));
  else if (strcmp(pstrName, "itemselectedimage") == 0) SetSelectedItemImage(pstrValue);
  else if (strcmp(pstrName, "itemhottextcolor") == 0) SetHotItemTextColor(UIReadColor(pstrValue));
  else if (strcmp(pstrName, "itemhotbkcolor") == 0) SetHotItemBkColor(UIReadColor(pstrValue));
  else if (strcmp(pstrName, "itemhotimage") == 0) SetHotItemImage(pstrValue);
  else if (strcmp(pstrName, "itemdisabledtextcolor") == 0) SetDisabledItemTextColor(UIReadColor(pstrValue));
  else if (strcmp(pstrName, "itemdisabledbkcolor") == 0) SetDisabledItemBkColor(UIReadColor(pstrValue));
  else if (strcmp(pstrName, "itemdisabledimage") == 0) SetDisabledItemImage(pstrValue);
  else if (strcmp(pstrName, "itemlinecolor") == 0) SetItemLineColor(UIReadColor(pstrValue));
  else if (strcmp(pstrName, "itemshowhtml") == 0) SetItemShowHtml(UIIsTrue(pstrValue));
  else return false;
  return true;
}

void CComboUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  // Null names or values are ignored. The combo's own names come first, then the item names, then
  // the container's.
  if (pstrName == nullptr || pstrValue == nullptr) return;
  if (strcmp(pstrName, "textpadding") == 0) SetTextPadding(UIReadRect(pstrValue));
  else if (strcmp(pstrName, "normalimage") == 0) SetNormalImage(pstrValue);
  else if (strcmp(pstrName, "hotimage") == 0) SetHotImage(pstrValue);
  else if (strcmp(pstrName, "pushedimage") == 0) SetPushedImage(pstrValue);
  else if (strcmp(pstrName, "focusedimage") == 0) SetFocusedImage(pstrValue);
  else if (strcmp(pstrName, "disabledimage") == 0) SetDisabledImage(pstrValue);
  else if (strcmp(pstrName, "dropbox") == 0) SetDropBoxAttributeList(pstrValue);
  else if (!SetItemAttribute(pstrName, pstrValue)) CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CComboUI::DoPaint(HDC hDC, const RECT& rcPaint) { CControlUI::DoPaint(hDC, rcPaint); }

void CComboUI::PaintStatusImage(HDC hDC) {
  // The focused and disabled bits are taken from the control's current state at each paint.
  if (IsFocused()) m_uButtonState |= UISTATE_FOCUSED;
  else m_uButtonState &= ~static_cast<UINT>(UISTATE_FOCUSED);
  if (!IsEnabled()) m_uButtonState |= UISTATE_DISABLED;
  else m_uButtonState &= ~static_cast<UINT>(UISTATE_DISABLED);

  CStdString* pState = nullptr;
  // Priority is disabled, then pushed, then hot, then focused. When no state applies, or drawing
  // its image returns false, the normal image is drawn.
  if (m_uButtonState & UISTATE_DISABLED) pState = &m_sDisabledImage;
  else if (m_uButtonState & UISTATE_PUSHED) pState = &m_sPushedImage;
  else if (m_uButtonState & UISTATE_HOT) pState = &m_sHotImage;
  else if (m_uButtonState & UISTATE_FOCUSED) pState = &m_sFocusedImage;
  if (pState != nullptr && UIDrawImageOnce(this, hDC, *pState)) return;
  UIDrawImageOnce(this, hDC, m_sNormalImage);
}

void CComboUI::PaintText(HDC hDC) {
  if (m_iCurSel < 0) return;
  CControlUI* pControl = GetItemAt(m_iCurSel);
  if (pControl == nullptr) return;
  // The text box is the combo's rectangle less the padding. Rect (0,0,120,28) with padding
  // (4,2,20,2) gives (4,2,100,26).
  const RECT rcText = {m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
                       m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  auto* pElement = static_cast<IListItemUI*>(pControl->GetInterface("ListItem"));
  if (pElement != nullptr) {
    pElement->DrawItemText(hDC, rcText);
    return;
  }
  // A control that is not a list item is moved into the text box, painted and moved back. This
  // works because SetPos leaves every item at an empty rectangle.
  const RECT rcOldPos = pControl->GetPos();
  pControl->SetPos(rcText);
  pControl->DoPaint(hDC, rcText);
  pControl->SetPos(rcOldPos);
}

}  // namespace SkyvaneLib
