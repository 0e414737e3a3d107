/*
 * Implements the framework's rectangle helpers, the readers that turn skin attribute text into
 * clamped numbers, colours and booleans, and the behaviour shared by every CControlUI. Most
 * setters store a value and then either repaint the control (Invalidate) or ask for a new layout
 * (NeedUpdate, or NeedParentUpdate when the parent places the control). Repaints are clipped to
 * each ancestor's rectangle before being handed to the paint manager. SetAttribute maps skin
 * attribute names onto these setters, and ApplyAttributeList feeds it name="value" pairs. DoPaint
 * draws fixed layers in turn, and DoEvent handles a few event types and passes the rest to the
 * parent.
 */
#include "ui/core/UIControl.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "ui/core/UIRender.h"

namespace SkyvaneLib {

// A rectangle is empty when its width or height is zero or negative, so {0,0,0,5} is empty.
bool UIIsRectEmpty(const RECT* rc) { return rc->right <= rc->left || rc->bottom <= rc->top; }

// Because the result is built in a local first, out may point at a or b. With a={0,0,10,10} and
// b={5,5,20,20} the result is {5,5,10,10}. Rectangles that only touch, such as right 10 against
// left 10, give an empty result, which is written as all zeros and returns false.
bool UIIntersectRect(RECT* out, const RECT* a, const RECT* b) {
  RECT r;
  r.left = a->left > b->left ? a->left : b->left;
  r.top = a->top > b->top ? a->top : b->top;
  r.right = a->right < b->right ? a->right : b->right;
  r.bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
  if (UIIsRectEmpty(&r)) {
    *out = RECT{0, 0, 0, 0};
    return false;
  }
  *out = r;
  return true;
}

// An empty side is ignored, so an empty a with b={1,1,3,3} gives b. When both sides are empty,
// *out takes b and the call returns false.
bool UIUnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (UIIsRectEmpty(a)) {
    *out = *b;
  } else if (UIIsRectEmpty(b)) {
    *out = *a;
  } else {
    RECT r;
    r.left = a->left < b->left ? a->left : b->left;
    r.top = a->top < b->top ? a->top : b->top;
    r.right = a->right > b->right ? a->right : b->right;
    r.bottom = a->bottom > b->bottom ? a->bottom : b->bottom;
    *out = r;
  }
  return !UIIsRectEmpty(out);
}

// The right and bottom edges are excluded, so (10,5) lies outside {0,0,10,10}.
bool UIPtInRect(const RECT* rc, POINT pt) {
  return pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

namespace {

// strtoll itself stops at the ends of long long.
long long ReadNumber(const char* p, char** end) { return strtoll(p, end, 10); }

// Keeps a skin length within plus or minus 2^24, so "99999999" becomes 16777216.
int Length(long long v) {
  return static_cast<int>(v < -UI_MAX_SKIN_LENGTH ? -UI_MAX_SKIN_LENGTH : v > UI_MAX_SKIN_LENGTH ? UI_MAX_SKIN_LENGTH : v);
}

// Keeps each rectangle edge within plus or minus 2^28, so a width or height computed from two
// clamped edges still fits in int.
LONG Coordinate(LONG v) { return v < -UI_MAX_COORD ? -UI_MAX_COORD : v > UI_MAX_COORD ? UI_MAX_COORD : v; }

}  // namespace

// A null pointer reads as 0, and text after the digits is ignored. "3000000000" comes back as
// INT_MAX rather than wrapping.
int UIReadInt(const char* p) {
  if (p == nullptr) return 0;
  char* end = nullptr;
  return UIClampInt(ReadNumber(p, &end));
}

int UIReadLength(const char* p) {
  if (p == nullptr) return 0;
  char* end = nullptr;
  return Length(ReadNumber(p, &end));
}

// Trace of "1,,3" with count 4: it reads 1 and skips the first comma. strtoll finds no digits at
// the second comma and yields 0 with end left on that comma, and the next character is skipped.
// Then it reads 3, giving {1,0,3,0}. Skipping one character each time makes sure the loop moves
// forward even where strtoll read nothing. "5" stops at the string end and gives {5,0,0,0}.
void UIReadInts(const char* p, int* out, int count) {
  for (int i = 0; i < count; i++) out[i] = 0;
  for (int i = 0; i < count && p && *p; i++) {
    char* end = nullptr;
    out[i] = Length(ReadNumber(p, &end));
    if (*end == '\0') break;
    p = end + 1;  // one separator of any kind, even where no number stood
  }
}

// p must not be null, because it is dereferenced at once. "#FF102030" gives 0xFF102030, with the
// alpha byte in the top eight bits.
DWORD UIReadColor(const char* p, bool skipBlanks) {
  if (skipBlanks) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
  }
  if (*p == '#') p++;
  return static_cast<DWORD>(strtoul(p, nullptr, 16));
}

