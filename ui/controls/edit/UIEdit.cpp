/*
 * Implements the edit box as a label that opens a CEditWnd over its text area when it gets the
 * focus, or when it is clicked while already focused, and keeps m_pWindow pointing at that window
 * while it exists. Each setter stores its value and, if a window is open, passes the value on with
 * the matching edit message, so settings last from one edit session to the next. Hiding or
 * destroying the control ends the session. Painting shows a state image chosen in the order
 * disabled, focused, hot, and masks the text in password mode.
 */
#include "ui/controls/edit/UIEdit.h"

#include <cstdlib>
#include <cstring>

#include "ui/controls/UIControlValues.h"
#include "ui/controls/edit/UIEditWnd.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

// OnCtlColor in CEditWnd reads the initial native colour value as "no custom colour" and leaves
// the edit's colours to default handling.
CEditUI::CEditUI()
    : m_pWindow(nullptr),
      m_uMaxChar(255),
      m_bReadOnly(false),
      m_bPasswordMode(false),
      m_cPasswordChar('*'),
      m_uButtonState(0),
      m_dwEditbkColor(0xFFFFFFFF) {
  // ComputeEditRect uses the same padding to place the native edit, so typed text lines up with
  // the painted text.
  SetTextPadding(RECT{4, 3, 4, 3});
  SetBkColor(0xFFFFFFFF);
}

// m_pWindow starts null, so a copy never shares the source's native window; CopyConfiguration then
// fills in every setting.
CEditUI::CEditUI(const CEditUI& other) : CLabelUI(other), m_pWindow(nullptr) { CopyConfiguration(other); }

// The target keeps its own open window, if it has one; only the label's state and the settings are
// copied.
CEditUI& CEditUI::operator=(const CEditUI& other) {
  if (this == &other) return *this;
  CLabelUI::operator=(other);
  CopyConfiguration(other);
  return *this;
}

// Copies every setting except m_pWindow, and that includes the state bits in m_uButtonState.
void CEditUI::CopyConfiguration(const CEditUI& other) {
  m_uMaxChar = other.m_uMaxChar;
  m_bReadOnly = other.m_bReadOnly;
  m_bPasswordMode = other.m_bPasswordMode;
  m_cPasswordChar = other.m_cPasswordChar;
  m_uButtonState = other.m_uButtonState;
  m_sNormalImage = other.m_sNormalImage;
  m_sHotImage = other.m_sHotImage;
  m_sFocusedImage = other.m_sFocusedImage;
  m_sDisabledImage = other.m_sDisabledImage;
  m_dwEditbkColor = other.m_dwEditbkColor;
}

// An open native edit would otherwise reach this control after it is gone.
CEditUI::~CEditUI() {
  // DetachAndDestroy clears the window's owner before it destroys the window, so OnFinalMessage
  // never writes into this control and never clears m_pWindow; the line below does that here.
  if (m_pWindow != nullptr) m_pWindow->DetachAndDestroy();
  m_pWindow = nullptr;
}

const char* CEditUI::GetClass() const { return "EditUI"; }

LPVOID CEditUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "Edit") == 0) return static_cast<CEditUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

// When enabled, the control is a tab stop and sets its own cursor (the I-beam in DoEvent); when
// disabled, it has no flags.
UINT CEditUI::GetControlFlags() const { return IsEnabled() ? (UIFLAG_TABSTOP | UIFLAG_SETCURSOR) : 0; }

void CEditUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // All state bits are cleared, so a control disabled while the mouse is over it does not come
  // back hot when it is enabled again.
  if (!IsEnabled()) m_uButtonState = 0;
}

void CEditUI::SetText(const char* pstrText) {
  // A null text becomes empty, and an open native edit gets the same text, so the two always
  // match.
  m_sText = pstrText != nullptr ? pstrText : "";
  if (m_pWindow != nullptr) ::SetWindowText(m_pWindow->GetHWND(), m_sText);
  Invalidate();
}

// The limit is always stored and is sent to an open edit with EM_LIMITTEXT; ShowOverOwner applies
// it to each new window. A "maxchar" that is 0 or not a number gives 0, which EM_LIMITTEXT takes
// as the system's largest limit.
void CEditUI::SetMaxChar(UINT uMax) {
  m_uMaxChar = uMax;
  if (m_pWindow != nullptr) ::SendMessage(m_pWindow->GetHWND(), EM_LIMITTEXT, m_uMaxChar, 0);
}

UINT CEditUI::GetMaxChar() const { return m_uMaxChar; }

