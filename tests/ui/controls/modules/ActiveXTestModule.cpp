// A module that offers its classes through DllGetClassObject, as a skin's "modulename" names one. Whatever
// class it is asked for, it makes the test double registered under the module's own class id, so a test can
// tell an object made here from one made through the registry.
#include "plat/com.h"

namespace {

// {6F1D2C3B-0000-4A11-9E00-7E55A1A50002}
const CLSID kModuleMadeClsid = {0x6F1D2C3B, 0x0000, 0x4A11, {0x9E, 0x00, 0x7E, 0x55, 0xA1, 0xA5, 0x00, 0x02}};

class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives as long as the module
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return CoCreateInstance(kModuleMadeClsid, outer, CLSCTX_INPROC_SERVER, riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  ULONG refs = 0;
};

Factory g_factory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID riid, void** ppv) {
  return g_factory.QueryInterface(riid, ppv);
}

// How many factory references are out (a test checks the host gives back what it took).
extern "C" __attribute__((visibility("default"))) ULONG ActiveXTestModuleRefs() { return g_factory.refs; }
