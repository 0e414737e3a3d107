/*
 * Enumerates a single IUnknown for a COM caller: the first Next after construction or Reset hands
 * out that object with an added reference, and every later Next returns S_FALSE until Reset
 * rewinds the position. The enumerator keeps its own reference to the object from construction
 * until its count drops to zero.
 */
#include "ui/controls/activex/UIActiveXEnum.h"

namespace SkyvaneLib {

// pUnk must be non-null; the reference taken here is released in the destructor.
CActiveXEnum::CActiveXEnum(IUnknown* pUnk) : m_iPos(0), m_dwRef(1), m_pUnk(pUnk) { m_pUnk->AddRef(); }

CActiveXEnum::~CActiveXEnum() { m_pUnk->Release(); }

HRESULT CActiveXEnum::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IEnumUnknown)) return E_NOINTERFACE;
  *ppvObject = static_cast<IEnumUnknown*>(this);
  AddRef();
  return S_OK;
}

ULONG CActiveXEnum::AddRef() { return ++m_dwRef; }

ULONG CActiveXEnum::Release() {
  const ULONG lRef = --m_dwRef;
  if (lRef == 0) delete this;
  return lRef;
}

HRESULT CActiveXEnum::Next(ULONG, IUnknown** rgelt, ULONG* pceltFetched) {
  if (rgelt == nullptr) return E_POINTER;
  if (pceltFetched != nullptr) *pceltFetched = 0;
  // m_iPos counts calls. Going from 0 to 1 yields the object. Any later Next, or a Next after
  // Skip(1), finds it above 1 and reports S_FALSE with zero fetched. At most one element is
  // returned per call, whatever count is asked for.
  if (++m_iPos > 1) return S_FALSE;
  *rgelt = m_pUnk;
  (*rgelt)->AddRef();
  if (pceltFetched != nullptr) *pceltFetched = 1;
  return S_OK;
}

HRESULT CActiveXEnum::Skip(ULONG celt) {
  m_iPos += static_cast<LONG>(celt);
  return S_OK;
}

HRESULT CActiveXEnum::Reset() {
  m_iPos = 0;
  return S_OK;
}

HRESULT CActiveXEnum::Clone(IEnumUnknown**) { return E_NOTIMPL; }

}  // namespace SkyvaneLib
