/*
 * Runs the child window that hosts an OLE object which activates with a window of its own. Init
 * stores the site and creates the window. Focus and mouse-activation messages on it then drive the
 * object into in-place and UI activation through DoVerb, while painting and erasing are left to
 * the object. Messages not handled here go to the base window procedure.
 */
#include "ui/controls/activex/UIActiveXWnd.h"

#include "foundation/TraceFunc.h"
#include "ui/controls/activex/ReleaseInterface.h"
#include "ui/controls/activex/UIActiveX.h"
#include "ui/controls/activex/UIActiveXCtrl.h"

namespace SkyvaneLib {

HWND CActiveXWnd::Init(CActiveXCtrl* pOwner, HWND hWndParent) {
  m_pOwner = pOwner;
  const UINT uStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE;
  Create(hWndParent, "UIActiveX", uStyle, 0L, 0, 0, 0, 0, nullptr);
  return m_hWnd;
}

const char* CActiveXWnd::GetWindowClassName() const { return "ActiveXWnd"; }

void CActiveXWnd::OnFinalMessage(HWND) { UITraceFunc::__Trace("AX: CActiveXWnd::OnFinalMessage"); }

void CActiveXWnd::DoVerb(LONG iVerb) {
  // Each link from site to control to object can be null during setup or teardown; DoVerb then
  // does nothing.
  if (m_pOwner == nullptr || m_pOwner->m_pOwner == nullptr || m_pOwner->m_pOwner->m_pUnk == nullptr) return;
  CActiveXUI* pControl = m_pOwner->m_pOwner;
  IOleObject* pUnk = nullptr;
  pControl->m_pUnk->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&pUnk));
  // DoVerb is an IOleObject call; an object without that interface is left alone.
  if (pUnk == nullptr) return;
  ReleaseInterface<IOleObject> RefOleObject(pUnk);
  IOleClientSite* pOleClientSite = nullptr;
  // The site is offered as the client site. If it does not answer, the pointer stays null and the
  // verb is still sent.
  m_pOwner->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&pOleClientSite));
  ReleaseInterface<IOleClientSite> RefOleClientSite(pOleClientSite);
  // The object activates in this window, within the control's position rectangle.
  pUnk->DoVerb(iVerb, nullptr, pOleClientSite, 0, m_hWnd, &pControl->GetPos());
}

LRESULT CActiveXWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  bool bHandled = true;
  switch (uMsg) {
    case WM_PAINT: lRes = OnPaint(uMsg, wParam, lParam, bHandled); break;
    case WM_SETFOCUS: lRes = OnSetFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_KILLFOCUS: lRes = OnKillFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_ERASEBKGND: lRes = OnEraseBkgnd(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEACTIVATE: lRes = OnMouseActivate(uMsg, wParam, lParam, bHandled); break;
    default: bHandled = false;
  }
  if (!bHandled) return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  return lRes;
}

LRESULT CActiveXWnd::OnMouseActivate(UINT, WPARAM, LPARAM, bool& bHandled) {
  if (m_pOwner == nullptr || m_pOwner->m_pOwner == nullptr || m_pOwner->m_pOwner->m_pUnk == nullptr) return 0;
  IOleObject* pUnk = nullptr;
  m_pOwner->m_pOwner->m_pUnk->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&pUnk));
  if (pUnk == nullptr) return 0;
  ReleaseInterface<IOleObject> RefOleObject(pUnk);
  DWORD dwMiscStatus = 0;
  pUnk->GetMiscStatus(DVASPECT_CONTENT, &dwMiscStatus);
  // Objects marked OLEMISC_NOUIACTIVATE are not activated by a click. bHandled keeps its true
  // value, so the base procedure never sees this message.
  if ((dwMiscStatus & OLEMISC_NOUIACTIVATE) != 0) return 0;
  if (!m_pOwner->m_bInPlaceActive) DoVerb(OLEIVERB_INPLACEACTIVATE);
  // After any activation the message still goes on to the base procedure for its default answer.
  bHandled = false;
  return 0;
}

LRESULT CActiveXWnd::OnSetFocus(UINT, WPARAM, LPARAM, bool& bHandled) {
  // Focus messages always reach the base procedure as well. This handler only records the focus
  // and UI-activates the object when it is not already UI-active.
  bHandled = false;
  if (m_pOwner == nullptr) return 0;
  m_pOwner->m_bFocused = true;
  if (!m_pOwner->m_bUIActivated) DoVerb(OLEIVERB_UIACTIVATE);
  return 0;
}

LRESULT CActiveXWnd::OnKillFocus(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  if (m_pOwner != nullptr) m_pOwner->m_bFocused = false;
  return 0;
}

// The object paints its own window; the holder erases nothing under a view object.
LRESULT CActiveXWnd::OnEraseBkgnd(UINT, WPARAM, LPARAM, bool& bHandled) {
  // Returning 1 with bHandled true claims the background as erased, so nothing is painted over the
  // object. Without a view object the base procedure erases as usual.
  if (m_pOwner == nullptr || m_pOwner->m_pViewObject == nullptr) bHandled = false;
  return 1;
}

LRESULT CActiveXWnd::OnPaint(UINT, WPARAM, LPARAM, bool&) {
  PAINTSTRUCT ps = {};
  ::BeginPaint(m_hWnd, &ps);
  ::EndPaint(m_hWnd, &ps);
  return 1;
}

}  // namespace SkyvaneLib
