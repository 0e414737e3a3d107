/*
 * Implements a push button on top of the label. DoEvent turns mouse and key events into bits of
 * m_uButtonState, Activate sends "click" through the paint manager, and painting picks one image
 * and one text colour from those bits. The pushed and captured bits come from mouse presses, the
 * hot bit from enter and leave, and the focused and disabled bits are refreshed from the control
 * by SyncPaintState just before each paint. In three-state mode a press toggles the pushed bit and
 * a release keeps it.
 */
#include "ui/controls/button/UIButton.h"

#include <cstring>

#include "ui/controls/UIControlState.h"
#include "ui/controls/UIControlValues.h"

namespace SkyvaneLib {

CButtonUI::CButtonUI()
    : m_uButtonState(0),
      m_bThreeState(false),
      m_dwHotTextColor(0),
      m_dwPushedTextColor(0),
      m_dwFocusedTextColor(0) {
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

const char* CButtonUI::GetClass() const { return "ButtonUI"; }

LPVOID CButtonUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "Button") == 0) return static_cast<CButtonUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

// A disabled button stays a tab stop but no longer asks for the hand cursor.
UINT CButtonUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : UIFLAG_TABSTOP; }

bool CButtonUI::Activate() {
  // The base decides whether activation is allowed; only then is "click" sent. With no manager the
  // notice is dropped, but the call still counts as activated.
  if (!CControlUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, "click");
  return true;
}

void CButtonUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Disabling clears every state bit, a three-state button's pushed bit included, so nothing stays
  // hot, pushed or captured.
  if (!IsEnabled()) m_uButtonState = 0;
}

bool CButtonUI::IsPushed() const { return (m_uButtonState & UISTATE_PUSHED) != 0; }

void CButtonUI::SetThreeState(bool bThreeState) {
  m_bThreeState = bThreeState;
  Invalidate();
}

bool CButtonUI::GetThreeState() const { return m_bThreeState; }

void CButtonUI::DoEvent(tagTEventUI& event) {
  // With mouse input off, mouse events go to the parent as though the button were not there.
  if (!IsMouseEnabled() && UIIsMouseEvent(event)) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CLabelUI::DoEvent(event);  // drops enter and leave, hands the rest to the control base
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) Invalidate();
  // Space and Return activate at once, without showing a pushed state.
  if (event.Type == UIEVENT_KEYDOWN && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
    Activate();
    return;
  }
  const bool bInside = UIPtInRect(&m_rcItem, event.ptMouse);
  switch (event.Type) {
    case UIEVENT_MOUSEMOVE:
      // Moves matter only while a press is captured. A two-state button shows pushed just while
      // the pointer stays inside; a three-state button keeps its toggled bit.
      if ((m_uButtonState & UISTATE_CAPTURED) == 0) return;
      if (!m_bThreeState) {
        if (bInside)
          m_uButtonState |= UISTATE_PUSHED;
        else
          m_uButtonState &= ~UISTATE_PUSHED;
      }
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
    case UIEVENT_MOUSEENTER:
      UIFollowHot(this, m_uButtonState, event);
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      // A press outside the rectangle or on a disabled button is ignored. For example, on a
      // three-state button the first press sets PUSHED and the second clears it, while a two-state
      // button sets it on every press.
      if (!bInside || !IsEnabled()) return;
      if (m_bThreeState)
        m_uButtonState ^= UISTATE_PUSHED;
      else
        m_uButtonState |= UISTATE_PUSHED;
      m_uButtonState |= UISTATE_CAPTURED;
      Invalidate();
      return;
    case UIEVENT_BUTTONUP:
      if ((m_uButtonState & UISTATE_CAPTURED) == 0) return;
      // A release counts as a click only inside the rectangle, so dragging out and releasing
      // cancels. The capture always ends here. A two-state button also drops PUSHED; a three-state
      // one keeps its toggled state.
      if (bInside) Activate();
      m_uButtonState &= m_bThreeState ? ~UISTATE_CAPTURED : ~(UISTATE_PUSHED | UISTATE_CAPTURED);
      Invalidate();
      return;
    case UIEVENT_CONTEXTMENU:
      if (IsContextMenuUsed() && m_pManager != nullptr)
        m_pManager->SendNotify(this, "menu", event.wParam, event.lParam);
      return;
    case UIEVENT_SETCURSOR:
      ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
      return;
    default:
      CLabelUI::DoEvent(event);
  }
}

// A colour of 0 counts as unset, and PaintText then falls through to the next state's colour.
void CButtonUI::SetHotTextColor(DWORD dwColor) { m_dwHotTextColor = dwColor; }
DWORD CButtonUI::GetHotTextColor() const { return m_dwHotTextColor; }
void CButtonUI::SetPushedTextColor(DWORD dwColor) { m_dwPushedTextColor = dwColor; }
DWORD CButtonUI::GetPushedTextColor() const { return m_dwPushedTextColor; }
void CButtonUI::SetFocusedTextColor(DWORD dwColor) { m_dwFocusedTextColor = dwColor; }
DWORD CButtonUI::GetFocusedTextColor() const { return m_dwFocusedTextColor; }

