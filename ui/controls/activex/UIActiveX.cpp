// The control's own face: class id and module, delayed creation, the object's place and painting, attributes.
#include "ui/controls/activex/UIActiveX.h"

#include <cstring>
#include <string>

#include "plat/codepage.h"
#include "plat/gdi.h"
#include "plat/kernel.h"
#include "ui/controls/activex/UIActiveXCtrl.h"
#include "ui/controls/activex/UIActiveXWnd.h"

namespace SkyvaneLib {

namespace {

// Longest class id or program id text read, as units of UTF-16 (the conversion buffer holds 100 with its zero).
constexpr size_t kMaxIdLength = 99;

}  // namespace

CActiveXUI::CActiveXUI()
    : m_clsid(GUID_NULL),
      m_bCreated(false),
      m_bDelayCreate(true),
      m_pUnk(nullptr),
      m_pControl(nullptr),
      m_hwndHost(nullptr) {}

CActiveXUI::~CActiveXUI() { ReleaseControl(); }

const char* CActiveXUI::GetClass() const { return "ActiveXUI"; }

LPVOID CActiveXUI::GetInterface(const char* pstrName) {
  if (strcmp(pstrName, "ActiveX") == 0) return static_cast<CActiveXUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

HWND CActiveXUI::GetHostWindow() const { return m_hwndHost; }

bool CActiveXUI::IsDelayCreate() const { return m_bDelayCreate; }

void CActiveXUI::SetDelayCreate(bool bDelayCreate) {
  if (m_bDelayCreate == bDelayCreate) return;
  if (!bDelayCreate && !m_bCreated && !IsEqualCLSID(m_clsid, GUID_NULL)) DoCreateControl();
  m_bDelayCreate = bDelayCreate;
}

bool CActiveXUI::CreateControl(const char* pstrCLSID) {
  if (pstrCLSID == nullptr) return false;
  std::u16string id = plat::Cp1252ToUtf16(pstrCLSID);
  if (id.size() > kMaxIdLength) id.resize(kMaxIdLength);
  CLSID clsid = GUID_NULL;
  const HRESULT hr = !id.empty() && id[0] == u'{' ? ::CLSIDFromString(id.c_str(), &clsid)
                                                 : ::CLSIDFromProgID(id.c_str(), &clsid);
  if (FAILED(hr)) return false;
  return CreateControl(clsid);
}

bool CActiveXUI::CreateControl(REFCLSID clsid) {
  if (IsEqualCLSID(clsid, GUID_NULL)) return false;
  m_clsid = clsid;
  m_bCreated = false;
  if (!m_bDelayCreate) DoCreateControl();
  return true;
}

HRESULT CActiveXUI::GetControl(REFIID iid, LPVOID* ppRet) {
  if (ppRet == nullptr) return E_POINTER;
  *ppRet = nullptr;
  if (m_pUnk == nullptr) return E_PENDING;
  return m_pUnk->QueryInterface(iid, ppRet);
}

CLSID CActiveXUI::GetClisd() const { return m_clsid; }

CStdString CActiveXUI::GetModuleName() const { return m_sModuleName; }

void CActiveXUI::SetModuleName(const char* pstrText) { m_sModuleName = pstrText != nullptr ? pstrText : ""; }

void CActiveXUI::SetVisible(bool bVisible) { CControlUI::SetVisible(bVisible); }

void CActiveXUI::SetInternVisible(bool bVisible) { CControlUI::SetInternVisible(bVisible); }

void CActiveXUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  if (!m_bCreated) DoCreateControl();
  if (m_pUnk == nullptr || m_pControl == nullptr) return;
  PlaceObject();
}

// The object's extent in HIMETRIC (0.01 mm) at the screen's resolution, its rectangles, and the holder window
// of a windowed object on the item.
void CActiveXUI::PlaceObject() {
  // The host window's DC answers the screen's resolution as well, without the screen DC's copy of the whole
  // screen (the busy indicator is placed at each load a worker starts).
  HWND hwnd = m_pManager ? m_pManager->GetPaintWindow() : nullptr;
  HDC hDC = ::GetDC(hwnd);
  const int dpiX = ::GetDeviceCaps(hDC, LOGPIXELSX);
  const int dpiY = ::GetDeviceCaps(hDC, LOGPIXELSY);
  ::ReleaseDC(hwnd, hDC);
  SIZEL hmSize = {::MulDiv(m_rcItem.right - m_rcItem.left, 2540, dpiX),
                  ::MulDiv(m_rcItem.bottom - m_rcItem.top, 2540, dpiY)};
  m_pUnk->SetExtent(DVASPECT_CONTENT, &hmSize);
  if (m_pControl->m_pInPlaceObject != nullptr) {
    const RECT rcObject = m_pControl->ObjectRect();
    m_pControl->m_pInPlaceObject->SetObjectRects(&rcObject, &rcObject);
  }
  if (!m_pControl->m_bWindowless && m_pControl->m_pWindow != nullptr) {
    ::MoveWindow(m_pControl->m_pWindow->GetHWND(), m_rcItem.left, m_rcItem.top, m_rcItem.right - m_rcItem.left,
                 m_rcItem.bottom - m_rcItem.top, TRUE);
  }
}

void CActiveXUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  if (!UIIntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  if (m_pControl != nullptr && m_pControl->m_bWindowless && m_pControl->m_pViewObject != nullptr) {
    m_pControl->m_pViewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, hDC, &m_rcItem, &m_rcItem,
                                    nullptr, 0);
  }
}

void CActiveXUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  if (strcmp(pstrName, "clsid") == 0) CreateControl(pstrValue);
  else if (strcmp(pstrName, "modulename") == 0) SetModuleName(pstrValue);
  else if (strcmp(pstrName, "delaycreate") == 0) SetDelayCreate(strcmp(pstrValue, "true") == 0);
  else CControlUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace SkyvaneLib
