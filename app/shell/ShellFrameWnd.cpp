/*
 * Shared plumbing for the program's small tool windows. Open creates and shows the window, and a
 * subclass's WM_CREATE calls BuildSkin. FrameMessage gives the window a borderless frame, and
 * DefaultMessage routes the remaining messages to the paint manager. The object owns itself: it is
 * deleted on its final message, or at once when creation fails.
 */
#include "app/shell/ShellFrameWnd.h"

#include "app/shell/PageContainers.h"
#include "app/shell/WindowFrame.h"
#include "ui/core/UIDlgBuilder.h"

namespace SkyvaneLib {

CShellFrameWnd::~CShellFrameWnd() { delete m_pm.GetRoot(); }

HWND CShellFrameWnd::Open(const char* title) {
  if (!Create(m_hOwner, title, WS_POPUP, WS_EX_TOOLWINDOW)) {
    // After this the caller must not touch the object; the null return is its only sign.
    delete this;
    return nullptr;
  }
  ShowWindow(true, true);
  return m_hWnd;
}

void CShellFrameWnd::BuildSkin(bool frameStyle) {
  if (frameStyle) {
    LONG style = ::GetWindowLong(m_hWnd, GWL_STYLE);
    ::SetWindowLong(m_hWnd, GWL_STYLE, (style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  }
  // The manager is bound to the window before the builder creates controls with it and before the
  // root is attached.
  m_pm.Init(m_hWnd);
  CDialogBuilder builder;
  CDialogBuilderCallbackEx callback(&m_pm);
  CControlUI* root = builder.Create(m_skin, nullptr, &callback, &m_pm);
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
}

bool CShellFrameWnd::FrameMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (uMsg) {
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) ApplyRoundCorner(m_hWnd, m_pm);
      return false;
    case WM_GETMINMAXINFO:
      MaximiseToWorkArea(m_hWnd, lParam);
      return false;
    case WM_NCHITTEST:
      result = CaptionHitTest(m_hWnd, m_pm, lParam, {"ButtonUI", "OptionUI", "TextUI"});
      return true;
    case WM_NCACTIVATE:
      // A minimised window gets the default activation handling.
      if (::IsIconic(m_hWnd)) return false;
      result = wParam == 0 ? TRUE : FALSE;
      return true;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
      // Answering 0 without default processing leaves no non-client area, so the client area
      // covers the whole window.
      result = 0;
      return true;
    case WM_SYSCOMMAND:
      // Closing one of these windows closes that window, never the whole program.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        Close();
        result = 0;
      } else {
        result = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
      }
      return true;
    default:
      return false;
  }
}

LRESULT CShellFrameWnd::DefaultMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The paint manager sees each message first; only what it leaves reaches the base handler.
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CShellFrameWnd::OnFinalMessage(HWND hWnd) {
  CWindowWnd::OnFinalMessage(hWnd);
  // The object ends with its window here, so no pointer to it may be kept past this call.
  delete this;
}

}  // namespace SkyvaneLib
