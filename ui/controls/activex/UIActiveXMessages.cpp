// The window's messages for a windowless object: the control is one of its paint manager's message filters
// while the object is active in place, and passes on the mouse over the object, keys while it has the focus,
// and help and context-menu requests.
#include "ui/controls/activex/ReleaseInterface.h"
#include "ui/controls/activex/UIActiveX.h"
#include "ui/controls/activex/UIActiveXCtrl.h"

namespace SkyvaneLib {

// While the object holds the capture it gets every mouse message; otherwise only those over a point its view
// answers as a hit.
bool CActiveXUI::PassesHitTest(UINT uMsg, LPARAM lParam) const {
  if (m_pControl->m_bCaptured) return true;
  if (m_pControl->m_pViewObject == nullptr) return false;
  IViewObjectEx* pViewEx = nullptr;
  m_pControl->m_pViewObject->QueryInterface(IID_IViewObjectEx, reinterpret_cast<void**>(&pViewEx));
  if (pViewEx == nullptr) return false;
  ReleaseInterface<IViewObjectEx> RefViewEx(pViewEx);
  POINT ptMouse = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // WM_SETCURSOR carries a hit-test code and a message, not a point: the cursor's own place counts.
  if (uMsg == WM_SETCURSOR) {
    ::GetCursorPos(&ptMouse);
    ::ScreenToClient(m_pManager->GetPaintWindow(), &ptMouse);
  }
  DWORD dwHitResult = HITRESULT_OUTSIDE;
  pViewEx->QueryHitPoint(DVASPECT_CONTENT, &m_rcItem, ptMouse, 0, &dwHitResult);
  return dwHitResult == HITRESULT_HIT;
}

LRESULT CActiveXUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  if (m_pControl == nullptr) return 0;
  if (!m_pControl->m_bInPlaceActive || !m_pControl->m_bWindowless || m_pControl->m_pInPlaceObject == nullptr)
    return 0;
  const bool bMouse = uMsg >= WM_MOUSEFIRST && uMsg <= WM_MOUSELAST;
  bool bWasHandled = true;
  if (bMouse || uMsg == WM_SETCURSOR) {
    if (bMouse && !IsMouseEnabled()) return 0;
    if (!PassesHitTest(uMsg, lParam)) return 0;
    if (uMsg == WM_SETCURSOR) bWasHandled = false;
  } else if (uMsg >= WM_KEYFIRST && uMsg <= WM_KEYLAST) {
    if (!IsFocused()) return 0;
  } else if (uMsg == WM_HELP || uMsg == WM_CONTEXTMENU) {
    bWasHandled = false;
  } else {
    return 0;
  }
  LRESULT lResult = 0;
  auto* pWindowless = static_cast<IOleInPlaceObjectWindowless*>(m_pControl->m_pInPlaceObject);
  if (pWindowless->OnWindowMessage(uMsg, wParam, lParam, &lResult) == S_OK) bHandled = bWasHandled;
  return lResult;
}

}  // namespace SkyvaneLib
