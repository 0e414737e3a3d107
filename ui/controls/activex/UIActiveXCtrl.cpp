// The site's identity and lifetime, and its client-site, control-site, object-with-site and container faces.
#include "ui/controls/activex/UIActiveXCtrl.h"

#include <cinttypes>

#include "foundation/TraceFunc.h"
#include "ui/controls/activex/UIActiveX.h"
#include "ui/controls/activex/UIActiveXEnum.h"
#include "ui/controls/activex/UIActiveXWnd.h"

namespace SkyvaneLib {

namespace {

// Each source file of the site keeps its own copy of this helper, so both write the same "AX:
// CActiveXCtrl::" prefix before the method name.
void Trace(const char* method) { UITraceFunc::TraceLine("AX: CActiveXCtrl::", method); }

}  // namespace

// The count starts at 1. That reference belongs to whoever made the site and is dropped by that
// creator's Release, and every answered query adds to the same count.
CActiveXCtrl::CActiveXCtrl()
    : m_pWindow(nullptr),
      m_pOwner(nullptr),
      m_dwRef(1),
      m_hAccel(nullptr),
      m_pUnkSite(nullptr),
      m_pViewObject(nullptr),
      m_pInPlaceObject(nullptr),
      m_bLocked(false),
      m_bFocused(false),
      m_bCaptured(false),
      m_bUIActivated(false),
      m_bInPlaceActive(false),
      m_bWindowless(true) {
  // A table with one zeroed entry lets GetWindowContext hand the object a real accelerator handle
  // with a count of one. The destructor frees it only when creation gave one.
  ACCEL none = {};
  m_hAccel = ::CreateAcceleratorTable(&none, 1);
}

// This runs only when Release reaches zero. The holder window goes first, then the three held
// interfaces, each released only when set.
CActiveXCtrl::~CActiveXCtrl() {
  UITraceFunc::__Trace("CActiveXCtrl::~CActiveXCtrl");
  if (m_pWindow != nullptr) {
    UITraceFunc::__Trace2("CActiveXCtrl::~CActiveXCtrl 0x%" PRIXPTR,
                          reinterpret_cast<uintptr_t>(m_pWindow->GetHWND()));
    DestroyActiveXWnd();
  }
  if (m_pUnkSite != nullptr) m_pUnkSite->Release();
  if (m_pViewObject != nullptr) m_pViewObject->Release();
  if (m_pInPlaceObject != nullptr) m_pInPlaceObject->Release();
  if (m_hAccel != nullptr) ::DestroyAcceleratorTable(m_hAccel);
}

HRESULT CActiveXCtrl::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  // Every name of the in-place family, and IUnknown itself, answers with the windowless face, so
  // any query for IUnknown gives the same pointer, as COM identity needs. The other faces are cast
  // to their own base.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite) ||
      IsEqualIID(riid, IID_IOleInPlaceSiteEx) || IsEqualIID(riid, IID_IOleInPlaceSiteWindowless)) {
    *ppvObject = static_cast<IOleInPlaceSiteWindowless*>(this);
  } else if (IsEqualIID(riid, IID_IOleClientSite)) {
    *ppvObject = static_cast<IOleClientSite*>(this);
  } else if (IsEqualIID(riid, IID_IOleControlSite)) {
    *ppvObject = static_cast<IOleControlSite*>(this);
  } else if (IsEqualIID(riid, IID_IOleContainer)) {
    *ppvObject = static_cast<IOleContainer*>(this);
  } else if (IsEqualIID(riid, IID_IObjectWithSite)) {
    *ppvObject = static_cast<IObjectWithSite*>(this);
  } else {
    // No reference is added on failure, and the out pointer stays null.
    return E_NOINTERFACE;
  }
  // Each successful answer holds one more reference, to be given back with Release.
  AddRef();
  return S_OK;
}

ULONG CActiveXCtrl::AddRef() { return static_cast<ULONG>(++m_dwRef); }

// The count is taken from the decrement rather than the field, because the field is gone once the
// object deletes itself.
ULONG CActiveXCtrl::Release() {
  const LONG lRef = --m_dwRef;
  if (lRef == 0) delete this;
  return static_cast<ULONG>(lRef);
}

// IObjectWithSite

HRESULT CActiveXCtrl::SetSite(IUnknown* pUnkSite) {
  Trace("SetSite");
  // The old site is released before the new one is held. A null argument just clears it.
  if (m_pUnkSite != nullptr) {
    m_pUnkSite->Release();
    m_pUnkSite = nullptr;
  }
  if (pUnkSite != nullptr) {
    m_pUnkSite = pUnkSite;
    m_pUnkSite->AddRef();
  }
  return S_OK;
}

