/*
 * Hosts the windowless text services for one rich edit control. Init fills the default character
 * and paragraph formats, the style and the flags from the control, loads the rich edit library
 * once and makes the text services with this object as host, keeping the one reference in m_pserv.
 * The setters change those fields and then signal the services through OnTxPropertyBitsChange,
 * while the TxGet methods answer the services' queries from the same fields. The services'
 * requests for painting, carets, timers, capture, scroll bars and notifications go to the control,
 * its paint manager or that manager's window.
 */
#include "ui/controls/richedit/UITxtWinHost.h"

#include <cstring>

#include "plat/codepage.h"
#include "plat/kernel.h"
#include "ui/controls/richedit/UIRichEdit.h"
#include "ui/controls/scrollbar/UIScrollBar.h"

namespace SkyvaneLib {

namespace {

// Swaps the red and blue bytes and drops alpha: 0xFF112233 becomes 0x00332211.
COLORREF RgbOf(DWORD argb) { return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16); }

// Falls back to 96 when there is no paint manager or the device reports no resolution, so the
// divisions by it in TakeFont and SetClientRect never divide by zero.
int Dpi(CPaintManagerUI* pm, int index) {
  const int dpi = pm != nullptr ? ::GetDeviceCaps(pm->GetPaintDC(), index) : 0;
  return dpi > 0 ? dpi : 96;
}

// Size, effects, character set, pitch and face of a font into a character format.
void TakeFont(const LOGFONT& lf, int dpi, CHARFORMAT2W& cf) {
  // A negative lfHeight gives a positive height: -16 at 96 dpi gives -16 * -1440 / 96 = 240.
  cf.yHeight = lf.lfHeight * -1440 / dpi;
  cf.yOffset = 0;
  // The three effects are cleared first so one font's bold, italic or underline does not linger
  // when SetFont reuses m_cf.
  cf.dwEffects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
  if (lf.lfWeight >= FW_BOLD) cf.dwEffects |= CFE_BOLD;
  if (lf.lfItalic) cf.dwEffects |= CFE_ITALIC;
  if (lf.lfUnderline) cf.dwEffects |= CFE_UNDERLINE;
  cf.bCharSet = lf.lfCharSet;
  cf.bPitchAndFamily = lf.lfPitchAndFamily;
  // The face name is read up to its first NUL or LF_FACESIZE bytes, so an unterminated name stays
  // in bounds.
  const std::u16string face = plat::Cp1252ToUtf16(std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)));
  std::memset(cf.szFaceName, 0, sizeof cf.szFaceName);
  // After zeroing, at most LF_FACESIZE - 1 units are copied, which leaves the last one as the
  // terminator.
  face.copy(cf.szFaceName, LF_FACESIZE - 1);
}

}  // namespace

CTxtWinHost::CTxtWinHost()
    : m_re(nullptr),
      m_cRefs(0),
      m_pserv(nullptr),
      m_dwStyle(ES_MULTILINE),
      m_dwFlags(0),
      m_lSelBarWidth(0),
      m_cchTextMost(32767),
      m_rcClient(),
      m_sizelExtent(),
      m_cf(),
      m_pf(),
      m_laccelpos(-1),
      m_chPasswordChar(0) {}

// Only a host that made text services touches them.
CTxtWinHost::~CTxtWinHost() {
  if (m_pserv == nullptr) return;
  m_pserv->OnTxInPlaceDeactivate();
  m_pserv->Release();
}

