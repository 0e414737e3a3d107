// Creating the hosted object (a module's own class factory first, then the COM registry), setting up its site
// and activating it; letting it go again.
#include <limits.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>

#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "plat/gdi.h"
#include "plat/kernel.h"
#include "ui/controls/activex/ReleaseInterface.h"
#include "ui/controls/activex/UIActiveX.h"
#include "ui/controls/activex/UIActiveXCtrl.h"

namespace SkyvaneLib {

namespace {

// The real path of a file in UTF-8, or empty when it does not exist.
std::string RealPath(const std::string& cp1252Path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(plat::Cp1252ToUtf8(cp1252Path).c_str(), nullptr), &free);
  return real ? std::string(real.get()) : std::string();
}

// The module a skin names, as a path inside the program's folder (a relative name is taken from that folder);
// empty when it lies elsewhere or does not exist. A skin cannot make the program load code from anywhere else.
std::string ModuleInProgramFolder(const CStdString& sModuleName) {
  const std::string folder = plat::ProgramFolder();
  if (folder.empty()) return std::string();
  std::string path(sModuleName.GetData());
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty() || path[0] != '/') path = folder + path;
  const std::string realFolder = RealPath(folder);
  const std::string realModule = RealPath(path);
  if (realFolder.empty() || realModule.empty()) return std::string();
  const std::string prefix = realFolder.back() == '/' ? realFolder : realFolder + "/";
  if (realModule.compare(0, prefix.size(), prefix) != 0) return std::string();
  return plat::Utf8ToCp1252(realModule);
}

// Modules stay loaded for the life of the process; each is loaded once.
HMODULE LoadModule(const std::string& path) {
  static std::map<std::string, HMODULE> s_modules;
  auto it = s_modules.find(path);
  if (it != s_modules.end()) return it->second;
  HMODULE hModule = ::LoadLibraryA(path.c_str());
  if (hModule != nullptr) s_modules[path] = hModule;
  return hModule;
}

}  // namespace

// The object from the module's own DllGetClassObject, asked for IOleObject; null when there is no module name,
// the module is refused or does not load, or it does not make the object.
IUnknown* CActiveXUI::CreateFromModule() {
  if (m_sModuleName.IsEmpty()) return nullptr;
  const std::string path = ModuleInProgramFolder(m_sModuleName);
  if (path.empty()) {
    UITraceFunc::TraceAt("SkyvaneLib::CActiveXUI::DoCreateControl", __LINE__,
                         "module \"%s\" is not a file of the program's folder", m_sModuleName.GetData());
    return nullptr;
  }
  HMODULE hModule = LoadModule(path);
  if (hModule == nullptr) return nullptr;
  auto pfnGetClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(
      reinterpret_cast<void*>(::GetProcAddress(hModule, "DllGetClassObject")));
  if (pfnGetClassObject == nullptr) return nullptr;
  IClassFactory* pClassFactory = nullptr;
  if (FAILED(pfnGetClassObject(m_clsid, IID_IClassFactory, reinterpret_cast<void**>(&pClassFactory))) ||
      pClassFactory == nullptr)
    return nullptr;
  IOleObject* pObject = nullptr;
  pClassFactory->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(&pObject));
  pClassFactory->Release();
  return pObject;
}

bool CActiveXUI::DoCreateControl() {
  // The activation needs the window as parent and the notification a receiver: wait for the manager (the next
  // SetPos with one creates).
  if (m_pManager == nullptr) return false;
  ReleaseControl();
  m_bCreated = true;
  plat::SetComTraceSink(&UITraceFunc::__Trace);

  IUnknown* pUnk = CreateFromModule();
  if (pUnk == nullptr) {
    IOleControl* pOleControl = nullptr;
    ::CoCreateInstance(m_clsid, nullptr, CLSCTX_ALL, IID_IOleControl, reinterpret_cast<void**>(&pOleControl));
    pUnk = pOleControl;
  }
  if (pUnk == nullptr) return false;
  HRESULT Hr = pUnk->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&m_pUnk));
  pUnk->Release();
  if (FAILED(Hr) || m_pUnk == nullptr) return false;

  m_pControl = new CActiveXCtrl();
  m_pControl->m_pOwner = this;
  DWORD dwMiscStatus = 0;
  m_pUnk->GetMiscStatus(DVASPECT_CONTENT, &dwMiscStatus);
  IOleClientSite* pOleClientSite = nullptr;
  m_pControl->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&pOleClientSite));
  ReleaseInterface<IOleClientSite> RefOleClientSite(pOleClientSite);

  if ((dwMiscStatus & OLEMISC_SETCLIENTSITEFIRST) != 0) m_pUnk->SetClientSite(pOleClientSite);
  IPersistStreamInit* pPersistStreamInit = nullptr;
  m_pUnk->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&pPersistStreamInit));
  if (pPersistStreamInit != nullptr) {
    Hr = pPersistStreamInit->InitNew();
    pPersistStreamInit->Release();
    if (FAILED(Hr)) return false;
  }
  if ((dwMiscStatus & OLEMISC_SETCLIENTSITEFIRST) == 0) m_pUnk->SetClientSite(pOleClientSite);

  IViewObjectEx* pViewEx = nullptr;
  IViewObject2* pView2 = nullptr;
  IViewObject* pView = nullptr;
  if (SUCCEEDED(Hr = m_pUnk->QueryInterface(IID_IViewObjectEx, reinterpret_cast<void**>(&pViewEx))))
    m_pControl->m_pViewObject = pViewEx;
  else if (SUCCEEDED(Hr = m_pUnk->QueryInterface(IID_IViewObject2, reinterpret_cast<void**>(&pView2))))
    m_pControl->m_pViewObject = pView2;
  else if (SUCCEEDED(Hr = m_pUnk->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&pView))))
    m_pControl->m_pViewObject = pView;

  m_pUnk->SetHostNames(u"UIActiveX", nullptr);
  m_pManager->SendNotify(this, "showactivex", 0, 0, false);
  // The window may have let the object go while it was told.
  if (m_pUnk == nullptr) return false;
  if ((dwMiscStatus & OLEMISC_INVISIBLEATRUNTIME) == 0) {
    Hr = m_pUnk->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, pOleClientSite, 0, m_pManager->GetPaintWindow(),
                        &m_rcItem);
  }
  IObjectWithSite* pSite = nullptr;
  m_pUnk->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&pSite));
  if (pSite != nullptr) {
    pSite->SetSite(static_cast<IOleClientSite*>(m_pControl));
    pSite->Release();
  }
  return SUCCEEDED(Hr);
}

void CActiveXUI::ReleaseControl() {
  m_hwndHost = nullptr;
  if (m_pUnk != nullptr) {
    IObjectWithSite* pSite = nullptr;
    m_pUnk->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&pSite));
    if (pSite != nullptr) {
      pSite->SetSite(nullptr);
      pSite->Release();
    }
    m_pUnk->Close(OLECLOSE_NOSAVE);
    m_pUnk->SetClientSite(nullptr);
    m_pUnk->Release();
    m_pUnk = nullptr;
  }
  if (m_pControl != nullptr) {
    m_pControl->m_pOwner = nullptr;
    m_pControl->Release();
    m_pControl = nullptr;
  }
  if (m_pManager != nullptr) m_pManager->RemoveMessageFilter(this);
}

}  // namespace SkyvaneLib
