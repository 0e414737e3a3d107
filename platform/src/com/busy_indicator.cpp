/*
 * Implements a COM control that answers to the Shockwave player's class and interface but only
 * paints a busy animation. The container calls SetClientSite, then DoVerb, which activates it
 * windowless on the site's IOleInPlaceSiteWindowless and starts a thread timer. Each tick bumps
 * m_frame and invalidates m_rcPos, and the container then calls Draw, which paints that frame and
 * records the time. The per-thread t_ticking map takes OnTimer from a timer id back to its
 * indicator. A tick that finds no drawing for kBusyIdleMs stops the timer, and the next Draw while
 * active starts it again.
 */
#include "busy_indicator.h"

#include <map>

#include "com_internal.h"
#include "plat/codepage.h"
#include "plat/user.h"

// {D27CDB6E-AE6D-11CF-96B8-444553540000} and its player interface: the ids the skins and the program know the
// player by.
const CLSID CLSID_ShockwaveFlash = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_IShockwaveFlash = {0xD27CDB6C, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace plat::com {
namespace {

// Thread timers are numbered per thread; each ticking indicator of this thread under its timer.
thread_local std::map<UINT_PTR, BusyIndicator*> t_ticking;

// A null BSTR gives empty text. Otherwise the length comes from the prefix, so embedded zero units
// are kept.
std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

}  // namespace

// The object starts with one reference. A successful QueryInterface adds a second, and the Release
// drops the creator's, leaving the caller with one. On failure the count falls to 0 and the object
// is deleted.
HRESULT CreateBusyIndicator(REFIID riid, void** ppv) {
  auto* indicator = new BusyIndicator;
  const HRESULT hr = indicator->QueryInterface(riid, ppv);
  indicator->Release();
  return hr;
}

BusyIndicator::~BusyIndicator() {
  // Taking the timer out of t_ticking keeps OnTimer from reaching a deleted indicator.
  StopTicking();
  if (m_pInPlaceSite) m_pInPlaceSite->Release();
  if (m_pClientSite) m_pClientSite->Release();
}

HRESULT BusyIndicator::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // IUnknown is answered with the IOleObject pointer, so identity comparisons through IUnknown are
  // consistent.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject)) {
    *ppv = static_cast<IOleObject*>(this);
  } else if (IsEqualIID(riid, IID_IOleControl)) {
    *ppv = static_cast<IOleControl*>(this);
  } else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceObject) ||
             IsEqualIID(riid, IID_IOleInPlaceObjectWindowless)) {
    *ppv = static_cast<IOleInPlaceObjectWindowless*>(this);
  } else if (IsEqualIID(riid, IID_IViewObject) || IsEqualIID(riid, IID_IViewObject2) ||
             IsEqualIID(riid, IID_IViewObjectEx)) {
    *ppv = static_cast<IViewObjectEx*>(this);
  } else if (IsEqualIID(riid, IID_IShockwaveFlash)) {
    *ppv = static_cast<IShockwaveFlash*>(this);
  } else {
    return E_NOINTERFACE;
  }
  // Reached only on a match. The E_NOINTERFACE path leaves *ppv null.
  AddRef();
  return S_OK;
}

ULONG BusyIndicator::AddRef() { return ++m_refs; }

ULONG BusyIndicator::Release() {
  // The returned count is taken before the delete, so no member is read afterwards.
  const ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

HRESULT BusyIndicator::SetClientSite(IOleClientSite* pClientSite) {
  // The new site is AddRef'd before the old one is released, so passing the current site again
  // cannot drop it to zero.
  if (pClientSite) pClientSite->AddRef();
  if (m_pClientSite) m_pClientSite->Release();
  m_pClientSite = pClientSite;
  return S_OK;
}

HRESULT BusyIndicator::Close(DWORD) {
  // Leaves the client site held, so a later DoVerb can activate again.
  Deactivate();
  return S_OK;
}

HRESULT BusyIndicator::GetMiscStatus(DWORD, DWORD* pdwStatus) {
  if (pdwStatus == nullptr) return E_POINTER;
  *pdwStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_NOUIACTIVATE |
               OLEMISC_SETCLIENTSITEFIRST;
  return S_OK;
}

HRESULT BusyIndicator::DoVerb(LONG iVerb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT lprcPosRect) {
  // The four showing verbs all mean the same windowless activation, and every other verb is
  // refused.
  switch (iVerb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
    case OLEIVERB_INPLACEACTIVATE:
      return ActivateWindowless(lprcPosRect);
    default:
      return E_NOTIMPL;
  }
}

// Only windowless activation: the indicator has no window of its own to offer a container that refuses it.
HRESULT BusyIndicator::ActivateWindowless(LPCRECT lprcPosRect) {
  // The rectangle is taken even when already active, so a repeated DoVerb just moves the
  // animation.
  if (lprcPosRect) m_rcPos = *lprcPosRect;
  if (m_pInPlaceSite) return S_OK;
  // Requires SetClientSite first, which GetMiscStatus also announces with
  // OLEMISC_SETCLIENTSITEFIRST.
  if (m_pClientSite == nullptr) return E_UNEXPECTED;
  IOleInPlaceSiteWindowless* site = nullptr;
  // The reference from QueryInterface is released on every failure path and kept as m_pInPlaceSite
  // on success.
  m_pClientSite->QueryInterface(IID_IOleInPlaceSiteWindowless, reinterpret_cast<void**>(&site));
  if (site == nullptr) return E_FAIL;
  if (site->CanInPlaceActivate() != S_OK || site->CanWindowlessActivate() != S_OK) {
    site->Release();
    return E_FAIL;
  }
  BOOL noRedraw = FALSE;
  const HRESULT hr = site->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS);
  if (FAILED(hr)) {
    site->Release();
    return hr;
  }
  m_pInPlaceSite = site;
  StartTicking();
  return S_OK;
}

