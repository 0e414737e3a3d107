#include "ui/controls/containers/UIStackLayout.h"

#include <cstdlib>
#include <cstring>

#include "ui/controls/UIControlState.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

namespace {

// The drag preview: translucent black. The render engine takes the opacity of such a fill from its fade, not
// from the colour's alpha byte, so the alpha goes in as the fade.
const DWORD kPreviewColor = 0xAA000000;
const BYTE kPreviewFade = kPreviewColor >> 24;

// Near and far edges of a rectangle along the axis a layout resizes (y for a vertical layout, x otherwise).
LONG& Near(RECT& rc, bool bHorizontal) { return bHorizontal ? rc.left : rc.top; }
LONG& Far(RECT& rc, bool bHorizontal) { return bHorizontal ? rc.right : rc.bottom; }

}  // namespace

CStackLayoutUI::CStackLayoutUI(bool bHorizontal)
    : m_iSepSize(0),
      m_uButtonState(0),
      m_ptLastMouse{0, 0},
      m_rcNewPos{0, 0, 0, 0},
      m_bImmMode(false),
      m_bHorizontal(bHorizontal) {}

CStackLayoutUI::~CStackLayoutUI() {
  // A layout that goes in the middle of a previewed drag must not stay on the window's post-paint list.
  if (IsDragging() && !m_bImmMode && m_pManager != nullptr) m_pManager->RemovePostPaint(this);
}

bool CStackLayoutUI::IsDragging() const { return (m_uButtonState & UISTATE_CAPTURED) != 0; }

UINT CStackLayoutUI::GetControlFlags() const { return IsEnabled() && m_iSepSize != 0 ? UIFLAG_SETCURSOR : 0; }

void CStackLayoutUI::SetSepImmMode(bool bImmediately) {
  if (m_bImmMode == bImmediately) return;
  if (IsDragging() && !m_bImmMode && m_pManager != nullptr) m_pManager->RemovePostPaint(this);
  m_bImmMode = bImmediately;
}

bool CStackLayoutUI::IsSepImmMode() const { return m_bImmMode; }

bool CStackLayoutUI::SetSeparatorAttribute(const char* pstrName, const char* pstrValue, const char* pstrSizeKey) {
  if (strcmp(pstrName, pstrSizeKey) == 0)
    m_iSepSize = UIReadLength(pstrValue);
  else if (strcmp(pstrName, "sepimm") == 0)
    SetSepImmMode(strcmp(pstrValue, "true") == 0);
  else
    return false;
  return true;
}

RECT CStackLayoutUI::GetThumbRect(bool bUseNew) const {
  RECT rc = bUseNew && IsDragging() ? m_rcNewPos : m_rcItem;
  const int s = m_iSepSize;
  if (m_bHorizontal) {
    if (s >= 0)
      rc.left = rc.right - s;
    else
      rc.right = rc.left - s;
    return rc;
  }
  if (s >= 0)
    rc.top = rc.bottom - s > rc.top ? rc.bottom - s : rc.top;
  else
    rc.bottom = rc.top - s < rc.bottom ? rc.top - s : rc.bottom;
  return rc;
}

void CStackLayoutUI::DoEvent(tagTEventUI& event) {
  if (m_iSepSize == 0) {
    CContainerUI::DoEvent(event);
    return;
  }
  const RECT rcBand = GetThumbRect(false);
  const bool bInBand = UIPtInRect(&rcBand, event.ptMouse);
  if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled() && bInBand) {
    m_uButtonState |= UISTATE_CAPTURED;
    m_ptLastMouse = event.ptMouse;
    m_rcNewPos = m_rcItem;
    if (!m_bImmMode && m_pManager != nullptr) m_pManager->AddPostPaint(this);
  } else if (event.Type == UIEVENT_BUTTONUP && IsDragging()) {
    m_uButtonState &= ~UISTATE_CAPTURED;
    m_rcItem = m_rcNewPos;
    if (!m_bImmMode && m_pManager != nullptr) m_pManager->RemovePostPaint(this);
    NeedParentUpdate();
  } else if (event.Type == UIEVENT_MOUSEMOVE && IsDragging()) {
    DragTo(event.ptMouse);
  } else if (event.Type == UIEVENT_SETCURSOR && IsEnabled() && bInBand) {
    ::SetCursor(::LoadCursor(nullptr, m_bHorizontal ? IDC_SIZEWE : IDC_SIZENS));
  } else {
    CContainerUI::DoEvent(event);
  }
}

void CStackLayoutUI::DragTo(POINT pt) {
  const bool bHorz = m_bHorizontal;
  const int v = bHorz ? pt.x : pt.y;
  const int d = v - (bHorz ? m_ptLastMouse.x : m_ptLastMouse.y);
  m_ptLastMouse = pt;
  RECT rc = m_rcNewPos;
  const int s = m_iSepSize;
  // The mouse must have crossed the band's edge in the direction it moves; a vertical layout's band counts
  // its thickness outwards, a horizontal one's inwards.
  const int reach = bHorz ? -s : s;
  const bool bFar = s >= 0;
  const int edge = bFar ? Far(rc, bHorz) : Near(rc, bHorz);
  const bool bIgnore = bFar ? (d > 0 && v < edge + reach) || (d < 0 && v > edge)
                            : (d > 0 && v < edge) || (d < 0 && v > edge + reach);
  if (bIgnore) return;
  (bFar ? Far(rc, bHorz) : Near(rc, bHorz)) += d;

  // Stop at the minimum, then at the maximum; a move that starts beyond one is ignored.
  const int oldSize = Far(m_rcNewPos, bHorz) - Near(m_rcNewPos, bHorz);
  auto stopAt = [&](int limit, bool bMinimum) {
    const int size = Far(rc, bHorz) - Near(rc, bHorz);
    if (bMinimum ? size > limit : size < limit) return true;
    if (bMinimum ? oldSize <= limit : oldSize >= limit) return false;
    if (bFar)
      Far(rc, bHorz) = Near(rc, bHorz) + limit;
    else
      Near(rc, bHorz) = Far(rc, bHorz) - limit;
    return true;
  };
  if (!stopAt(bHorz ? m_cxMin : m_cyMin, true) || !stopAt(bHorz ? m_cxMax : m_cyMax, false)) return;

  RECT rcInvalidate = GetThumbRect(true);
  m_rcNewPos = rc;
  // The size persists through later layouts; the parent takes it on release (or now, when immediate).
  (bHorz ? m_cxFixed : m_cyFixed) = Far(rc, bHorz) - Near(rc, bHorz);
  if (m_bImmMode) {
    m_rcItem = m_rcNewPos;
    NeedParentUpdate();
    return;
  }
  RECT rcBand = GetThumbRect(true);
  UIUnionRect(&rcInvalidate, &rcInvalidate, &rcBand);
  rcBand = GetThumbRect(false);
  UIUnionRect(&rcInvalidate, &rcInvalidate, &rcBand);
  if (m_pManager != nullptr) m_pManager->Invalidate(rcInvalidate);
}

void CStackLayoutUI::DoPostPaint(HDC hDC, const RECT&) {
  if (!IsDragging() || m_bImmMode) return;
  CRenderEngine::DrawColor(hDC, GetThumbRect(true), kPreviewColor, kPreviewFade);
}

}  // namespace SkyvaneLib