HRESULT CActiveXCtrl::GetSite(REFIID riid, void** ppvSite) {
  Trace("GetSite");
  if (ppvSite == nullptr) return E_POINTER;
  *ppvSite = nullptr;
  // Without a site handed in through SetSite, the caller gets E_FAIL and a null pointer.
  if (m_pUnkSite == nullptr) return E_FAIL;
  return m_pUnkSite->QueryInterface(riid, ppvSite);
}

// IOleClientSite

HRESULT CActiveXCtrl::SaveObject() {
  Trace("SaveObject");
  return E_NOTIMPL;
}

HRESULT CActiveXCtrl::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
  Trace("GetMoniker");
  if (ppmk != nullptr) *ppmk = nullptr;
  return E_NOTIMPL;
}

HRESULT CActiveXCtrl::GetContainer(IOleContainer** ppContainer) {
  Trace("GetContainer");
  if (ppContainer == nullptr) return E_POINTER;
  *ppContainer = nullptr;
  HRESULT Hr = E_NOTIMPL;
  // The site handed in through SetSite is asked first. When there is none, or it has no container,
  // the site answers with itself and adds a reference.
  if (m_pUnkSite != nullptr) Hr = m_pUnkSite->QueryInterface(IID_IOleContainer, reinterpret_cast<void**>(ppContainer));
  if (FAILED(Hr)) Hr = QueryInterface(IID_IOleContainer, reinterpret_cast<void**>(ppContainer));
  return Hr;
}

HRESULT CActiveXCtrl::ShowObject() {
  Trace("ShowObject");
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  // Without a host window there is nothing to draw on (a null window would mean the screen).
  if (m_pOwner->m_hwndHost == nullptr) return E_FAIL;
  // The view is drawn straight onto the host window: the paint window with the item rectangle when
  // windowless, or the holder window with a rectangle at the origin.
  HDC hDC = ::GetDC(m_pOwner->m_hwndHost);
  if (hDC == nullptr) return E_FAIL;
  if (m_pViewObject != nullptr) {
    const RECT rc = ObjectRect();
    m_pViewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, hDC, &rc, &rc, nullptr, 0);
  }
  ::ReleaseDC(m_pOwner->m_hwndHost, hDC);
  return S_OK;
}

HRESULT CActiveXCtrl::OnShowWindow(BOOL) {
  Trace("OnShowWindow");
  return E_NOTIMPL;
}

HRESULT CActiveXCtrl::RequestNewObjectLayout() {
  Trace("RequestNewObjectLayout");
  return E_NOTIMPL;
}

// IOleControlSite

HRESULT CActiveXCtrl::OnControlInfoChanged() {
  Trace("OnControlInfoChanged");
  return S_OK;
}

HRESULT CActiveXCtrl::LockInPlaceActive(BOOL) {
  Trace("LockInPlaceActive");
  return S_OK;
}

HRESULT CActiveXCtrl::GetExtendedControl(IDispatch** ppDisp) {
  Trace("GetExtendedControl");
  if (ppDisp == nullptr) return E_POINTER;
  *ppDisp = nullptr;
  if (m_pOwner == nullptr || m_pOwner->m_pUnk == nullptr) return E_UNEXPECTED;
  return m_pOwner->m_pUnk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppDisp));
}

HRESULT CActiveXCtrl::TransformCoords(POINTL*, POINTF*, DWORD) {
  Trace("TransformCoords");
  return S_OK;
}

HRESULT CActiveXCtrl::TranslateAccelerator(MSG*, DWORD) {
  Trace("TranslateAccelerator");
  // S_FALSE tells the object that the container did not handle the key.
  return S_FALSE;
}

HRESULT CActiveXCtrl::OnFocus(BOOL fGotFocus) {
  Trace("OnFocus");
  // This is kept for GetFocus, and only the exact value TRUE counts as focus.
  m_bFocused = (fGotFocus == TRUE);
  return S_OK;
}

HRESULT CActiveXCtrl::ShowPropertyFrame() {
  Trace("ShowPropertyFrame");
  return E_NOTIMPL;
}

// IOleContainer

HRESULT CActiveXCtrl::ParseDisplayName(IBindCtx*, LPOLESTR, ULONG*, IMoniker**) {
  Trace("ParseDisplayName");
  return E_NOTIMPL;
}

// Hands out a new enumerator over the one hosted object.
HRESULT CActiveXCtrl::EnumObjects(DWORD, IEnumUnknown** ppenum) {
  Trace("EnumObjects");
  if (ppenum == nullptr) return E_POINTER;
  *ppenum = nullptr;
  if (m_pOwner == nullptr || m_pOwner->m_pUnk == nullptr) return E_UNEXPECTED;
  *ppenum = new CActiveXEnum(m_pOwner->m_pUnk);
  return S_OK;
}

HRESULT CActiveXCtrl::LockContainer(BOOL fLock) {
  Trace("LockContainer");
  // The lock is only recorded in m_bLocked.
  m_bLocked = fLock != FALSE;
  return S_OK;
}

}  // namespace SkyvaneLib