bool CTxtWinHost::Init(CRichEditUI* re, const CREATESTRUCT* pcs) {
  m_re = re;
  // This is the control's reference; Release deletes the host when the count falls to 0.
  m_cRefs = 1;
  InitDefaultCharFormat(re, &m_cf);
  m_pf = PARAFORMAT2{};
  m_pf.cbSize = sizeof(PARAFORMAT2);
  m_pf.dwMask = PFM_ALL;
  m_pf.wAlignment = PFA_LEFT;
  m_pf.cTabCount = 1;
  m_pf.rgxTabs[0] = 720;
  m_dwStyle = ES_MULTILINE;
  SetFlag(kRich, re->IsRich());
  // As LimitText takes it: 0 or less is the default, not a text that can hold nothing.
  m_cchTextMost = re->GetLimitText() <= 0 ? 32767 : re->GetLimitText();
  if (pcs != nullptr) {
    // The creation style replaces the default ES_MULTILINE entirely, and word wrap is turned on
    // only when neither ES_AUTOHSCROLL nor WS_HSCROLL is in it.
    m_dwStyle = static_cast<DWORD>(pcs->style);
    if ((m_dwStyle & (ES_AUTOHSCROLL | WS_HSCROLL)) == 0) SetFlag(kWordWrap, true);
  }
  // ES_CENTER wins when both it and ES_RIGHT are set.
  if (m_dwStyle & ES_CENTER)
    m_pf.wAlignment = PFA_CENTER;
  else if (m_dwStyle & ES_RIGHT)
    m_pf.wAlignment = PFA_RIGHT;
  SetFlag(kInPlaceActive, true);

  // Loaded once and never unloaded.
  static HMODULE s_hmod = ::LoadLibraryA("msftedit.dll");
  // If loading fails once, the static stays null and every later Init returns false without trying
  // again.
  if (s_hmod == nullptr) return false;
  auto create = reinterpret_cast<PCreateTextServices>(
      reinterpret_cast<void*>(::GetProcAddress(s_hmod, "CreateTextServices")));
  if (create == nullptr) return false;
  IUnknown* pUnk = nullptr;
  // The host is passed as itself with no outer unknown; the returned interface is released once
  // ITextServices has been queried from it, so m_pserv holds the one reference.
  if (FAILED(create(nullptr, this, &pUnk)) || pUnk == nullptr) return false;
  const HRESULT hr = pUnk->QueryInterface(IID_ITextServices, reinterpret_cast<void**>(&m_pserv));
  pUnk->Release();
  if (FAILED(hr) || m_pserv == nullptr) {
    // Resetting m_pserv keeps the destructor from touching services that were never obtained.
    m_pserv = nullptr;
    return false;
  }
  // Initial text is set only from a non-empty creation name; if setting it fails, m_pserv stays
  // set, so the destructor still deactivates and releases it.
  if (pcs != nullptr && pcs->lpszName != nullptr && *pcs->lpszName != '\0') {
    const std::u16string name = plat::Cp1252ToUtf16(pcs->lpszName);
    if (FAILED(m_pserv->TxSetText(name.c_str()))) return false;
  }
  return true;
}

HRESULT CTxtWinHost::InitDefaultCharFormat(CRichEditUI* re, CHARFORMAT2W* pcf) {
  std::memset(pcf, 0, sizeof(CHARFORMAT2W));
  pcf->cbSize = sizeof(CHARFORMAT2W);
  CPaintManagerUI* pm = re->GetManager();
  HFONT hFont = nullptr;
  if (pm != nullptr) {
    const int index = re->GetFont();
    // A font index outside the manager's custom fonts, a negative one included, falls back to the
    // default font; without a manager hFont stays null.
    hFont = index >= 0 && index < static_cast<int>(pm->GetCustomFontCount()) ? pm->GetFont(index)
                                                                            : pm->GetDefaultFontInfo()->hFont;
  }
  LOGFONT lf = {};
  // With no font, lf stays zeroed, giving a height of 0 and an empty face name.
  if (hFont != nullptr) ::GetObject(hFont, sizeof(LOGFONT), &lf);
  pcf->crTextColor = RgbOf(re->GetTextColor());
  pcf->dwMask = CFM_SIZE | CFM_OFFSET | CFM_FACE | CFM_CHARSET | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  TakeFont(lf, Dpi(pm, LOGPIXELSY), *pcf);
  return S_OK;
}

HWND CTxtWinHost::PaintWindow() const {
  CPaintManagerUI* pm = m_re != nullptr ? m_re->GetManager() : nullptr;
  return pm != nullptr ? pm->GetPaintWindow() : nullptr;
}

