// The list's placement and column table, its keys and wheel, and the scrolling it hands to its body.
#include "ui/controls/UIControlValues.h"
#include "ui/controls/list/UIList.h"
#include "ui/controls/list/UIListBody.h"
#include "ui/controls/list/UIListHeader.h"
#include "ui/controls/scrollbar/UIScrollBar.h"

namespace SkyvaneLib {

namespace {

// Header items of a hidden header are made visible for the time their places are taken.
void SetHeaderItemsInternVisible(CListHeaderUI* pHeader, bool bVisible) {
  // Walks every header item, including those past UILIST_MAX_COLUMNS.
  for (int i = 0; i < pHeader->GetCount(); i++) pHeader->GetItemAt(i)->SetInternVisible(bVisible);
}

}  // namespace

void CListUI::SetPos(RECT rc) {
  // The layout places the header and body first; the column table is then read from the header
  // items' new positions.
  CVerticalLayoutUI::SetPos(rc);
  if (m_pHeader == nullptr) return;
  TakeColumns(rc);
}

// Copies the rectangle of each visible, non-floating header item into rcColumn, so that text rows
// draw their cells under the header's columns.
void CListUI::TakeColumns(const RECT& rc) {
  const int nItems = m_pHeader->GetCount();
  // The count is capped, e.g. 40 header items give 32 columns, and items past the cap get no
  // column.
  m_ListInfo.nColumns = nItems < UILIST_MAX_COLUMNS ? nItems : UILIST_MAX_COLUMNS;
  const bool bHidden = !m_pHeader->IsVisible();
  // A hidden header is still laid out, at zero height and full width, so its items get widths that
  // the rows can use.
  if (bHidden) {
    SetHeaderItemsInternVisible(m_pHeader, true);
    m_pHeader->SetPos(RECT{rc.left, 0, rc.right, 0});
  }
  const int iOffset = m_pList->GetScrollPos().cx;
  for (int i = 0; i < m_ListInfo.nColumns; i++) {
    CControlUI* pItem = m_pHeader->GetItemAt(i);
    // Hidden or floating header items leave their rcColumn entry as it was.
    if (!pItem->IsVisible() || pItem->IsFloat()) continue;
    // With the body scrolled right by iOffset, each column moves left by as much, e.g. a scroll of
    // 50 turns a column at 100–200 into 50–150.
    if (iOffset > 0) {
      RECT rcPos = pItem->GetPos();
      rcPos.left -= iOffset;
      rcPos.right -= iOffset;
      pItem->SetPos(rcPos);
    }
    m_ListInfo.rcColumn[i] = pItem->GetPos();
  }
  // The hidden header's items are set back to not visible once their places are taken.
  if (bHidden) SetHeaderItemsInternVisible(m_pHeader, false);
}

void CListUI::DoEvent(tagTEventUI& event) {
  // When the list ignores the mouse, mouse events go to its parent instead.
  if (!IsMouseEnabled() && UIIsMouseEvent(event)) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CVerticalLayoutUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      return;
    case UIEVENT_KEYDOWN:
      switch (event.chKey) {
        case VK_RETURN:
          // Return activates the selected row; with no selection it does nothing but is still
          // consumed.
          if (m_iCurSel != -1) {
            if (CControlUI* pRow = GetItemAt(m_iCurSel)) pRow->Activate();
          }
          return;
        case VK_PRIOR:
          PageUp();
          return;
        case VK_NEXT:
          PageDown();
          return;
        case VK_END:
          // End and Home start the search for a selectable row at the last and the first index.
          SelectItem(FindSelectable(GetCount() - 1, true));
          return;
        case VK_HOME:
          SelectItem(FindSelectable(0, false));
          return;
        case VK_UP:
          SelectItem(FindSelectable(m_iCurSel - 1, false));
          return;
        case VK_DOWN:
          SelectItem(FindSelectable(m_iCurSel + 1, true));
          return;
        default:
          break;
      }
      break;
    case UIEVENT_SCROLLWHEEL:
      // A low word of 0 is taken as wheel up and 1 as wheel down; with scroll-select on, the wheel
      // moves the selection instead of scrolling the body.
      switch (LOWORD(event.wParam)) {
        case 0:
          if (m_bScrollSelect)
            SelectItem(FindSelectable(m_iCurSel - 1, false));
          else
            LineUp();
          return;
        case 1:
          if (m_bScrollSelect)
            SelectItem(FindSelectable(m_iCurSel + 1, true));
          else
            LineDown();
          return;
        default:
          break;
      }
      break;
    default:
      break;
  }
  // Keys and wheel codes not handled above, and every other event, go to the vertical layout.
  CVerticalLayoutUI::DoEvent(event);
}

// Scrolls the body vertically just far enough for row iIndex to lie within the band between the
// body's insets, less a visible horizontal scroll bar.
void CListUI::EnsureVisible(int iIndex) {
  if (m_iCurSel < 0) return;
  CControlUI* pRow = GetItemAt(iIndex);
  if (pRow == nullptr) return;
  RECT rcBand = m_pList->GetPos();
  const RECT rcInset = m_pList->GetInset();
  rcBand.top += rcInset.top;
  rcBand.bottom -= rcInset.bottom;
  CScrollBarUI* pHorizontal = m_pList->GetHorizontalScrollBar();
  if (pHorizontal != nullptr && pHorizontal->IsVisible()) rcBand.bottom -= pHorizontal->GetFixedHeight();
  const RECT rcRow = pRow->GetPos();
  // A row already inside the band causes no scroll.
  if (rcRow.top >= rcBand.top && rcRow.bottom < rcBand.bottom) return;
  int dy = 0;
  // E.g. band 100–400 and row 380–420 give dy = 20; the bottom test runs last, so a row taller
  // than the band is lined up at its bottom.
  if (rcRow.top < rcBand.top) dy = rcRow.top - rcBand.top;
  if (rcRow.bottom > rcBand.bottom) dy = rcRow.bottom - rcBand.bottom;
  Scroll(0, dy);
}

void CListUI::Scroll(int dx, int dy) {
  // Scrolling by zero in both directions returns without touching the body.
  if (dx == 0 && dy == 0) return;
  const SIZE sz = m_pList->GetScrollPos();
  m_pList->SetScrollPos(SIZE{sz.cx + dx, sz.cy + dy});
}

// The padding, scroll and scroll bar members forward to the body m_pList, which holds the scroll
// position and bars.
int CListUI::GetChildPadding() const { return m_pList->GetChildPadding(); }
void CListUI::SetChildPadding(int iPadding) { m_pList->SetChildPadding(iPadding); }
SIZE CListUI::GetScrollPos() const { return m_pList->GetScrollPos(); }
SIZE CListUI::GetScrollRange() const { return m_pList->GetScrollRange(); }
void CListUI::SetScrollPos(SIZE szPos) { m_pList->SetScrollPos(szPos); }
void CListUI::LineUp() { m_pList->LineUp(); }
void CListUI::LineDown() { m_pList->LineDown(); }
void CListUI::PageUp() { m_pList->PageUp(); }
void CListUI::PageDown() { m_pList->PageDown(); }
void CListUI::HomeUp() { m_pList->HomeUp(); }
void CListUI::EndDown() { m_pList->EndDown(); }
void CListUI::LineLeft() { m_pList->LineLeft(); }
void CListUI::LineRight() { m_pList->LineRight(); }
void CListUI::PageLeft() { m_pList->PageLeft(); }
void CListUI::PageRight() { m_pList->PageRight(); }
void CListUI::HomeLeft() { m_pList->HomeLeft(); }
void CListUI::EndRight() { m_pList->EndRight(); }

void CListUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
  m_pList->EnableScrollBar(bEnableVertical, bEnableHorizontal);
}

CScrollBarUI* CListUI::GetVerticalScrollBar() const { return m_pList->GetVerticalScrollBar(); }
CScrollBarUI* CListUI::GetHorizontalScrollBar() const { return m_pList->GetHorizontalScrollBar(); }

}  // namespace SkyvaneLib
