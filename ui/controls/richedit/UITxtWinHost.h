// The host through which one rich edit control uses the windowless text services: it makes them, holds the
// only reference to them, answers their questions from its own fields and carries out their requests on the
// control, its paint manager and the paint manager's window.
#pragma once
#include "plat/textserv.h"
#include "ui/core/UIBase.h"

namespace SkyvaneLib {

class CRichEditUI;

class CTxtWinHost : public ITextHost {
 public:
  // Host state bits.
  enum {
    // Bits of m_dwFlags; TxGetPropertyBits maps kRich, kSaveSelection, kAutoWordSel, kWordWrap and
    // kAllowBeep to property bits, while the rest record host state.
    kAutoWordSel = 0x01,
    kWordWrap = 0x02,
    kAllowBeep = 0x04,
    kRich = 0x08,
    kSaveSelection = 0x10,
    kInPlaceActive = 0x20,
    kTransparent = 0x40,
    kTimer = 0x80,
    kCaptured = 0x100,
  };

  CTxtWinHost();
  // Copying is removed because each copy's destructor would deactivate and release the same text
  // services.
  CTxtWinHost(const CTxtWinHost&) = delete;
  CTxtWinHost& operator=(const CTxtWinHost&) = delete;
  virtual ~CTxtWinHost();

  // Makes the text services for the control; false when they cannot be made or refuse the initial text.
  bool Init(CRichEditUI* re, const CREATESTRUCT* pcs);
  // Fills pcf from the control's font, its text colour and the paint DC's resolution; it reads no
  // host state.
  static HRESULT InitDefaultCharFormat(CRichEditUI* re, CHARFORMAT2W* pcf);

  ITextServices* GetTextServices() const { return m_pserv; }
  void SetClientRect(const RECT* prc);
  // Writing through this pointer changes the rectangle without recomputing the extent or
  // signalling the text services, as SetClientRect does.
  RECT* GetClientRect() { return &m_rcClient; }
  void SetFont(HFONT hFont);
  void SetTransparent(bool fTransparent);
  void SetRichTextFlag(bool fRich);
  bool GetReadOnly() const;
  void SetReadOnly(bool fReadOnly);
  bool GetWordWrap() const;
  void SetWordWrap(bool fWordWrap);
  void SetColor(DWORD dwColor);
  void LimitText(LONG nChars);
  LONG GetMaxLength() const { return m_cchTextMost; }
  DWORD GetStyle() const { return m_dwStyle; }
  DWORD GetFlags() const { return m_dwFlags; }
  const CHARFORMAT2W& GetCharFormat() const { return m_cf; }
  // Stores the format only; unlike SetFont and SetColor it sends no notice to the text services.
  void SetCharFormat(const CHARFORMAT2W& cf) { m_cf = cf; }
  const PARAFORMAT2& GetParaFormat() const { return m_pf; }
  void SetParaFormat(const PARAFORMAT2& pf) { m_pf = pf; }
  SIZEL GetExtent() const { return m_sizelExtent; }
  void ActivateInPlace();
  bool DoSetCursor(const RECT* prc, const POINT* pt);

  // IUnknown.
  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ITextHost.
  HDC TxGetDC() override;
  INT TxReleaseDC(HDC hdc) override;
  BOOL TxShowScrollBar(INT fnBar, BOOL fShow) override;
  BOOL TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) override;
  BOOL TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL fRedraw) override;
  BOOL TxSetScrollPos(INT fnBar, INT nPos, BOOL fRedraw) override;
  void TxInvalidateRect(LPCRECT prc, BOOL fMode) override;
  void TxViewChange(BOOL fUpdate) override;
  BOOL TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) override;
  BOOL TxShowCaret(BOOL fShow) override;
  BOOL TxSetCaretPos(INT x, INT y) override;
  BOOL TxSetTimer(UINT idTimer, UINT uTimeout) override;
  void TxKillTimer(UINT idTimer) override;
  void TxScrollWindowEx(INT dx, INT dy, LPCRECT lprcScroll, LPCRECT lprcClip, HRGN hrgnUpdate, LPRECT lprcUpdate,
                        UINT fuScroll) override;
  void TxSetCapture(BOOL fCapture) override;
  void TxSetFocus() override;
  void TxSetCursor(HCURSOR hcur, BOOL fText) override;
  BOOL TxScreenToClient(LPPOINT lppt) override;
  BOOL TxClientToScreen(LPPOINT lppt) override;
  HRESULT TxActivate(LONG* plOldState) override;
  HRESULT TxDeactivate(LONG lNewState) override;
  HRESULT TxGetClientRect(LPRECT prc) override;
  HRESULT TxGetViewInset(LPRECT prc) override;
  HRESULT TxGetCharFormat(const CHARFORMATW** ppCF) override;
  HRESULT TxGetParaFormat(const PARAFORMAT** ppPF) override;
  COLORREF TxGetSysColor(int nIndex) override;
  HRESULT TxGetBackStyle(TXTBACKSTYLE* pstyle) override;
  HRESULT TxGetMaxLength(DWORD* plength) override;
  HRESULT TxGetScrollBars(DWORD* pdwScrollBar) override;
  HRESULT TxGetPasswordChar(char* pch) override;
  HRESULT TxGetAcceleratorPos(LONG* pcp) override;
  HRESULT TxGetExtent(LPSIZEL lpExtent) override;
  HRESULT OnTxCharFormatChange(const CHARFORMATW* pcf) override;
  HRESULT OnTxParaFormatChange(const PARAFORMAT* ppf) override;
  HRESULT TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) override;
  HRESULT TxNotify(DWORD iNotify, void* pv) override;
  HIMC TxImmGetContext() override;
  void TxImmReleaseContext(HIMC himc) override;
  HRESULT TxGetSelectionBarWidth(LONG* lSelBarWidth) override;

 private:
  HWND PaintWindow() const;
  void SetFlag(DWORD bit, bool on) { m_dwFlags = on ? (m_dwFlags | bit) : (m_dwFlags & ~bit); }
  void Tell(DWORD bit, bool on) const;

  // Not owned: the destructor leaves it alone, and most methods read it without a null check, so
  // Init must set it before they run.
  CRichEditUI* m_re;
  // 0 until Init takes the control's reference.
  ULONG m_cRefs;
  // The one reference this host holds; null until Init obtains it, and null again when Init fails
  // to.
  ITextServices* m_pserv;
  // ES_ and WS_ style bits, ES_MULTILINE until Init copies a creation style over it.
  DWORD m_dwStyle;
  DWORD m_dwFlags;
  // Reported by TxGetSelectionBarWidth; starts at 0.
  LONG m_lSelBarWidth;
  // Maximum text length reported to the text services; never 0 or less, as Init and LimitText map
  // those to 32767.
  LONG m_cchTextMost;
  RECT m_rcClient;
  // The client size scaled by SetClientRect, reported by TxGetExtent.
  SIZEL m_sizelExtent;
  // Handed out by pointer through TxGetCharFormat and TxGetParaFormat, so they must stay in place
  // while the text services use them.
  CHARFORMAT2W m_cf;
  PARAFORMAT2 m_pf;
  // -1 means no accelerator character.
  LONG m_laccelpos;
  // 0 means no password character.
  WCHAR m_chPasswordChar;
};

}  // namespace SkyvaneLib
