/*
 * Wraps a Win32 window in an object. Create registers either a plain class or a superclass copied
 * from an existing class, then creates the window with this object as its creation parameter. One
 * of two static procedures attaches the object on WM_NCCREATE and passes every later message to
 * the virtual HandleMessage. HandleMessage by default forwards to the saved old procedure. On
 * WM_NCDESTROY the procedure detaches the object, unregisters the class and calls OnFinalMessage
 * last. The class also gives a modal loop, centering on the owner or work area, icon loading and
 * client-area resizing. cmpWnd traces how many windows are alive.
 */
#include "ui/core/UIBase.h"

#include "foundation/TraceFunc.h"
#include "plat/kernel.h"
#include "ui/core/UIManager.h"

namespace SkyvaneLib {

// Shared count of live windows for tracing: raised after each successful Create, lowered on each
// WM_NCDESTROY.
int CWindowWnd::cmpWnd = 0;

namespace {

// The program's icon resource at one size; null when there is none, and the window keeps its default icon.
HICON LoadIconResource(UINT nRes, int cx, int cy) {
  return static_cast<HICON>(
      ::LoadImage(CPaintManagerUI::GetInstance(), MAKEINTRESOURCE(nRes), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
}

}  // namespace

// Starting with DefWindowProc lets HandleMessage forward unhandled messages even for a plainly
// registered class that has no original procedure.
CWindowWnd::CWindowWnd() : m_hWnd(nullptr), m_OldWndProc(::DefWindowProc), m_bSubclassed(false) {}

HWND CWindowWnd::GetHWND() const { return m_hWnd; }
CWindowWnd::operator HWND() const { return m_hWnd; }

const char* CWindowWnd::GetSuperClassName() const { return nullptr; }
UINT CWindowWnd::GetClassStyle() const { return 0; }

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Forwards to whichever procedure was saved: DefWindowProc, the superclassed class's procedure,
  // or the procedure replaced by Subclass.
  return ::CallWindowProc(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSA wc = {};
  wc.style = GetClassStyle();
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hIcon = nullptr;
  wc.lpfnWndProc = CWindowWnd::__WndProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = nullptr;
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = GetWindowClassName();
  ATOM ret = ::RegisterClassA(&wc);
  // An already registered class counts as success, so a second window of the same class can be
  // created.
  return ret != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CWindowWnd::UnRegisterWindowClass() {
  return ::UnregisterClass(GetWindowClassName(), CPaintManagerUI::GetInstance()) != FALSE;
}

bool CWindowWnd::RegisterSuperclass() {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(WNDCLASSEXA);
  // Looks the class up first among system classes (null instance), then among the program's own
  // classes.
  if (!::GetClassInfoEx(nullptr, GetSuperClassName(), &wc)) {
    if (!::GetClassInfoEx(CPaintManagerUI::GetInstance(), GetSuperClassName(), &wc)) return false;
  }
  // The base class's procedure is kept so HandleMessage can forward to it, while the new class
  // routes through __ControlProc.
  m_OldWndProc = wc.lpfnWndProc;
  wc.lpfnWndProc = CWindowWnd::__ControlProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = GetWindowClassName();
  ATOM ret = ::RegisterClassEx(&wc);
  return ret != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND hwndParent, const char* pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                        HMENU hMenu) {
  // Turns the rectangle into a position plus a width and height.
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, const char* pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx,
                        int cy, HMENU hMenu) {
  UITraceFunc trace("CWindowWnd::Create");
  // A superclass name selects superclass registration; otherwise a fresh class is registered.
  if (GetSuperClassName() != nullptr) {
    if (!RegisterSuperclass()) return nullptr;
  } else if (!RegisterWindowClass()) {
    return nullptr;
  }
  // Passing this as the creation parameter is how the static procedure finds the object on
  // WM_NCCREATE.
  m_hWnd = ::CreateWindowEx(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy, hwndParent, hMenu,
                            CPaintManagerUI::GetInstance(), this);
  if (m_hWnd != nullptr) {
    UITraceFunc::TraceLine("Hwnd => ", cmpWnd);
    cmpWnd++;
  } else {
    UITraceFunc::TraceLine("Error : ", ::GetLastError());
  }
  return m_hWnd;
}

HWND CWindowWnd::Subclass(HWND hWnd) {
  WNDPROC old = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CWindowWnd::__WndProc)));
  // SetWindowLongPtr returns null on failure, so in that case nothing of the object is changed.
  if (old == nullptr) return nullptr;
  m_OldWndProc = old;
  m_bSubclassed = true;
  m_hWnd = hWnd;
  ::SetWindowLongPtr(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return m_hWnd;
}

void CWindowWnd::Unsubclass() {
  // Restores the saved procedure only for a window this object subclassed; afterwards
  // HandleMessage forwards to DefWindowProc.
  if (!::IsWindow(m_hWnd)) return;
  if (!m_bSubclassed) return;
  ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_OldWndProc));
  m_OldWndProc = ::DefWindowProc;
  m_bSubclassed = false;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (!::IsWindow(m_hWnd)) return;
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

bool CWindowWnd::ShowModal() {
  HWND hWndParent = ::GetWindow(m_hWnd, GW_OWNER);
  ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
  ::EnableWindow(hWndParent, FALSE);
  MSG msg = {};
  bool bQuit = false;
  while (::IsWindow(m_hWnd)) {
    if (!::GetMessage(&msg, nullptr, 0, 0)) {
      bQuit = true;
      break;
    }
    // The owner is enabled and focused as soon as WM_CLOSE for this window is seen, before it is
    // dispatched, so focus returns to it and not to another window.
    if (msg.message == WM_CLOSE && msg.hwnd == m_hWnd) {
      ::EnableWindow(hWndParent, TRUE);
      ::SetFocus(hWndParent);
    }
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
  ::EnableWindow(hWndParent, TRUE);
  ::SetFocus(hWndParent);
  // When GetMessage has taken WM_QUIT, it is posted again with its exit code so the outer message
  // loop also ends; the method always returns true.
  if (bQuit) ::PostQuitMessage(static_cast<int>(msg.wParam));
  return true;
}

void CWindowWnd::Close() {
  if (!::IsWindow(m_hWnd)) return;
  ::PostMessage(m_hWnd, WM_CLOSE, 0, 0L);
}

void CWindowWnd::CenterWindow() {
  RECT rcDlg = {};
  ::GetWindowRect(m_hWnd, &rcDlg);
  RECT rcArea = {};
  RECT rcCenter = {};
  HWND hWndCenter = ::GetWindow(m_hWnd, GW_OWNER);
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &rcArea, 0);
  if (hWndCenter == nullptr)
    rcCenter = rcArea;
  else
    ::GetWindowRect(hWndCenter, &rcCenter);

  const int DlgWidth = rcDlg.right - rcDlg.left;
  const int DlgHeight = rcDlg.bottom - rcDlg.top;
  // Centers over the owner, or over the work area if there is none: with the owner spanning x
  // 0..800 and a 300-wide window, xLeft = 400 - 150 = 250.
  int xLeft = (rcCenter.left + rcCenter.right) / 2 - DlgWidth / 2;
  int yTop = (rcCenter.top + rcCenter.bottom) / 2 - DlgHeight / 2;

  // Each axis is pulled back inside the work area, the near edge first.
  if (xLeft < rcArea.left)
    xLeft = rcArea.left;
  else if (xLeft + DlgWidth > rcArea.right)
    xLeft = rcArea.right - DlgWidth;
  if (yTop < rcArea.top)
    yTop = rcArea.top;
  else if (yTop + DlgHeight > rcArea.bottom)
    yTop = rcArea.bottom - DlgHeight;
  ::SetWindowPos(m_hWnd, nullptr, xLeft, yTop, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes) {
  // Big and small icons are loaded at the system's sizes; a missing resource sends a null icon.
  HICON hIcon = LoadIconResource(nRes, ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON));
  ::SendMessage(m_hWnd, WM_SETICON, static_cast<WPARAM>(ICON_BIG), reinterpret_cast<LPARAM>(hIcon));
  hIcon = LoadIconResource(nRes, ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON));
  ::SendMessage(m_hWnd, WM_SETICON, static_cast<WPARAM>(ICON_SMALL), reinterpret_cast<LPARAM>(hIcon));
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT rc = {};
  if (!::GetClientRect(m_hWnd, &rc)) return;
  // -1 keeps that dimension; GetClientRect's left and top are 0, so right and bottom hold the
  // client size.
  if (cx != -1) rc.right = cx;
  if (cy != -1) rc.bottom = cy;
  const DWORD dwStyle = static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE));
  const DWORD dwExStyle = static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE));
  // A menu bar is counted only for a non-child window that has a menu, since AdjustWindowRectEx
  // then turns the client size into the window size.
  const BOOL bMenu = (dwStyle & WS_CHILD) == 0 && ::GetMenu(m_hWnd) != nullptr;
  if (!::AdjustWindowRectEx(&rc, dwStyle, bMenu, dwExStyle)) return;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CALLBACK CWindowWnd::__WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* pThis = nullptr;
  // The object arrives in the creation parameters and is stored in GWLP_USERDATA; messages sent
  // before WM_NCCREATE find no pointer and go to DefWindowProc.
  if (uMsg == WM_NCCREATE) {
    auto* lpcs = reinterpret_cast<LPCREATESTRUCT>(lParam);
    pThis = static_cast<CWindowWnd*>(lpcs->lpCreateParams);
    pThis->m_hWnd = hWnd;
    ::SetWindowLongPtr(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pThis));
  } else {
    pThis = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtr(hWnd, GWLP_USERDATA));
    if (uMsg == WM_NCDESTROY && pThis != nullptr) {
      // The old procedure handles WM_NCDESTROY first; then the object is detached and the class is
      // unregistered. OnFinalMessage comes last, after m_hWnd is cleared, so nothing here touches
      // the object after it.
      LRESULT lRes = ::CallWindowProc(pThis->m_OldWndProc, hWnd, uMsg, wParam, lParam);
      ::SetWindowLongPtr(pThis->m_hWnd, GWLP_USERDATA, 0L);
      if (pThis->m_bSubclassed) pThis->Unsubclass();
      ::UnregisterClass(pThis->GetWindowClassName(), CPaintManagerUI::GetInstance());
      UITraceFunc trace("WM_NCDESTROY");
      UITraceFunc::TraceLine("Hwnd => ", cmpWnd);
      cmpWnd--;
      pThis->m_hWnd = nullptr;
      pThis->OnFinalMessage(hWnd);
      return lRes;
    }
  }
  if (pThis != nullptr) return pThis->HandleMessage(uMsg, wParam, lParam);
  return ::DefWindowProc(hWnd, uMsg, wParam, lParam);
}

