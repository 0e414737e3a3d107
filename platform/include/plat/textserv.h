// Windowless rich edit text services: the text object (ITextServices) a host creates through the entry point
// "CreateTextServices" of the built-in library "msftedit.dll", and the host interface (ITextHost) the text
// object calls back for everything it needs of a window. The layer's text services hold UTF-16 plain text with
// one character format and one paragraph format.
#pragma once

#include "plat/ole.h"
#include "plat/richedit.h"

// A pointer to an incomplete struct: a distinct handle type that can only be passed along, never
// looked into.
typedef struct HIMC__* HIMC;
typedef SIZEL* LPSIZEL;

// Drag and drop target; the layer's text services offer none.
struct IDropTarget : IUnknown {
 protected:
  // The protected destructor keeps holders from deleting through this interface, so its lifetime
  // goes through IUnknown's AddRef and Release alone.
  ~IDropTarget() = default;
};

// The answer of TxGetBackStyle: whether the text services paint their background or let the host's
// show through.
enum TXTBACKSTYLE { TXTBACK_TRANSPARENT = 0, TXTBACK_OPAQUE = 1 };

// Property bits (ITextHost::TxGetPropertyBits and ITextServices::OnTxPropertyBitsChange).
#define TXTBIT_RICHTEXT 0x00000001
#define TXTBIT_MULTILINE 0x00000002
#define TXTBIT_READONLY 0x00000004
#define TXTBIT_SHOWACCELERATOR 0x00000008
#define TXTBIT_USEPASSWORD 0x00000010
#define TXTBIT_HIDESELECTION 0x00000020
#define TXTBIT_SAVESELECTION 0x00000040
#define TXTBIT_AUTOWORDSEL 0x00000080
#define TXTBIT_VERTICAL 0x00000100
#define TXTBIT_SELBARCHANGE 0x00000200
#define TXTBIT_WORDWRAP 0x00000400
#define TXTBIT_ALLOWBEEP 0x00000800
#define TXTBIT_DISABLEDRAG 0x00001000
// From here the ...CHANGE bits (with TXTBIT_SELBARCHANGE above) name host values that changed, for
// OnTxPropertyBitsChange, rather than states the host reports.
#define TXTBIT_VIEWINSETCHANGE 0x00002000
#define TXTBIT_BACKSTYLECHANGE 0x00004000
#define TXTBIT_MAXLENGTHCHANGE 0x00008000
#define TXTBIT_SCROLLBARCHANGE 0x00010000
#define TXTBIT_CHARFORMATCHANGE 0x00020000
#define TXTBIT_PARAFORMATCHANGE 0x00040000
#define TXTBIT_EXTENTCHANGE 0x00080000
#define TXTBIT_CLIENTRECTCHANGE 0x00100000

// Values for the lViewId argument of TxDraw.
#define TXTVIEW_ACTIVE 0
#define TXTVIEW_INACTIVE (-1)

// Values for the dwMode argument of TxGetNaturalSize.
#define TXTNS_FITTOCONTENT 1
#define TXTNS_ROUNDTOLINE 2

// Used with QueryInterface, e.g. on the IUnknown the entry point returns, to get the
// ITextServices.
extern const IID IID_ITextServices;
extern const IID IID_ITextHost;

struct ITextServices : IUnknown {
  // The message's own answer goes to *plresult, apart from the HRESULT of the call; the EM_
  // messages of richedit.h come in here.
  virtual HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) = 0;
  // lViewId takes TXTVIEW_ACTIVE or TXTVIEW_INACTIVE; pfnContinue is called with dwContinue.
  virtual HRESULT TxDraw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                         HDC hicTargetDev, LPCRECTL lprcBounds, LPCRECTL lprcWBounds, LPRECT lprcUpdate,
                         BOOL(CALLBACK* pfnContinue)(DWORD), DWORD dwContinue, LONG lViewId) = 0;
  // Each scroll query fills the range, position and page of one bar and whether it is enabled.
  virtual HRESULT TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) = 0;
  virtual HRESULT TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) = 0;
  virtual HRESULT OnTxSetCursor(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                                HDC hicTargetDev, LPCRECT lprcClient, INT x, INT y) = 0;
  virtual HRESULT TxQueryHitPoint(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                                  HDC hdcDraw, HDC hicTargetDev, LPCRECT lprcClient, INT x, INT y,
                                  DWORD* pHitResult) = 0;
  virtual HRESULT OnTxInPlaceActivate(LPCRECT prcClient) = 0;
  virtual HRESULT OnTxInPlaceDeactivate() = 0;
  virtual HRESULT OnTxUIActivate() = 0;
  virtual HRESULT OnTxUIDeactivate() = 0;
  virtual HRESULT TxGetText(BSTR* pbstrText) = 0;
  virtual HRESULT TxSetText(LPCWSTR pszText) = 0;
  virtual HRESULT TxGetCurTargetX(LONG* px) = 0;
  virtual HRESULT TxGetBaseLinePos(LONG* pBaseLinePos) = 0;
  virtual HRESULT TxGetNaturalSize(DWORD dwAspect, HDC hdcDraw, HDC hicTargetDev, DVTARGETDEVICE* ptd,
                                   DWORD dwMode, const SIZEL* psizelExtent, LONG* pwidth, LONG* pheight) = 0;
  virtual HRESULT TxGetDropTarget(IDropTarget** ppDropTarget) = 0;
  // dwMask selects which TXTBIT_ bits are meant and dwBits gives their values; only the masked
  // bits count.
  virtual HRESULT OnTxPropertyBitsChange(DWORD dwMask, DWORD dwBits) = 0;
  virtual HRESULT TxGetCachedSize(DWORD* pdwWidth, DWORD* pdwHeight) = 0;

 protected:
  ~ITextServices() = default;
};

