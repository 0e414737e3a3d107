// The site's in-place faces: activation (windowless in the paint manager's window, or windowed in a holder
// window), the window context, capture and focus, drawing contexts and invalidation of the host window.
#include <cinttypes>

#include "foundation/TraceFunc.h"
#include "ui/controls/activex/UIActiveX.h"
#include "ui/controls/activex/UIActiveXCtrl.h"
#include "ui/controls/activex/UIActiveXFrameWnd.h"
#include "ui/controls/activex/UIActiveXWnd.h"

namespace SkyvaneLib {

namespace {

// Same per-file trace helper as in the site's other source file.
void Trace(const char* method) { UITraceFunc::TraceLine("AX: CActiveXCtrl::", method); }

}  // namespace

// The owner must be non-null, and each caller here checks it first. Example: item (10,20)-(110,70)
// stays as is when windowless, and becomes (0,0)-(100,50) for a windowed object, whose holder
// window PlaceObject moves onto the item.
RECT CActiveXCtrl::ObjectRect() const {
  RECT rc = m_pOwner->GetPos();
  if (!m_bWindowless) {
    rc.right -= rc.left;
    rc.bottom -= rc.top;
    rc.left = rc.top = 0;
  }
  return rc;
}

HRESULT CActiveXCtrl::CreateActiveXWnd() {
  // The holder window is made once; a second call with a window already made returns S_OK at once.
  if (m_pWindow != nullptr) return S_OK;
  if (m_pOwner == nullptr || m_pOwner->GetManager() == nullptr) return E_UNEXPECTED;
  m_pWindow = new CActiveXWnd;
  // The holder is a child of the paint manager's window. When Init fails, the half-made wrapper is
  // deleted so m_pWindow stays null and a later call can try again.
  const HWND hWnd = m_pWindow->Init(this, m_pOwner->GetManager()->GetPaintWindow());
  if (hWnd == nullptr) {
    delete m_pWindow;
    m_pWindow = nullptr;
    return E_FAIL;
  }
  UITraceFunc::__Trace2("CActiveXWnd 0x%" PRIXPTR, reinterpret_cast<uintptr_t>(hWnd));
  // From here on, the capture, DC and invalidation calls all target the holder window.
  m_pOwner->m_hwndHost = hWnd;
  return S_OK;
}

void CActiveXCtrl::DestroyActiveXWnd() {
  // Callers check m_pWindow first. The handle is read before the wrapper is deleted, and IsWindow
  // skips a window already destroyed. The owner's host is cleared only when it still names this
  // window, so a host set to the paint window by a later windowless activation is kept.
  const HWND hWnd = m_pWindow->GetHWND();
  if (::IsWindow(hWnd)) ::DestroyWindow(hWnd);
  delete m_pWindow;
  m_pWindow = nullptr;
  if (m_pOwner != nullptr && m_pOwner->m_hwndHost == hWnd) m_pOwner->m_hwndHost = nullptr;
}

// IOleWindow

HRESULT CActiveXCtrl::GetWindow(HWND* phwnd) {
  Trace("GetWindow");
  if (phwnd == nullptr) return E_POINTER;
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  // The holder window is made lazily here only after OnUIActivate. Before that, an object without
  // a host gets E_FAIL.
  if (m_pOwner->m_hwndHost == nullptr && m_bUIActivated) CreateActiveXWnd();
  if (m_pOwner->m_hwndHost == nullptr) return E_FAIL;
  *phwnd = m_pOwner->m_hwndHost;
  return S_OK;
}

HRESULT CActiveXCtrl::ContextSensitiveHelp(BOOL) {
  Trace("ContextSensitiveHelp");
  return S_OK;
}

// IOleInPlaceSite

HRESULT CActiveXCtrl::CanInPlaceActivate() {
  Trace("CanInPlaceActivate");
  return S_OK;
}

HRESULT CActiveXCtrl::OnInPlaceActivate() {
  Trace("OnInPlaceActivate");
  BOOL bDummy = FALSE;
  // Passing no flags sends the object down the windowed path of OnInPlaceActivateEx.
  return OnInPlaceActivateEx(&bDummy, 0);
}

HRESULT CActiveXCtrl::OnUIActivate() {
  Trace("OnUIActivate");
  m_bUIActivated = true;
  return S_OK;
}

// Each call hands out a new frame object and no document window. The position and clip rectangles
// are both ObjectRect, and the frame info names the paint window and the one-entry accelerator
// table made in the constructor.
HRESULT CActiveXCtrl::GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                       LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) {
  if (ppFrame == nullptr || ppDoc == nullptr || lprcPosRect == nullptr || lprcClipRect == nullptr ||
      lpFrameInfo == nullptr)
    return E_POINTER;
  if (m_pOwner == nullptr || m_pOwner->GetManager() == nullptr) return E_UNEXPECTED;
  *ppFrame = new CActiveXFrameWnd(this);
  *ppDoc = nullptr;
  *lprcPosRect = *lprcClipRect = ObjectRect();
  lpFrameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
  lpFrameInfo->fMDIApp = FALSE;
  lpFrameInfo->hwndFrame = m_pOwner->GetManager()->GetPaintWindow();
  lpFrameInfo->haccel = m_hAccel;
  lpFrameInfo->cAccelEntries = 1;
  return S_OK;
}

