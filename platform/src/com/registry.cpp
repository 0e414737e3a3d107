// The in-process class registry behind CoCreateInstance and CLSIDFromProgID, with the layer's own busy indicator
// in it from the start; COM initialisation as a per-thread count; the trace sink of the COM pieces.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "com_internal.h"
#include "plat/player.h"

namespace {

struct ComClass {
  CLSID clsid;
  std::u16string progId;
  plat::ComCreateFn create;
};

struct Registry {
  std::mutex mutex;  // guards classes
  // The busy indicator is present from the start, so CoCreateInstance and CLSIDFromProgID find it
  // without any registration.
  std::vector<ComClass> classes{{CLSID_ShockwaveFlash, PROGID_ShockwaveFlash, plat::com::CreateBusyIndicator}};
};

Registry& TheRegistry() {
  // Created on first use and never deleted, so it stays usable during static destruction.
  static auto* registry = new Registry;
  return *registry;
}

// A single atomic load in Trace means a concurrent SetComTraceSink cannot clear the sink between
// the check and the call.
std::atomic<plat::ComTraceSink> g_traceSink{nullptr};
thread_local int t_initCount = 0;

}  // namespace

namespace plat {

bool RegisterComClass(REFCLSID clsid, const char* progId, ComCreateFn create) {
  if (create == nullptr || IsEqualCLSID(clsid, GUID_NULL)) return false;
  std::u16string id;
  // Each byte becomes one unit. A null progId gives an empty id, and empty ids are never compared,
  // so any number of classes may have none.
  for (const char* p = progId; p != nullptr && *p != 0; ++p) id += static_cast<char16_t>(static_cast<unsigned char>(*p));
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const ComClass& c : r.classes) {
    // Rejects a duplicate CLSID or a duplicate non-empty ProgID, which keeps CLSIDs unique across
    // the registry.
    if (IsEqualCLSID(c.clsid, clsid) || (!id.empty() && c.progId == id)) return false;
  }
  r.classes.push_back({clsid, id, create});
  return true;
}

bool UnregisterComClass(REFCLSID clsid) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Since CLSIDs are unique, at most one entry matches. The built-in entry can be removed too.
  for (auto it = r.classes.begin(); it != r.classes.end(); ++it) {
    if (IsEqualCLSID(it->clsid, clsid)) {
      r.classes.erase(it);
      return true;
    }
  }
  return false;
}

void SetComTraceSink(ComTraceSink sink) { g_traceSink.store(sink); }

void com::Trace(const char* line) {
  if (ComTraceSink sink = g_traceSink.load()) sink(line);
}

}  // namespace plat

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

// The threading model is ignored. The first call on each thread returns S_OK and the later ones
// S_FALSE.
HRESULT CoInitializeEx(LPVOID, DWORD) { return ++t_initCount == 1 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // Extra calls never take the count below zero.
  if (t_initCount > 0) --t_initCount;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  plat::ComCreateFn create = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const ComClass& c : r.classes) {
      if (IsEqualCLSID(c.clsid, rclsid)) create = c.create;
    }
  }
  // The factory runs after the lock is released, so it may call RegisterComClass without
  // deadlocking.
  if (create == nullptr) return REGDB_E_CLASSNOTREG;
  return create(riid, ppv);
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID pclsid) {
  if (pclsid == nullptr) return E_INVALIDARG;
  *pclsid = GUID_NULL;
  if (lpszProgID == nullptr || *lpszProgID == 0) return CO_E_CLASSSTRING;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const ComClass& c : r.classes) {
    // Comparison is exact and case-sensitive.
    if (!c.progId.empty() && c.progId == lpszProgID) {
      *pclsid = c.clsid;
      return S_OK;
    }
  }
  return CO_E_CLASSSTRING;
}

HRESULT OleLockRunning(LPUNKNOWN pUnknown, BOOL, BOOL) { return pUnknown != nullptr ? S_OK : E_INVALIDARG; }
