// A hosted-object double for the ActiveX host tests: an in-place control whose behaviour a test sets before it
// is created (windowless or windowed, misc status, what it offers) and which records what its container asks
// of it. Registered under a test class id and program id while a FakeActiveXClass lives.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "plat/gdi.h"
#include "plat/ole.h"

namespace uicontrols_test {

// {6F1D2C3B-0000-4A11-9E00-7E55A1A50001} "Tessaly.TestObject": the double, reachable through the registry.
inline const CLSID kFakeClsid = {0x6F1D2C3B, 0x0000, 0x4A11, {0x9E, 0x00, 0x7E, 0x55, 0xA1, 0xA5, 0x00, 0x01}};
// {6F1D2C3B-0000-4A11-9E00-7E55A1A50002}: the same double as the test module makes it.
inline const CLSID kModuleMadeClsid = {0x6F1D2C3B, 0x0000, 0x4A11, {0x9E, 0x00, 0x7E, 0x55, 0xA1, 0xA5, 0x00, 0x02}};

// Behaviour each FakeObject copies when it is made. A test changes it through Config() after
// FakeActiveXClass resets it and before the host creates the object.
struct FakeConfig {
  DWORD misc = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE;
  bool windowless = true;  // false: refuses windowless activation and asks for a window
  bool persist = false;    // offers IPersistStreamInit
  HRESULT initNew = S_OK;
  bool objectWithSite = false;
  HRESULT messageResult = S_OK;  // what OnWindowMessage answers
};

// One shared instance for all doubles. Each object copies it in its constructor, so a later change
// does not reach objects already made.
inline FakeConfig& Config() {
  static FakeConfig config;
  return config;
}

// What the doubles were asked, in order, across all of them.
inline std::vector<std::string>& FakeLog() {
  static std::vector<std::string> log;
  return log;
}

class FakeObject final : public IOleObject,
                         public IOleControl,
                         public IOleInPlaceObjectWindowless,
                         public IViewObjectEx,
                         public IPersistStreamInit,
                         public IObjectWithSite {
 public:
  // Live counts objects not yet destroyed; a test can compare it before and after the host is
  // done.
  explicit FakeObject(const char* origin) : origin(origin), config(Config()) { ++Live(); }
  static int& Live() {
    static int live = 0;
    return live;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // IOleInPlaceObject is always offered. The windowless interface, IPersistStreamInit and
    // IObjectWithSite are offered only when the copied config allows, so a host probing for them
    // can find them missing.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject)) *ppv = static_cast<IOleObject*>(this);
    else if (IsEqualIID(riid, IID_IOleControl)) *ppv = static_cast<IOleControl*>(this);
    else if (IsEqualIID(riid, IID_IOleInPlaceObject)) *ppv = static_cast<IOleInPlaceObject*>(this);
    else if (IsEqualIID(riid, IID_IOleInPlaceObjectWindowless) && config.windowless)
      *ppv = static_cast<IOleInPlaceObjectWindowless*>(this);
    else if (IsEqualIID(riid, IID_IViewObject) || IsEqualIID(riid, IID_IViewObject2) ||
             IsEqualIID(riid, IID_IViewObjectEx))
      *ppv = static_cast<IViewObjectEx*>(this);
    else if (IsEqualIID(riid, IID_IPersistStreamInit) && config.persist)
      *ppv = static_cast<IPersistStreamInit*>(this);
    else if (IsEqualIID(riid, IID_IObjectWithSite) && config.objectWithSite)
      *ppv = static_cast<IObjectWithSite*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // Objects start with refs = 1, held by their maker, and the Release that reaches 0 deletes.
  ULONG Release() override {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }

  // IOleObject
  HRESULT SetClientSite(IOleClientSite* pClientSite) override {
    Log(pClientSite ? "SetClientSite" : "SetClientSite(null)");
    // The new site is taken before the old one is let go, so passing the site already held never
    // drops its count to zero in between.
    if (pClientSite) pClientSite->AddRef();
    if (clientSite) clientSite->Release();
    clientSite = pClientSite;
    return S_OK;
  }
  HRESULT SetHostNames(LPCOLESTR app, LPCOLESTR) override {
    // Logs plain "SetHostNames" only when the container names itself UIActiveX, so a log check
    // also checks the name.
    Log(app && std::u16string(app) == u"UIActiveX" ? "SetHostNames" : "SetHostNames(?)");
    return S_OK;
  }
  HRESULT Close(DWORD) override {
    Log("Close");
    // The site is cleared before OnInPlaceDeactivate is called, so a call back into Close finds
    // nothing left to deactivate, and the reference is released once.
    if (inPlaceSite) {
      IOleInPlaceSite* site = inPlaceSite;
      inPlaceSite = nullptr;
      site->OnInPlaceDeactivate();
      site->Release();
    }
    return S_OK;
  }
  HRESULT DoVerb(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG, HWND, LPCRECT rc) override {
    // The verb is logged with its sign, e.g. OLEIVERB_INPLACEACTIVATE (-5) as "DoVerb-5". The rect
    // is kept even when no activation follows.
    Log("DoVerb" + std::to_string(iVerb));
    if (rc) verbRect = *rc;
    // Already active, or no site to activate in: the verb is only recorded.
    if (inPlaceSite || pActiveSite == nullptr) return S_OK;
    if (config.windowless) {
      IOleInPlaceSiteWindowless* site = nullptr;
      pActiveSite->QueryInterface(IID_IOleInPlaceSiteWindowless, reinterpret_cast<void**>(&site));
      if (site == nullptr) return E_FAIL;
      BOOL noRedraw = FALSE;
      // The reference from QueryInterface becomes inPlaceSite and is kept whatever this returns;
      // Close or the destructor releases it.
      const HRESULT hr = site->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS);
      inPlaceSite = site;
      return hr;
    }
    IOleInPlaceSite* site = nullptr;
    pActiveSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site));
    if (site == nullptr) return E_FAIL;
    const HRESULT hr = site->OnInPlaceActivate();
    inPlaceSite = site;
    return hr;
  }
  HRESULT SetExtent(DWORD, SIZEL* size) override {
    extent = *size;
    return S_OK;
  }
  HRESULT GetMiscStatus(DWORD, DWORD* status) override {
    *status = config.misc;
    return S_OK;
  }

  // IOleInPlaceObjectWindowless
  HRESULT GetWindow(HWND*) override { return E_FAIL; }
  HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
  HRESULT InPlaceDeactivate() override { return S_OK; }
  HRESULT UIDeactivate() override { return S_OK; }
  HRESULT SetObjectRects(LPCRECT pos, LPCRECT clip) override {
    posRect = *pos;
    clipRect = *clip;
    return S_OK;
  }
  HRESULT OnWindowMessage(UINT msg, WPARAM, LPARAM, LRESULT* result) override {
    char text[32];
    // E.g. message 0x201 logs as "msg 0x0201". Every message gets the same *result, and the return
    // value comes from the config.
    snprintf(text, sizeof text, "msg 0x%04X", msg);
    Log(text);
    *result = 7;
    return config.messageResult;
  }

  // IViewObjectEx: fills its bounds; only the left half is a hit.
  HRESULT Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL, OLEDRAWCONTINUE,
               ULONG_PTR) override {
    ++draws;
    ::FillRect(dc, bounds, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
    return S_OK;
  }
  HRESULT QueryHitPoint(DWORD, LPCRECT bounds, POINT pt, LONG, DWORD* hit) override {
    // The hit area ends at the midpoint, so bounds 10..30 give hits for x 10 to 19, while y covers
    // the whole height.
    const bool inside = pt.x >= bounds->left && pt.x < (bounds->left + bounds->right) / 2 &&
                        pt.y >= bounds->top && pt.y < bounds->bottom;
    *hit = inside ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
  }

  // IPersistStreamInit
  HRESULT InitNew() override {
    Log("InitNew");
    return config.initNew;
  }

  // IObjectWithSite
  HRESULT SetSite(IUnknown* site) override {
    // Only logged; the site is neither kept nor counted.
    Log(site ? "SetSite" : "SetSite(null)");
    return S_OK;
  }
  HRESULT GetSite(REFIID, void**) override { return E_NOTIMPL; }

  void Log(const std::string& what) { FakeLog().push_back(what); }

  std::string origin;
  FakeConfig config;
  ULONG refs = 1;
  IOleClientSite* clientSite = nullptr;  // counted
  IOleInPlaceSite* inPlaceSite = nullptr;  // counted while active
  RECT verbRect = {};
  RECT posRect = {};
  RECT clipRect = {};
  SIZEL extent = {};
  int draws = 0;

 private:
  // Private, so only the Release that reaches zero can delete. It gives back whatever sites it
  // still holds.
  ~FakeObject() {
    if (inPlaceSite) inPlaceSite->Release();
    if (clientSite) clientSite->Release();
    --Live();
  }
};

