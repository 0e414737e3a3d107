// Creation of the text services, their COM face, and what they read from the host.
#include "richedit/text_services.h"

#include <algorithm>
#include <cstring>

#include "plat/codepage.h"
#include "plat/gdi.h"
#include "plat/user.h"

const IID IID_ITextServices = {0x8D33F740, 0xCF58, 0x11CE, {0xA8, 0x9D, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};
const IID IID_ITextHost = {0xC5BDD8D0, 0xD26E, 0x11CE, {0xA8, 0x9E, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};

namespace plat::richedit {
namespace {

// The properties the host states (as opposed to the bits that only say something changed).
constexpr DWORD kStateBits = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_READONLY | TXTBIT_SHOWACCELERATOR |
                             TXTBIT_USEPASSWORD | TXTBIT_HIDESELECTION | TXTBIT_SAVESELECTION |
                             TXTBIT_AUTOWORDSEL | TXTBIT_VERTICAL | TXTBIT_WORDWRAP | TXTBIT_ALLOWBEEP |
                             TXTBIT_DISABLEDRAG;
// Any of these bits makes ReadFormats read the client rectangle again.
constexpr DWORD kClientBits = TXTBIT_VIEWINSETCHANGE | TXTBIT_CLIENTRECTCHANGE | TXTBIT_EXTENTCHANGE;
// These are every bit whose value the host is asked for again: the constructor reads all of them,
// and a property change reads those named in its mask.
constexpr DWORD kChangeBits = kClientBits | TXTBIT_BACKSTYLECHANGE | TXTBIT_MAXLENGTHCHANGE |
                              TXTBIT_SCROLLBARCHANGE | TXTBIT_CHARFORMATCHANGE | TXTBIT_PARAFORMATCHANGE |
                              TXTBIT_SELBARCHANGE;
// What moves the lines.
constexpr DWORD kLayoutBits = TXTBIT_MULTILINE | TXTBIT_WORDWRAP | TXTBIT_USEPASSWORD | TXTBIT_CHARFORMATCHANGE |
                              TXTBIT_PARAFORMATCHANGE | kClientBits;

}  // namespace

// The DC is used only to read the vertical DPI, and 96 stands when there is no DC or the value is
// not positive. The font takes dpi_, so it is read before ReadFormats. Relayout runs only after
// the properties and formats are read.
TextServices::TextServices(ITextHost* host) : host_(host) {
  if (HDC dc = host_->TxGetDC()) {
    dpi_ = GetDeviceCaps(dc, LOGPIXELSY);
    host_->TxReleaseDC(dc);
  }
  if (dpi_ <= 0) dpi_ = 96;
  cf_.cbSize = sizeof(cf_);
  pf_.cbSize = sizeof(pf_);
  pf_.wAlignment = PFA_LEFT;
  // Only the state bits are asked for; props_ holds them from here on.
  host_->TxGetPropertyBits(kStateBits, &props_);
  ReadFormats(kChangeBits);
  Relayout();
}

TextServices::~TextServices() = default;

HRESULT TextServices::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Only IUnknown and ITextServices are answered; any other interface sets *ppv to null.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITextServices)) {
    *ppv = static_cast<ITextServices*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG TextServices::AddRef() { return ++refs_; }

// refs_ starts at 1, for the pointer CreateTextServices hands out. The object deletes itself at 0,
// so nothing may use it after the last Release.
ULONG TextServices::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

char16_t TextServices::Mask() const {
  // 0 turns masking off in the Shape. In password mode, '*' is used when the host gave no
  // character.
  if (!Password()) return 0;
  return passwordChar_ ? passwordChar_ : u'*';
}

void TextServices::ReadClient() {
  RECT rc{};
  // When the host fails, client_ keeps its old value.
  if (host_->TxGetClientRect(&rc) == S_OK) client_ = rc;
  // The host measures the bars' ranges against the client size: tell it again.
  shownRangeV_ = shownRangeH_ = shownPosV_ = shownPosH_ = -1;
}

bool TextServices::ReadFormats(DWORD mask) {
  // Multiline, wrap, password and format changes always call for a new layout. Client bits call
  // for one only when the width changes, tested below.
  bool relayout = (mask & kLayoutBits & ~kClientBits) != 0;
  if (mask & TXTBIT_CHARFORMATCHANGE) {
    const CHARFORMATW* cf = nullptr;
    if (host_->TxGetCharFormat(&cf) == S_OK && cf) {
      // The host's cbSize decides how much is copied: all of CHARFORMAT2W when it is at least that
      // large, otherwise only the CHARFORMATW part, with the rest of cf_ kept. cbSize is then set
      // back to cf_'s own size.
      const UINT size = cf->cbSize >= sizeof(CHARFORMAT2W) ? sizeof(CHARFORMAT2W) : sizeof(CHARFORMATW);
      std::memcpy(&cf_, cf, size);
      cf_.cbSize = sizeof(cf_);
    }
    // The font is built again from cf_ even when the host gave nothing new.
    font_.Set(cf_, dpi_, zoomNum_, zoomDen_);
  }
  if (mask & TXTBIT_PARAFORMATCHANGE) {
    const PARAFORMAT* pf = nullptr;
    if (host_->TxGetParaFormat(&pf) == S_OK && pf) {
      const UINT size = pf->cbSize >= sizeof(PARAFORMAT2) ? sizeof(PARAFORMAT2) : sizeof(PARAFORMAT);
      std::memcpy(&pf_, pf, size);
      pf_.cbSize = sizeof(pf_);
    }
  }
  if (mask & TXTBIT_MAXLENGTHCHANGE) host_->TxGetMaxLength(&maxLength_);
  if (mask & TXTBIT_SCROLLBARCHANGE) host_->TxGetScrollBars(&scrollBars_);
  if (mask & TXTBIT_BACKSTYLECHANGE) host_->TxGetBackStyle(&back_);
  if (mask & kClientBits) {
    // The old width is taken before ReadClient, so the two can be compared.
    const int width = ClientWidth();
    ReadClient();
    // Lines wrap at the client width: only a new width moves them.
    if (ClientWidth() != width && Has(TXTBIT_WORDWRAP)) relayout = true;
  }
  if (mask & (TXTBIT_USEPASSWORD | TXTBIT_CHARFORMATCHANGE)) {
    char c = 0;
    // The host gives a single byte, read as code page 1252. A failed call or a 0 leaves
    // passwordChar_ at 0, and Mask falls back to '*'.
    passwordChar_ = host_->TxGetPasswordChar(&c) == S_OK && c ? static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(c))) : 0;
  }
  return relayout;
}