void CTxtWinHost::Tell(DWORD bit, bool on) const {
  // The bit goes as both mask and value, so only that property changes: on sets it and off clears
  // it.
  if (m_pserv != nullptr) m_pserv->OnTxPropertyBitsChange(bit, on ? bit : 0);
}

void CTxtWinHost::SetClientRect(const RECT* prc) {
  // prc and m_re must not be null; both are read without a check.
  m_rcClient = *prc;
  CPaintManagerUI* pm = m_re->GetManager();
  // The extent scales the client size by 2540 per inch of the paint DC: 200 pixels at 96 dpi give
  // MulDiv(200, 2540, 96) = 5292, rounded.
  m_sizelExtent.cx = ::MulDiv(m_rcClient.right - m_rcClient.left, 2540, Dpi(pm, LOGPIXELSX));
  m_sizelExtent.cy = ::MulDiv(m_rcClient.bottom - m_rcClient.top, 2540, Dpi(pm, LOGPIXELSY));
  Tell(TXTBIT_VIEWINSETCHANGE, true);
}

void CTxtWinHost::SetFont(HFONT hFont) {
  if (hFont == nullptr) return;
  LOGFONT lf = {};
  ::GetObject(hFont, sizeof(LOGFONT), &lf);
  TakeFont(lf, Dpi(m_re->GetManager(), LOGPIXELSY), m_cf);
  Tell(TXTBIT_CHARFORMATCHANGE, true);
}

void CTxtWinHost::SetTransparent(bool fTransparent) {
  SetFlag(kTransparent, fTransparent);
  if (m_pserv != nullptr) m_pserv->OnTxPropertyBitsChange(TXTBIT_BACKSTYLECHANGE, 0);
}

void CTxtWinHost::SetRichTextFlag(bool fRich) {
  SetFlag(kRich, fRich);
  Tell(TXTBIT_RICHTEXT, fRich);
}

bool CTxtWinHost::GetReadOnly() const { return (m_dwStyle & ES_READONLY) != 0; }

void CTxtWinHost::SetReadOnly(bool fReadOnly) {
  // ES_READONLY in m_dwStyle is what both GetReadOnly and TxGetPropertyBits report.
  m_dwStyle = fReadOnly ? (m_dwStyle | ES_READONLY) : (m_dwStyle & ~static_cast<DWORD>(ES_READONLY));
  Tell(TXTBIT_READONLY, fReadOnly);
}

bool CTxtWinHost::GetWordWrap() const { return (m_dwFlags & kWordWrap) != 0; }

void CTxtWinHost::SetWordWrap(bool fWordWrap) {
  SetFlag(kWordWrap, fWordWrap);
  Tell(TXTBIT_WORDWRAP, fWordWrap);
}

void CTxtWinHost::SetColor(DWORD dwColor) {
  m_cf.crTextColor = RgbOf(dwColor);
  Tell(TXTBIT_CHARFORMATCHANGE, true);
}

void CTxtWinHost::LimitText(LONG nChars) {
  // A limit of 0 or less means the default, matching Init.
  m_cchTextMost = nChars <= 0 ? 32767 : nChars;
  Tell(TXTBIT_MAXLENGTHCHANGE, true);
}

void CTxtWinHost::ActivateInPlace() {
  SetFlag(kInPlaceActive, true);
  // The flag is set first and cleared again when there are no text services or activation fails,
  // so afterwards it tells whether activation succeeded.
  if (m_pserv == nullptr || FAILED(m_pserv->OnTxInPlaceActivate(nullptr))) SetFlag(kInPlaceActive, false);
}

