/*
 * Implements the in-place frame that an embedded OLE object calls back into. It answers all four
 * frame interfaces with one pointer and reports the paint manager's window as its own. It refuses
 * tool space, accepts menu and status calls without acting, and keeps a counted pointer to
 * whichever object reports itself active. It holds a reference to its site for its whole life and
 * reaches the owning control only through that site.
 */
#include "ui/controls/activex/UIActiveXFrameWnd.h"

#include "ui/controls/activex/UIActiveX.h"
#include "ui/controls/activex/UIActiveXCtrl.h"

namespace SkyvaneLib {

CActiveXFrameWnd::CActiveXFrameWnd(CActiveXCtrl* pSite) : m_dwRef(1), m_pSite(pSite), m_pActiveObject(nullptr) {
  m_pSite->AddRef();
}

CActiveXFrameWnd::~CActiveXFrameWnd() {
  if (m_pActiveObject != nullptr) m_pActiveObject->Release();
  m_pSite->Release();
}

HRESULT CActiveXFrameWnd::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IOleWindow) &&
      !IsEqualIID(riid, IID_IOleInPlaceUIWindow) && !IsEqualIID(riid, IID_IOleInPlaceFrame))
    return E_NOINTERFACE;
  *ppvObject = static_cast<IOleInPlaceFrame*>(this);
  AddRef();
  return S_OK;
}

ULONG CActiveXFrameWnd::AddRef() { return ++m_dwRef; }

ULONG CActiveXFrameWnd::Release() {
  const ULONG lRef = --m_dwRef;
  if (lRef == 0) delete this;
  return lRef;
}

HRESULT CActiveXFrameWnd::GetWindow(HWND* phwnd) {
  if (phwnd == nullptr) return E_POINTER;
  CActiveXUI* pOwner = m_pSite->m_pOwner;
  // The site can be left without a control or manager. The object then gets E_UNEXPECTED instead
  // of a window handle read through a null.
  if (pOwner == nullptr || pOwner->GetManager() == nullptr) return E_UNEXPECTED;
  *phwnd = pOwner->GetManager()->GetPaintWindow();
  return S_OK;
}

HRESULT CActiveXFrameWnd::ContextSensitiveHelp(BOOL) { return S_OK; }
HRESULT CActiveXFrameWnd::GetBorder(LPRECT) { return S_OK; }
// INPLACE_E_NOTOOLSPACE tells the object that no border space is given, so it gets no room for
// toolbars.
HRESULT CActiveXFrameWnd::RequestBorderSpace(LPCBORDERWIDTHS) { return INPLACE_E_NOTOOLSPACE; }
HRESULT CActiveXFrameWnd::SetBorderSpace(LPCBORDERWIDTHS) { return S_OK; }

HRESULT CActiveXFrameWnd::SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR) {
  // AddRef comes before Release, so setting the same object again cannot drop its last reference
  // in between. A null argument clears the active object.
  if (pActiveObject != nullptr) pActiveObject->AddRef();
  if (m_pActiveObject != nullptr) m_pActiveObject->Release();
  m_pActiveObject = pActiveObject;
  return S_OK;
}

HRESULT CActiveXFrameWnd::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return S_OK; }
HRESULT CActiveXFrameWnd::SetMenu(HMENU, HOLEMENU, HWND) { return S_OK; }
HRESULT CActiveXFrameWnd::RemoveMenus(HMENU) { return S_OK; }
HRESULT CActiveXFrameWnd::SetStatusText(LPCOLESTR) { return S_OK; }
HRESULT CActiveXFrameWnd::EnableModeless(BOOL) { return S_OK; }
// S_FALSE means the key is not an accelerator here, so the message continues through normal
// dispatch.
HRESULT CActiveXFrameWnd::TranslateAccelerator(LPMSG, WORD) { return S_FALSE; }

}  // namespace SkyvaneLib