void CEditUI::SetReadOnly(bool bReadOnly) {
  // If the value is unchanged, no message is sent and nothing is repainted.
  if (m_bReadOnly == bReadOnly) return;
  m_bReadOnly = bReadOnly;
  if (m_pWindow != nullptr) ::SendMessage(m_pWindow->GetHWND(), EM_SETREADONLY, m_bReadOnly ? TRUE : FALSE, 0);
  Invalidate();
}

bool CEditUI::IsReadOnly() const { return m_bReadOnly; }

void CEditUI::SetPasswordMode(bool bPasswordMode) {
  if (m_bPasswordMode == bPasswordMode) return;
  // Only stored and repainted here; an open native edit keeps its mode, and ShowOverOwner reads
  // the mode when it creates the next window.
  m_bPasswordMode = bPasswordMode;
  Invalidate();
}

bool CEditUI::IsPasswordMode() const { return m_bPasswordMode; }

void CEditUI::SetPasswordChar(char cPasswordChar) {
  if (m_cPasswordChar == cPasswordChar) return;
  m_cPasswordChar = cPasswordChar;
  if (m_pWindow != nullptr)
    ::SendMessage(m_pWindow->GetHWND(), EM_SETPASSWORDCHAR, static_cast<unsigned char>(m_cPasswordChar), 0);
  Invalidate();
}

char CEditUI::GetPasswordChar() const { return m_cPasswordChar; }

const char* CEditUI::GetNormalImage() { return m_sNormalImage; }
void CEditUI::SetNormalImage(const char* pStrImage) { UISetImageText(this, m_sNormalImage, pStrImage); }
const char* CEditUI::GetHotImage() { return m_sHotImage; }
void CEditUI::SetHotImage(const char* pStrImage) { UISetImageText(this, m_sHotImage, pStrImage); }
const char* CEditUI::GetFocusedImage() { return m_sFocusedImage; }
void CEditUI::SetFocusedImage(const char* pStrImage) { UISetImageText(this, m_sFocusedImage, pStrImage); }
const char* CEditUI::GetDisabledImage() { return m_sDisabledImage; }
void CEditUI::SetDisabledImage(const char* pStrImage) { UISetImageText(this, m_sDisabledImage, pStrImage); }
void CEditUI::SetNativeEditBkColor(DWORD dwBkColor) { m_dwEditbkColor = dwBkColor; }
DWORD CEditUI::GetNativeEditBkColor() const { return m_dwEditbkColor; }

void CEditUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  // Without an open edit, only the control moves. With one, the window follows to the new text
  // area, which ComputeEditRect derives from the position just set, so the base SetPos must run
  // first.
  if (m_pWindow == nullptr) return;
  const RECT rcPos = m_pWindow->ComputeEditRect();
  ::SetWindowPos(m_pWindow->GetHWND(), nullptr, rcPos.left, rcPos.top, rcPos.right - rcPos.left,
                 rcPos.bottom - rcPos.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Hidden while edited: the paint window takes the keyboard focus, which closes the native edit.
void CEditUI::CloseIfHidden() {
  // m_pManager must be non-null because it is used here, and with no open window there is nothing
  // to close.
  if (!IsVisible() && m_pWindow != nullptr && m_pManager != nullptr) m_pManager->SetFocus(nullptr);
}

void CEditUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  CloseIfHidden();
}

void CEditUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  CloseIfHidden();
}

SIZE CEditUI::EstimateSize(SIZE) {
  // A fixed height wins. Otherwise the height is the default font's height plus 6, two more than a
  // label's: a 16-high font gives 22.
  if (m_cyFixed != 0 || m_pManager == nullptr) return SIZE{m_cxFixed, m_cyFixed};
  return SIZE{m_cxFixed, DefaultFontHeight() + 6};
}

void CEditUI::OpenNativeEdit() {
  // ShowOverOwner sets the owner before it creates the window and gives the window the focus if
  // creation succeeds.
  m_pWindow = new CEditWnd();
  m_pWindow->ShowOverOwner(this);
  // A window that could not be made deletes nothing: the object goes here.
  if (m_pWindow != nullptr && m_pWindow->GetHWND() == nullptr) {
    delete m_pWindow;
    m_pWindow = nullptr;
  }
}

void CEditUI::SelectAllNative() {
  // Needs an open m_pWindow; both callers check for one first.
  const int nSize = ::GetWindowTextLength(m_pWindow->GetHWND());
  ::SendMessage(m_pWindow->GetHWND(), EM_SETSEL, 0, nSize == 0 ? 1 : nSize);
}

