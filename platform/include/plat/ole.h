// The OLE and ActiveX control interfaces between a control container and the object it hosts. The interfaces a
// container implements (client site, in-place sites, control site, container, frame, enumerator) are declared
// whole; of those it only calls on the hosted object, only the methods the container calls are declared, in the
// order the full interfaces give them.
#pragma once

#include "plat/com.h"

// Declares the types through which a control container and the object it hosts call each other.
// RECTL, SIZEL and the border widths are plain aliases of RECT and SIZE, and the menu and frame
// records feed the in-place frame calls. Each interface derives from IUnknown (plat/com.h) through
// a chain whose pure virtual methods follow the base's in declaration order, so a pointer to a
// derived site or object also serves as its base. Every interface has a protected non-virtual
// destructor, so holders end their use with Release and cannot delete through the interface.
typedef RECT RECTL;
typedef RECT* LPRECTL;
typedef const RECT* LPCRECTL;
typedef SIZE SIZEL;
typedef struct tagPOINTL { LONG x; LONG y; } POINTL;
typedef struct tagPOINTF { FLOAT x; FLOAT y; } POINTF;
// A RECT used as four widths of space (left, top, right, bottom) around the frame's edges, not as
// a rectangle's corners.
typedef RECT BORDERWIDTHS;
typedef RECT* LPBORDERWIDTHS;
typedef const RECT* LPCBORDERWIDTHS;
typedef HGLOBAL HOLEMENU;
// Six menu counts, one per menu group, which InsertMenus fills in while the shared menu is built.
typedef struct tagOleMenuGroupWidths { LONG width[6]; } OLEMENUGROUPWIDTHS, *LPOLEMENUGROUPWIDTHS;
// Declared only, so they serve solely as pointer parameters and are never dereferenced through
// this header.
struct DVTARGETDEVICE;
struct IBindCtx;
struct IMoniker;

// The caller sets cb to the record's size before GetWindowContext fills the rest.
typedef struct tagOIFI {
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  UINT cAccelEntries;
} OLEINPLACEFRAMEINFO, *LPOLEINPLACEFRAMEINFO;
// On 64-bit: 4 (cb) + 4 (fMDIApp) + 8 (hwndFrame) + 8 (haccel) + 4 (cAccelEntries) = 28, padded to
// 32 for the pointers' 8-byte alignment.
static_assert(sizeof(OLEINPLACEFRAMEINFO) == 32);

// The aspect passed to Draw, SetExtent, GetMiscStatus and QueryHitPoint.
#define DVASPECT_CONTENT 1

// Bits that GetMiscStatus writes to its output, each a single flag that callers test with a mask.
#define OLEMISC_RECOMPOSEONRESIZE 0x1
#define OLEMISC_INSIDEOUT 0x80
#define OLEMISC_ACTIVATEWHENVISIBLE 0x100
#define OLEMISC_INVISIBLEATRUNTIME 0x400
#define OLEMISC_NOUIACTIVATE 0x4000
#define OLEMISC_SETCLIENTSITEFIRST 0x20000

// Verbs for DoVerb; the negative ones are the standard verbs, 0 the object's own primary verb.
#define OLEIVERB_PRIMARY 0
#define OLEIVERB_SHOW (-1)
#define OLEIVERB_HIDE (-3)
#define OLEIVERB_UIACTIVATE (-4)
#define OLEIVERB_INPLACEACTIVATE (-5)

#define OLECLOSE_SAVEIFDIRTY 0
#define OLECLOSE_NOSAVE 1

// Passed as dwFlags to OnInPlaceActivateEx when the object activates without a window of its own.
#define ACTIVATE_WINDOWLESS 1
// The grfFlags of IOleInPlaceSiteWindowless::GetDC, combinable as bits.
#define OLEDC_NODRAW 0x1
#define OLEDC_PAINTBKGND 0x2
#define OLEDC_OFFSCREEN 0x4

// The values QueryHitPoint writes to pHitResult, from no hit (0) up to a direct hit (3).
#define HITRESULT_OUTSIDE 0
#define HITRESULT_TRANSPARENT 1
#define HITRESULT_CLOSE 2
#define HITRESULT_HIT 3

// A failure HRESULT: its high bit is set, so FAILED() is true for it.
#define INPLACE_E_NOTOOLSPACE ((HRESULT)0x800401A1L)

