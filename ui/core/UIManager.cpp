/*
 * Implements the paint manager's resource side. Process-wide settings cover the module, folders
 * and colour adjustment; per-window state covers fonts, images, default attribute lists, default
 * colours and window settings. Each manager joins the static m_aPreMessages list in Init, and
 * SetHSL and ReloadSkin walk that list to redraw or reload every window. A manager may name a
 * parent resource manager. GetImage, GetFont by description, FindFont, GetFontInfo by handle and
 * GetDefaultAttributeList search the chain from this manager upward, while default colours and the
 * default font are read from its top. Fonts are an ordered array of owned TFontInfo records;
 * images and attribute lists are string-keyed maps whose values the manager frees.
 */
#include "ui/core/UIManager.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat/codepage.h"
#include "plat/kernel.h"
#include "plat/winconst.h"
#include "ui/core/UIControl.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

// These statics are shared by every manager in the process.
HINSTANCE CPaintManagerUI::m_hInstance = nullptr;
HINSTANCE CPaintManagerUI::m_hResourceInstance = nullptr;
CStdString CPaintManagerUI::m_pStrResourcePath;
CStdString CPaintManagerUI::m_pStrResourceZip;
HWND CPaintManagerUI::m_hHwndParent = nullptr;
// Starting colour adjustment; SetHSL keeps H within 0 to 360 and S and L within 0 to 200.
short CPaintManagerUI::m_H = 180;
short CPaintManagerUI::m_S = 100;
short CPaintManagerUI::m_L = 100;
// Every manager that has been through Init and not yet destroyed; SetHSL and ReloadSkin walk it.
CStdPtrArray CPaintManagerUI::m_aPreMessages;