void CEditUI::DoEvent(tagTEventUI& event) {
  // When mouse input is off, mouse events go to the parent as if this control were not there; with
  // no parent, the label's handling gets them.
  if (!IsMouseEnabled() && UIIsMouseEvent(event)) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CLabelUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      // A disabled edit falls through to the label base and keeps whatever cursor that sets.
      if (!IsEnabled()) break;
      ::SetCursor(::LoadCursor(nullptr, IDC_IBEAM));
      return;
    case UIEVENT_WINDOWSIZE:
      if (m_pWindow != nullptr) m_pManager->SetFocusNeeded(this);
      break;
    case UIEVENT_SCROLLWHEEL:
      // Wheel events are swallowed while editing.
      if (m_pWindow != nullptr) return;
      break;
    case UIEVENT_SETFOCUS:
      if (!IsEnabled()) break;
      // A second focus event while the window is open neither reopens nor repaints.
      if (m_pWindow != nullptr) return;
      OpenNativeEdit();
      Invalidate();
      break;
    case UIEVENT_KILLFOCUS:
      if (IsEnabled()) Invalidate();
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
    case UIEVENT_RBUTTONDOWN:
      // A press, double-click or right-press releases capture, then either opens the native edit
      // (if this control already had the focus) or selects all in the edit that is open.
      if (!IsEnabled()) return;
      m_pManager->ReleaseCapture();
      if (IsFocused() && m_pWindow == nullptr) {
        OpenNativeEdit();
        // Selects all only when the press lies inside the control's rectangle.
        if (m_pWindow != nullptr && UIPtInRect(&m_rcItem, event.ptMouse)) SelectAllNative();
      } else if (m_pWindow != nullptr) {
        SelectAllNative();
      }
      return;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP:
    // These are swallowed, so the label and control bases never see them.
    case UIEVENT_CONTEXTMENU:
      return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      if (IsEnabled()) UIFollowHot(this, m_uButtonState, event);
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  // A null name or value is ignored, and unknown names go to the label.
  if (pstrName == nullptr || pstrValue == nullptr) return;
  if (strcmp(pstrName, "readonly") == 0) SetReadOnly(UIIsTrue(pstrValue));
  else if (strcmp(pstrName, "password") == 0) SetPasswordMode(UIIsTrue(pstrValue));
  else if (strcmp(pstrName, "maxchar") == 0) SetMaxChar(static_cast<UINT>(atoi(pstrValue)));
  else if (strcmp(pstrName, "normalimage") == 0) SetNormalImage(pstrValue);
  else if (strcmp(pstrName, "hotimage") == 0) SetHotImage(pstrValue);
  else if (strcmp(pstrName, "focusedimage") == 0) SetFocusedImage(pstrValue);
  else if (strcmp(pstrName, "disabledimage") == 0) SetDisabledImage(pstrValue);
  else if (strcmp(pstrName, "nativebkcolor") == 0) SetNativeEditBkColor(UIReadColor(pstrValue));
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CEditUI::PaintStatusImage(HDC hDC) {
  // The focused and disabled bits are rebuilt from the live state on every paint; only the hot bit
  // carries over from mouse events. If the chosen image is missing or drawing it returns false,
  // the normal image is drawn.
  if (IsFocused()) m_uButtonState |= UISTATE_FOCUSED;
  else m_uButtonState &= ~static_cast<UINT>(UISTATE_FOCUSED);
  if (!IsEnabled()) m_uButtonState |= UISTATE_DISABLED;
  else m_uButtonState &= ~static_cast<UINT>(UISTATE_DISABLED);

  CStdString* pState = nullptr;
  if (m_uButtonState & UISTATE_DISABLED) pState = &m_sDisabledImage;
  else if (m_uButtonState & UISTATE_FOCUSED) pState = &m_sFocusedImage;
  else if (m_uButtonState & UISTATE_HOT) pState = &m_sHotImage;
  if (pState != nullptr && UIDrawImageOnce(this, hDC, *pState)) return;
  UIDrawImageOnce(this, hDC, m_sNormalImage);
}

void CEditUI::PaintText(HDC hDC) {
  TakeDefaultTextColors();
  if (m_sText.IsEmpty()) return;
  // One mask character per character of the text (the code page has one byte per character).
  CStdString sText = m_sText;
  if (m_bPasswordMode) {
    sText.Empty();
    // For example, "abc" with '*' paints "***".
    for (int i = 0; i < m_sText.GetLength(); i++) sText += m_cPasswordChar;
  }
  RECT rc = TextRect();
  // The text or its mask is always drawn plain, never as markup, on one line.
  CRenderEngine::DrawTextA(hDC, m_pManager, rc, sText, IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor, m_iFont,
                           DT_SINGLELINE | m_uTextStyle);
}

}  // namespace SkyvaneLib