bool CTxtWinHost::DoSetCursor(const RECT* prc, const POINT* pt) {
  const RECT rc = prc != nullptr ? *prc : m_rcClient;
  // pt must not be null, and m_pserv must be set once the point lies inside; without prc the
  // client rectangle is tested.
  if (!UIPtInRect(&rc, *pt)) return false;
  CPaintManagerUI* pm = m_re->GetManager();
  // The rectangle goes to the text services only while the host is not in-place active; in place,
  // null is passed.
  const RECT* prcClient = (m_dwFlags & kInPlaceActive) ? nullptr : &rc;
  m_pserv->OnTxSetCursor(DVASPECT_CONTENT, -1, nullptr, nullptr, pm != nullptr ? pm->GetPaintDC() : nullptr,
                         nullptr, prcClient, pt->x, pt->y);
  return true;
}

HRESULT CTxtWinHost::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  // Only IUnknown and ITextHost are answered, both with this object, and the count is raised
  // before the pointer is handed out.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITextHost)) {
    AddRef();
    *ppvObject = static_cast<ITextHost*>(this);
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG CTxtWinHost::AddRef() { return ++m_cRefs; }

ULONG CTxtWinHost::Release() {
  const ULONG c = --m_cRefs;
  // The count is kept in a local because the object is gone once deleted; the host must therefore
  // be made with new.
  if (c == 0) delete this;
  return c;
}

HDC CTxtWinHost::TxGetDC() {
  CPaintManagerUI* pm = m_re != nullptr ? m_re->GetManager() : nullptr;
  return pm != nullptr ? pm->GetPaintDC() : nullptr;
}

// Nothing is released: the DC from TxGetDC is the paint manager's paint DC, not one this host
// acquired.
INT CTxtWinHost::TxReleaseDC(HDC) { return 1; }

BOOL CTxtWinHost::TxShowScrollBar(INT fnBar, BOOL fShow) {
  CScrollBarUI* pV = m_re->GetVerticalScrollBar();
  CScrollBarUI* pH = m_re->GetHorizontalScrollBar();
  // SB_BOTH matches both tests; a bar the control does not have is skipped.
  if ((fnBar == SB_VERT || fnBar == SB_BOTH) && pV != nullptr) pV->SetVisible(fShow == TRUE);
  if ((fnBar == SB_HORZ || fnBar == SB_BOTH) && pH != nullptr) pH->SetVisible(fShow == TRUE);
  return TRUE;
}

BOOL CTxtWinHost::TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) {
  // Any arrow state other than ESB_DISABLE_BOTH shows the bar; fuSBFlags values other than the
  // three handled do nothing.
  const bool show = fuArrowflags != ESB_DISABLE_BOTH;
  if (fuSBFlags == SB_VERT) {
    // The requested bar is enabled while the other stays enabled only if it already exists.
    m_re->EnableScrollBar(true, m_re->GetHorizontalScrollBar() != nullptr);
    m_re->GetVerticalScrollBar()->SetVisible(show);
  } else if (fuSBFlags == SB_HORZ) {
    m_re->EnableScrollBar(m_re->GetVerticalScrollBar() != nullptr, true);
    m_re->GetHorizontalScrollBar()->SetVisible(show);
  } else if (fuSBFlags == SB_BOTH) {
    m_re->EnableScrollBar(true, true);
    m_re->GetVerticalScrollBar()->SetVisible(show);
    m_re->GetHorizontalScrollBar()->SetVisible(show);
  }
  return TRUE;
}

BOOL CTxtWinHost::TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL) {
  CScrollBarUI* pBar = nullptr;
  int client = 0;
  if (fnBar == SB_VERT) {
    pBar = m_re->GetVerticalScrollBar();
    client = m_rcClient.bottom - m_rcClient.top;
  } else if (fnBar == SB_HORZ) {
    pBar = m_re->GetHorizontalScrollBar();
    client = m_rcClient.right - m_rcClient.left;
  }
  if (pBar == nullptr) return TRUE;
  // The bar covers only the content beyond the client size: 0 to 1000 with a client height of 300
  // gives a range of 700, while 1000 against a client of 1200 hides the bar.
  const int range = nMaxPos - nMinPos - client;
  if (range <= 0) {
    pBar->SetVisible(false);
  } else {
    pBar->SetVisible(true);
    // Range and position are rewritten only when the range actually changed.
    if (pBar->GetScrollRange() != range) {
      pBar->SetScrollRange(range);
      pBar->SetPos(pBar->GetPos());
    }
  }
  return TRUE;
}