HRESULT BusyIndicator::InPlaceDeactivate() {
  Deactivate();
  return S_OK;
}

void BusyIndicator::Deactivate() {
  StopTicking();
  // The member is cleared before the site is told. A re-entrant InPlaceDeactivate or Close from
  // inside OnInPlaceDeactivate then finds null and returns, instead of releasing the site twice.
  IOleInPlaceSiteWindowless* site = m_pInPlaceSite;
  if (site == nullptr) return;
  m_pInPlaceSite = nullptr;
  site->OnInPlaceDeactivate();
  site->Release();
}

// Only the position rectangle is kept, and the clip rectangle is ignored.
HRESULT BusyIndicator::SetObjectRects(LPCRECT lprcPosRect, LPCRECT) {
  if (lprcPosRect == nullptr) return E_POINTER;
  m_rcPos = *lprcPosRect;
  return S_OK;
}

HRESULT BusyIndicator::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* plResult) {
  if (plResult) *plResult = 0;
  // S_FALSE tells the container the message was not handled.
  return S_FALSE;
}

HRESULT BusyIndicator::Draw(DWORD dwDrawAspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdcDraw, LPCRECTL lprcBounds,
                            LPCRECTL, OLEDRAWCONTINUE, ULONG_PTR) {
  if (dwDrawAspect != DVASPECT_CONTENT || hdcDraw == nullptr || lprcBounds == nullptr) return E_INVALIDARG;
  PaintBusyFrame(hdcDraw, *lprcBounds, m_frame);
  // Tick measures idleness from this stamp.
  m_lastDrawn = GetTickCount();
  // Restarts a timer that Tick stopped for idleness, once the container draws again while still
  // active.
  if (m_pInPlaceSite && m_timer == 0) StartTicking();
  return S_OK;
}

HRESULT BusyIndicator::QueryHitPoint(DWORD, LPCRECT pRectBounds, POINT ptlLoc, LONG, DWORD* pHitResult) {
  if (pRectBounds == nullptr || pHitResult == nullptr) return E_POINTER;
  const RECT& rc = *pRectBounds;
  // The bounds are half-open. With left 0 and right 10, x = 10 counts as outside.
  const bool inside = ptlLoc.x >= rc.left && ptlLoc.x < rc.right && ptlLoc.y >= rc.top && ptlLoc.y < rc.bottom;
  *pHitResult = inside ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

void BusyIndicator::StartTicking() {
  if (m_timer != 0) return;
  // A null window makes this a thread timer that calls OnTimer. When SetTimer fails, m_timer stays
  // 0 and the next Draw retries.
  m_timer = ::SetTimer(nullptr, 0, kBusyTickMs, &BusyIndicator::OnTimer);
  if (m_timer == 0) return;
  t_ticking[m_timer] = this;
  // A new run has its idle second from now: the first drawing is still to come.
  m_lastDrawn = GetTickCount();
}

void BusyIndicator::StopTicking() {
  if (m_timer == 0) return;
  ::KillTimer(nullptr, m_timer);
  t_ticking.erase(m_timer);
  m_timer = 0;
}

// Ids no longer in this thread's map, such as those already stopped, are ignored.
void CALLBACK BusyIndicator::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = t_ticking.find(id);
  if (it != t_ticking.end()) it->second->Tick();
}

void BusyIndicator::Tick() {
  // DWORD subtraction is modular, so the idle test holds across a GetTickCount wrap.
  if (GetTickCount() - m_lastDrawn >= kBusyIdleMs || m_pInPlaceSite == nullptr) {
    StopTicking();
    return;
  }
  ++m_frame;
  // FALSE asks for no erase, since the frames are drawn over what lies beneath them. The
  // container's next paint calls Draw with the new frame.
  m_pInPlaceSite->InvalidateRect(&m_rcPos, FALSE);
}

HRESULT BusyIndicator::put_WMode(BSTR pVal) {
  m_wmode = Text(pVal);
  return S_OK;
}

HRESULT BusyIndicator::put_Movie(BSTR pVal) {
  m_movie = Text(pVal);
  if (!m_saidNoMovie) {
    m_saidNoMovie = true;
    // Traced once per indicator. Characters outside Windows-1252 show as '?'.
    Trace(("Busy indicator: no movie is played, \"" + Utf16ToCp1252(m_movie) + "\" stays unread").c_str());
  }
  return S_OK;
}

HRESULT BusyIndicator::put_AllowScriptAccess(BSTR pVal) {
  m_scriptAccess = Text(pVal);
  return S_OK;
}

HRESULT BusyIndicator::CallFunction(BSTR, BSTR* response) {
  if (response == nullptr) return E_POINTER;
  *response = nullptr;
  return S_OK;
}

}  // namespace plat::com
