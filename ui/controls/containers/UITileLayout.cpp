#include "ui/controls/containers/UITileLayout.h"

#include <cstdlib>
#include <cstring>

#include "ui/controls/containers/UILayoutStack.h"
#include "ui/controls/scrollbar/UIScrollBar.h"

namespace SkyvaneLib {

namespace {

// Rows are measured as if they could be as high as they like.
const int kUnboundedHeight = 9999;

}  // namespace

CTileLayoutUI::CTileLayoutUI() : m_nColumns(2) {}

const char* CTileLayoutUI::GetClass() const { return "TileLayoutUI"; }

LPVOID CTileLayoutUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "TileLayout") == 0) return static_cast<CTileLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

int CTileLayoutUI::GetColumns() const { return m_nColumns; }

void CTileLayoutUI::SetColumns(int nCols) {
  if (nCols <= 0) return;
  m_nColumns = nCols;
  NeedUpdate();
}

void CTileLayoutUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  if (pstrName == nullptr || pstrValue == nullptr) return;
  if (strcmp(pstrName, "columns") == 0)
    SetColumns(atoi(pstrValue));
  else
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

int CTileLayoutUI::MeasureRow(int iFirst, int cxCell, int iHalfPadding) const {
  const CControlUI* pFirst = GetItemAt(iFirst);
  int cyRow = 0;
  int iColumn = 0;
  for (int i = iFirst; i < m_items.GetSize() && iColumn < m_nColumns; i++) {
    CControlUI* pControl = GetItemAt(i);
    if (!pControl->IsVisible() || pControl->IsFloat()) continue;
    const RECT rcPadding = pControl->GetPadding();
    int cxAvailable = cxCell - rcPadding.left - rcPadding.right;
    // The first and the last column lose half the child padding, the middle ones all of it.
    cxAvailable -= iColumn == 0 || iColumn == m_nColumns - 1 ? iHalfPadding : m_iChildPadding;
    cxAvailable = UIClampSize(cxAvailable, pFirst->GetMinWidth(), pFirst->GetMaxWidth());
    SIZE sz = pControl->EstimateSize(SIZE{cxAvailable, kUnboundedHeight});
    sz.cy = UIClampSize(sz.cy, pFirst->GetMinHeight(), pFirst->GetMaxHeight());
    if (sz.cy + rcPadding.top + rcPadding.bottom > cyRow) cyRow = sz.cy + rcPadding.top + rcPadding.bottom;
    iColumn++;
  }
  return cyRow;
}

void CTileLayoutUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  rc = InsetRect();
  if (m_items.IsEmpty()) {
    ProcessScrollBar(rc, 0, 0);
    return;
  }
  const bool bVertical = m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible();
  const bool bHorizontal = m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible();
  if (bVertical) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
  if (bHorizontal) rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();

  int cxCell = (rc.right - rc.left) / m_nColumns;
  if (bHorizontal) cxCell = (m_pHorizontalScrollBar->GetScrollRange() + rc.right - rc.left) / m_nColumns;
  const int iHalfPadding = m_iChildPadding / 2;
  const int iScrollY = bVertical ? m_pVerticalScrollBar->GetScrollPos() : 0;
  const int iRowStartX = rc.left - (bHorizontal ? m_pHorizontalScrollBar->GetScrollPos() : 0);
  int x = iRowStartX;
  int y = rc.top - iScrollY;
  int nTiles = 0;
  int cyRow = 0;
  int cyNeeded = 0;
  for (int i = 0; i < m_items.GetSize(); i++) {
    CControlUI* pControl = ChildToPlace(i);
    if (pControl == nullptr) continue;
    const int iColumn = nTiles % m_nColumns;
    if (iColumn == 0) cyRow = MeasureRow(i, cxCell, iHalfPadding);
    const RECT rcPadding = pControl->GetPadding();
    RECT rcBox = {x + rcPadding.left + iHalfPadding, y + rcPadding.top, x + cxCell - rcPadding.right - iHalfPadding,
                  y + cyRow};
    if (iColumn == 0) rcBox.left -= iHalfPadding;
    if (iColumn == m_nColumns - 1) rcBox.right += iHalfPadding;

    SIZE sz = pControl->EstimateSize(SIZE{rcBox.right - rcBox.left, rcBox.bottom - rcBox.top});
    if (sz.cx == 0) sz.cx = rcBox.right - rcBox.left;
    if (sz.cy == 0) sz.cy = rcBox.bottom - rcBox.top;
    sz.cx = UIClampSize(sz.cx, pControl->GetMinWidth(), pControl->GetMaxWidth());
    sz.cy = UIClampSize(sz.cy, pControl->GetMinHeight(), pControl->GetMaxHeight());
    const int left = (rcBox.left + rcBox.right - sz.cx) / 2;
    const int top = (rcBox.top + rcBox.bottom - sz.cy) / 2;
    pControl->SetPos(RECT{left, top, left + sz.cx, top + sz.cy});

    if (++nTiles % m_nColumns == 0) {
      x = iRowStartX;
      y += cyRow + m_iChildPadding;
      cyRow = 0;
    } else {
      x += cxCell;
    }
    cyNeeded = rcBox.bottom - rc.top + iScrollY;
  }
  ProcessScrollBar(rc, 0, cyNeeded);
}

}  // namespace SkyvaneLib