HRESULT CActiveXCtrl::Scroll(SIZE) {
  Trace("Scroll");
  return E_NOTIMPL;
}

HRESULT CActiveXCtrl::OnUIDeactivate(BOOL) {
  Trace("OnUIDeactivate");
  m_bUIActivated = false;
  return S_OK;
}

HRESULT CActiveXCtrl::OnInPlaceDeactivate() {
  Trace("OnInPlaceDeactivate");
  // The Ex form does not read its flag, so TRUE changes nothing.
  return OnInPlaceDeactivateEx(TRUE);
}

HRESULT CActiveXCtrl::DiscardUndoState() {
  Trace("DiscardUndoState");
  return E_NOTIMPL;
}

HRESULT CActiveXCtrl::DeactivateAndUndo() {
  Trace("DeactivateAndUndo");
  return E_NOTIMPL;
}

HRESULT CActiveXCtrl::OnPosRectChange(LPCRECT) {
  Trace("OnPosRectChange");
  return E_NOTIMPL;
}

// IOleInPlaceSiteEx

HRESULT CActiveXCtrl::OnInPlaceActivateEx(BOOL*, DWORD dwFlags) {
  Trace("OnInPlaceActivateEx");
  if (m_pOwner == nullptr || m_pOwner->m_pUnk == nullptr) return E_UNEXPECTED;
  CPaintManagerUI* pManager = m_pOwner->GetManager();
  if (pManager == nullptr) return E_UNEXPECTED;
  ::OleLockRunning(m_pOwner->m_pUnk, TRUE, FALSE);
  if (m_pInPlaceObject != nullptr) {  // activated again without a deactivation
    m_pInPlaceObject->Release();
    m_pInPlaceObject = nullptr;
  }
  // Starting from E_FAIL sends every activation without ACTIVATE_WINDOWLESS to the windowed
  // branch, and a windowless one too when the object lacks IOleInPlaceObjectWindowless. Example:
  // dwFlags 0 skips the first block and creates the holder window.
  HRESULT Hr = E_FAIL;
  if ((dwFlags & ACTIVATE_WINDOWLESS) != 0) {
    m_bWindowless = true;
    IOleInPlaceObjectWindowless* pWindowless = nullptr;
    Hr = m_pOwner->m_pUnk->QueryInterface(IID_IOleInPlaceObjectWindowless, reinterpret_cast<void**>(&pWindowless));
    m_pInPlaceObject = pWindowless;
    // The object draws into the paint manager's own window, and the owner takes that window's
    // mouse and key messages as a filter.
    m_pOwner->m_hwndHost = pManager->GetPaintWindow();
    // One registration however often the object activates: the owner takes it off once, when it lets go.
    pManager->RemoveMessageFilter(m_pOwner);
    pManager->AddMessageFilter(m_pOwner);
  }
  if (FAILED(Hr)) {
    // This branch replaces the host with the holder window, which CreateActiveXWnd sets. A failure
    // there returns early and leaves m_bInPlaceActive as it was.
    m_bWindowless = false;
    Hr = CreateActiveXWnd();
    if (FAILED(Hr)) return Hr;
    Hr = m_pOwner->m_pUnk->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&m_pInPlaceObject));
  }
  // The rectangles go to whichever in-place face was obtained, and ObjectRect follows the
  // m_bWindowless just set.
  if (m_pInPlaceObject != nullptr) {
    const RECT rc = ObjectRect();
    m_pInPlaceObject->SetObjectRects(&rc, &rc);
  }
  // This follows the last query, so a windowed object without IOleInPlaceObject keeps its holder
  // window but is not counted as active.
  m_bInPlaceActive = SUCCEEDED(Hr);
  return Hr;
}