// The comparison is case-sensitive, so "True" or "1" reads as false. p must not be null.
bool UIIsTrue(const char* p) { return strcmp(p, "true") == 0; }

// By default a control is visible, enabled and mouse-enabled, with a maximum size of 9999 and a
// border of 1. A colour of zero means the paint code skips that colour.
CControlUI::CControlUI()
    : m_pManager(nullptr),
      m_pParent(nullptr),
      m_bUpdateNeeded(true),
      m_bMenuUsed(false),
      m_cxFixed(0),
      m_cyFixed(0),
      m_cxMin(0),
      m_cyMin(0),
      m_cxMax(9999),
      m_cyMax(9999),
      m_bVisible(true),
      m_bInternVisible(true),
      m_bEnabled(true),
      m_bMouseEnabled(true),
      m_bFocused(false),
      m_bFloat(false),
      m_bSetPos(false),
      m_chShortcut('\0'),
      m_pTag(0),
      m_dwBackColor(0),
      m_dwBackColor2(0),
      m_dwBackColor3(0),
      m_dwBorderColor(0),
      m_dwFocusBorderColor(0),
      m_bColorHSL(false),
      m_nBorderSize(1) {
  m_cXY.cx = m_cXY.cy = 0;
  m_cxyBorderRound.cx = m_cxyBorderRound.cy = 0;
  std::memset(&m_rcItem, 0, sizeof(m_rcItem));
  std::memset(&m_rcPadding, 0, sizeof(m_rcPadding));
  std::memset(&m_rcPaint, 0, sizeof(m_rcPaint));
  std::memset(&m_tRelativePos, 0, sizeof(m_tRelativePos));
}

// The OnDestroy delegates run first, while the control is still whole, and then the manager, if
// there is one, receives this through ReapObjects.
CControlUI::~CControlUI() {
  if (OnDestroy) OnDestroy(this);
  if (m_pManager != nullptr) m_pManager->ReapObjects(this);
}

CStdString CControlUI::GetName() const { return m_sName; }
void CControlUI::SetName(const char* pstrName) { m_sName = pstrName ? pstrName : ""; }
const char* CControlUI::GetClass() const { return "ControlUI"; }

// Returns this only for the name "Control". A null name or any other name yields null.
LPVOID CControlUI::GetInterface(const char* pstrName) {
  if (pstrName && strcmp(pstrName, "Control") == 0) return this;
  return nullptr;
}

UINT CControlUI::GetControlFlags() const { return 0; }

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

CPaintManagerUI* CControlUI::GetManager() const { return m_pManager; }

// Init runs only when bInit is set and a parent is given. A control attached without a parent is
// not initialised here.
void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  m_pManager = pManager;
  m_pParent = pParent;
  if (bInit && m_pParent) Init();
}

CControlUI* CControlUI::GetParent() const { return m_pParent; }
CStdString CControlUI::GetText() const { return m_sText; }

