// The scroll bar's mouse handling: steps of the buttons and the track, the thumb drag, press-and-hold repeat on
// the manager's timer, and the hot state of its parts.
#include <cstdint>

#include "ui/controls/UIControlState.h"
#include "ui/controls/containers/UIContainer.h"
#include "ui/controls/scrollbar/UIScrollBar.h"

namespace SkyvaneLib {

namespace {

// Ticks of the 50 ms timer a press waits before it repeats.
const int kRepeatAfterTicks = 5;
// Timer period in milliseconds. A held button or track first repeats on tick 6, about 300 ms after
// the press.
const UINT kRepeatElapse = 50;

}  // namespace

void CScrollBarUI::NotifyScroll() {
  // Sent after each press and each timer tick whether or not the position moved; an owned bar
  // sends nothing.
  if (m_pManager != nullptr && m_pOwner == nullptr) m_pManager->SendNotify(this, "scroll");
}

// One line back (button 1) or on (button 2).
void CScrollBarUI::LineBy(int iDirection) {
  if (m_pOwner == nullptr)
    SetScrollPos(UIClampInt(m_nScrollPos + static_cast<long long>(iDirection) * m_nLineSize));
  else if (m_bHorizontal)
    iDirection < 0 ? m_pOwner->LineLeft() : m_pOwner->LineRight();
  else
    iDirection < 0 ? m_pOwner->LineUp() : m_pOwner->LineDown();
}

// One page back (-1) or on (1); 0 is a press on the thumb's own span.
void CScrollBarUI::PageBy(int iDirection) {
  // A press on the thumb's own span does nothing, so a held track press stops once the thumb
  // reaches the cursor.
  if (iDirection == 0) return;
  if (m_pOwner == nullptr) {
    // A free bar's page is its own length along its axis, e.g. 200 for a 200-tall vertical bar.
    const int page = m_bHorizontal ? m_rcItem.right - m_rcItem.left : m_rcItem.bottom - m_rcItem.top;
    SetScrollPos(UIClampInt(m_nScrollPos + static_cast<long long>(iDirection) * page));
  } else if (m_bHorizontal) {
    iDirection < 0 ? m_pOwner->PageLeft() : m_pOwner->PageRight();
  } else {
    iDirection < 0 ? m_pOwner->PageUp() : m_pOwner->PageDown();
  }
}

namespace {

int TrackSide(const RECT& rcThumb, POINT pt, bool bHorizontal) {
  const int v = bHorizontal ? pt.x : pt.y;
  const int near = bHorizontal ? rcThumb.left : rcThumb.top;
  const int far = bHorizontal ? rcThumb.right : rcThumb.bottom;
  // -1 before the thumb, 1 at or past its far edge, 0 within it.
  if (v < near) return -1;
  if (v >= far) return 1;
  return 0;
}

}  // namespace

void CScrollBarUI::PressAt(POINT pt) {
  // Buttons are tested before the thumb and the track, and each press acts once at once; the timer
  // repeats it later.
  if (UIPtInRect(&m_rcButton1, pt)) {
    m_uButton1State |= UISTATE_PUSHED;
    LineBy(-1);
  } else if (UIPtInRect(&m_rcButton2, pt)) {
    m_uButton2State |= UISTATE_PUSHED;
    LineBy(1);
  } else if (UIPtInRect(&m_rcThumb, pt)) {
    m_uThumbState |= UISTATE_CAPTURED | UISTATE_PUSHED;
    m_ptLastMouse = pt;
    // The drag origin; later moves are measured from here, not from the previous move.
    m_nLastScrollPos = m_nScrollPos;
  } else {
    PageBy(TrackSide(m_rcThumb, pt, m_bHorizontal));
  }
}

void CScrollBarUI::OnButtonUp() {
  // Ends any repeat or drag and releases one part. Nothing is repainted when only the track was
  // pressed, since no part changed.
  m_nScrollRepeatDelay = 0;
  m_nLastScrollOffset = 0;
  if (m_pManager != nullptr) m_pManager->KillTimer(this, DEFAULT_TIMERID);
  if ((m_uThumbState & UISTATE_CAPTURED) != 0) {
    m_uThumbState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
  } else if ((m_uButton1State & UISTATE_PUSHED) != 0) {
    m_uButton1State &= ~UISTATE_PUSHED;
  } else if ((m_uButton2State & UISTATE_PUSHED) != 0) {
    m_uButton2State &= ~UISTATE_PUSHED;
  } else {
    return;
  }
  Invalidate();
}

void CScrollBarUI::OnMouseMove(POINT pt) {
  if ((m_uThumbState & UISTATE_CAPTURED) != 0) {
    const int d = m_bHorizontal ? pt.x - m_ptLastMouse.x : pt.y - m_ptLastMouse.y;
    const int length = m_bHorizontal ? m_rcItem.right - m_rcItem.left : m_rcItem.bottom - m_rcItem.top;
    const int button = m_bHorizontal ? m_cyFixed : m_cxFixed;
    const int thumb = m_bHorizontal ? m_rcThumb.right - m_rcThumb.left : m_rcThumb.bottom - m_rcThumb.top;
    const int track = length - 2 * button - thumb;
    // A track with no free length (full thumb, hidden buttons) cannot be dragged along.
    if (track > 0) m_nLastScrollOffset = UIClampInt(static_cast<int64_t>(d) * m_nRange / track);
    // The offset is not applied here; OnTimer applies it within one period.
    return;
  }
  const bool bOnThumb = UIPtInRect(&m_rcThumb, pt);
  // The hover flag is cleared even when disabled but set only when enabled; repaints happen only
  // on a change.
  if ((m_uThumbState & UISTATE_HOT) != 0) {
    if (bOnThumb) return;
    m_uThumbState &= ~UISTATE_HOT;
    Invalidate();
  } else if (IsEnabled() && bOnThumb) {
    m_uThumbState |= UISTATE_HOT;
    Invalidate();
  }
}

void CScrollBarUI::OnTimer() {
  ++m_nScrollRepeatDelay;
  const bool bWaiting = m_nScrollRepeatDelay <= kRepeatAfterTicks;
  // A drag is applied on every tick with no wait, as an absolute position, origin plus offset.
  if ((m_uThumbState & UISTATE_CAPTURED) != 0) {
    const int pos = UIClampInt(static_cast<int64_t>(m_nLastScrollPos) + m_nLastScrollOffset);
    if (m_pOwner == nullptr) {
      SetScrollPos(pos);
    } else {
      // Only this bar's axis of the owner's scroll position is replaced.
      SIZE sz = m_pOwner->GetScrollPos();
      (m_bHorizontal ? sz.cx : sz.cy) = pos;
      m_pOwner->SetScrollPos(sz);
    }
    Invalidate();
  } else if ((m_uButton1State & UISTATE_PUSHED) != 0) {
    if (bWaiting) return;
    LineBy(-1);
  } else if ((m_uButton2State & UISTATE_PUSHED) != 0) {
    if (bWaiting) return;
    LineBy(1);
  } else {
    if (bWaiting) return;
    POINT pt = {0, 0};
    ::GetCursorPos(&pt);
    if (m_pManager != nullptr) ::ScreenToClient(m_pManager->GetPaintWindow(), &pt);
    PageBy(TrackSide(m_rcThumb, pt, m_bHorizontal));
  }
  NotifyScroll();
}

void CScrollBarUI::DoEvent(tagTEventUI& event) {
  // Without mouse input, mouse events pass through to the owner or the base.
  const bool bMouse = event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND;
  if (!IsMouseEnabled() && bMouse) {
    if (m_pOwner != nullptr)
      m_pOwner->DoEvent(event);
    else
      CControlUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!IsEnabled()) return;
      // Each press restarts the repeat count and the timer before acting once.
      m_nLastScrollOffset = 0;
      m_nScrollRepeatDelay = 0;
      if (m_pManager != nullptr) m_pManager->SetTimer(this, DEFAULT_TIMERID, kRepeatElapse);
      PressAt(event.ptMouse);
      NotifyScroll();
      return;
    case UIEVENT_BUTTONUP:
      OnButtonUp();
      return;
    case UIEVENT_MOUSEMOVE:
      OnMouseMove(event.ptMouse);
      return;
    case UIEVENT_TIMER:
      // Other timers are not this bar's and fall through to forwarding.
      if (event.wParam != DEFAULT_TIMERID) break;
      OnTimer();
      return;
    case UIEVENT_MOUSEENTER:
      if (!IsEnabled()) break;
      // Entering marks both buttons hot wherever the mouse is; the thumb only when under it.
      m_uButton1State |= UISTATE_HOT;
      m_uButton2State |= UISTATE_HOT;
      if (UIPtInRect(&m_rcThumb, event.ptMouse)) m_uThumbState |= UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      if (!IsEnabled()) break;
      m_uButton1State &= ~UISTATE_HOT;
      m_uButton2State &= ~UISTATE_HOT;
      m_uThumbState &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_CONTEXTMENU:
    case UIEVENT_KILLFOCUS:
    case UIEVENT_SETFOCUS:
      // Context menu and focus changes stop at the bar.
      return;
    default:
      break;
  }
  // Keys, the wheel and other timers belong to the container the bar scrolls.
  if (m_pOwner != nullptr)
    m_pOwner->DoEvent(event);
  else
    CControlUI::DoEvent(event);
}

}  // namespace SkyvaneLib
