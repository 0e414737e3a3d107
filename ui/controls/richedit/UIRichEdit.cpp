// The rich edit control's fields, properties, skin attributes and initialisation.
#include "ui/controls/richedit/UIRichEdit.h"

#include <cstdlib>
#include <cstring>

#include "ui/controls/richedit/UITxtWinHost.h"

namespace SkyvaneLib {

// The defaults are multiline style, rich text, a 32767-character limit and font index -1. SetFont
// maps -1 to the manager's default font because it lies outside the custom fonts.
CRichEditUI::CRichEditUI()
    : m_pTwh(nullptr),
      m_bVScrollBarFixing(false),
      m_bWantTab(true),
      m_bWantReturn(true),
      m_bWantCtrlReturn(true),
      m_bRich(true),
      m_bReadOnly(false),
      m_bWordWrap(false),
      m_dwTextColor(0),
      m_iFont(-1),
      m_iLimitText(32767),
      m_lTwhStyle(ES_MULTILINE) {}

CRichEditUI::~CRichEditUI() {
  // Without a host there is no filter to remove, since DoInit adds the filter only after the host
  // is in place.
  if (m_pTwh == nullptr) return;
  m_pTwh->Release();
  m_pTwh = nullptr;
  if (m_pManager != nullptr) m_pManager->RemoveMessageFilter(this);
}

const char* CRichEditUI::GetClass() const { return "RichEditUI"; }

LPVOID CRichEditUI::GetInterface(const char* pstrName) {
  if (pstrName == nullptr) return nullptr;
  if (strcmp(pstrName, "RichEdit") == 0) return static_cast<CRichEditUI*>(this);
  // The paint manager leaves Tab to a focused rich edit that answers this.
  if (strcmp(pstrName, "WantTab") == 0) return m_bWantTab ? static_cast<CRichEditUI*>(this) : nullptr;
  if (strcmp(pstrName, "IContainer") == 0) return static_cast<IContainerUI*>(this);
  if (strcmp(pstrName, "Container") == 0 || strcmp(pstrName, "Control") == 0)
    return static_cast<CControlUI*>(this);
  // Any name not listed above gives null; the container's own lookup is not consulted.
  return nullptr;
}

UINT CRichEditUI::GetControlFlags() const { return IsEnabled() ? (UIFLAG_TABSTOP | UIFLAG_SETCURSOR) : 0; }

bool CRichEditUI::IsWantTab() const { return m_bWantTab; }
void CRichEditUI::SetWantTab(bool bWantTab) { m_bWantTab = bWantTab; }
bool CRichEditUI::IsWantReturn() const { return m_bWantReturn; }
void CRichEditUI::SetWantReturn(bool bWantReturn) { m_bWantReturn = bWantReturn; }
bool CRichEditUI::IsWantCtrlReturn() const { return m_bWantCtrlReturn; }
void CRichEditUI::SetWantCtrlReturn(bool bWantCtrlReturn) { m_bWantCtrlReturn = bWantCtrlReturn; }
bool CRichEditUI::IsRich() const { return m_bRich; }

void CRichEditUI::SetRich(bool bRich) {
  m_bRich = bRich;
  if (m_pTwh != nullptr) m_pTwh->SetRichTextFlag(bRich);
}

bool CRichEditUI::IsReadOnly() const { return m_bReadOnly; }

void CRichEditUI::SetReadOnly(bool bReadOnly) {
  m_bReadOnly = bReadOnly;
  if (m_pTwh != nullptr) m_pTwh->SetReadOnly(bReadOnly);
}

bool CRichEditUI::GetWordWrap() const { return m_bWordWrap; }

void CRichEditUI::SetWordWrap(bool bWordWrap) {
  m_bWordWrap = bWordWrap;
  if (m_pTwh != nullptr) m_pTwh->SetWordWrap(bWordWrap);
}

int CRichEditUI::GetFont() const { return m_iFont; }

void CRichEditUI::SetFont(int index) {
  m_iFont = index;
  // Without a host or a manager, only the index is stored.
  if (m_pTwh == nullptr || m_pManager == nullptr) return;
  // An index outside the manager's custom fonts, such as the default -1, selects the default font.
  const bool own = index >= 0 && index < static_cast<int>(m_pManager->GetCustomFontCount());
  m_pTwh->SetFont(own ? m_pManager->GetFont(index) : m_pManager->GetDefaultFontInfo()->hFont);
}

void CRichEditUI::SetFont(const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  // Without a host nothing is kept, not even the face name, because this font exists only as a
  // handle given to the host.
  if (m_pTwh == nullptr) return;
  LOGFONT lf = {};
  ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONT), &lf);
  // The face field holds 31 characters and its terminator: a longer name is cut there.
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  if (pStrFontName != nullptr) strncpy(lf.lfFaceName, pStrFontName, LF_FACESIZE - 1);
  lf.lfCharSet = DEFAULT_CHARSET;
  // A negative height asks GDI for a character height of nSize logical units rather than a cell
  // height.
  lf.lfHeight = -nSize;
  // FW_BOLD is added to the stock font's weight rather than assigned.
  if (bBold) lf.lfWeight += FW_BOLD;
  if (bUnderline) lf.lfUnderline = TRUE;
  if (bItalic) lf.lfItalic = TRUE;
  HFONT hFont = ::CreateFontIndirect(&lf);
  // If creation fails, the host is left as it was.
  if (hFont == nullptr) return;
  m_pTwh->SetFont(hFont);
  ::DeleteObject(hFont);
}

LONG CRichEditUI::GetWinStyle() const { return m_lTwhStyle; }
void CRichEditUI::SetWinStyle(LONG lStyle) { m_lTwhStyle = lStyle; }
DWORD CRichEditUI::GetTextColor() const { return m_dwTextColor; }