const char* CButtonUI::GetNormalImage() const { return m_sNormalImage; }
void CButtonUI::SetNormalImage(const char* pStrImage) { UISetImageText(this, m_sNormalImage, pStrImage); }
const char* CButtonUI::GetHotImage() const { return m_sHotImage; }
void CButtonUI::SetHotImage(const char* pStrImage) { UISetImageText(this, m_sHotImage, pStrImage); }
const char* CButtonUI::GetPushedImage() const { return m_sPushedImage; }
void CButtonUI::SetPushedImage(const char* pStrImage) { UISetImageText(this, m_sPushedImage, pStrImage); }
const char* CButtonUI::GetFocusedImage() const { return m_sFocusedImage; }
void CButtonUI::SetFocusedImage(const char* pStrImage) { UISetImageText(this, m_sFocusedImage, pStrImage); }
const char* CButtonUI::GetDisabledImage() const { return m_sDisabledImage; }
void CButtonUI::SetDisabledImage(const char* pStrImage) { UISetImageText(this, m_sDisabledImage, pStrImage); }

// Unknown names go on to the label's attributes; colour values go through UIReadColor.
void CButtonUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  if (pstrName == nullptr || pstrValue == nullptr) return;
  if (strcmp(pstrName, "normalimage") == 0)
    SetNormalImage(pstrValue);
  else if (strcmp(pstrName, "hotimage") == 0)
    SetHotImage(pstrValue);
  else if (strcmp(pstrName, "pushedimage") == 0)
    SetPushedImage(pstrValue);
  else if (strcmp(pstrName, "focusedimage") == 0)
    SetFocusedImage(pstrValue);
  else if (strcmp(pstrName, "disabledimage") == 0)
    SetDisabledImage(pstrValue);
  else if (strcmp(pstrName, "threestate") == 0)
    SetThreeState(UIIsTrue(pstrValue));
  else if (strcmp(pstrName, "hottextcolor") == 0)
    SetHotTextColor(UIReadColor(pstrValue));
  else if (strcmp(pstrName, "pushedtextcolor") == 0)
    SetPushedTextColor(UIReadColor(pstrValue));
  else if (strcmp(pstrName, "focusedtextcolor") == 0)
    SetFocusedTextColor(UIReadColor(pstrValue));
  else
    CLabelUI::SetAttribute(pstrName, pstrValue);
}

SIZE CButtonUI::EstimateSize(SIZE) {
  // A fixed height wins, and with no manager the fixed size is returned even if it is 0. Otherwise
  // the height is the default font height plus 8, so a 12-pixel font gives 20. The width is always
  // the fixed width.
  if (m_cyFixed != 0 || m_pManager == nullptr) return SIZE{m_cxFixed, m_cyFixed};
  return SIZE{m_cxFixed, DefaultFontHeight() + 8};
}

void CButtonUI::SyncPaintState() {
  if (IsFocused())
    m_uButtonState |= UISTATE_FOCUSED;
  else
    m_uButtonState &= ~UISTATE_FOCUSED;
  if (!IsEnabled())
    m_uButtonState |= UISTATE_DISABLED;
  else
    m_uButtonState &= ~UISTATE_DISABLED;
}

void CButtonUI::PaintStatusImage(HDC hDC) {
  SyncPaintState();
  CStdString* pState = nullptr;
  // The priority is disabled, then pushed, then hot, then focused, and only the first bit set
  // picks an image. For example, a button that is both hot and focused shows the hot image.
  if ((m_uButtonState & UISTATE_DISABLED) != 0)
    pState = &m_sDisabledImage;
  else if ((m_uButtonState & UISTATE_PUSHED) != 0)
    pState = &m_sPushedImage;
  else if ((m_uButtonState & UISTATE_HOT) != 0)
    pState = &m_sHotImage;
  else if ((m_uButtonState & UISTATE_FOCUSED) != 0)
    pState = &m_sFocusedImage;
  // One state image at most; the normal image stands in when there is none or it failed.
  if (pState != nullptr && UIDrawImageOnce(this, hDC, *pState)) return;
  UIDrawImageOnce(this, hDC, m_sNormalImage);
}

void CButtonUI::PaintText(HDC hDC) {
  SyncPaintState();
  TakeDefaultTextColors();
  if (m_sText.IsEmpty()) return;
  DWORD dwColor = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  // State colours use the same priority, but a zero colour falls through to the next state. For
  // example, a pushed and hot button with no pushed colour uses the hot colour. With none set it
  // uses the enabled or the disabled text colour.
  if ((m_uButtonState & UISTATE_PUSHED) != 0 && m_dwPushedTextColor != 0)
    dwColor = m_dwPushedTextColor;
  else if ((m_uButtonState & UISTATE_HOT) != 0 && m_dwHotTextColor != 0)
    dwColor = m_dwHotTextColor;
  else if ((m_uButtonState & UISTATE_FOCUSED) != 0 && m_dwFocusedTextColor != 0)
    dwColor = m_dwFocusedTextColor;
  DrawOwnText(hDC, dwColor, m_uTextStyle);
}

}  // namespace SkyvaneLib
