/*
 * Extends the progress bar with a thumb: GetThumbRect places it from the stored value, and ValueAt
 * maps a mouse point back to a value. A press on the thumb sets the captured bit in
 * m_uButtonState. Moves update the value live only while that bit is set, and any release while
 * enabled sets the value from its point and clears the bit. The wheel steps the value by m_nStep.
 * Painting draws the progress foreground, then the thumb image chosen by the captured and hot
 * bits.
 */
#include "ui/controls/progress/UISlider.h"

#include <climits>
#include <cstring>

#include "ui/controls/UIControlState.h"
#include "ui/controls/UIControlValues.h"

namespace SkyvaneLib {

CSliderUI::CSliderUI() : m_szThumb{10, 10}, m_uButtonState(0), m_nStep(1) {
  m_uTextStyle = DT_SINGLELINE | DT_CENTER;
}

const char* CSliderUI::GetClass() const { return "SliderUI"; }

LPVOID CSliderUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "Slider") == 0) return static_cast<CSliderUI*>(this);
  return CProgressUI::GetInterface(pstrName);
}

UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void CSliderUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Disabling clears every state bit, so neither a drag nor a hot thumb outlives it.
  if (!IsEnabled()) m_uButtonState = 0;
}

int CSliderUI::GetChangeStep() const { return m_nStep; }
void CSliderUI::SetChangeStep(int step) { m_nStep = step; }
void CSliderUI::SetThumbSize(SIZE szXY) { m_szThumb = szXY; }

const char* CSliderUI::GetThumbImage() const { return m_sThumbImage; }
void CSliderUI::SetThumbImage(const char* pStrImage) { UISetImageText(this, m_sThumbImage, pStrImage); }
const char* CSliderUI::GetThumbHotImage() const { return m_sThumbHotImage; }
void CSliderUI::SetThumbHotImage(const char* pStrImage) { UISetImageText(this, m_sThumbHotImage, pStrImage); }
const char* CSliderUI::GetThumbPushedImage() const { return m_sThumbPushedImage; }
void CSliderUI::SetThumbPushedImage(const char* pStrImage) { UISetImageText(this, m_sThumbPushedImage, pStrImage); }

// The thumb moves along the track that is left after subtracting its own size. Example: left 0,
// right 110, thumb 10, range 0..100, value 50 gives left = 0 + (110-0-10)*50/100 = 50 and right
// 60. Vertically the value counts up from the bottom: bottom 110 gives top = 110 - 50 - 10 = 50.
// The range is floored at 1 because stored values stay unclamped until a paint.
RECT CSliderUI::GetThumbRect() const {
  long long range = static_cast<long long>(m_nMax) - m_nMin;
  if (range < 1) range = 1;
  const long long offset = static_cast<long long>(m_nValue) - m_nMin;
  const RECT& rc = m_rcItem;
  RECT rcThumb;
  if (m_bHorizontal) {
    rcThumb.left = static_cast<LONG>(rc.left + (rc.right - rc.left - m_szThumb.cx) * offset / range);
    rcThumb.top = (rc.top + rc.bottom - m_szThumb.cy) / 2;
  } else {
    rcThumb.left = (rc.left + rc.right - m_szThumb.cx) / 2;
    rcThumb.top = static_cast<LONG>(rc.bottom - (rc.bottom - rc.top - m_szThumb.cy) * offset / range) - m_szThumb.cy;
  }
  rcThumb.right = rcThumb.left + m_szThumb.cx;
  rcThumb.bottom = rcThumb.top + m_szThumb.cy;
  return rcThumb;
}

// A point within half a thumb of either end snaps to that end. Otherwise the offset from the first
// thumb centre is scaled by range/track. Example: left 0, right 110, thumb 10 gives half 5 and
// track 100, so x 55 gives min + (55-0-5)*range/100, which is 50 for 0..100. Vertically the top
// end is the maximum. A track of zero or less yields the minimum.
int CSliderUI::ValueAt(POINT pt) const {
  const RECT& rc = m_rcItem;
  const long long range = static_cast<long long>(m_nMax) - m_nMin;
  if (m_bHorizontal) {
    const int half = m_szThumb.cx / 2;
    if (pt.x >= rc.right - half) return m_nMax;
    if (pt.x <= rc.left + half) return m_nMin;
    const long long track = rc.right - rc.left - m_szThumb.cx;
    if (track <= 0) return m_nMin;
    return static_cast<int>(m_nMin + (pt.x - rc.left - half) * range / track);
  }
  const int half = m_szThumb.cy / 2;
  if (pt.y >= rc.bottom - half) return m_nMin;
  if (pt.y <= rc.top + half) return m_nMax;
  const long long track = rc.bottom - rc.top - m_szThumb.cy;
  if (track <= 0) return m_nMin;
  return static_cast<int>(m_nMin + range * (rc.bottom - half - pt.y) / track);
}

