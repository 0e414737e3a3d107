// The container's scrolling: positions and ranges of its bars, the step operations, and the placing, showing
// and hiding of the bars after a layout pass.
#include <cstdlib>

#include "ui/controls/containers/UIContainer.h"
#include "ui/controls/scrollbar/UIScrollBar.h"

namespace SkyvaneLib {

namespace {

bool Shown(const CScrollBarUI* pBar) { return pBar != nullptr && pBar->IsVisible(); }

// Moves a bar to pos and returns how far it really went (the bar clamps to its range).
int MoveBar(CScrollBarUI* pBar, int pos) {
  if (!Shown(pBar)) return 0;
  const int old = pBar->GetScrollPos();
  pBar->SetScrollPos(pos);
  return pBar->GetScrollPos() - old;
}

}  // namespace

SIZE CContainerUI::GetScrollPos() const {
  SIZE sz = {0, 0};
  if (Shown(m_pVerticalScrollBar)) sz.cy = m_pVerticalScrollBar->GetScrollPos();
  if (Shown(m_pHorizontalScrollBar)) sz.cx = m_pHorizontalScrollBar->GetScrollPos();
  return sz;
}

SIZE CContainerUI::GetScrollRange() const {
  SIZE sz = {0, 0};
  if (Shown(m_pVerticalScrollBar)) sz.cy = m_pVerticalScrollBar->GetScrollRange();
  if (Shown(m_pHorizontalScrollBar)) sz.cx = m_pHorizontalScrollBar->GetScrollRange();
  return sz;
}

void CContainerUI::SetScrollPos(SIZE szPos) {
  const int cy = MoveBar(m_pVerticalScrollBar, szPos.cy);
  const int cx = MoveBar(m_pHorizontalScrollBar, szPos.cx);
  if (cx == 0 && cy == 0) return;
  for (int i = 0; i < m_items.GetSize(); i++) {
    CControlUI* pControl = OwnItem(i);
    if (!pControl->IsVisible() || pControl->IsFloat()) continue;
    // A scroll position may be anywhere in int: the shifted edges are taken in 64 bits.
    const RECT rc = pControl->GetPos();
    pControl->SetPos(RECT{UIClampInt(static_cast<long long>(rc.left) - cx), UIClampInt(static_cast<long long>(rc.top) - cy),
                          UIClampInt(static_cast<long long>(rc.right) - cx),
                          UIClampInt(static_cast<long long>(rc.bottom) - cy)});
  }
  Invalidate();
}

namespace {

int LineHeight(CPaintManagerUI* pManager) {
  if (pManager == nullptr) return 8;
  return pManager->GetDefaultFontInfo()->tm.tmHeight + 8;
}

// A position moved by a step, stopping at the ends of int (the bar then brings it into its range).
LONG Step(LONG pos, long long by) { return UIClampInt(pos + by); }

}  // namespace

void CContainerUI::LineUp() {
  SIZE sz = GetScrollPos();
  sz.cy = Step(sz.cy, -LineHeight(m_pManager));
  SetScrollPos(sz);
}

void CContainerUI::LineDown() {
  SIZE sz = GetScrollPos();
  sz.cy = Step(sz.cy, LineHeight(m_pManager));
  SetScrollPos(sz);
}

// A page is the client area: the control less the inset and the visible bars.
int CContainerUI::PageHeight() const {
  const RECT rc = ClientRect();
  return rc.bottom - rc.top;
}

int CContainerUI::PageWidth() const {
  const RECT rc = ClientRect();
  return rc.right - rc.left;
}

void CContainerUI::PageUp() {
  SIZE sz = GetScrollPos();
  sz.cy = Step(sz.cy, -static_cast<long long>(PageHeight()));
  SetScrollPos(sz);
}

void CContainerUI::PageDown() {
  SIZE sz = GetScrollPos();
  sz.cy = Step(sz.cy, PageHeight());
  SetScrollPos(sz);
}

void CContainerUI::HomeUp() {
  SIZE sz = GetScrollPos();
  sz.cy = 0;
  SetScrollPos(sz);
}

void CContainerUI::EndDown() {
  SIZE sz = GetScrollPos();
  sz.cy = GetScrollRange().cy;
  SetScrollPos(sz);
}

void CContainerUI::LineLeft() {
  SIZE sz = GetScrollPos();
  sz.cx = Step(sz.cx, -8);
  SetScrollPos(sz);
}

void CContainerUI::LineRight() {
  SIZE sz = GetScrollPos();
  sz.cx = Step(sz.cx, 8);
  SetScrollPos(sz);
}

void CContainerUI::PageLeft() {
  SIZE sz = GetScrollPos();
  sz.cx = Step(sz.cx, -static_cast<long long>(PageWidth()));
  SetScrollPos(sz);
}

void CContainerUI::PageRight() {
  SIZE sz = GetScrollPos();
  sz.cx = Step(sz.cx, PageWidth());
  SetScrollPos(sz);
}

void CContainerUI::HomeLeft() {
  SIZE sz = GetScrollPos();
  sz.cx = 0;
  SetScrollPos(sz);
}

void CContainerUI::EndRight() {
  SIZE sz = GetScrollPos();
  sz.cx = GetScrollRange().cx;
  SetScrollPos(sz);
}

void CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired) {
  if (Shown(m_pHorizontalScrollBar)) {
    m_pHorizontalScrollBar->SetPos(
        RECT{rc.left, rc.bottom, rc.right, rc.bottom + m_pHorizontalScrollBar->GetFixedHeight()});
  }
  if (m_pVerticalScrollBar == nullptr) return;
  const int cyVisible = rc.bottom - rc.top;
  // The content may need any height up to INT_MAX: its excess over the visible height is taken in 64 bits.
  const long long cyScroll = static_cast<long long>(cyRequired) - cyVisible;
  if (cyRequired > cyVisible && !m_pVerticalScrollBar->IsVisible()) {
    m_pVerticalScrollBar->SetVisible(true);
    m_pVerticalScrollBar->SetScrollRange(UIClampInt(cyScroll));
    m_pVerticalScrollBar->SetScrollPos(0);
    // The flag keeps the nested pass, which now has less width, from hiding the bar again.
    m_bScrollProcess = true;
    SetPos(m_rcItem);
    m_bScrollProcess = false;
    return;
  }
  if (!m_pVerticalScrollBar->IsVisible()) return;

  if (cyScroll <= 0 && !m_bScrollProcess) {
    m_pVerticalScrollBar->SetVisible(false);
    m_pVerticalScrollBar->SetScrollPos(0);
    m_pVerticalScrollBar->SetScrollRange(0);
    SetPos(m_rcItem);
    return;
  }
  m_pVerticalScrollBar->SetPos(
      RECT{rc.right, rc.top, rc.right + m_pVerticalScrollBar->GetFixedWidth(), rc.bottom});
  if (m_pVerticalScrollBar->GetScrollRange() == cyScroll) return;
  const int iOldPos = m_pVerticalScrollBar->GetScrollPos();
  m_pVerticalScrollBar->SetScrollRange(UIClampInt(cyScroll < 0 ? -cyScroll : cyScroll));
  if (m_pVerticalScrollBar->GetScrollRange() == 0) {
    m_pVerticalScrollBar->SetVisible(false);
    m_pVerticalScrollBar->SetScrollPos(0);
  }
  // The range shrank under the position: the children must follow the clamped position.
  if (iOldPos > m_pVerticalScrollBar->GetScrollPos()) SetPos(m_rcItem);
}

}  // namespace SkyvaneLib
