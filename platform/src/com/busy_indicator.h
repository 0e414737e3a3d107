// The layer's busy indicator: the one class the skins host for their busy and progress animations. It activates
// windowless in its container's window, draws itself in the container's paint pass, repaints through the site's
// InvalidateRect from a thread timer, and stops that timer when it has not been drawn for a while.
#pragma once

#include <string>

#include "plat/player.h"

namespace plat::com {

class BusyIndicator final : public IOleObject,
                            public IOleControl,
                            public IOleInPlaceObjectWindowless,
                            public IViewObjectEx,
                            public IShockwaveFlash {
 public:
  BusyIndicator() = default;
  BusyIndicator(const BusyIndicator&) = delete;
  BusyIndicator& operator=(const BusyIndicator&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IOleObject
  HRESULT SetClientSite(IOleClientSite* pClientSite) override;
  HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT Close(DWORD dwSaveOption) override;
  HRESULT DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex, HWND hwndParent,
                 LPCRECT lprcPosRect) override;
  HRESULT SetExtent(DWORD, SIZEL*) override { return S_OK; }
  HRESULT GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) override;

  // IOleInPlaceObjectWindowless: a windowless object has no window of its own and takes no input.
  HRESULT GetWindow(HWND*) override { return E_FAIL; }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT InPlaceDeactivate() override;
  HRESULT UIDeactivate() override { return S_OK; }
  HRESULT SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) override;
  HRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) override;

  // IViewObjectEx
  HRESULT Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcTargetDev, HDC hdcDraw,
               LPCRECTL lprcBounds, LPCRECTL lprcWBounds, OLEDRAWCONTINUE pfnContinue, ULONG_PTR dwContinue) override;
  HRESULT QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG lCloseHint,
                        DWORD* pHitResult) override;

  // IShockwaveFlash: stored, without effect.
  HRESULT put_WMode(BSTR pVal) override;
  HRESULT put_Movie(BSTR pVal) override;
  HRESULT DisableLocalSecurity() override { return S_OK; }
  HRESULT put_AllowScriptAccess(BSTR pVal) override;
  HRESULT CallFunction(BSTR request, BSTR* response) override;

 private:
  ~BusyIndicator();
  HRESULT ActivateWindowless(LPCRECT lprcPosRect);
  void Deactivate();
  void StartTicking();
  void StopTicking();
  void Tick();
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);

  ULONG m_refs = 1;
  IOleClientSite* m_pClientSite = nullptr;              // counted
  IOleInPlaceSiteWindowless* m_pInPlaceSite = nullptr;  // counted while in-place active
  RECT m_rcPos = {};
  UINT_PTR m_timer = 0;
  DWORD m_lastDrawn = 0;
  unsigned m_frame = 0;
  std::u16string m_wmode;
  std::u16string m_movie;
  std::u16string m_scriptAccess;
  bool m_saidNoMovie = false;
};

// One frame of the animation in the bounds: a spinner when they are about square, a sweeping bar when they are
// at least twice as wide as high.
void PaintBusyFrame(HDC dc, const RECT& bounds, unsigned frame);

}  // namespace plat::com
