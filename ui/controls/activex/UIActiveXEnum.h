// The enumerator of a container's objects: the one hosted object, once, then nothing until Reset.
#pragma once

#include "plat/ole.h"

namespace SkyvaneLib {

class CActiveXEnum final : public IEnumUnknown {
 public:
  explicit CActiveXEnum(IUnknown* pUnk);
  CActiveXEnum(const CActiveXEnum&) = delete;
  CActiveXEnum& operator=(const CActiveXEnum&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumUnknown** ppenum) override;

 private:
  ~CActiveXEnum();

  LONG m_iPos;
  ULONG m_dwRef;
  IUnknown* m_pUnk;
};

}  // namespace SkyvaneLib
