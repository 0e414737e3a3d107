// COM as the system calls it, in this process only: GUIDs, IUnknown and class factories, BSTR texts, the result
// codes, and a class registry behind CoCreateInstance. There is no apartment: initialisation is a counted no-op
// per thread and objects are created and called on the caller's thread.
#pragma once

#include <cstring>

#include "plat/winconst.h"
#include "plat/wintypes.h"

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// A length-prefixed UTF-16 text; null stands for the empty text.
typedef OLECHAR* BSTR;
typedef CLSID* LPCLSID;

#ifndef E_NOTIMPL
#define E_NOTIMPL ((HRESULT)0x80004001L)
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#endif
#ifndef E_PENDING
#define E_PENDING ((HRESULT)0x8000000AL)
#endif
#ifndef E_UNEXPECTED
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#endif
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
#define IsEqualIID IsEqualGUID
#define IsEqualCLSID IsEqualGUID

extern const GUID GUID_NULL;
#define CLSID_NULL GUID_NULL
extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;

// Interfaces have no virtual destructor: an object goes through its own Release.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The export a module offers its classes through ("DllGetClassObject").
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID rclsid, REFIID riid, void** ppv);

// S_OK for the first call of a thread, S_FALSE for each further one; CoUninitialize takes one back.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();
// The task allocator: blocks handed between the layer and its callers (folder picker items).
LPVOID CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(LPVOID block);

// A class of the registry; aggregation is not offered (CLASS_E_NOAGGREGATION). Unknown class: REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal, any case); anything else: CO_E_CLASSSTRING and a zero
// CLSID.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
// A program id of the registry (compared exactly); unknown: CO_E_CLASSSTRING and a zero CLSID.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID pclsid);
// The braced upper-case text; the number of units written with the ending zero, or 0 when cchMax is below 39.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);

BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);

// In-process: nothing keeps an object alive but its own references, so this only checks its argument.
HRESULT OleLockRunning(LPUNKNOWN pUnknown, BOOL fLock, BOOL fLastUnlockCloses);

namespace plat {

// Makes a new object of a registered class and asks it for an interface.
typedef HRESULT (*ComCreateFn)(REFIID riid, void** ppv);

// Adds a class under its CLSID and, when given, an ASCII program id; false when either is taken.
bool RegisterComClass(REFCLSID clsid, const char* progId, ComCreateFn create);
// Takes a class out of the registry; false when it was not there.
bool UnregisterComClass(REFCLSID clsid);

// Where the layer's COM classes write their diagnostic lines (CP1252, one line per call). The host program
// points it at its trace log; until then the lines are dropped.
typedef void (*ComTraceSink)(const char* line);
void SetComTraceSink(ComTraceSink sink);

}  // namespace plat