BOOL CTxtWinHost::TxSetScrollPos(INT fnBar, INT nPos, BOOL) {
  CScrollBarUI* pBar = fnBar == SB_VERT ? m_re->GetVerticalScrollBar()
                       : fnBar == SB_HORZ ? m_re->GetHorizontalScrollBar()
                                          : nullptr;
  if (pBar != nullptr && pBar->GetScrollPos() != nPos) {
    pBar->SetScrollPos(nPos);
    pBar->SetPos(pBar->GetPos());
  }
  return TRUE;
}

void CTxtWinHost::TxInvalidateRect(LPCRECT prc, BOOL) {
  HWND hwnd = PaintWindow();
  // A null rectangle means the whole client rectangle; the background is not erased.
  if (hwnd != nullptr) ::InvalidateRect(hwnd, prc != nullptr ? prc : &m_rcClient, FALSE);
}

void CTxtWinHost::TxViewChange(BOOL) {
  if (m_re->OnTxViewChanged()) m_re->Invalidate();
}

BOOL CTxtWinHost::TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) {
  return ::CreateCaret(PaintWindow(), hbmp, xWidth, yHeight);
}

BOOL CTxtWinHost::TxShowCaret(BOOL fShow) {
  return fShow ? ::ShowCaret(PaintWindow()) : ::HideCaret(PaintWindow());
}

BOOL CTxtWinHost::TxSetCaretPos(INT x, INT y) { return ::SetCaretPos(x, y); }

BOOL CTxtWinHost::TxSetTimer(UINT idTimer, UINT uTimeout) {
  SetFlag(kTimer, true);
  CPaintManagerUI* pm = m_re->GetManager();
  return pm != nullptr && pm->SetTimer(m_re, idTimer, uTimeout);
}

void CTxtWinHost::TxKillTimer(UINT idTimer) {
  if (CPaintManagerUI* pm = m_re->GetManager()) pm->KillTimer(m_re, idTimer);
  SetFlag(kTimer, false);
}

void CTxtWinHost::TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) {}

void CTxtWinHost::TxSetCapture(BOOL fCapture) {
  CPaintManagerUI* pm = m_re->GetManager();
  // Capture goes through the paint manager, and kCaptured records the request even when there is
  // none.
  if (pm != nullptr) fCapture ? pm->SetCapture() : pm->ReleaseCapture();
  SetFlag(kCaptured, fCapture != FALSE);
}

void CTxtWinHost::TxSetFocus() { m_re->SetFocus(); }

void CTxtWinHost::TxSetCursor(HCURSOR hcur, BOOL) { ::SetCursor(hcur); }

BOOL CTxtWinHost::TxScreenToClient(LPPOINT lppt) { return ::ScreenToClient(PaintWindow(), lppt); }

BOOL CTxtWinHost::TxClientToScreen(LPPOINT lppt) { return ::ClientToScreen(PaintWindow(), lppt); }

HRESULT CTxtWinHost::TxActivate(LONG*) { return S_OK; }

HRESULT CTxtWinHost::TxDeactivate(LONG) { return S_OK; }