void CSliderUI::DoEvent(tagTEventUI& event) {
  // With mouse input off, mouse events go to the parent. Without a parent, every event except
  // enter and leave reaches the base handler.
  if (!IsMouseEnabled() && UIIsMouseEvent(event)) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else if (event.Type != UIEVENT_MOUSEENTER && event.Type != UIEVENT_MOUSELEAVE)
      CControlUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
      if (!IsEnabled()) return;
      const RECT rcThumb = GetThumbRect();
      // Only a press on the thumb starts a drag, but "entervaluechanged" is sent for any press
      // while enabled.
      if (UIPtInRect(&rcThumb, event.ptMouse)) m_uButtonState |= UISTATE_CAPTURED;
      if (m_pManager != nullptr) m_pManager->SendNotify(this, "entervaluechanged");
      return;
    }
    case UIEVENT_BUTTONUP:
      if (!IsEnabled()) return;
      m_uButtonState &= ~UISTATE_CAPTURED;
      // The release sets the value from its point even when nothing was captured, so a click
      // anywhere on the track jumps there.
      m_nValue = ValueAt(event.ptMouse);
      if (m_pManager != nullptr) m_pManager->SendNotify(this, "valuechanged");
      Invalidate();
      return;
    case UIEVENT_CONTEXTMENU:
      return;
    case UIEVENT_SCROLLWHEEL: {
      const WORD wDirection = LOWORD(event.wParam);
      // Direction 0 adds the step and 1 subtracts it. Any other code goes to the base handler.
      if (wDirection > 1) break;
      // The enabled state plays no part here.
      // The wheel may push the stored value past the range; it stops at the ends of int instead of wrapping
      // (a step of INT_MIN included).
      m_nValue = UIClampInt(wDirection == 0 ? static_cast<long long>(m_nValue) + m_nStep
                                            : static_cast<long long>(m_nValue) - m_nStep);
      Invalidate();
      if (m_pManager != nullptr) m_pManager->SendNotify(this, "valuechanged");
      return;
    }
    case UIEVENT_MOUSEMOVE:
      if ((m_uButtonState & UISTATE_CAPTURED) == 0) return;
      // Dragging sends no notice; listeners hear "valuechanged" only on release or a wheel step.
      m_nValue = ValueAt(event.ptMouse);
      Invalidate();
      return;
    case UIEVENT_SETCURSOR: {
      const RECT rcThumb = GetThumbRect();
      // Off the thumb, or when disabled, the base handler chooses the cursor.
      if (!IsEnabled() || !UIPtInRect(&rcThumb, event.ptMouse)) break;
      ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
      return;
    }
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      UIFollowHot(this, m_uButtonState, event);
      return;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

void CSliderUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  if (pstrName == nullptr || pstrValue == nullptr) return;
  if (strcmp(pstrName, "thumbimage") == 0) {
    SetThumbImage(pstrValue);
  } else if (strcmp(pstrName, "thumbhotimage") == 0) {
    SetThumbHotImage(pstrValue);
  } else if (strcmp(pstrName, "thumbpushedimage") == 0) {
    SetThumbPushedImage(pstrValue);
  } else if (strcmp(pstrName, "thumbsize") == 0) {
    int a[2];
    UIReadInts(pstrValue, a, 2);
    SetThumbSize(SIZE{a[0], a[1]});
  } else if (strcmp(pstrName, "step") == 0) {
    SetChangeStep(UIReadInt(pstrValue));
  } else {
    CProgressUI::SetAttribute(pstrName, pstrValue);
  }
}

void CSliderUI::PaintStatusImage(HDC hDC) {
  // The base paint also clamps the stored range and value, so the thumb placed next sees clamped
  // values and lands on top of the foreground.
  CProgressUI::PaintStatusImage(hDC);
  m_sImageModify = UIDestModifier(GetThumbRect(), m_rcItem);
  // The pushed image is tried while captured, and the hot one while hot. Whenever that draw
  // returns false, the plain thumb image is drawn instead.
  if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
    if (UIDrawImageOnce(this, hDC, m_sThumbPushedImage, m_sImageModify)) return;
  } else if ((m_uButtonState & UISTATE_HOT) != 0) {
    if (UIDrawImageOnce(this, hDC, m_sThumbHotImage, m_sImageModify)) return;
  }
  UIDrawImageOnce(this, hDC, m_sThumbImage, m_sImageModify);
}

}  // namespace SkyvaneLib