namespace {

// lfHeight is negative for a character height, so a stock height of -11 gives iSize 11. tm is
// zeroed so the metrics are read later, when GetDefaultFontInfo sees tmHeight 0.
void FillFontInfoFromStock(TFontInfo& info) {
  info.hFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONT lf = {};
  GetObject(info.hFont, sizeof(LOGFONT), &lf);
  info.sFontName = lf.lfFaceName;
  info.iSize = -lf.lfHeight;
  info.bBold = lf.lfWeight >= FW_BOLD;
  info.bUnderline = lf.lfUnderline == 1;
  info.bItalic = lf.lfItalic == 1;
  std::memset(&info.tm, 0, sizeof(info.tm));
}

// All five properties must match exactly; a bold font never stands in for a regular one.
bool SameFont(const TFontInfo* f, const char* name, int size, bool bold, bool underline, bool italic) {
  return f->sFontName == name && f->iSize == size && f->bBold == bold && f->bUnderline == underline &&
         f->bItalic == italic;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI()
    : m_hWndPaint(nullptr),
      m_hDcPaint(nullptr),
      m_hDcOffscreen(nullptr),
      m_hDcBackground(nullptr),
      m_hbmpOffscreen(nullptr),
      m_hbmpBackground(nullptr),
      m_hwndTooltip(nullptr),
      m_bShowUpdateRect(false),
      m_pRoot(nullptr),
      m_pFocus(nullptr),
      m_pEventHover(nullptr),
      m_pEventClick(nullptr),
      m_pEventKey(nullptr),
      m_uTimerID(0x1000),
      m_bFirstLayout(true),
      m_bUpdateNeeded(false),
      m_bFocusNeeded(false),
      m_bOffscreenPaint(true),
      m_bAlphaBackground(false),
      m_bMouseTracking(false),
      m_bMouseCapture(false),
      m_pParentResourcePM(nullptr),
      m_dwDefaultDisabledColor(0xFFA7A6AA),
      m_dwDefaultFontColor(0xFF000000),
      m_dwDefaultLinkFontColor(0xFF0000FF),
      m_dwDefaultLinkHoverFontColor(0xFFD3215F),
      m_dwDefaultSelectedBkColor(0xFFBAE4FF) {
  // -1 marks that no mouse position has been seen yet.
  m_ptLastMousePos.x = m_ptLastMousePos.y = -1;
  m_szMinWindow.cx = m_szMinWindow.cy = 0;
  m_szMaxWindow.cx = m_szMaxWindow.cy = 0;
  m_szInitWindowSize.cx = m_szInitWindowSize.cy = 0;
  m_szRoundCorner.cx = m_szRoundCorner.cy = 0;
  std::memset(&m_rcSizeBox, 0, sizeof(m_rcSizeBox));
  std::memset(&m_rcCaption, 0, sizeof(m_rcCaption));
  FillFontInfoFromStock(m_DefaultFontInfo);
  // The first manager loads the blend library, so the render engine finds its functions.
  static HMODULE s_hMsimg = LoadLibraryA("msimg32.dll");
  (void)s_hMsimg;
}

CPaintManagerUI::~CPaintManagerUI() {
  // The fonts, images and attribute lists this manager owns are freed here; parents in the
  // resource chain keep theirs.
  ReleaseEventState();
  RemoveAllFonts();
  RemoveAllImages();
  RemoveAllDefaultAttributeList();
  // The stock font is shared by the system and must not be deleted; only a font made by
  // SetDefaultFont is.
  if (m_DefaultFontInfo.hFont != GetStockObject(DEFAULT_GUI_FONT)) DeleteObject(m_DefaultFontInfo.hFont);
  // Walks backward so removing an entry does not skip the one after it, and every registration of
  // this manager is removed.
  for (int i = m_aPreMessages.GetSize() - 1; i >= 0; i--) {
    if (m_aPreMessages.GetAt(i) == this) m_aPreMessages.Remove(i);
  }
  if (m_hDcPaint) ReleaseDC(m_hWndPaint, m_hDcPaint);
}

// Registers the manager for SetHSL and ReloadSkin and takes the window DC that ReadMetrics and
// later font calls measure with; the destructor releases both.
void CPaintManagerUI::Init(HWND hWnd) {
  m_hWndPaint = hWnd;
  m_hDcPaint = GetDC(hWnd);
  m_aPreMessages.Add(this);
}

HWND CPaintManagerUI::GetPaintWindow() const { return m_hWndPaint; }
HDC CPaintManagerUI::GetPaintDC() const { return m_hDcPaint; }
POINT CPaintManagerUI::GetMousePos() const { return m_ptLastMousePos; }
CControlUI* CPaintManagerUI::GetRoot() const { return m_pRoot; }

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Module, folders and archive

HINSTANCE CPaintManagerUI::GetInstance() { return m_hInstance; }

// Empty until SetInstance has given a module; otherwise the program's folder is returned.
CStdString CPaintManagerUI::GetInstancePath() {
  if (m_hInstance == nullptr) return CStdString();
  return CStdString(plat::ProgramFolder().c_str());
}

// The working directory is converted from UTF-8 to code page 1252; empty when getcwd fails, for
// example for a path longer than PATH_MAX.
CStdString CPaintManagerUI::GetCurrentPath() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof(buf))) return CStdString();
  return CStdString(plat::Utf8ToCp1252(buf).c_str());
}

HINSTANCE CPaintManagerUI::GetResourceDll() { return m_hResourceInstance ? m_hResourceInstance : m_hInstance; }
const CStdString& CPaintManagerUI::GetResourcePath() { return m_pStrResourcePath; }
const CStdString& CPaintManagerUI::GetResourceZip() { return m_pStrResourceZip; }
void CPaintManagerUI::SetInstance(HINSTANCE hInst) { m_hInstance = hInst; }

void CPaintManagerUI::SetCurrentPath(const char* pStrPath) {
  // The path is converted back to UTF-8 for chdir, and a failed change is ignored.
  if (pStrPath) (void)chdir(plat::Cp1252ToUtf8(pStrPath).c_str());
}

void CPaintManagerUI::SetResourceDll(HINSTANCE hInst) { m_hResourceInstance = hInst; }

// A separator is appended when missing, so "skin" becomes "skin/" and "skin\\" is kept; a null or
// empty path stays empty with no separator.
void CPaintManagerUI::SetResourcePath(const char* pStrPath) {
  m_pStrResourcePath = pStrPath ? pStrPath : "";
  if (m_pStrResourcePath.IsEmpty()) return;
  const char cEnd = m_pStrResourcePath.GetAt(m_pStrResourcePath.GetLength() - 1);
  if (cEnd != '\\' && cEnd != '/') m_pStrResourcePath += '/';
}