HRESULT TextServices::OnTxPropertyBitsChange(DWORD dwMask, DWORD dwBits) {
  // Only state bits named in the mask take their value from dwBits. Example: props_
  // READONLY|MULTILINE, mask READONLY, bits 0 leaves MULTILINE.
  props_ = (props_ & ~(dwMask & kStateBits)) | (dwBits & dwMask & kStateBits);
  // A state bit such as MULTILINE in the mask still brings a new layout through kLayoutBits.
  const bool relayout = ReadFormats(dwMask & (kChangeBits | kLayoutBits));
  // A new caret is asked for only when the character format changed, since its height follows the
  // font.
  Refresh(relayout, (dwMask & TXTBIT_CHARFORMATCHANGE) != 0);
  return S_OK;
}

void TextServices::Notify(DWORD code, void* data) { host_->TxNotify(code, data); }

HRESULT TextServices::TxDraw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC hdcDraw, HDC, LPCRECTL lprcBounds, LPCRECTL,
                             LPRECT lprcUpdate, BOOL(CALLBACK*)(DWORD), DWORD, LONG) {
  if (!hdcDraw) return E_INVALIDARG;
  // Null bounds fall back to the client rectangle, and a null update area to the whole bounds.
  const RECT bounds = lprcBounds ? *lprcBounds : client_;
  Paint(hdcDraw, bounds, lprcUpdate ? *lprcUpdate : bounds);
  return S_OK;
}

HRESULT TextServices::TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) {
  // The range is 0..TextWidth with a page of the client width; the bar is enabled only when the
  // text is wider.
  const int page = client_.right - client_.left;
  if (plMin) *plMin = 0;
  if (plMax) *plMax = TextWidth();
  if (plPos) *plPos = scrollX_;
  if (plPage) *plPage = page;
  if (pfEnabled) *pfEnabled = TextWidth() > page;
  return S_OK;
}

HRESULT TextServices::TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) {
  // The range is the height of all lines against the client height.
  const int page = client_.bottom - client_.top;
  if (plMin) *plMin = 0;
  if (plMax) *plMax = ContentHeight();
  if (plPos) *plPos = scrollY_;
  if (plPage) *plPage = page;
  if (pfEnabled) *pfEnabled = ContentHeight() > page;
  return S_OK;
}

HRESULT TextServices::OnTxSetCursor(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECT lprcClient, INT x, INT y) {
  const RECT rc = lprcClient ? *lprcClient : client_;
  const POINT pt{x, y};
  // Outside the rectangle no cursor is set, and the host keeps its own.
  if (Inside(rc, pt)) host_->TxSetCursor(LoadCursorA(nullptr, IDC_IBEAM), TRUE);
  return S_OK;
}

HRESULT TextServices::TxQueryHitPoint(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECT lprcClient, INT x, INT y,
                                      DWORD* pHitResult) {
  if (!pHitResult) return E_INVALIDARG;
  const RECT rc = lprcClient ? *lprcClient : client_;
  *pHitResult = Inside(rc, POINT{x, y}) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

HRESULT TextServices::OnTxInPlaceActivate(LPCRECT) {
  active_ = true;
  // The caret is placed again after active_ changes.
  PlaceCaret();
  return S_OK;
}

HRESULT TextServices::OnTxInPlaceDeactivate() {
  active_ = false;
  PlaceCaret();
  return S_OK;
}

HRESULT TextServices::OnTxUIActivate() { return S_OK; }
HRESULT TextServices::OnTxUIDeactivate() { return S_OK; }

HRESULT TextServices::TxGetText(BSTR* pbstrText) {
  if (!pbstrText) return E_INVALIDARG;
  *pbstrText = SysAllocStringLen(doc_.Text().data(), static_cast<UINT>(doc_.Text().size()));
  // The copy takes the exact length, CRs included; a null result means the allocation failed.
  return *pbstrText ? S_OK : E_OUTOFMEMORY;
}

HRESULT TextServices::TxSetText(LPCWSTR pszText) {
  // A null text empties the document. The column and the scroll position start over, and Relayout
  // comes before the bars and the caret are set.
  doc_.SetText(pszText ? Normalize(pszText) : std::u16string());
  modified_ = false;
  column_ = -1;
  scrollX_ = scrollY_ = 0;
  Relayout();
  UpdateScrollBars();
  PlaceCaret();
  InvalidateAll();
  return S_OK;
}

HRESULT TextServices::TxGetCurTargetX(LONG* px) {
  // column_ is the x kept from up and down moves. Without one, the caret's x is turned into text
  // coordinates: minus the client's left, plus the scroll.
  if (!px) return E_INVALIDARG;
  *px = column_ >= 0 ? column_ : PosOf(doc_.Caret()).x - client_.left + scrollX_;
  return S_OK;
}

HRESULT TextServices::TxGetBaseLinePos(LONG* pBaseLinePos) {
  if (!pBaseLinePos) return E_INVALIDARG;
  *pBaseLinePos = font_.Ascent();
  return S_OK;
}

HRESULT TextServices::TxGetNaturalSize(DWORD, HDC, HDC, DVTARGETDEVICE*, DWORD, const SIZEL*, LONG* pwidth,
                                       LONG* pheight) {
  if (!pwidth || !pheight) return E_INVALIDARG;
  Shape shape = CurrentShape();
  // The width the host proposes in *pwidth is the wrap width, but only for multiline wrapping
  // text. A separate Layout leaves layout_ untouched.
  shape.wrap = Multiline() && Has(TXTBIT_WORDWRAP) ? *pwidth : 0;
  Layout natural;
  natural.Build(doc_.Text(), shape);
  *pheight = natural.Count() * LineHeight();
  // The height is the line count times the line height. Only without wrap is the width answered,
  // as the widest line; otherwise *pwidth keeps the proposed value.
  if (shape.wrap <= 0) *pwidth = natural.MaxWidth();
  return S_OK;
}

HRESULT TextServices::TxGetDropTarget(IDropTarget** ppDropTarget) {
  if (ppDropTarget) *ppDropTarget = nullptr;
  return E_NOTIMPL;
}

HRESULT TextServices::TxGetCachedSize(DWORD* pdwWidth, DWORD* pdwHeight) {
  // Both pointers are required. An inverted client rectangle answers 0 instead of a negative size.
  if (!pdwWidth || !pdwHeight) return E_INVALIDARG;
  *pdwWidth = static_cast<DWORD>(std::max<LONG>(0, client_.right - client_.left));
  *pdwHeight = static_cast<DWORD>(std::max<LONG>(0, client_.bottom - client_.top));
  return S_OK;
}

}  // namespace plat::richedit

// The entry point of the built-in "msftedit.dll".
HRESULT CreateTextServices(IUnknown* punkOuter, ITextHost* pITextHost, IUnknown** ppUnk) {
  // *ppUnk is cleared first, so every failure after this check leaves it null. Aggregation is
  // refused.
  if (!ppUnk) return E_INVALIDARG;
  *ppUnk = nullptr;
  if (punkOuter) return CLASS_E_NOAGGREGATION;
  // The new object starts with the one reference it hands out.
  if (!pITextHost) return E_INVALIDARG;
  *ppUnk = new plat::richedit::TextServices(pITextHost);
  return S_OK;
}