// Null counts as empty text. Text that has not changed skips the repaint.
void CControlUI::SetText(const char* pstrText) {
  if (m_sText == (pstrText ? pstrText : "")) return;
  m_sText = pstrText ? pstrText : "";
  Invalidate();
}

DWORD CControlUI::GetBkColor() const { return m_dwBackColor; }
// The appearance setters share one pattern: an unchanged value returns early, and a real change
// repaints the control.
void CControlUI::SetBkColor(DWORD dwBackColor) {
  if (m_dwBackColor == dwBackColor) return;
  m_dwBackColor = dwBackColor;
  Invalidate();
}
DWORD CControlUI::GetBkColor2() const { return m_dwBackColor2; }
void CControlUI::SetBkColor2(DWORD dwBackColor) {
  if (m_dwBackColor2 == dwBackColor) return;
  m_dwBackColor2 = dwBackColor;
  Invalidate();
}
DWORD CControlUI::GetBkColor3() const { return m_dwBackColor3; }
void CControlUI::SetBkColor3(DWORD dwBackColor) {
  if (m_dwBackColor3 == dwBackColor) return;
  m_dwBackColor3 = dwBackColor;
  Invalidate();
}
const char* CControlUI::GetBkImage() { return m_sBkImage; }
void CControlUI::SetBkImage(const char* pStrImage) {
  if (m_sBkImage == (pStrImage ? pStrImage : "")) return;
  m_sBkImage = pStrImage ? pStrImage : "";
  Invalidate();
}
DWORD CControlUI::GetBorderColor() const { return m_dwBorderColor; }
void CControlUI::SetBorderColor(DWORD dwBorderColor) {
  if (m_dwBorderColor == dwBorderColor) return;
  m_dwBorderColor = dwBorderColor;
  Invalidate();
}
DWORD CControlUI::GetFocusBorderColor() const { return m_dwFocusBorderColor; }
void CControlUI::SetFocusBorderColor(DWORD dwBorderColor) {
  if (m_dwFocusBorderColor == dwBorderColor) return;
  m_dwFocusBorderColor = dwBorderColor;
  Invalidate();
}
bool CControlUI::IsColorHSL() const { return m_bColorHSL; }
void CControlUI::SetColorHSL(bool bColorHSL) {
  if (m_bColorHSL == bColorHSL) return;
  m_bColorHSL = bColorHSL;
  Invalidate();
}
int CControlUI::GetBorderSize() const { return m_nBorderSize; }
void CControlUI::SetBorderSize(int nSize) {
  if (m_nBorderSize == nSize) return;
  m_nBorderSize = nSize;
  Invalidate();
}
SIZE CControlUI::GetBorderRound() const { return m_cxyBorderRound; }
// SIZE has no equality check here, so this setter repaints even when the value is unchanged.
void CControlUI::SetBorderRound(SIZE cxyRound) {
  m_cxyBorderRound = cxyRound;
  Invalidate();
}

// The image is drawn within m_rcItem and limited by m_rcPaint, which DoPaint sets before it paints
// the layers.
bool CControlUI::DrawImage(HDC hDC, const char* pStrImage, const char* pStrModify) {
  return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, pStrImage, pStrModify);
}

const RECT& CControlUI::GetPos() const { return m_rcItem; }