void CPaintManagerUI::SetResourceZip(const char* pStrZip) { m_pStrResourceZip = pStrZip ? pStrZip : ""; }
HWND CPaintManagerUI::GetHWNDParent() { return m_hHwndParent; }
void CPaintManagerUI::SetHWNDParent(HWND hWnd) { m_hHwndParent = hWnd; }

// Only turns backslashes into slashes, so "img\\a.png" becomes "img/a.png"; the resource path is
// not prepended.
CStdString CPaintManagerUI::MakeFilePath(const char* pStrPath) {
  CStdString s(pStrPath ? pStrPath : "");
  s.Replace("\\", "/");
  return s;
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Global colour adjustment

void CPaintManagerUI::GetHSL(short* H, short* S, short* L) {
  if (H) *H = m_H;
  if (S) *S = m_S;
  if (L) *L = m_L;
}

// The first argument is ignored. The equality test runs before clamping, so setting H to 400 while
// 360 is stored still clamps to 360 and redraws every registered window.
void CPaintManagerUI::SetHSL(bool, short H, short S, short L) {
  if (m_H == H && m_S == S && m_L == L) return;
  m_H = H < 0 ? 0 : (H > 360 ? 360 : H);
  m_S = S < 0 ? 0 : (S > 200 ? 200 : S);
  m_L = L < 0 ? 0 : (L > 200 ? 200 : L);
  for (int i = 0; i < m_aPreMessages.GetSize(); i++) {
    static_cast<CPaintManagerUI*>(m_aPreMessages.GetAt(i))->InvalidateRoot();
  }
}

// Reloads images in every registered manager, not just this one.
void CPaintManagerUI::ReloadSkin() {
  for (int i = 0; i < m_aPreMessages.GetSize(); i++) {
    static_cast<CPaintManagerUI*>(m_aPreMessages.GetAt(i))->ReloadAllImages();
  }
}

void CPaintManagerUI::InvalidateRoot() {
  // Nothing is invalidated before a root is attached or while it is hidden.
  if (m_pRoot && m_pRoot->IsVisible()) {
    RECT rc = m_pRoot->GetPos();
    Invalidate(rc);
  }
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Resource parent and default colours

bool CPaintManagerUI::UseParentResource(CPaintManagerUI* pm) {
  // Refuses a parent whose chain already contains this manager. For example, if A's parent is B,
  // B.UseParentResource(A) meets B itself and returns false. A null pm clears the parent and
  // returns true.
  for (CPaintManagerUI* p = pm; p != nullptr; p = p->m_pParentResourcePM) {
    if (p == this) return false;
  }
  m_pParentResourcePM = pm;
  return true;
}

CPaintManagerUI* CPaintManagerUI::GetParentResource() const { return m_pParentResourcePM; }

// Follows parent links to the end; a manager without a parent is its own top.
const CPaintManagerUI* CPaintManagerUI::TopOfChain() const {
  const CPaintManagerUI* p = this;
  while (p->m_pParentResourcePM) p = p->m_pParentResourcePM;
  return p;
}

CPaintManagerUI* CPaintManagerUI::TopOfChain() {
  CPaintManagerUI* p = this;
  while (p->m_pParentResourcePM) p = p->m_pParentResourcePM;
  return p;
}

// Getters read the chain's top while setters write this manager's own field, so a value set on a
// manager that has a parent is not what its getters return.
DWORD CPaintManagerUI::GetDefaultDisabledColor() const { return TopOfChain()->m_dwDefaultDisabledColor; }
void CPaintManagerUI::SetDefaultDisabledColor(DWORD dwColor) { m_dwDefaultDisabledColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultFontColor() const { return TopOfChain()->m_dwDefaultFontColor; }
void CPaintManagerUI::SetDefaultFontColor(DWORD dwColor) { m_dwDefaultFontColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultLinkFontColor() const { return TopOfChain()->m_dwDefaultLinkFontColor; }
void CPaintManagerUI::SetDefaultLinkFontColor(DWORD dwColor) { m_dwDefaultLinkFontColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultLinkHoverFontColor() const { return TopOfChain()->m_dwDefaultLinkHoverFontColor; }
void CPaintManagerUI::SetDefaultLinkHoverFontColor(DWORD dwColor) { m_dwDefaultLinkHoverFontColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultSelectedBkColor() const { return TopOfChain()->m_dwDefaultSelectedBkColor; }
void CPaintManagerUI::SetDefaultSelectedBkColor(DWORD dwColor) { m_dwDefaultSelectedBkColor = dwColor; }

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Fonts

// Metrics come from the paint DC; a manager without a window measures on a memory DC so the text engine
// never works from zero metrics.
void CPaintManagerUI::ReadMetrics(TFontInfo* pFontInfo) {
  HDC hDC = m_hDcPaint;
  HDC hTemp = nullptr;
  if (!hDC) hDC = hTemp = CreateCompatibleDC(nullptr);
  if (!hDC) return;
  // The previous object is selected back so the paint DC is left as it was; if no DC could be had,
  // tm keeps its old content.
  HGDIOBJ hOld = SelectObject(hDC, pFontInfo->hFont);
  GetTextMetrics(hDC, &pFontInfo->tm);
  SelectObject(hDC, hOld);
  if (hTemp) DeleteDC(hTemp);
}

// Starts from the stock font's LOGFONT so unset fields keep its values. The face name is cut to
// LF_FACESIZE - 1 characters, and the size becomes a negative height, so 12 gives lfHeight -12.
// Bold adds FW_BOLD to the stock weight.
bool CPaintManagerUI::MakeFont(const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic,
                               HFONT& hFont) {
  LOGFONT lf = {};
  GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONT), &lf);
  std::strncpy(lf.lfFaceName, pStrFontName ? pStrFontName : "", LF_FACESIZE - 1);
  lf.lfFaceName[LF_FACESIZE - 1] = '\0';
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = -nSize;
  if (bBold) lf.lfWeight += FW_BOLD;
  if (bUnderline) lf.lfUnderline = TRUE;
  if (bItalic) lf.lfItalic = TRUE;
  hFont = CreateFontIndirect(&lf);
  return hFont != nullptr;
}

// Always answers from the chain's top, so every manager in a chain shares one default font;
// metrics are read on first use when tmHeight is still 0.
TFontInfo* CPaintManagerUI::GetDefaultFontInfo() {
  CPaintManagerUI* top = TopOfChain();
  if (top->m_DefaultFontInfo.tm.tmHeight == 0) top->ReadMetrics(&top->m_DefaultFontInfo);
  return &top->m_DefaultFontInfo;
}

// If the font cannot be made, the old default stays. Otherwise the old one is deleted unless it is
// the stock font, and metrics are read now only when a paint DC exists.
void CPaintManagerUI::SetDefaultFont(const char* pStrFontName, int nSize, bool bBold, bool bUnderline,
                                     bool bItalic) {
  HFONT hFont = nullptr;
  if (!MakeFont(pStrFontName, nSize, bBold, bUnderline, bItalic, hFont)) return;
  if (m_DefaultFontInfo.hFont != GetStockObject(DEFAULT_GUI_FONT)) DeleteObject(m_DefaultFontInfo.hFont);
  m_DefaultFontInfo.hFont = hFont;
  m_DefaultFontInfo.sFontName = pStrFontName ? pStrFontName : "";
  m_DefaultFontInfo.iSize = nSize;
  m_DefaultFontInfo.bBold = bBold;
  m_DefaultFontInfo.bUnderline = bUnderline;
  m_DefaultFontInfo.bItalic = bItalic;
  std::memset(&m_DefaultFontInfo.tm, 0, sizeof(m_DefaultFontInfo.tm));
  if (m_hDcPaint) ReadMetrics(&m_DefaultFontInfo);
}

DWORD CPaintManagerUI::GetCustomFontCount() const { return static_cast<DWORD>(m_aCustomFonts.GetSize()); }

HFONT CPaintManagerUI::AddFont(const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  return AddFontAt(m_aCustomFonts.GetSize(), pStrFontName, nSize, bBold, bUnderline, bItalic);
}

// index may be from 0 up to the current count, where the count appends. On a bad index or a failed
// insert the new font is deleted and null returned. Without a paint DC the metrics stay zero until
// GetFontInfo reads them.
HFONT CPaintManagerUI::AddFontAt(int index, const char* pStrFontName, int nSize, bool bBold, bool bUnderline,
                                 bool bItalic) {
  HFONT hFont = nullptr;
  if (!MakeFont(pStrFontName, nSize, bBold, bUnderline, bItalic, hFont)) return nullptr;
  TFontInfo* pFontInfo = new TFontInfo;
  pFontInfo->hFont = hFont;
  pFontInfo->sFontName = pStrFontName ? pStrFontName : "";
  pFontInfo->iSize = nSize;
  pFontInfo->bBold = bBold;
  pFontInfo->bUnderline = bUnderline;
  pFontInfo->bItalic = bItalic;
  std::memset(&pFontInfo->tm, 0, sizeof(pFontInfo->tm));
  if (m_hDcPaint) ReadMetrics(pFontInfo);
  if (index < 0 || index > m_aCustomFonts.GetSize() || !m_aCustomFonts.InsertAt(index, pFontInfo)) {
    DeleteObject(hFont);
    delete pFontInfo;
    return nullptr;
  }
  return hFont;
}

HFONT CPaintManagerUI::GetFont(int index) {
  // An index outside the list, such as -1, gives the default font rather than null.
  if (index < 0 || index >= m_aCustomFonts.GetSize()) return GetDefaultFontInfo()->hFont;
  return static_cast<TFontInfo*>(m_aCustomFonts.GetAt(index))->hFont;
}

// Searches this manager, then each parent, and returns the nearest match; null when none matches,
// unlike the index form.
HFONT CPaintManagerUI::GetFont(const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  if (!pStrFontName) return nullptr;
  for (CPaintManagerUI* pm = this; pm != nullptr; pm = pm->m_pParentResourcePM) {
    for (int i = 0; i < pm->m_aCustomFonts.GetSize(); i++) {
      TFontInfo* f = static_cast<TFontInfo*>(pm->m_aCustomFonts.GetAt(i));
      if (SameFont(f, pStrFontName, nSize, bBold, bUnderline, bItalic)) return f->hFont;
    }
  }
  return nullptr;
}

bool CPaintManagerUI::FindFont(HFONT hFont) {
  for (CPaintManagerUI* pm = this; pm != nullptr; pm = pm->m_pParentResourcePM) {
    for (int i = 0; i < pm->m_aCustomFonts.GetSize(); i++) {
      if (static_cast<TFontInfo*>(pm->m_aCustomFonts.GetAt(i))->hFont == hFont) return true;
    }
  }
  return false;
}

bool CPaintManagerUI::FindFont(const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  return GetFont(pStrFontName, nSize, bBold, bUnderline, bItalic) != nullptr;
}

// Only this manager's own list is searched; -1 when the handle is not there.
int CPaintManagerUI::GetFontIndex(HFONT hFont) {
  for (int i = 0; i < m_aCustomFonts.GetSize(); i++) {
    if (static_cast<TFontInfo*>(m_aCustomFonts.GetAt(i))->hFont == hFont) return i;
  }
  return -1;
}

int CPaintManagerUI::GetFontIndex(const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  if (!pStrFontName) return -1;
  for (int i = 0; i < m_aCustomFonts.GetSize(); i++) {
    if (SameFont(static_cast<TFontInfo*>(m_aCustomFonts.GetAt(i)), pStrFontName, nSize, bBold, bUnderline, bItalic))
      return i;
  }
  return -1;
}

bool CPaintManagerUI::RemoveFont(HFONT hFont) {
  const int index = GetFontIndex(hFont);
  return index >= 0 && RemoveFontAt(index);
}

// The GDI font is deleted with the record, and every later font's index drops by one.
bool CPaintManagerUI::RemoveFontAt(int index) {
  if (index < 0 || index >= m_aCustomFonts.GetSize()) return false;
  TFontInfo* pFontInfo = static_cast<TFontInfo*>(m_aCustomFonts.GetAt(index));
  DeleteObject(pFontInfo->hFont);
  delete pFontInfo;
  return m_aCustomFonts.Remove(index);
}

void CPaintManagerUI::RemoveAllFonts() {
  for (int i = 0; i < m_aCustomFonts.GetSize(); i++) {
    TFontInfo* pFontInfo = static_cast<TFontInfo*>(m_aCustomFonts.GetAt(i));
    DeleteObject(pFontInfo->hFont);
    delete pFontInfo;
  }
  m_aCustomFonts.Empty();
}

TFontInfo* CPaintManagerUI::GetFontInfo(int index) {
  if (index < 0 || index >= m_aCustomFonts.GetSize()) return GetDefaultFontInfo();
  TFontInfo* pFontInfo = static_cast<TFontInfo*>(m_aCustomFonts.GetAt(index));
  // Metrics are read on first request for a font added before the window had a DC.
  if (pFontInfo->tm.tmHeight == 0) ReadMetrics(pFontInfo);
  return pFontInfo;
}

// Searches up the chain, reads missing metrics with the owning manager's DC, and falls back to the
// default font for an unknown handle.
TFontInfo* CPaintManagerUI::GetFontInfo(HFONT hFont) {
  for (CPaintManagerUI* pm = this; pm != nullptr; pm = pm->m_pParentResourcePM) {
    for (int i = 0; i < pm->m_aCustomFonts.GetSize(); i++) {
      TFontInfo* pFontInfo = static_cast<TFontInfo*>(pm->m_aCustomFonts.GetAt(i));
      if (pFontInfo->hFont == hFont) {
        if (pFontInfo->tm.tmHeight == 0) pm->ReadMetrics(pFontInfo);
        return pFontInfo;
      }
    }
  }
  return GetDefaultFontInfo();
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Images

const TImageInfo* CPaintManagerUI::GetImage(const char* bitmap) {
  if (!bitmap) return nullptr;
  for (CPaintManagerUI* pm = this; pm != nullptr; pm = pm->m_pParentResourcePM) {
    if (TImageInfo* data = static_cast<TImageInfo*>(pm->m_mImageHash.Find(bitmap))) return data;
  }
  return nullptr;
}

// Unlike GetImage this checks only this manager's cache, then loads and caches the image here on a
// miss.
const TImageInfo* CPaintManagerUI::GetImageEx(const char* bitmap, const char* type, DWORD mask) {
  if (!bitmap) return nullptr;
  if (TImageInfo* data = static_cast<TImageInfo*>(m_mImageHash.Find(bitmap))) return data;
  return LoadIntoCache(bitmap, type, mask, 0);
}

const TImageInfo* CPaintManagerUI::AddImage(const char* bitmap, const char* type, DWORD mask, int bAbsolute) {
  if (!bitmap) return nullptr;
  return LoadIntoCache(bitmap, type, mask, bAbsolute);
}

// With a type, bitmap must begin with a digit and is read as a resource ID, so "131" loads ID 131
// and "70001" becomes 4465; text such as "logo" gives null. bAbsolute is passed only for file
// loads.
const TImageInfo* CPaintManagerUI::LoadIntoCache(const char* bitmap, const char* type, DWORD mask, int bAbsolute) {
  TImageInfo* data = nullptr;
  if (type) {
    if (!std::isdigit(static_cast<unsigned char>(bitmap[0]))) return nullptr;
    const UINT id = static_cast<UINT>(std::strtoul(bitmap, nullptr, 10)) & 0xFFFF;
    data = CRenderEngine::LoadImageA(id, type, mask, 0);
  } else {
    data = CRenderEngine::LoadImageA(bitmap, nullptr, mask, bAbsolute);
  }
  if (!data) return nullptr;
  if (type) data->sResType = type;
  data->dwMask = mask;
  // When the name cannot be inserted, the image just loaded is freed and whatever the cache holds
  // under that name is returned instead.
  if (!m_mImageHash.Insert(bitmap, data)) {
    CRenderEngine::FreeImage(data);
    return static_cast<TImageInfo*>(m_mImageHash.Find(bitmap));
  }
  return data;
}

// Wraps a bitmap the caller already has; the cache entry is later freed through
// CRenderEngine::FreeImage like a loaded one.
const TImageInfo* CPaintManagerUI::AddImage(const char* bitmap, HBITMAP hBitmap, int iWidth, int iHeight,
                                            bool bAlpha) {
  if (!bitmap || !hBitmap || iWidth <= 0 || iHeight <= 0) return nullptr;
  TImageInfo* data = new TImageInfo;
  data->hBitmap = hBitmap;
  data->nX = iWidth;
  data->nY = iHeight;
  data->alphaChannel = bAlpha;
  data->dwMask = 0;
  if (!m_mImageHash.Insert(bitmap, data)) {
    CRenderEngine::FreeImage(data);
    return static_cast<TImageInfo*>(m_mImageHash.Find(bitmap));
  }
  return data;
}

bool CPaintManagerUI::RemoveImage(const char* bitmap) {
  if (!bitmap) return false;
  TImageInfo* data = static_cast<TImageInfo*>(m_mImageHash.Find(bitmap));
  if (!data) return false;
  CRenderEngine::FreeImage(data);
  return m_mImageHash.Remove(bitmap);
}

void CPaintManagerUI::RemoveAllImages() {
  for (int i = 0; i < m_mImageHash.GetSize(); i++) {
    // Every stored image is freed first, then the map is reset through Resize.
    if (const char* key = m_mImageHash.GetAt(i)) CRenderEngine::FreeImage(static_cast<TImageInfo*>(m_mImageHash.Find(key)));
  }
  m_mImageHash.Resize(83);
}

// Each image is loaded again and its bitmap moved into the existing record, so pointers controls
// hold to that record stay valid. The new record's handle is nulled before it is deleted so the
// moved bitmap is not released. An image that fails to reload keeps its old bitmap, and the window
// is redrawn only if at least one image changed.
void CPaintManagerUI::ReloadAllImages() {
  bool bRedraw = false;
  for (int i = 0; i < m_mImageHash.GetSize(); i++) {
    const char* bitmap = m_mImageHash.GetAt(i);
    TImageInfo* data = bitmap ? static_cast<TImageInfo*>(m_mImageHash.Find(bitmap)) : nullptr;
    if (!data) continue;
    TImageInfo* pNewData = nullptr;
    if (!data->sResType.IsEmpty()) {
      if (!std::isdigit(static_cast<unsigned char>(bitmap[0]))) continue;
      const UINT id = static_cast<UINT>(std::strtoul(bitmap, nullptr, 10)) & 0xFFFF;
      pNewData = CRenderEngine::LoadImageA(id, data->sResType.GetData(), data->dwMask);
    } else {
      pNewData = CRenderEngine::LoadImageA(bitmap, nullptr, data->dwMask);
    }
    if (!pNewData) continue;
    if (data->hBitmap) DeleteObject(data->hBitmap);
    data->hBitmap = pNewData->hBitmap;
    data->nX = pNewData->nX;
    data->nY = pNewData->nY;
    data->alphaChannel = pNewData->alphaChannel;
    pNewData->hBitmap = nullptr;
    delete pNewData;
    bRedraw = true;
  }
  if (bRedraw) InvalidateRoot();
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Default attribute lists

void CPaintManagerUI::AddDefaultAttributeList(const char* pStrControlName, const char* pStrControlAttrList) {
  // Stores its own copy of the list; when Insert fails that copy is deleted and the map keeps
  // whatever it held.
  if (!pStrControlName || !pStrControlAttrList) return;
  CStdString* pDefaultAttr = new CStdString(pStrControlAttrList);
  if (!m_DefaultAttrHash.Insert(pStrControlName, pDefaultAttr)) delete pDefaultAttr;
}

const char* CPaintManagerUI::GetDefaultAttributeList(const char* pStrControlName) const {
  if (!pStrControlName) return nullptr;
  // The nearest manager in the chain that has a list for the tag wins.
  for (const CPaintManagerUI* pm = this; pm != nullptr; pm = pm->m_pParentResourcePM) {
    if (CStdString* p = static_cast<CStdString*>(pm->m_DefaultAttrHash.Find(pStrControlName))) return p->GetData();
  }
  return nullptr;
}

bool CPaintManagerUI::RemoveDefaultAttributeList(const char* pStrControlName) {
  if (!pStrControlName) return false;
  CStdString* p = static_cast<CStdString*>(m_DefaultAttrHash.Find(pStrControlName));
  if (!p) return false;
  delete p;
  return m_DefaultAttrHash.Remove(pStrControlName);
}

const CStdStringPtrMap& CPaintManagerUI::GetDefaultAttribultes() const { return m_DefaultAttrHash; }

void CPaintManagerUI::RemoveAllDefaultAttributeList() {
  for (int i = 0; i < m_DefaultAttrHash.GetSize(); i++) {
    if (const char* key = m_DefaultAttrHash.GetAt(i)) delete static_cast<CStdString*>(m_DefaultAttrHash.Find(key));
  }
  m_DefaultAttrHash.Resize(83);
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Window settings

SIZE CPaintManagerUI::GetInitSize() { return m_szInitWindowSize; }

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitWindowSize.cx = cx;
  m_szInitWindowSize.cy = cy;
  // The window is resized only before a root is attached; afterwards the value is just stored.
  if (m_pRoot == nullptr && m_hWndPaint != nullptr)
    SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

RECT& CPaintManagerUI::GetSizeBox() { return m_rcSizeBox; }
void CPaintManagerUI::SetSizeBox(RECT& rcSizeBox) { m_rcSizeBox = rcSizeBox; }
RECT& CPaintManagerUI::GetCaptionRect() { return m_rcCaption; }
void CPaintManagerUI::SetCaptionRect(RECT& rcCaption) { m_rcCaption = rcCaption; }
SIZE CPaintManagerUI::GetRoundCorner() const { return m_szRoundCorner; }

void CPaintManagerUI::SetRoundCorner(int cx, int cy) {
  m_szRoundCorner.cx = cx;
  m_szRoundCorner.cy = cy;
}

SIZE CPaintManagerUI::GetMinInfo() const { return m_szMinWindow; }

void CPaintManagerUI::SetMinInfo(int cx, int cy) {
  m_szMinWindow.cx = cx;
  m_szMinWindow.cy = cy;
}

SIZE CPaintManagerUI::GetMaxInfo() const { return m_szMaxWindow; }

void CPaintManagerUI::SetMaxInfo(int cx, int cy) {
  m_szMaxWindow.cx = cx;
  m_szMaxWindow.cy = cy;
}

void CPaintManagerUI::SetTransparent(int nOpacity) {
  if (m_hWndPaint == nullptr) return;
  typedef BOOL(CALLBACK * PFUNCSETLAYEREDWINDOWATTR)(HWND, COLORREF, BYTE, DWORD);
  // SetLayeredWindowAttributes is looked up by name at run time; without it the call does nothing.
  HMODULE hUser32 = LoadLibraryA("user32.dll");
  PFUNCSETLAYEREDWINDOWATTR fSetLayeredWindowAttributes =
      hUser32 ? reinterpret_cast<PFUNCSETLAYEREDWINDOWATTR>(
                    reinterpret_cast<void*>(GetProcAddress(hUser32, "SetLayeredWindowAttributes")))
              : nullptr;
  if (hUser32) FreeLibrary(hUser32);
  if (fSetLayeredWindowAttributes == nullptr) return;
  const DWORD dwStyle = static_cast<DWORD>(GetWindowLong(m_hWndPaint, GWL_EXSTYLE));
  DWORD dwNewStyle = dwStyle;
  // The unsigned cast puts negative values above 255, so 128 makes the window layered and -1 or
  // 300 removes the layered style.
  if (static_cast<unsigned>(nOpacity) <= 255)
    dwNewStyle |= WS_EX_LAYERED;
  else
    dwNewStyle &= ~static_cast<DWORD>(WS_EX_LAYERED);
  if (dwStyle != dwNewStyle) SetWindowLong(m_hWndPaint, GWL_EXSTYLE, static_cast<LONG>(dwNewStyle));
  // The opacity is cut to one byte here, so 128 gives about half transparency.
  fSetLayeredWindowAttributes(m_hWndPaint, 0, static_cast<BYTE>(nOpacity), LWA_ALPHA);
}

}  // namespace SkyvaneLib