void CRichEditUI::SetTextColor(DWORD dwTextColor) {
  m_dwTextColor = dwTextColor;
  if (m_pTwh != nullptr) m_pTwh->SetColor(dwTextColor);
}

int CRichEditUI::GetLimitText() const { return m_iLimitText; }

void CRichEditUI::SetLimitText(int iChars) {
  m_iLimitText = iChars;
  if (m_pTwh != nullptr) m_pTwh->LimitText(iChars);
}

void CRichEditUI::DoInit() {
  // Initialised again (the builder and a manager both may): the host stays, and so does the one filter.
  if (m_pTwh != nullptr) return;
  // The host is created from m_lTwhStyle and the current text. Style attributes therefore must be
  // set before the first DoInit; SetWinStyle afterwards only changes the stored value.
  CREATESTRUCT cs = {};
  cs.style = m_lTwhStyle;
  cs.lpszName = m_sText.GetData();
  auto* host = new CTxtWinHost;
  // A host that fails to initialise is released and m_pTwh stays null. A later DoInit then tries
  // again, and no filter is added.
  if (!host->Init(this, &cs)) {
    host->Release();
    return;
  }
  m_pTwh = host;
  m_pTwh->SetTransparent(true);
  LRESULT lResult = 0;
  ITextServices* serv = m_pTwh->GetTextServices();
  // Language options are cleared. The event mask asks only for change notices, the EN_CHANGE that
  // OnTxNotify turns into "RichChange".
  serv->TxSendMessage(EM_SETLANGOPTIONS, 0, 0, &lResult);
  serv->TxSendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE, &lResult);
  m_pTwh->ActivateInPlace();
  // The filter is tied to the host's existence, matching the destructor, which removes it only
  // when a host exists.
  if (m_pManager != nullptr) m_pManager->AddMessageFilter(this);
}

SIZE CRichEditUI::EstimateSize(SIZE szAvailable) { return CControlUI::EstimateSize(szAvailable); }

void CRichEditUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  // Both names must be non-null. The four scroll attributes only add style bits, a false value
  // clears nothing, and they then also fall through to the container's own handling.
  if (strcmp(pstrName, "vscrollbar") == 0) {
    if (UIIsTrue(pstrValue)) m_lTwhStyle |= ES_DISABLENOSCROLL | WS_VSCROLL;
  } else if (strcmp(pstrName, "autovscroll") == 0) {
    if (UIIsTrue(pstrValue)) m_lTwhStyle |= ES_AUTOVSCROLL;
  } else if (strcmp(pstrName, "hscrollbar") == 0) {
    if (UIIsTrue(pstrValue)) m_lTwhStyle |= ES_DISABLENOSCROLL | WS_HSCROLL;
  } else if (strcmp(pstrName, "autohscroll") == 0) {
    if (UIIsTrue(pstrValue)) m_lTwhStyle |= ES_AUTOHSCROLL;
  } else if (strcmp(pstrName, "wanttab") == 0) {
    SetWantTab(UIIsTrue(pstrValue));
    return;
  } else if (strcmp(pstrName, "wantreturn") == 0) {
    SetWantReturn(UIIsTrue(pstrValue));
    return;
  } else if (strcmp(pstrName, "wantctrlreturn") == 0) {
    SetWantCtrlReturn(UIIsTrue(pstrValue));
    return;
  } else if (strcmp(pstrName, "rich") == 0) {
    SetRich(UIIsTrue(pstrValue));
    return;
  } else if (strcmp(pstrName, "multiline") == 0) {
    // Only the exact text "false" clears multiline; any other value leaves it set.
    if (strcmp(pstrValue, "false") == 0) m_lTwhStyle &= ~ES_MULTILINE;
    return;
  } else if (strcmp(pstrName, "readonly") == 0) {
    // Only a true value acts: it sets the style bit used at creation and the flag IsReadOnly
    // reports.
    if (UIIsTrue(pstrValue)) {
      m_lTwhStyle |= ES_READONLY;
      m_bReadOnly = true;
    }
    return;
  } else if (strcmp(pstrName, "numberonly") == 0) {
    if (UIIsTrue(pstrValue)) m_lTwhStyle |= ES_NUMBER;
    return;
  } else if (strcmp(pstrName, "password") == 0) {
    if (UIIsTrue(pstrValue)) m_lTwhStyle |= ES_PASSWORD;
    return;
  } else if (strcmp(pstrName, "align") == 0) {
    // Substrings are checked in order and the later match wins: "left center" ends centred, and
    // "center right" ends right-aligned.
    if (strstr(pstrValue, "left") != nullptr) m_lTwhStyle &= ~(ES_CENTER | ES_RIGHT);
    if (strstr(pstrValue, "center") != nullptr) m_lTwhStyle = (m_lTwhStyle & ~ES_RIGHT) | ES_CENTER;
    if (strstr(pstrValue, "right") != nullptr) m_lTwhStyle = (m_lTwhStyle & ~ES_CENTER) | ES_RIGHT;
    return;
  } else if (strcmp(pstrName, "font") == 0) {
    // The index is read as a decimal number; text that is not a number gives 0.
    SetFont(static_cast<int>(strtol(pstrValue, nullptr, 10)));
    return;
  } else if (strcmp(pstrName, "textcolor") == 0) {
    while (*pstrValue > '\0' && *pstrValue <= ' ') pstrValue++;
    // Leading spaces and control characters, then one '#', are skipped, and the rest is read as
    // hex: "#FF00FF00" gives 0xFF00FF00.
    if (*pstrValue == '#') pstrValue++;
    SetTextColor(static_cast<DWORD>(strtoul(pstrValue, nullptr, 16)));
    return;
  }
  CContainerUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace SkyvaneLib
