/*
 * Implements the native edit that CEditUI opens over its text area. ShowOverOwner records the
 * owner, creates the window as a child of the manager's paint window, and copies the owner's font,
 * limit, mask, text, enabled state and read-only state into it. While the window lives, reflected
 * change notifications copy its text back into the owner, Enter sends "return", and reflected
 * colour requests get the owner's background brush. Losing the focus posts WM_CLOSE, and
 * OnFinalMessage then frees the brush, clears the owner's pointer and deletes the object.
 */
#include "ui/controls/edit/UIEditWnd.h"

#include <vector>

#include "ui/controls/edit/UIEdit.h"
#include "ui/core/UIManager.h"
#include "ui/core/UIRenderInternal.h"

namespace SkyvaneLib {

namespace {
// The paint manager reflects a child's WM_COMMAND and colour requests back to it with this offset.
constexpr UINT kReflect = 0x2000;
}  // namespace

CEditWnd::CEditWnd() : m_pOwner(nullptr), m_hBkBrush(nullptr) {}

const char* CEditWnd::GetWindowClassName() const { return "EditWnd"; }
const char* CEditWnd::GetSuperClassName() const { return "Edit"; }

// Example: an owner from 100 to 124 with top and bottom padding of 3 leaves 103 to 121, which is
// 18 high; a 16-high font gives a top of 103 + 1 = 104 and a bottom of 120. If the font is at
// least as tall as the padded rectangle, the rectangle stays as it is.
RECT CEditWnd::ComputeEditRect() const {
  RECT rcPos = m_pOwner->GetPos();
  const RECT rcPadding = m_pOwner->GetTextPadding();
  rcPos.left += rcPadding.left;
  rcPos.top += rcPadding.top;
  rcPos.right -= rcPadding.right;
  rcPos.bottom -= rcPadding.bottom;
  const LONG lEditHeight = m_pOwner->GetManager()->GetDefaultFontInfo()->tm.tmHeight;
  if (lEditHeight < rcPos.bottom - rcPos.top) {
    rcPos.top += (rcPos.bottom - rcPos.top - lEditHeight) / 2;
    rcPos.bottom = rcPos.top + lEditHeight;
  }
  return rcPos;
}

void CEditWnd::ShowOverOwner(CEditUI* pOwner) {
  m_pOwner = pOwner;
  CPaintManagerUI* pManager = pOwner->GetManager();
  const RECT rcPos = ComputeEditRect();
  UINT uStyle = WS_CHILD | ES_AUTOHSCROLL;
  if (pOwner->IsPasswordMode()) uStyle |= ES_PASSWORD;
  Create(pManager->GetPaintWindow(), nullptr, uStyle, 0, rcPos);
  // If creation failed, nothing more is set; OpenNativeEdit sees the null handle and deletes this
  // object.
  if (m_hWnd == nullptr) return;
  ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(pManager->GetDefaultFontInfo()->hFont), TRUE);
  ::SendMessage(m_hWnd, EM_LIMITTEXT, pOwner->GetMaxChar(), 0);
  // The mask character is set only in password mode; the ES_PASSWORD style already turns masking
  // on.
  if (pOwner->IsPasswordMode()) ::SendMessage(m_hWnd, EM_SETPASSWORDCHAR, static_cast<BYTE>(pOwner->GetPasswordChar()), 0);
  ::SetWindowText(m_hWnd, pOwner->GetText());
  ::SendMessage(m_hWnd, EM_SETMODIFY, FALSE, 0);
  ::SendMessage(m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
  ::EnableWindow(m_hWnd, pOwner->IsEnabled() ? TRUE : FALSE);
  ::SendMessage(m_hWnd, EM_SETREADONLY, pOwner->IsReadOnly() ? TRUE : FALSE, 0);
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  ::SetFocus(m_hWnd);
}

void CEditWnd::DetachAndDestroy() {
  // Cleared before DestroyWindow, so the messages sent during destruction, and OnFinalMessage, no
  // longer reach the owner.
  m_pOwner = nullptr;
  if (m_hWnd != nullptr) ::DestroyWindow(m_hWnd);
}

LRESULT CEditWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_KILLFOCUS) {
    // The system's default handling, not the edit's: the window closes itself.
    const LRESULT lRes = ::DefWindowProc(m_hWnd, uMsg, wParam, lParam);
    // The close is posted, not sent, so it runs after the focus change has finished.
    PostMessage(WM_CLOSE);
    return lRes;
  }
  if (uMsg == WM_COMMAND + kReflect) {
    // A change is copied back only while an owner remains; EN_UPDATE repaints the whole client
    // area without erasing it.
    const WORD code = HIWORD(wParam);
    if (code == EN_CHANGE && m_pOwner != nullptr) {
      OnEditTextChanged();
    } else if (code == EN_UPDATE) {
      RECT rcClient;
      ::GetClientRect(m_hWnd, &rcClient);
      ::InvalidateRect(m_hWnd, &rcClient, FALSE);
    }
    return 0;
  }
  // Enter is consumed here and never reaches the edit itself.
  if (uMsg == WM_KEYDOWN && LOBYTE(wParam) == VK_RETURN) {
    if (m_pOwner != nullptr && m_pOwner->GetManager() != nullptr)
      m_pOwner->GetManager()->SendNotify(m_pOwner, "return");
    return 0;
  }
  if (uMsg == WM_CTLCOLOREDIT + kReflect || uMsg == WM_CTLCOLORSTATIC + kReflect)
    return OnCtlColor(reinterpret_cast<HDC>(wParam));
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CEditWnd::OnCtlColor(HDC hDC) {
  // Returning 0 leaves the colours to default handling, both when no owner remains and when the
  // colour is still the constructor's value.
  if (m_pOwner == nullptr || m_pOwner->GetNativeEditBkColor() == 0xFFFFFFFF) return 0;
  ::SetBkMode(hDC, TRANSPARENT);
  ::SetTextColor(hDC, render_internal::ToColorRef(m_pOwner->GetTextColor()));
  // The brush is made once, from the colour at the first request; a later SetNativeEditBkColor
  // does not change a window that is already open.
  if (m_hBkBrush == nullptr)
    m_hBkBrush = ::CreateSolidBrush(render_internal::ToColorRef(m_pOwner->GetNativeEditBkColor()));
  return reinterpret_cast<LRESULT>(m_hBkBrush);
}

LRESULT CEditWnd::OnEditTextChanged() {
  // One more than the length, for the terminating null: "abc" gives 4.
  const int cchLen = ::GetWindowTextLength(m_hWnd) + 1;
  std::vector<char> buffer(static_cast<size_t>(cchLen), '\0');
  ::GetWindowText(m_hWnd, buffer.data(), cchLen);
  // Straight into the control's text: the native edit shows it, so no repaint.
  m_pOwner->m_sText = buffer.data();
  m_pOwner->GetManager()->SendNotify(m_pOwner, "textchanged");
  return 0;
}

void CEditWnd::OnFinalMessage(HWND) {
  // Runs after the window is gone and is the last point where this object is used, since it
  // deletes itself below.
  if (m_hBkBrush != nullptr) ::DeleteObject(m_hBkBrush);
  if (m_pOwner != nullptr) m_pOwner->m_pWindow = nullptr;
  delete this;
}

}  // namespace SkyvaneLib