// Creates a double tagged with where it was made. On success the caller keeps one reference (1, 2
// after QueryInterface, 1 after Release). On failure the Release drops it to 0 and deletes it.
template <const char* Origin>
HRESULT CreateFake(REFIID riid, void** ppv) {
  auto* object = new FakeObject(Origin);
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// Origins a test reads from FakeObject::origin to tell a registry-made object from one the test
// module made.
inline constexpr char kFromRegistry[] = "registry";
inline constexpr char kFromModule[] = "module";

// Both test classes in the registry for the life of the object.
class FakeActiveXClass {
 public:
  // Also resets the config and clears the log, so each test starts from defaults. Config() changes
  // must come after this.
  FakeActiveXClass() {
    plat::RegisterComClass(kFakeClsid, "Tessaly.TestObject", &CreateFake<kFromRegistry>);
    plat::RegisterComClass(kModuleMadeClsid, nullptr, &CreateFake<kFromModule>);
    Config() = FakeConfig();
    FakeLog().clear();
  }
  // Only unregisters; the log and the config stay readable afterwards.
  ~FakeActiveXClass() {
    plat::UnregisterComClass(kFakeClsid);
    plat::UnregisterComClass(kModuleMadeClsid);
  }
  FakeActiveXClass(const FakeActiveXClass&) = delete;
  FakeActiveXClass& operator=(const FakeActiveXClass&) = delete;
};

}  // namespace uicontrols_test