// Works like __WndProc, but for superclassed windows the object is kept in the window property
// "WndX" rather than in GWLP_USERDATA.
LRESULT CALLBACK CWindowWnd::__ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* pThis = nullptr;
  if (uMsg == WM_NCCREATE) {
    auto* lpcs = reinterpret_cast<LPCREATESTRUCT>(lParam);
    pThis = static_cast<CWindowWnd*>(lpcs->lpCreateParams);
    ::SetProp(hWnd, "WndX", static_cast<HANDLE>(pThis));
    pThis->m_hWnd = hWnd;
  } else {
    pThis = static_cast<CWindowWnd*>(::GetProp(hWnd, "WndX"));
    if (uMsg == WM_NCDESTROY && pThis != nullptr) {
      LRESULT lRes = ::CallWindowProc(pThis->m_OldWndProc, hWnd, uMsg, wParam, lParam);
      // The property is removed after the old procedure runs, and OnFinalMessage is again the last
      // use of the object.
      if (pThis->m_bSubclassed) pThis->Unsubclass();
      ::SetProp(hWnd, "WndX", nullptr);
      ::UnregisterClass(pThis->GetWindowClassName(), CPaintManagerUI::GetInstance());
      UITraceFunc trace("WM_NCDESTROY");
      UITraceFunc::TraceLine("Hwnd => ", cmpWnd);
      cmpWnd--;
      pThis->m_hWnd = nullptr;
      pThis->OnFinalMessage(hWnd);
      return lRes;
    }
  }
  if (pThis != nullptr) return pThis->HandleMessage(uMsg, wParam, lParam);
  return ::DefWindowProc(hWnd, uMsg, wParam, lParam);
}

}  // namespace SkyvaneLib