// Everything the text object needs of a window comes through these calls, since it has no window
// of its own.
struct ITextHost : IUnknown {
  virtual HDC TxGetDC() = 0;
  virtual INT TxReleaseDC(HDC hdc) = 0;
  virtual BOOL TxShowScrollBar(INT fnBar, BOOL fShow) = 0;
  virtual BOOL TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) = 0;
  virtual BOOL TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL fRedraw) = 0;
  virtual BOOL TxSetScrollPos(INT fnBar, INT nPos, BOOL fRedraw) = 0;
  virtual void TxInvalidateRect(LPCRECT prc, BOOL fMode) = 0;
  virtual void TxViewChange(BOOL fUpdate) = 0;
  virtual BOOL TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) = 0;
  virtual BOOL TxShowCaret(BOOL fShow) = 0;
  virtual BOOL TxSetCaretPos(INT x, INT y) = 0;
  virtual BOOL TxSetTimer(UINT idTimer, UINT uTimeout) = 0;
  virtual void TxKillTimer(UINT idTimer) = 0;
  virtual void TxScrollWindowEx(INT dx, INT dy, LPCRECT lprcScroll, LPCRECT lprcClip, HRGN hrgnUpdate,
                                LPRECT lprcUpdate, UINT fuScroll) = 0;
  virtual void TxSetCapture(BOOL fCapture) = 0;
  virtual void TxSetFocus() = 0;
  virtual void TxSetCursor(HCURSOR hcur, BOOL fText) = 0;
  virtual BOOL TxScreenToClient(LPPOINT lppt) = 0;
  virtual BOOL TxClientToScreen(LPPOINT lppt) = 0;
  virtual HRESULT TxActivate(LONG* plOldState) = 0;
  virtual HRESULT TxDeactivate(LONG lNewState) = 0;
  virtual HRESULT TxGetClientRect(LPRECT prc) = 0;
  virtual HRESULT TxGetViewInset(LPRECT prc) = 0;
  // The host answers with a pointer to a record of its own, in the CHARFORMATW and PARAFORMAT
  // shapes rather than the 2 versions.
  virtual HRESULT TxGetCharFormat(const CHARFORMATW** ppCF) = 0;
  virtual HRESULT TxGetParaFormat(const PARAFORMAT** ppPF) = 0;
  virtual COLORREF TxGetSysColor(int nIndex) = 0;
  virtual HRESULT TxGetBackStyle(TXTBACKSTYLE* pstyle) = 0;
  virtual HRESULT TxGetMaxLength(DWORD* plength) = 0;
  virtual HRESULT TxGetScrollBars(DWORD* pdwScrollBar) = 0;
  // One character of the ANSI code page; 0 lets the text services choose.
  virtual HRESULT TxGetPasswordChar(char* pch) = 0;
  virtual HRESULT TxGetAcceleratorPos(LONG* pcp) = 0;
  virtual HRESULT TxGetExtent(LPSIZEL lpExtent) = 0;
  virtual HRESULT OnTxCharFormatChange(const CHARFORMATW* pcf) = 0;
  virtual HRESULT OnTxParaFormatChange(const PARAFORMAT* ppf) = 0;
  virtual HRESULT TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) = 0;
  // iNotify is an EN_ code and pv its record, e.g. a REQRESIZE for EN_REQUESTRESIZE.
  virtual HRESULT TxNotify(DWORD iNotify, void* pv) = 0;
  virtual HIMC TxImmGetContext() = 0;
  virtual void TxImmReleaseContext(HIMC himc) = 0;
  virtual HRESULT TxGetSelectionBarWidth(LONG* lSelBarWidth) = 0;

 protected:
  // Protected for the same reason as IDropTarget's: release through IUnknown, never delete.
  ~ITextHost() = default;
};

// The entry point's type: makes the text services of a host (no aggregation: a non-null outer object gives
// CLASS_E_NOAGGREGATION) and answers their IUnknown.
typedef HRESULT (*PCreateTextServices)(IUnknown* punkOuter, ITextHost* pITextHost, IUnknown** ppUnk);
