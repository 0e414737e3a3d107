// The site an ActiveX object talks to its container through: client site, windowless in-place site, control
// site, object-with-site and container in one object with one reference count. Nearly every call writes one
// trace line "AX: CActiveXCtrl::<method>". Once its owner has let it go, the calls that need the owner fail
// with E_UNEXPECTED, so late calls from the object do nothing.
#pragma once

#include "plat/ole.h"

namespace SkyvaneLib {

class CActiveXUI;
class CActiveXWnd;

class CActiveXCtrl final : public IOleClientSite,
                           public IOleInPlaceSiteWindowless,
                           public IOleControlSite,
                           public IObjectWithSite,
                           public IOleContainer {
  friend class CActiveXUI;
  friend class CActiveXWnd;
  friend class CActiveXFrameWnd;

 public:
  CActiveXCtrl();
  CActiveXCtrl(const CActiveXCtrl&) = delete;
  CActiveXCtrl& operator=(const CActiveXCtrl&) = delete;

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IObjectWithSite
  HRESULT SetSite(IUnknown* pUnkSite) override;
  HRESULT GetSite(REFIID riid, void** ppvSite) override;

  // IOleClientSite
  HRESULT SaveObject() override;
  HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) override;
  HRESULT GetContainer(IOleContainer** ppContainer) override;
  HRESULT ShowObject() override;
  HRESULT OnShowWindow(BOOL fShow) override;
  HRESULT RequestNewObjectLayout() override;

  // IOleInPlaceSiteWindowless
  HRESULT CanWindowlessActivate() override;
  HRESULT GetCapture() override;
  HRESULT SetCapture(BOOL fCapture) override;
  HRESULT GetFocus() override;
  HRESULT SetFocus(BOOL fFocus) override;
  HRESULT GetDC(LPCRECT pRect, DWORD grfFlags, HDC* phDC) override;
  HRESULT ReleaseDC(HDC hDC) override;
  HRESULT InvalidateRect(LPCRECT pRect, BOOL fErase) override;
  HRESULT InvalidateRgn(HRGN hRGN, BOOL fErase) override;
  HRESULT ScrollRect(INT dx, INT dy, LPCRECT pRectScroll, LPCRECT pRectClip) override;
  HRESULT AdjustRect(LPRECT prc) override;
  HRESULT OnDefWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) override;

  // IOleInPlaceSiteEx
  HRESULT OnInPlaceActivateEx(BOOL* pfNoRedraw, DWORD dwFlags) override;
  HRESULT OnInPlaceDeactivateEx(BOOL fNoRedraw) override;
  HRESULT RequestUIActivate() override;

  // IOleInPlaceSite
  HRESULT CanInPlaceActivate() override;
  HRESULT OnInPlaceActivate() override;
  HRESULT OnUIActivate() override;
  HRESULT GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                           LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) override;
  HRESULT Scroll(SIZE scrollExtant) override;
  HRESULT OnUIDeactivate(BOOL fUndoable) override;
  HRESULT OnInPlaceDeactivate() override;
  HRESULT DiscardUndoState() override;
  HRESULT DeactivateAndUndo() override;
  HRESULT OnPosRectChange(LPCRECT lprcPosRect) override;

  // IOleWindow
  HRESULT GetWindow(HWND* phwnd) override;
  HRESULT ContextSensitiveHelp(BOOL fEnterMode) override;

  // IOleControlSite
  HRESULT OnControlInfoChanged() override;
  HRESULT LockInPlaceActive(BOOL fLock) override;
  HRESULT GetExtendedControl(IDispatch** ppDisp) override;
  HRESULT TransformCoords(POINTL* pPtlHimetric, POINTF* pPtfContainer, DWORD dwFlags) override;
  HRESULT TranslateAccelerator(MSG* pMsg, DWORD grfModifiers) override;
  HRESULT OnFocus(BOOL fGotFocus) override;
  HRESULT ShowPropertyFrame() override;

  // IOleContainer
  HRESULT EnumObjects(DWORD grfFlags, IEnumUnknown** ppenum) override;
  HRESULT LockContainer(BOOL fLock) override;

  // IParseDisplayName
  HRESULT ParseDisplayName(IBindCtx* pbc, LPOLESTR pszDisplayName, ULONG* pchEaten, IMoniker** ppmkOut) override;

 protected:
  HRESULT CreateActiveXWnd();

  CActiveXWnd* m_pWindow;
  CActiveXUI* m_pOwner;
  LONG m_dwRef;
  HACCEL m_hAccel;
  IUnknown* m_pUnkSite;
  IViewObject* m_pViewObject;
  IOleInPlaceObject* m_pInPlaceObject;  // counted; its windowless face when m_bWindowless
  bool m_bLocked;
  bool m_bFocused;
  bool m_bCaptured;
  bool m_bUIActivated;
  bool m_bInPlaceActive;
  bool m_bWindowless;

 private:
  ~CActiveXCtrl();
  // The owner's item rectangle, moved to the origin for a windowed object (its holder window sits on the item).
  RECT ObjectRect() const;
  void DestroyActiveXWnd();
};

}  // namespace SkyvaneLib