// Each names one interface below, for QueryInterface.
extern const IID IID_IDispatch;
extern const IID IID_IEnumUnknown;
extern const IID IID_IParseDisplayName;
extern const IID IID_IOleContainer;
extern const IID IID_IOleClientSite;
extern const IID IID_IOleObject;
extern const IID IID_IOleWindow;
extern const IID IID_IOleInPlaceUIWindow;
extern const IID IID_IOleInPlaceFrame;
extern const IID IID_IOleInPlaceActiveObject;
extern const IID IID_IOleInPlaceObject;
extern const IID IID_IOleInPlaceObjectWindowless;
extern const IID IID_IOleInPlaceSite;
extern const IID IID_IOleInPlaceSiteEx;
extern const IID IID_IOleInPlaceSiteWindowless;
extern const IID IID_IOleControl;
extern const IID IID_IOleControlSite;
extern const IID IID_IObjectWithSite;
extern const IID IID_IPersistStreamInit;
extern const IID IID_IViewObject;
extern const IID IID_IViewObject2;
extern const IID IID_IViewObjectEx;

// Only asked for: the hosted object's automation face.
struct IDispatch : IUnknown {
 protected:
  ~IDispatch() = default;
};

struct IEnumUnknown : IUnknown {
  // Fills up to celt entries of rgelt and reports how many in pceltFetched; fewer than asked means
  // the end was reached.
  virtual HRESULT Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumUnknown** ppenum) = 0;

 protected:
  ~IEnumUnknown() = default;
};

struct IParseDisplayName : IUnknown {
  virtual HRESULT ParseDisplayName(IBindCtx* pbc, LPOLESTR pszDisplayName, ULONG* pchEaten, IMoniker** ppmkOut) = 0;

 protected:
  ~IParseDisplayName() = default;
};

// Its vtable runs IUnknown, then ParseDisplayName, then these two.
struct IOleContainer : IParseDisplayName {
  virtual HRESULT EnumObjects(DWORD grfFlags, IEnumUnknown** ppenum) = 0;
  virtual HRESULT LockContainer(BOOL fLock) = 0;

 protected:
  ~IOleContainer() = default;
};

struct IOleClientSite : IUnknown {
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
  virtual HRESULT GetContainer(IOleContainer** ppContainer) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL fShow) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;

 protected:
  ~IOleClientSite() = default;
};

struct IOleWindow : IUnknown {
  virtual HRESULT GetWindow(HWND* phwnd) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL fEnterMode) = 0;

 protected:
  ~IOleWindow() = default;
};

// Held by the frame while the object is active; the container calls nothing of its own on it.
struct IOleInPlaceActiveObject : IOleWindow {
 protected:
  ~IOleInPlaceActiveObject() = default;
};

struct IOleInPlaceUIWindow : IOleWindow {
  virtual HRESULT GetBorder(LPRECT lprectBorder) = 0;
  virtual HRESULT RequestBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
  virtual HRESULT SetBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
  virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR pszObjName) = 0;

 protected:
  ~IOleInPlaceUIWindow() = default;
};

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  virtual HRESULT InsertMenus(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) = 0;
  virtual HRESULT SetMenu(HMENU hmenuShared, HOLEMENU holemenu, HWND hwndActiveObject) = 0;
  virtual HRESULT RemoveMenus(HMENU hmenuShared) = 0;
  virtual HRESULT SetStatusText(LPCOLESTR pszStatusText) = 0;
  virtual HRESULT EnableModeless(BOOL fEnable) = 0;
  virtual HRESULT TranslateAccelerator(LPMSG lpmsg, WORD wID) = 0;

 protected:
  ~IOleInPlaceFrame() = default;
};

struct IOleInPlaceSite : IOleWindow {
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  // Hands out the frame and document window interfaces and the object's position and clip
  // rectangles; lpFrameInfo must already carry its cb.
  virtual HRESULT GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                   LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) = 0;
  virtual HRESULT Scroll(SIZE scrollExtant) = 0;
  virtual HRESULT OnUIDeactivate(BOOL fUndoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  virtual HRESULT OnPosRectChange(LPCRECT lprcPosRect) = 0;

 protected:
  ~IOleInPlaceSite() = default;
};

// The extended and windowless sites each append their methods after the base's, so their vtables
// start with IOleInPlaceSite's.
struct IOleInPlaceSiteEx : IOleInPlaceSite {
  virtual HRESULT OnInPlaceActivateEx(BOOL* pfNoRedraw, DWORD dwFlags) = 0;
  virtual HRESULT OnInPlaceDeactivateEx(BOOL fNoRedraw) = 0;
  virtual HRESULT RequestUIActivate() = 0;

 protected:
  ~IOleInPlaceSiteEx() = default;
};

struct IOleInPlaceSiteWindowless : IOleInPlaceSiteEx {
  virtual HRESULT CanWindowlessActivate() = 0;
  virtual HRESULT GetCapture() = 0;
  virtual HRESULT SetCapture(BOOL fCapture) = 0;
  virtual HRESULT GetFocus() = 0;
  virtual HRESULT SetFocus(BOOL fFocus) = 0;
  // grfFlags takes OLEDC_* bits; each DC obtained here goes back through ReleaseDC.
  virtual HRESULT GetDC(LPCRECT pRect, DWORD grfFlags, HDC* phDC) = 0;
  virtual HRESULT ReleaseDC(HDC hDC) = 0;
  virtual HRESULT InvalidateRect(LPCRECT pRect, BOOL fErase) = 0;
  virtual HRESULT InvalidateRgn(HRGN hRGN, BOOL fErase) = 0;
  virtual HRESULT ScrollRect(INT dx, INT dy, LPCRECT pRectScroll, LPCRECT pRectClip) = 0;
  virtual HRESULT AdjustRect(LPRECT prc) = 0;
  virtual HRESULT OnDefWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) = 0;

 protected:
  ~IOleInPlaceSiteWindowless() = default;
};

struct IOleControlSite : IUnknown {
  virtual HRESULT OnControlInfoChanged() = 0;
  virtual HRESULT LockInPlaceActive(BOOL fLock) = 0;
  virtual HRESULT GetExtendedControl(IDispatch** ppDisp) = 0;
  virtual HRESULT TransformCoords(POINTL* pPtlHimetric, POINTF* pPtfContainer, DWORD dwFlags) = 0;
  virtual HRESULT TranslateAccelerator(MSG* pMsg, DWORD grfModifiers) = 0;
  virtual HRESULT OnFocus(BOOL fGotFocus) = 0;
  virtual HRESULT ShowPropertyFrame() = 0;

 protected:
  ~IOleControlSite() = default;
};

struct IObjectWithSite : IUnknown {
  virtual HRESULT SetSite(IUnknown* pUnkSite) = 0;
  virtual HRESULT GetSite(REFIID riid, void** ppvSite) = 0;

 protected:
  ~IObjectWithSite() = default;
};

// The hosted object's side, as far as the container calls it.
struct IOleObject : IUnknown {
  virtual HRESULT SetClientSite(IOleClientSite* pClientSite) = 0;
  virtual HRESULT SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) = 0;
  virtual HRESULT Close(DWORD dwSaveOption) = 0;
  // iVerb takes an OLEIVERB_* value; lprcPosRect gives the object's place in hwndParent.
  virtual HRESULT DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex, HWND hwndParent,
                         LPCRECT lprcPosRect) = 0;
  virtual HRESULT SetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
  // Writes the OLEMISC_* bits for the given aspect to pdwStatus.
  virtual HRESULT GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) = 0;

 protected:
  ~IOleObject() = default;
};

// Asked for at creation only.
struct IOleControl : IUnknown {
 protected:
  ~IOleControl() = default;
};

struct IPersistStreamInit : IUnknown {
  virtual HRESULT InitNew() = 0;

 protected:
  ~IPersistStreamInit() = default;
};

struct IOleInPlaceObject : IOleWindow {
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  // The position rectangle places the object and the clip rectangle bounds what of it may show.
  virtual HRESULT SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) = 0;

 protected:
  ~IOleInPlaceObject() = default;
};

struct IOleInPlaceObjectWindowless : IOleInPlaceObject {
  // The container forwards window messages to a windowless object here; plResult receives the
  // message's result.
  virtual HRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) = 0;

 protected:
  ~IOleInPlaceObjectWindowless() = default;
};

// Draw calls it with the dwContinue it was given; a FALSE return asks the drawing to stop early.
typedef BOOL (*OLEDRAWCONTINUE)(ULONG_PTR dwContinue);

struct IViewObject : IUnknown {
  // lprcBounds places the drawing in hdcDraw's coordinates; pfnContinue may be null when no
  // interruption is wanted.
  virtual HRESULT Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcTargetDev,
                       HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL lprcWBounds, OLEDRAWCONTINUE pfnContinue,
                       ULONG_PTR dwContinue) = 0;

 protected:
  ~IViewObject() = default;
};

struct IViewObject2 : IViewObject {
 protected:
  ~IViewObject2() = default;
};

struct IViewObjectEx : IViewObject2 {
  // lCloseHint is the distance within which a near miss counts as HITRESULT_CLOSE; the result goes
  // to pHitResult.
  virtual HRESULT QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG lCloseHint,
                                DWORD* pHitResult) = 0;

 protected:
  ~IViewObjectEx() = default;
};