HRESULT CTxtWinHost::TxGetClientRect(LPRECT prc) {
  *prc = m_rcClient;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetViewInset(LPRECT prc) {
  *prc = RECT{0, 0, 0, 0};
  return S_OK;
}

// The pointer is to the host's own m_cf, so it stays valid for the host's life and shows later
// changes; CHARFORMAT2W begins with the CHARFORMATW fields.
HRESULT CTxtWinHost::TxGetCharFormat(const CHARFORMATW** ppCF) {
  *ppCF = reinterpret_cast<const CHARFORMATW*>(&m_cf);
  return S_OK;
}

HRESULT CTxtWinHost::TxGetParaFormat(const PARAFORMAT** ppPF) {
  *ppPF = reinterpret_cast<const PARAFORMAT*>(&m_pf);
  return S_OK;
}

COLORREF CTxtWinHost::TxGetSysColor(int nIndex) { return ::GetSysColor(nIndex); }

HRESULT CTxtWinHost::TxGetBackStyle(TXTBACKSTYLE* pstyle) {
  *pstyle = (m_dwFlags & kTransparent) ? TXTBACK_TRANSPARENT : TXTBACK_OPAQUE;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetMaxLength(DWORD* plength) {
  *plength = static_cast<DWORD>(m_cchTextMost);
  return S_OK;
}

HRESULT CTxtWinHost::TxGetScrollBars(DWORD* pdwScrollBar) {
  *pdwScrollBar = m_dwStyle & (WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_DISABLENOSCROLL);
  return S_OK;
}

// A password character of 0 gives '\0', meaning none; any other goes through code page 1252.
HRESULT CTxtWinHost::TxGetPasswordChar(char* pch) {
  *pch = m_chPasswordChar != 0 ? plat::UnicodeToCp1252(m_chPasswordChar) : '\0';
  return S_OK;
}

HRESULT CTxtWinHost::TxGetAcceleratorPos(LONG* pcp) {
  *pcp = m_laccelpos;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetExtent(LPSIZEL lpExtent) {
  *lpExtent = m_sizelExtent;
  return S_OK;
}

HRESULT CTxtWinHost::OnTxCharFormatChange(const CHARFORMATW*) { return S_OK; }

HRESULT CTxtWinHost::OnTxParaFormatChange(const PARAFORMAT*) { return S_OK; }

// Only the bits the caller asked about come back: with kRich and kWordWrap set and a mask of
// TXTBIT_RICHTEXT, only TXTBIT_RICHTEXT is returned.
HRESULT CTxtWinHost::TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) {
  DWORD bits = 0;
  if (m_dwFlags & kRich) bits |= TXTBIT_RICHTEXT;
  if (m_dwStyle & ES_MULTILINE) bits |= TXTBIT_MULTILINE;
  if (m_dwStyle & ES_READONLY) bits |= TXTBIT_READONLY;
  if (m_dwStyle & ES_PASSWORD) bits |= TXTBIT_USEPASSWORD;
  if (!(m_dwStyle & ES_NOHIDESEL)) bits |= TXTBIT_HIDESELECTION;
  if (m_dwFlags & kSaveSelection) bits |= TXTBIT_SAVESELECTION;
  if (m_dwFlags & kAutoWordSel) bits |= TXTBIT_AUTOWORDSEL;
  if (m_dwFlags & kWordWrap) bits |= TXTBIT_WORDWRAP;
  if (m_dwFlags & kAllowBeep) bits |= TXTBIT_ALLOWBEEP;
  *pdwBits = bits & dwMask;
  return S_OK;
}

HRESULT CTxtWinHost::TxNotify(DWORD iNotify, void* pv) {
  if (iNotify == EN_REQUESTRESIZE) {
    const auto* req = static_cast<const REQRESIZE*>(pv);
    RECT rc = m_rcClient;
    // The requested right and bottom are taken as width and height from the current top-left: left
    // 10, top 20 and a request of 300 by 50 give a rectangle ending at 310, 70, and the extent
    // follows.
    rc.right = rc.left + req->rc.right;
    rc.bottom = rc.top + req->rc.bottom;
    SetClientRect(&rc);
    return S_OK;
  }
  // Every other notification goes to the control, and S_OK is answered whatever it does.
  m_re->OnTxNotify(iNotify, pv);
  return S_OK;
}

HIMC CTxtWinHost::TxImmGetContext() { return nullptr; }

void CTxtWinHost::TxImmReleaseContext(HIMC) {}

HRESULT CTxtWinHost::TxGetSelectionBarWidth(LONG* lSelBarWidth) {
  *lSelBarWidth = m_lSelBarWidth;
  return S_OK;
}

}  // namespace SkyvaneLib