HRESULT CActiveXCtrl::OnInPlaceDeactivateEx(BOOL) {
  UITraceFunc::__Trace("CActiveXCtrl::OnInPlaceDeactivateEx");
  // Both paths are undone: the in-place face is released and any holder window destroyed. A
  // windowless host stays the paint window, and the message filter stays until the owner lets the
  // object go.
  m_bInPlaceActive = false;
  if (m_pInPlaceObject != nullptr) {
    m_pInPlaceObject->Release();
    m_pInPlaceObject = nullptr;
  }
  if (m_pWindow != nullptr) {
    UITraceFunc::__Trace2("CActiveXCtrl::OnInPlaceDeactivateEx 0x%" PRIXPTR,
                          reinterpret_cast<uintptr_t>(m_pWindow->GetHWND()));
    DestroyActiveXWnd();
  }
  return S_OK;
}

HRESULT CActiveXCtrl::RequestUIActivate() {
  Trace("RequestUIActivate");
  return S_OK;
}

// IOleInPlaceSiteWindowless

HRESULT CActiveXCtrl::CanWindowlessActivate() {
  Trace("CanWindowlessActivate");
  return S_OK;
}

HRESULT CActiveXCtrl::GetCapture() {
  Trace("GetCapture");
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  // Reports the site's own flag, not which window holds the system capture.
  return m_bCaptured ? S_OK : S_FALSE;
}

HRESULT CActiveXCtrl::SetCapture(BOOL fCapture) {
  Trace("SetCapture");
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  // Capture goes to the host window, and giving it up releases whatever capture the thread holds.
  // Only TRUE itself counts, so an fCapture of 2 releases.
  m_bCaptured = (fCapture == TRUE);
  if (m_bCaptured) ::SetCapture(m_pOwner->m_hwndHost);
  else ::ReleaseCapture();
  return S_OK;
}

HRESULT CActiveXCtrl::GetFocus() {
  Trace("GetFocus");
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  return m_bFocused ? S_OK : S_FALSE;
}

HRESULT CActiveXCtrl::SetFocus(BOOL fFocus) {
  Trace("SetFocus");
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  // Gaining focus moves the owner control's focus within the UI, while losing it only clears the
  // flag.
  if (fFocus == TRUE) m_pOwner->SetFocus();
  m_bFocused = (fFocus == TRUE);
  return S_OK;
}

HRESULT CActiveXCtrl::GetDC(LPCRECT, DWORD grfFlags, HDC* phDC) {
  if (phDC == nullptr) return E_POINTER;
  *phDC = nullptr;
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  // A null host window would give the screen's context.
  if (m_pOwner->m_hwndHost == nullptr) return E_FAIL;
  *phDC = ::GetDC(m_pOwner->m_hwndHost);
  if (*phDC == nullptr) return E_FAIL;
  // The background is filled on the object's rectangle with the system window colour, passed the
  // Win32 way as a colour index plus one.
  if ((grfFlags & OLEDC_PAINTBKGND) != 0) {
    const RECT rcItem = ObjectRect();
    ::FillRect(*phDC, &rcItem, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
  }
  return S_OK;
}

HRESULT CActiveXCtrl::ReleaseDC(HDC hDC) {
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  ::ReleaseDC(m_pOwner->m_hwndHost, hDC);
  return S_OK;
}

HRESULT CActiveXCtrl::InvalidateRect(LPCRECT pRect, BOOL fErase) {
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  if (m_pOwner->m_hwndHost == nullptr) return E_FAIL;
  // A null rectangle invalidates the whole host window. For a windowless object that is the paint
  // window, whose next paint pass reaches DoPaint.
  return ::InvalidateRect(m_pOwner->m_hwndHost, pRect, fErase) ? S_OK : E_FAIL;
}

HRESULT CActiveXCtrl::InvalidateRgn(HRGN hRGN, BOOL fErase) {
  Trace("InvalidateRgn");
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  if (m_pOwner->m_hwndHost == nullptr) return E_FAIL;
  return ::InvalidateRgn(m_pOwner->m_hwndHost, hRGN, fErase) ? S_OK : E_FAIL;
}

HRESULT CActiveXCtrl::ScrollRect(INT, INT, LPCRECT, LPCRECT) {
  Trace("ScrollRect");
  // Accepted without scrolling anything.
  return S_OK;
}

HRESULT CActiveXCtrl::AdjustRect(LPRECT) {
  Trace("AdjustRect");
  return S_OK;
}

HRESULT CActiveXCtrl::OnDefWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) {
  Trace("OnDefWindowMessage");
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  if (plResult == nullptr) return E_POINTER;
  *plResult = ::DefWindowProc(m_pOwner->m_hwndHost, msg, wParam, lParam);
  return S_OK;
}

}  // namespace SkyvaneLib