void CControlUI::SetPos(RECT rc) {
  // Each edge is clamped to plus or minus 2^28 so that the width and height differences stay
  // within int.
  rc = RECT{Coordinate(rc.left), Coordinate(rc.top), Coordinate(rc.right), Coordinate(rc.bottom)};
  // An inverted rectangle collapses to zero size, so {10,0,5,5} becomes {10,0,10,5}.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;

  RECT invalidateRc = m_rcItem;
  // On the first placement the old rectangle is empty, so only the new area is repainted.
  if (UIIsRectEmpty(&invalidateRc)) invalidateRc = rc;

  m_rcItem = rc;
  // Without a manager the rectangle is stored, but there is no float offset, no OnSize call and no
  // repaint.
  if (m_pManager == nullptr) return;

  // The sign of the current offset picks the anchor. With parent {100,0,500,300}, a non-negative
  // cx and an item left edge of 150, cx becomes 50. If cx was negative and the item's right edge
  // is 480, cx becomes -20, measured from the parent's right edge.
  if (m_bFloat && m_pParent != nullptr) {
    const RECT& rcParent = m_pParent->GetPos();
    m_cXY.cx = m_cXY.cx >= 0 ? m_rcItem.left - rcParent.left : m_rcItem.right - rcParent.right;
    m_cXY.cy = m_cXY.cy >= 0 ? m_rcItem.top - rcParent.top : m_rcItem.bottom - rcParent.bottom;
  }

  // While OnSize delegates run, a SetPos call from inside them updates the geometry but does not
  // fire OnSize again.
  if (!m_bSetPos) {
    m_bSetPos = true;
    if (OnSize) OnSize(this);
    m_bSetPos = false;
  }

  m_bUpdateNeeded = false;

  RECT rcUnion;
  // Both the area left behind and the area newly covered are repainted: moving from {0,0,10,10} to
  // {20,0,30,10} invalidates {0,0,30,10}.
  UIUnionRect(&rcUnion, &invalidateRc, &m_rcItem);
  invalidateRc = rcUnion;
  // The area is clipped to each ancestor in turn. If it falls wholly outside any one of them,
  // nothing is invalidated.
  for (CControlUI* pParent = m_pParent; pParent != nullptr; pParent = pParent->GetParent()) {
    RECT rcTemp = invalidateRc;
    const RECT& rcParent = pParent->GetPos();
    if (!UIIntersectRect(&invalidateRc, &rcTemp, &rcParent)) return;
  }
  m_pManager->Invalidate(invalidateRc);
}

int CControlUI::GetWidth() const { return m_rcItem.right - m_rcItem.left; }
int CControlUI::GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
int CControlUI::GetX() const { return m_rcItem.left; }
int CControlUI::GetY() const { return m_rcItem.top; }
RECT CControlUI::GetPadding() const { return m_rcPadding; }

void CControlUI::SetPadding(RECT rcPadding) {
  m_rcPadding = rcPadding;
  NeedParentUpdate();
}

SIZE CControlUI::GetFixedXY() const { return m_cXY; }

// A float control places itself, so it updates alone. Any other control is placed by its parent,
// which must run its layout again.
void CControlUI::SetFixedXY(SIZE szXY) {
  m_cXY = szXY;
  if (!m_bFloat)
    NeedParentUpdate();
  else
    NeedUpdate();
}

int CControlUI::GetFixedWidth() const { return m_cxFixed; }

void CControlUI::SetFixedWidth(int cx) {
  // A negative width is ignored and zero is accepted. There is no check for an unchanged value.
  if (cx < 0) return;
  m_cxFixed = cx;
  if (!m_bFloat)
    NeedParentUpdate();
  else
    NeedUpdate();
}

int CControlUI::GetFixedHeight() const { return m_cyFixed; }

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cyFixed = cy;
  if (!m_bFloat)
    NeedParentUpdate();
  else
    NeedUpdate();
}

// The minimum and maximum setters ignore negative and unchanged values. Otherwise they request
// layout the same way as the fixed-size setters.
#define UI_SIZE_SETTER(Name, member)   \
  void CControlUI::Name(int v) {       \
    if (v < 0 || member == v) return;  \
    member = v;                        \
    if (!m_bFloat)                     \
      NeedParentUpdate();              \
    else                               \
      NeedUpdate();                    \
  }

