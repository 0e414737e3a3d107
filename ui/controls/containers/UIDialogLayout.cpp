/*
 * Lays children out the way a dialog does: each child keeps its fixed position and size, and any
 * room beyond the children's bounding box is shared among the children whose stretch mode lets
 * them grow or move. On every layout pass RecalcArea rebuilds one record per child, in child
 * order. It keeps the mode given by SetStretchMode and measures the bounding box. SetPos then sets
 * aside the bars, lets ProcessScrollBar decide the vertical bar against the box height, and hands
 * the spare room to PlaceRecords. A NEWGROUP record starts a group whose spare room is split
 * evenly among its stretching members. A NEWLINE record restarts the running offsets inside the
 * group.
 */
#include "ui/controls/containers/UIDialogLayout.h"

#include <cstring>
#include <unordered_map>

#include "ui/controls/scrollbar/UIScrollBar.h"

namespace SkyvaneLib {

namespace {

// The child's fixed position and size, taken as a rectangle in container coordinates.
RECT FixedRect(const CControlUI* pControl) {
  const SIZE xy = pControl->GetFixedXY();
  return RECT{xy.cx, xy.cy, xy.cx + pControl->GetFixedWidth(), xy.cy + pControl->GetFixedHeight()};
}

void Offset(RECT& rc, int dx, int dy) {
  rc.left += dx;
  rc.right += dx;
  rc.top += dy;
  rc.bottom += dy;
}

}  // namespace

// The array holds STRETCHMODE values by size, and Add copies the record into it.
CDialogLayoutUI::CDialogLayoutUI() : m_aModes(sizeof(STRETCHMODE)) {}

CDialogLayoutUI::~CDialogLayoutUI() = default;

const char* CDialogLayoutUI::GetClass() const { return "DialogLayoutUI"; }

LPVOID CDialogLayoutUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "DialogLayout") == 0) return static_cast<CDialogLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

// The record is appended; a second call for the same control is ignored by RecalcArea, which keeps
// the first record.
void CDialogLayoutUI::SetStretchMode(CControlUI* pControl, UINT uMode) {
  const STRETCHMODE mode = {pControl, uMode, FixedRect(pControl)};
  m_aModes.Add(&mode);
}

SIZE CDialogLayoutUI::EstimateSize(SIZE szAvailable) {
  const RECT rc = RecalcArea();
  SIZE sz = {rc.right - rc.left, rc.bottom - rc.top};
  // Only with a vertical bar is the box cut to the available size, since the rest can then be
  // scrolled.
  if (m_pVerticalScrollBar != nullptr) {
    if (sz.cx > szAvailable.cx) sz.cx = szAvailable.cx;
    if (sz.cy > szAvailable.cy) sz.cy = szAvailable.cy;
  }
  return sz;
}

RECT CDialogLayoutUI::RecalcArea() {
  // The first record of each control, found by a lookup instead of a scan per child, so a layout pass costs
  // time in proportion to the children.
  std::unordered_map<const CControlUI*, UINT> first;
  first.reserve(static_cast<size_t>(m_aModes.GetSize()));
  for (int j = 0; j < m_aModes.GetSize(); j++) {
    const auto* pOld = static_cast<const STRETCHMODE*>(m_aModes.GetAt(j));
    // emplace does not overwrite, so with duplicate records the earliest mode wins.
    first.emplace(pOld->pControl, pOld->uMode);
  }
  CStdValArray aModes(sizeof(STRETCHMODE));
  for (int i = 0; i < m_items.GetSize(); i++) {
    CControlUI* pControl = GetItemAt(i);
    // A child without a record starts its own group; rectangles are read again from the fixed
    // values on every pass.
    STRETCHMODE mode = {pControl, UISTRETCH_NEWGROUP, FixedRect(pControl)};
    const auto found = first.find(pControl);
    if (found != first.end()) mode.uMode = found->second;
    aModes.Add(&mode);
  }
  // Records for controls that are no longer children are dropped here.
  m_aModes = aModes;

  // 9999 starts the minimums, so the first counted child sets them; with no visible non-float
  // child the box stays {9999, 9999, 0, 0}.
  RECT rcBox = {9999, 9999, 0, 0};
  for (int i = 0; i < m_aModes.GetSize(); i++) {
    const auto* pMode = static_cast<const STRETCHMODE*>(m_aModes.GetAt(i));
    if (!pMode->pControl->IsVisible() || pMode->pControl->IsFloat()) continue;
    if (pMode->rcItem.left < rcBox.left) rcBox.left = pMode->rcItem.left;
    if (pMode->rcItem.top < rcBox.top) rcBox.top = pMode->rcItem.top;
    if (pMode->rcItem.right > rcBox.right) rcBox.right = pMode->rcItem.right;
    if (pMode->rcItem.bottom > rcBox.bottom) rcBox.bottom = pMode->rcItem.bottom;
  }
  // Records are kept relative to the children's bounding box.
  for (int i = 0; i < m_aModes.GetSize(); i++) {
    auto* pMode = static_cast<STRETCHMODE*>(m_aModes.GetAt(i));
    Offset(pMode->rcItem, -rcBox.left, -rcBox.top);
  }
  return rcBox;
}

void CDialogLayoutUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  if (m_items.IsEmpty()) return;
  const RECT rcBox = RecalcArea();
  RECT rcArea = InsetRect();
  if (m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible()) {
    rcArea.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    m_pHorizontalScrollBar->SetPos(
        RECT{rcArea.left, rcArea.bottom, rcArea.right, rcArea.bottom + m_pHorizontalScrollBar->GetFixedHeight()});
  }
  if (m_pVerticalScrollBar != nullptr) {
    const bool bWasVisible = m_pVerticalScrollBar->IsVisible();
    if (bWasVisible) rcArea.right -= m_pVerticalScrollBar->GetFixedWidth();
    // Only the height is checked: a box taller than the area shows the bar, and ProcessScrollBar
    // may then run SetPos again inside this call.
    ProcessScrollBar(rcArea, 0, rcBox.bottom - rcBox.top);
    // When the bar appeared or vanished, the width is corrected so that the placing below matches
    // the bar's new state.
    if (m_pVerticalScrollBar->IsVisible() != bWasVisible)
      rcArea.right += (bWasVisible ? 1 : -1) * m_pVerticalScrollBar->GetFixedWidth();
  }
  SIZE szSpare = {(rcArea.right - rcArea.left) - (rcBox.right - rcBox.left),
                  (rcArea.bottom - rcArea.top) - (rcBox.bottom - rcBox.top)};
  // Spare room never goes negative, so children never shrink below their recorded size to fit.
  if (szSpare.cx < 0) szSpare.cx = 0;
  if (szSpare.cy < 0) szSpare.cy = 0;
  PlaceRecords(rcArea, szSpare);
}

// Counts the stretching records after iFirst, up to the next group or line start; 1 is returned
// when there are none, which keeps the division defined.
int CDialogLayoutUI::CountStretched(int iFirst) const {
  int n = 0;
  for (int i = iFirst + 1; i < m_aModes.GetSize(); i++) {
    const UINT uMode = static_cast<const STRETCHMODE*>(m_aModes.GetAt(i))->uMode;
    if ((uMode & (UISTRETCH_NEWGROUP | UISTRETCH_NEWLINE)) != 0) break;
    if ((uMode & (UISTRETCH_SIZE_X | UISTRETCH_SIZE_Y)) != 0) n++;
  }
  return n == 0 ? 1 : n;
}

// Moves add up over a group of any size and scroll positions may be anywhere in int: edges are reckoned in 64
// bits.
void CDialogLayoutUI::PlaceRecords(const RECT& rcArea, SIZE szSpare) {
  const bool bVertical = m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible();
  const bool bHorizontal = m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible();
  // The origin moves back by the scroll position, so scrolled content shifts up and left.
  const long long xOrigin = rcArea.left - static_cast<long long>(bHorizontal ? m_pHorizontalScrollBar->GetScrollPos() : 0);
  const long long yOrigin = rcArea.top - static_cast<long long>(bVertical ? m_pVerticalScrollBar->GetScrollPos() : 0);
  long long dx = 0, dy = 0;
  int cx = 0, cy = 0;
  for (int i = 0; i < m_aModes.GetSize(); i++) {
    const auto* pMode = static_cast<const STRETCHMODE*>(m_aModes.GetAt(i));
    // Records are in child order: a record's index is its child's.
    CControlUI* pControl = ChildToPlace(i);
    if (pControl == nullptr) continue;
    const UINT uMode = pMode->uMode;
    // The first record always starts a group, whatever its flags.
    if (i == 0 || (uMode & UISTRETCH_NEWGROUP) != 0) {
      const int n = CountStretched(i);
      // Example: 90 pixels of spare room over a count of 3 gives each stretching member 30.
      cx = szSpare.cx / n;
      cy = szSpare.cy / n;
      dx = dy = 0;
    }
    if ((uMode & UISTRETCH_NEWLINE) != 0) dx = dy = 0;
    // Moving records shift by the growth of earlier stretching members. Example: a SIZE_X child at
    // 0 and a MOVE_X child after it give a count of 1, so the first child grows by the whole 60
    // spare pixels and the second moves 60.
    const long long moveX = xOrigin + ((uMode & UISTRETCH_MOVE_X) != 0 ? dx : 0);
    const long long moveY = yOrigin + ((uMode & UISTRETCH_MOVE_Y) != 0 ? dy : 0);
    const long long left = pMode->rcItem.left + moveX, top = pMode->rcItem.top + moveY;
    long long right = pMode->rcItem.right + moveX + ((uMode & UISTRETCH_SIZE_X) != 0 ? cx : 0);
    long long bottom = pMode->rcItem.bottom + moveY + ((uMode & UISTRETCH_SIZE_Y) != 0 ? cy : 0);
    if ((uMode & (UISTRETCH_SIZE_X | UISTRETCH_SIZE_Y)) != 0) {
      dx += cx;
      dy += cy;
    }
    // Here the minimum wins over the maximum.
    if (right - left > pControl->GetMaxWidth()) right = left + pControl->GetMaxWidth();
    if (right - left < pControl->GetMinWidth()) right = left + pControl->GetMinWidth();
    if (bottom - top > pControl->GetMaxHeight()) bottom = top + pControl->GetMaxHeight();
    if (bottom - top < pControl->GetMinHeight()) bottom = top + pControl->GetMinHeight();
    // The edges are reckoned in 64 bits and are clamped back into int only at the end.
    pControl->SetPos(RECT{UIClampInt(left), UIClampInt(top), UIClampInt(right), UIClampInt(bottom)});
  }
}

}  // namespace SkyvaneLib
