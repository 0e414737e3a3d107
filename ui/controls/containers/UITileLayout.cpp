/*
 * Places the tile layout's visible children in rows of m_nColumns equal cells. MeasureRow finds
 * each row's height when the row starts, and SetPos centres each child in its cell box. The bottom
 * of the last row is handed to the vertical scroll bar as the needed height. A visible horizontal
 * bar widens the cells by its scroll range.
 */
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
  // Zero and negative counts are ignored, which keeps the divisions by m_nColumns in SetPos from
  // dividing by zero.
  if (nCols <= 0) return;
  m_nColumns = nCols;
  NeedUpdate();
}

void CTileLayoutUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  if (pstrName == nullptr || pstrValue == nullptr) return;
  if (strcmp(pstrName, "columns") == 0)
    SetColumns(UIReadInt(pstrValue));
  else
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

int CTileLayoutUI::MeasureRow(int iFirst, int cxCell, int iHalfPadding) const {
  const CControlUI* pFirst = GetItemAt(iFirst);
  int cyRow = 0;
  int iColumn = 0;
  // Walks from iFirst until it has counted m_nColumns visible, non-float children or runs out of
  // children.
  for (int i = iFirst; i < m_items.GetSize() && iColumn < m_nColumns; i++) {
    CControlUI* pControl = GetItemAt(i);
    if (!pControl->IsVisible() || pControl->IsFloat()) continue;
    const RECT rcPadding = pControl->GetPadding();
    // The first and the last column lose half the child padding, the middle ones all of it.
    const long long cxFree = static_cast<long long>(cxCell) - rcPadding.left - rcPadding.right -
                             (iColumn == 0 || iColumn == m_nColumns - 1 ? iHalfPadding : m_iChildPadding);
    const int cxAvailable = UIClampSize(UIClampInt(cxFree), pFirst->GetMinWidth(), pFirst->GetMaxWidth());
    SIZE sz = pControl->EstimateSize(SIZE{cxAvailable, kUnboundedHeight});
    sz.cy = UIClampSize(sz.cy, pFirst->GetMinHeight(), pFirst->GetMaxHeight());
    // The row is as high as its tallest tile plus that tile's top and bottom padding.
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
  // Visible scroll bars take their thickness off the area the tiles use.
  if (bVertical) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
  if (bHorizontal) rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();

  // Rows add up over any number of children and scroll positions may be anywhere in int: positions are
  // reckoned in 64 bits.
  int cxCell = (rc.right - rc.left) / m_nColumns;
  // For example, a width of 300 with 3 columns gives cells of 100; a visible horizontal bar adds
  // its scroll range before the division.
  if (bHorizontal)
    cxCell = UIClampInt((static_cast<long long>(m_pHorizontalScrollBar->GetScrollRange()) + rc.right - rc.left) /
                        m_nColumns);
  const int iHalfPadding = m_iChildPadding / 2;
  const long long iScrollY = bVertical ? m_pVerticalScrollBar->GetScrollPos() : 0;
  const long long iRowStartX = rc.left - static_cast<long long>(bHorizontal ? m_pHorizontalScrollBar->GetScrollPos() : 0);
  long long x = iRowStartX;
  long long y = rc.top - iScrollY;
  int nTiles = 0;
  int cyRow = 0;
  long long cyNeeded = 0;
  for (int i = 0; i < m_items.GetSize(); i++) {
    CControlUI* pControl = ChildToPlace(i);
    if (pControl == nullptr) continue;
    const int iColumn = nTiles % m_nColumns;
    // Each row's height is measured when its first column is reached.
    if (iColumn == 0) cyRow = MeasureRow(i, cxCell, iHalfPadding);
    const RECT rcPadding = pControl->GetPadding();
    long long boxLeft = x + rcPadding.left + iHalfPadding;
    const long long boxTop = y + rcPadding.top;
    long long boxRight = x + cxCell - rcPadding.right - iHalfPadding;
    const long long boxBottom = y + cyRow;
    // Each box loses half the child padding on each side, except at the layout's outer edges. With
    // cells of 100, no paddings and a child padding of 10, the first box spans 0 to 95, the middle
    // one 105 to 195 and the last 205 to 300. With one column both adjustments apply, so the box
    // fills the cell.
    if (iColumn == 0) boxLeft -= iHalfPadding;
    if (iColumn == m_nColumns - 1) boxRight += iHalfPadding;

    const int cxBox = UIClampInt(boxRight - boxLeft), cyBox = UIClampInt(boxBottom - boxTop);
    SIZE sz = pControl->EstimateSize(SIZE{cxBox, cyBox});
    if (sz.cx == 0) sz.cx = cxBox;
    if (sz.cy == 0) sz.cy = cyBox;
    sz.cx = UIClampSize(sz.cx, pControl->GetMinWidth(), pControl->GetMaxWidth());
    sz.cy = UIClampSize(sz.cy, pControl->GetMinHeight(), pControl->GetMaxHeight());
    // The child is centred in its box; a child 55 wide in a box from 0 to 95 lands at (95 - 55) /
    // 2 = 20.
    const long long left = (boxLeft + boxRight - sz.cx) / 2;
    const long long top = (boxTop + boxBottom - sz.cy) / 2;
    pControl->SetPos(UIMakeRect(left, top, left + sz.cx, top + sz.cy));

    // After every m_nColumns tiles, x returns to the row start and y moves down by the row height
    // plus the child padding.
    if (++nTiles % m_nColumns == 0) {
      x = iRowStartX;
      y += static_cast<long long>(cyRow) + m_iChildPadding;
      cyRow = 0;
    } else {
      x += cxCell;
    }
    // The needed height is the last box's bottom, measured from the unscrolled top.
    cyNeeded = boxBottom - rc.top + iScrollY;
  }
  ProcessScrollBar(rc, 0, UIClampInt(cyNeeded));
}

}  // namespace SkyvaneLib
