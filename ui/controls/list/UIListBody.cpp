/*
 * Lays out a list's rows and keeps the horizontal scroll bar and the header's columns in step with
 * them. SetPos measures the rows, widens the needed width to the header's estimated width when the
 * header has items, and places the rows, with m_cxNeeded holding that width for ChildWidth during
 * the pass. UpdateHorizontalBar then shows, ranges or hides the bar; if the bar changed, one more
 * pass runs, guarded by m_bRelayout. SetScrollPos passes any horizontal change to ScrollColumns,
 * which shifts the header items and copies their rectangles into the owner's column table.
 */
#include "ui/controls/list/UIListBody.h"

#include "ui/controls/list/UIList.h"
#include "ui/controls/list/UIListHeader.h"
#include "ui/controls/scrollbar/UIScrollBar.h"

namespace SkyvaneLib {

CListBodyUI::CListBodyUI(CListUI* pOwner) : m_pOwner(pOwner), m_cxNeeded(0), m_bRelayout(false) { NeedUpdate(); }

void CListBodyUI::DoEvent(tagTEventUI& event) {
  // The list's own handler (a derived list's override included) takes everything.
  if (m_pOwner != nullptr)
    m_pOwner->DoEvent(event);
  else
    CControlUI::DoEvent(event);
}

int CListBodyUI::ChildWidth(CControlUI* pControl, SIZE szAvailable, const RECT& rcPadding) const {
  // Available width less the padding, raised to m_cxNeeded, then held to the row's min and max
  // width; e.g. 300 minus 5 and 5 gives 290, m_cxNeeded 400 lifts it to 400.
  int cx = UIClampInt(static_cast<long long>(szAvailable.cx) - rcPadding.left - rcPadding.right);
  if (cx < m_cxNeeded) cx = m_cxNeeded;
  return UIClampSize(cx, pControl->GetMinWidth(), pControl->GetMaxWidth());
}

void CListBodyUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  rc = ClientRect();
  SIZE szAvailable = {rc.right - rc.left, rc.bottom - rc.top};
  // A bar already shown adds its range, so rows are measured against the whole scrolled width:
  // client 300 plus range 200 gives 500.
  if (m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible())
    szAvailable.cx = UIClampInt(static_cast<long long>(szAvailable.cx) + m_pHorizontalScrollBar->GetScrollRange());

  const TLayoutStackUI stack = UIMeasureStack(m_items, m_iChildPadding, szAvailable, false);
  // The stack's largest cross size, the widest row, is the first floor for every row's width.
  m_cxNeeded = stack.iCrossMax;
  // With columns, every row is as wide as the whole header, whatever its own width.
  CListHeaderUI* pHeader = m_pOwner != nullptr ? m_pOwner->GetHeader() : nullptr;
  if (pHeader != nullptr && pHeader->GetCount() > 0) {
    m_cxNeeded = pHeader->EstimateSize(SIZE{rc.right - rc.left, rc.bottom - rc.top}).cx;
    if (m_cxNeeded < 0) m_cxNeeded = 0;
  }
  // Kept in a local because the member is cleared before the bar is updated.
  const int cxNeeded = m_cxNeeded;
  int cyNeeded = 0;
  // Placed heights plus one padding between each pair of rows, e.g. 3 rows with padding 2 add 4;
  // an empty body needs 0.
  if (!m_items.IsEmpty())
    cyNeeded = UIClampInt(PlaceChildren(rc, szAvailable, stack) +
                          static_cast<long long>(stack.nEstimated - 1) * m_iChildPadding);
  m_cxNeeded = 0;

  if (UpdateHorizontalBar(rc, cxNeeded) && !m_bRelayout) {
    // The rows were sized for the bar as it was: lay them out once more for the bar as it is now.
    m_bRelayout = true;
    // The second pass starts from the control's full rectangle, not the already shrunk rc; the
    // flag keeps it from recursing again.
    SetPos(m_rcItem);
    m_bRelayout = false;
    return;
  }
  ProcessScrollBar(rc, cxNeeded, cyNeeded);
}

// Showing the bar takes its fixed height off rc.bottom and hiding gives it back. E.g. needed 500
// against working 300 gives range 200, and a newly shown bar starts at position 0.
bool CListBodyUI::UpdateHorizontalBar(RECT& rc, int cxNeeded) {
  CScrollBarUI* pBar = m_pHorizontalScrollBar;
  if (pBar == nullptr) return false;
  const bool bWasVisible = pBar->IsVisible();
  const int iOldRange = pBar->GetScrollRange();
  const int cxWorking = rc.right - rc.left;
  if (cxNeeded > cxWorking) {
    if (pBar->IsVisible()) {
      pBar->SetScrollRange(cxNeeded - cxWorking);
    } else {
      pBar->SetVisible(true);
      pBar->SetScrollRange(cxNeeded - cxWorking);
      pBar->SetScrollPos(0);
      rc.bottom -= pBar->GetFixedHeight();
    }
  } else if (pBar->IsVisible()) {
    pBar->SetVisible(false);
    pBar->SetScrollRange(0);
    pBar->SetScrollPos(0);
    rc.bottom += pBar->GetFixedHeight();
  }
  return pBar->IsVisible() != bWasVisible || (pBar->IsVisible() && pBar->GetScrollRange() != iOldRange);
}

void CListBodyUI::SetScrollPos(SIZE szPos) {
  const SIZE szOld = GetScrollPos();
  CContainerUI::SetScrollPos(szPos);
  // The change is read back from GetScrollPos, so it is the change the container applied, not the
  // one asked for.
  const int dx = GetScrollPos().cx - szOld.cx;
  if (dx != 0) ScrollColumns(dx);
}

void CListBodyUI::ScrollColumns(int dx) {
  if (m_pOwner == nullptr) return;
  CListHeaderUI* pHeader = m_pOwner->GetHeader();
  if (pHeader == nullptr) return;
  TListInfoUI* pInfo = m_pOwner->GetListInfo();
  // Column count is the header's item count, capped at UILIST_MAX_COLUMNS.
  pInfo->nColumns = pHeader->GetCount() < UILIST_MAX_COLUMNS ? pHeader->GetCount() : UILIST_MAX_COLUMNS;
  const bool bHidden = !pHeader->IsVisible();
  // Items of a hidden header are made visible for the update and hidden again after it.
  if (bHidden)
    for (int i = 0; i < pHeader->GetCount(); i++) pHeader->GetItemAt(i)->SetInternVisible(true);
  for (int i = 0; i < pInfo->nColumns; i++) {
    CControlUI* pItem = pHeader->GetItemAt(i);
    // Hidden and floating items are skipped and keep their old column rectangles; e.g. dx 20 moves
    // an item from 100..180 to 80..160.
    if (!pItem->IsVisible() || pItem->IsFloat()) continue;
    RECT rcPos = pItem->GetPos();
    rcPos.left -= dx;
    rcPos.right -= dx;
    pItem->SetPos(rcPos);
    pInfo->rcColumn[i] = pItem->GetPos();
  }
  if (bHidden)
    for (int i = 0; i < pHeader->GetCount(); i++) pHeader->GetItemAt(i)->SetInternVisible(false);
}

}  // namespace SkyvaneLib