int CControlUI::GetMinWidth() const { return m_cxMin; }
UI_SIZE_SETTER(SetMinWidth, m_cxMin)
int CControlUI::GetMaxWidth() const { return m_cxMax; }
UI_SIZE_SETTER(SetMaxWidth, m_cxMax)
int CControlUI::GetMinHeight() const { return m_cyMin; }
UI_SIZE_SETTER(SetMinHeight, m_cyMin)
int CControlUI::GetMaxHeight() const { return m_cyMax; }
UI_SIZE_SETTER(SetMaxHeight, m_cyMax)
#undef UI_SIZE_SETTER

void CControlUI::SetRelativePos(SIZE szMove, SIZE szZoom) {
  // The relative position is only stored, and no layout or repaint is requested.
  m_tRelativePos.bRelative = true;
  m_tRelativePos.nMoveXPercent = szMove.cx;
  m_tRelativePos.nMoveYPercent = szMove.cy;
  m_tRelativePos.nZoomXPercent = szZoom.cx;
  m_tRelativePos.nZoomYPercent = szZoom.cy;
}

void CControlUI::SetRelativeParentSize(SIZE sz) { m_tRelativePos.szParent = sz; }
TRelativePosUI CControlUI::GetRelativePos() const { return m_tRelativePos; }
bool CControlUI::IsRelativePos() const { return m_tRelativePos.bRelative; }

CStdString CControlUI::GetToolTip() const { return m_sToolTip; }
void CControlUI::SetToolTip(const char* pstrText) { m_sToolTip = pstrText ? pstrText : ""; }
char CControlUI::GetShortcut() const { return m_chShortcut; }
void CControlUI::SetShortcut(char ch) { m_chShortcut = ch; }
bool CControlUI::IsContextMenuUsed() const { return m_bMenuUsed; }
void CControlUI::SetContextMenuUsed(bool bMenuUsed) { m_bMenuUsed = bMenuUsed; }
const CStdString& CControlUI::GetUserData() { return m_sUserData; }
void CControlUI::SetUserData(const char* pstrText) { m_sUserData = pstrText ? pstrText : ""; }
UINT_PTR CControlUI::GetTag() const { return m_pTag; }
void CControlUI::SetTag(UINT_PTR pTag) { m_pTag = pTag; }

// A control counts as visible only when both its own flag and the internal flag set through
// SetInternVisible are true.
bool CControlUI::IsVisible() const { return m_bVisible && m_bInternVisible; }

// Any change clears the focus flag. Parent layout is requested only when the effective visibility
// changes: if the internal flag is false, toggling m_bVisible does not trigger it.
void CControlUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  const bool v = IsVisible();
  m_bVisible = bVisible;
  m_bFocused = false;
  if (IsVisible() != v) NeedParentUpdate();
}

// Sets only the flag, with no repaint or layout request.
void CControlUI::SetInternVisible(bool bVisible) { m_bInternVisible = bVisible; }
bool CControlUI::IsEnabled() const { return m_bEnabled; }

void CControlUI::SetEnabled(bool bEnabled) {
  if (m_bEnabled == bEnabled) return;
  m_bEnabled = bEnabled;
  Invalidate();
}

bool CControlUI::IsMouseEnabled() const { return m_bMouseEnabled; }
void CControlUI::SetMouseEnabled(bool bEnabled) { m_bMouseEnabled = bEnabled; }
bool CControlUI::IsFocused() const { return m_bFocused; }

// Focus goes through the manager. Without a manager the call does nothing.
void CControlUI::SetFocus() {
  if (m_pManager != nullptr) m_pManager->SetFocus(this);
}

bool CControlUI::IsFloat() const { return m_bFloat; }

void CControlUI::SetFloat(bool bFloat) {
  if (m_bFloat == bFloat) return;
  m_bFloat = bFloat;
  NeedParentUpdate();
}

// The filters are checked in order, and any failed filter returns null before Proc is called.
// UIFIND_HITTEST needs pData to point at a POINT, and its test excludes the right and bottom
// edges.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  if ((uFlags & UIFIND_HITTEST) != 0 &&
      (!m_bMouseEnabled || !UIPtInRect(&m_rcItem, *static_cast<LPPOINT>(pData))))
    return nullptr;
  return Proc(this, pData);
}

// A hidden control repaints nothing, and neither does a control whose area falls outside an
// ancestor.
void CControlUI::Invalidate() {
  if (!IsVisible()) return;
  RECT invalidateRc = m_rcItem;
  for (CControlUI* pParent = m_pParent; pParent != nullptr; pParent = pParent->GetParent()) {
    RECT rcTemp = invalidateRc;
    const RECT& rcParent = pParent->GetPos();
    if (!UIIntersectRect(&invalidateRc, &rcTemp, &rcParent)) return;
  }
  if (m_pManager != nullptr) m_pManager->Invalidate(invalidateRc);
}

bool CControlUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }

// A hidden control does not set the flag at all. A visible one is marked, repainted and reported
// to the manager.
void CControlUI::NeedUpdate() {
  if (!IsVisible()) return;
  m_bUpdateNeeded = true;
  Invalidate();
  if (m_pManager != nullptr) m_pManager->NeedUpdate();
}

// The parent, when there is one, does its layout again and repaints. A root control updates
// itself. The manager is told in both cases.
void CControlUI::NeedParentUpdate() {
  if (GetParent()) {
    GetParent()->NeedUpdate();
    GetParent()->Invalidate();
  } else {
    NeedUpdate();
  }
  if (m_pManager != nullptr) m_pManager->NeedUpdate();
}

// The colour comes back unchanged when HSL is off, or when the manager's shared values are exactly
// 180, 100 and 100.
DWORD CControlUI::GetAdjustColor(DWORD dwColor) {
  if (!m_bColorHSL) return dwColor;
  short H, S, L;
  CPaintManagerUI::GetHSL(&H, &S, &L);
  if (H == 180 && S == 100 && L == 100) return dwColor;
  return CRenderEngine::AdjustColor(dwColor, H, S, L);
}

// The DoInit hook of the subclass runs before the OnInit delegates.
void CControlUI::Init() {
  DoInit();
  if (OnInit) OnInit(this);
}

void CControlUI::DoInit() {}

// DoEvent runs only when calling the OnEvent source yields true.
void CControlUI::Event(tagTEventUI& event) {
  if (OnEvent(&event)) DoEvent(event);
}

// Each handled type returns at once. Any other event moves up the tree through the parents'
// DoEvent and is dropped above the root. A context menu event bubbles like the rest when the menu
// is not in use.
void CControlUI::DoEvent(tagTEventUI& event) {
  if (event.Type == UIEVENT_SETCURSOR) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_TIMER) {
    if (m_pManager) m_pManager->SendNotify(this, "timer", event.wParam, event.lParam);
    return;
  }
  if (event.Type == UIEVENT_CONTEXTMENU && IsContextMenuUsed()) {
    if (m_pManager) m_pManager->SendNotify(this, "menu", event.wParam, event.lParam);
    return;
  }
  if (m_pParent != nullptr) m_pParent->DoEvent(event);
}

void CControlUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  // A null name or value is ignored, and so is an unknown name.
  if (pstrName == nullptr || pstrValue == nullptr) return;
  const char* n = pstrName;
  const char* v = pstrValue;
  if (strcmp(n, "pos") == 0) {
    // "pos" is left,top,right,bottom. "10,20,110,70" gives a fixed offset of (10,20), width 100
    // and height 50. A negative left or top takes the right or bottom value as the offset instead.
    // If right is less than left, the width is negative and is ignored.
    int a[4];
    UIReadInts(v, a, 4);
    SIZE szXY = {a[0] >= 0 ? a[0] : a[2], a[1] >= 0 ? a[1] : a[3]};
    SetFixedXY(szXY);
    SetFixedWidth(a[2] - a[0]);
    SetFixedHeight(a[3] - a[1]);
  } else if (strcmp(n, "relativepos") == 0) {
    // The four numbers are move x, move y, zoom x and zoom y.
    int a[4];
    UIReadInts(v, a, 4);
    SetRelativePos(SIZE{a[0], a[1]}, SIZE{a[2], a[3]});
  } else if (strcmp(n, "padding") == 0) {
    int a[4];
    UIReadInts(v, a, 4);
    SetPadding(RECT{a[0], a[1], a[2], a[3]});
  } else if (strcmp(n, "bkcolor") == 0 || strcmp(n, "bkcolor1") == 0) {
    // Background colours skip blanks before the value, while the border colours below do not.
    SetBkColor(UIReadColor(v, true));
  } else if (strcmp(n, "bkcolor2") == 0) {
    SetBkColor2(UIReadColor(v, true));
  } else if (strcmp(n, "bkcolor3") == 0) {
    SetBkColor3(UIReadColor(v, true));
  } else if (strcmp(n, "bordercolor") == 0) {
    SetBorderColor(UIReadColor(v));
  } else if (strcmp(n, "focusbordercolor") == 0) {
    SetFocusBorderColor(UIReadColor(v));
  } else if (strcmp(n, "colorhsl") == 0) {
    SetColorHSL(UIIsTrue(v));
  } else if (strcmp(n, "bordersize") == 0) {
    SetBorderSize(UIReadLength(v));
  } else if (strcmp(n, "borderround") == 0) {
    int a[2];
    UIReadInts(v, a, 2);
    SetBorderRound(SIZE{a[0], a[1]});
  } else if (strcmp(n, "bkimage") == 0) {
    SetBkImage(v);
  } else if (strcmp(n, "width") == 0) {
    SetFixedWidth(UIReadLength(v));
  } else if (strcmp(n, "height") == 0) {
    SetFixedHeight(UIReadLength(v));
  } else if (strcmp(n, "minwidth") == 0) {
    SetMinWidth(UIReadLength(v));
  } else if (strcmp(n, "minheight") == 0) {
    SetMinHeight(UIReadLength(v));
  } else if (strcmp(n, "maxwidth") == 0) {
    SetMaxWidth(UIReadLength(v));
  } else if (strcmp(n, "maxheight") == 0) {
    SetMaxHeight(UIReadLength(v));
  } else if (strcmp(n, "name") == 0) {
    SetName(v);
  } else if (strcmp(n, "text") == 0) {
    SetText(v);
  } else if (strcmp(n, "tooltip") == 0) {
    SetToolTip(v);
  } else if (strcmp(n, "userdata") == 0) {
    SetUserData(v);
  } else if (strcmp(n, "enabled") == 0) {
    SetEnabled(UIIsTrue(v));
  } else if (strcmp(n, "mouse") == 0) {
    SetMouseEnabled(UIIsTrue(v));
  } else if (strcmp(n, "visible") == 0) {
    SetVisible(UIIsTrue(v));
  } else if (strcmp(n, "float") == 0) {
    SetFloat(UIIsTrue(v));
  } else if (strcmp(n, "shortcut") == 0) {
    // Only the first character is used. An empty value gives '\0'.
    SetShortcut(v[0]);
  } else if (strcmp(n, "menu") == 0) {
    SetContextMenuUsed(UIIsTrue(v));
  }
}

// The expected form is name="value", with pairs split by exactly one space, as in width="40"
// height="20". Any other shape stops the parse without notice, leaving the pairs already applied.
// A value cannot contain a quote.
CControlUI* CControlUI::ApplyAttributeList(const char* pstrList) {
  if (pstrList == nullptr) return this;
  CStdString sItem;
  CStdString sValue;
  while (*pstrList != '\0') {
    sItem.Empty();
    sValue.Empty();
    while (*pstrList != '\0' && *pstrList != '=') sItem += *pstrList++;
    if (*pstrList++ != '=') return this;
    if (*pstrList++ != '"') return this;
    while (*pstrList != '\0' && *pstrList != '"') sValue += *pstrList++;
    if (*pstrList++ != '"') return this;
    SetAttribute(sItem, sValue);
    if (*pstrList++ != ' ') return this;
  }
  return this;
}

// The base estimate ignores the space available and returns the fixed size.
SIZE CControlUI::EstimateSize(SIZE) { return SIZE{m_cxFixed, m_cyFixed}; }

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  // m_rcPaint becomes the part of the dirty area that this control covers, and the later layers
  // use it. If they do not overlap, nothing is painted.
  if (!UIIntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;

  if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
    // roundClip stays in scope until all five layers have been painted. Each layer is drawn over
    // the ones before it.
    CRenderClip roundClip;
    CRenderClip::GenerateRoundClip(hDC, m_rcPaint, m_rcItem, m_cxyBorderRound.cx, m_cxyBorderRound.cy, roundClip);
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
  } else {
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
  }
}

// A zero first colour means no background at all, even if the second colour is set. With three
// colours, an item from top 0 to bottom 101 splits at 50: colour 1 to 2 above the split, and 2 to
// 3 below it.
void CControlUI::PaintBkColor(HDC hDC) {
  if (m_dwBackColor == 0) return;
  if (m_dwBackColor2 != 0) {
    if (m_dwBackColor3 != 0) {
      RECT rc = m_rcItem;
      rc.bottom = (m_rcItem.bottom + m_rcItem.top) / 2;
      CRenderEngine::DrawGradient(hDC, rc, GetAdjustColor(m_dwBackColor), GetAdjustColor(m_dwBackColor2), true, 8);
      rc.top = rc.bottom;
      rc.bottom = m_rcItem.bottom;
      CRenderEngine::DrawGradient(hDC, rc, GetAdjustColor(m_dwBackColor2), GetAdjustColor(m_dwBackColor3), true, 8);
    } else {
      CRenderEngine::DrawGradient(hDC, m_rcItem, GetAdjustColor(m_dwBackColor), GetAdjustColor(m_dwBackColor2),
                                  true, 16);
    }
  } else if (m_dwBackColor >= 0xFF000000) {
    CRenderEngine::DrawColor(hDC, m_rcPaint, GetAdjustColor(m_dwBackColor));
  } else {
    CRenderEngine::DrawColor(hDC, m_rcItem, GetAdjustColor(m_dwBackColor));
  }
}

void CControlUI::PaintBkImage(HDC hDC) {
  if (m_sBkImage.IsEmpty()) return;
  // An image that fails to draw is cleared, so it is not tried again on later paints.
  if (!DrawImage(hDC, m_sBkImage)) m_sBkImage.Empty();
}

// These are empty hooks for subclasses.
void CControlUI::PaintStatusImage(HDC) {}
void CControlUI::PaintText(HDC) {}

// A border size of zero or less draws nothing. A rounded border uses the focus colour when the
// control is focused and that colour is set, and otherwise the border colour, even when it is
// zero. A square border draws only when the chosen colour is non-zero.
void CControlUI::PaintBorder(HDC hDC) {
  if (m_nBorderSize <= 0) return;
  if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
    const DWORD c = (IsFocused() && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
    CRenderEngine::DrawRoundRect(hDC, m_rcItem, m_nBorderSize, m_cxyBorderRound.cx, m_cxyBorderRound.cy,
                                 GetAdjustColor(c));
  } else if (IsFocused() && m_dwFocusBorderColor != 0) {
    CRenderEngine::DrawRect(hDC, m_rcItem, m_nBorderSize, GetAdjustColor(m_dwFocusBorderColor));
  } else if (m_dwBorderColor != 0) {
    CRenderEngine::DrawRect(hDC, m_rcItem, m_nBorderSize, GetAdjustColor(m_dwBorderColor));
  }
}

void CControlUI::DoPostPaint(HDC, const RECT&) {}

}  // namespace SkyvaneLib
