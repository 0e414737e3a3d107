/*
 * Measures and paints a single-line edit window. Every position comes from PrefixExtents, which
 * selects the window's font (or the default GUI font) into a temporary memory DC and returns the
 * width of each prefix of the shown text. CharFromX, ScrollToCaret, PlaceCaret and Paint all index
 * that vector by character position. TextOrigin subtracts scrollX from the left margin, so
 * whatever ScrollToCaret stores in scrollX moves every x that the others compute. Paint fills the
 * background with the parent's brush, draws the whole line, then draws the selected range again in
 * highlight colours over a highlight fill.
 */
#include "edit/edit_view.h"

#include <algorithm>

#include "plat/gdi.h"
#include "plat/user.h"

namespace plat::edit {
namespace {

// A null font means the stock default GUI font, so measuring and painting agree with each other.
HFONT FontOf(const EditState& s) { return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// A memory DC with the window's font, for measuring.
struct MeasureDc {
  HDC dc;
  HGDIOBJ old;
  // The DC is compatible with the screen. The object it replaces is kept so the destructor can
  // select it back before deleting the DC; copying is deleted so the DC is deleted only once.
  explicit MeasureDc(const EditState& s) : dc(CreateCompatibleDC(nullptr)), old(SelectObject(dc, FontOf(s))) {}
  ~MeasureDc() {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  MeasureDc(const MeasureDc&) = delete;
  MeasureDc& operator=(const MeasureDc&) = delete;
};

RECT Client(const EditState& s) {
  RECT rc{};
  GetClientRect(s.hwnd, &rc);
  return rc;
}

int Visible(const EditState& s) {
  const RECT rc = Client(s);
  // This is the width between the margins, kept at 1 or more: a 50-pixel client with margins of 30
  // and 30 gives 1, not -10.
  return std::max(1, static_cast<int>(rc.right - rc.left) - s.marginLeft - s.marginRight);
}

// Background and colours from the parent (WM_CTLCOLOREDIT, or WM_CTLCOLORSTATIC when the text cannot be
// changed); the system's window colours when it gives no brush.
HBRUSH AskColours(const EditState& s, HDC dc, bool& owned) {
  SetTextColor(dc, GetSysColor(IsWindowEnabled(s.hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  SetBkMode(dc, OPAQUE);
  const UINT msg = s.ReadOnly() || !IsWindowEnabled(s.hwnd) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  HWND parent = GetParent(s.hwnd);
  HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, msg, reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(s.hwnd)))
                        : nullptr;
  // The brush is owned only when the parent gave none. The caller must then delete the solid brush
  // made here, as Paint does; a parent's brush is never deleted.
  owned = brush == nullptr;
  return brush ? brush : CreateSolidBrush(GetSysColor(COLOR_WINDOW));
}

}  // namespace

DWORD EditState::Style() const { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
bool EditState::ReadOnly() const { return (Style() & ES_READONLY) != 0; }

std::string EditState::Shown() const {
  return Password() ? std::string(model.Text().size(), passwordChar) : model.Text();
}

std::vector<int> PrefixExtents(const EditState& s) {
  const std::string shown = s.Shown();
  // ext[0] stays 0 and GetTextExtentExPointA fills ext[1..n]. For "ab" with character widths 6 and
  // 7 this gives {0, 6, 13}. Empty text returns {0} without making a DC.
  std::vector<int> ext(shown.size() + 1, 0);
  if (shown.empty()) return ext;
  MeasureDc m(s);
  SIZE sz;
  int fit = 0;
  GetTextExtentExPointA(m.dc, shown.data(), static_cast<int>(shown.size()), 0x7FFFFFFF, &fit, ext.data() + 1, &sz);
  return ext;
}

int FontHeight(const EditState& s) {
  MeasureDc m(s);
  TEXTMETRICA tm{};
  GetTextMetricsA(m.dc, &tm);
  return tm.tmHeight;
}

int TextOrigin(const EditState& s) { return s.marginLeft - s.scrollX; }

size_t CharFromX(const EditState& s, int x) {
  const std::vector<int> ext = PrefixExtents(s);
  const int rel = x - TextOrigin(s);
  // Position i is chosen while x is left of the midpoint between boundaries i and i+1. With {0, 6,
  // 13}, rel 2 gives 0, rel 4 gives 1, and rel 10 falls through to 2. Anything left of the text
  // gives 0.
  for (size_t i = 0; i + 1 < ext.size(); ++i)
    if (rel < (ext[i] + ext[i + 1]) / 2) return i;
  return ext.size() - 1;
}

void ScrollToCaret(EditState& s) {
  const std::vector<int> ext = PrefixExtents(s);
  const int caretX = ext[s.model.Caret()], total = ext.back();
  const int visible = Visible(s);
  // The text never scrolls further than its end needs.
  s.scrollX = std::min(s.scrollX, std::max(0, total - visible + 1));
  // A caret left of the view scrolls to a third of the width from the left edge: visible 90,
  // caretX 50 and scrollX 80 give scrollX 20.
  if (caretX < s.scrollX) s.scrollX = std::max(0, caretX - visible / 3);
  else if (caretX > s.scrollX + visible - 1) s.scrollX = std::min(caretX - visible + visible / 3, total - visible + 1);
  // For text shorter than the view, total - visible + 1 is negative, so the result is clamped back
  // to 0.
  s.scrollX = std::max(0, s.scrollX);
  PlaceCaret(s);
}

void PlaceCaret(const EditState& s) {
  // Only the focused window owns the system caret. The caret sits at y 0, the top of the text row.
  if (!s.focused) return;
  const std::vector<int> ext = PrefixExtents(s);
  SetCaretPos(TextOrigin(s) + ext[s.model.Caret()], 0);
}

void Paint(EditState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(s.hwnd, &ps);
  if (!dc) return;
  const RECT rc = Client(s);
  bool owned = false;
  HBRUSH brush = AskColours(s, dc, owned);
  FillRect(dc, &rc, brush);
  if (owned) DeleteObject(brush);
  HGDIOBJ oldFont = SelectObject(dc, FontOf(s));
  // Text scrolled past either margin is clipped away rather than drawn into the margin.
  IntersectClipRect(dc, s.marginLeft, 0, rc.right - s.marginRight, rc.bottom);
  const std::string shown = s.Shown();
  const std::vector<int> ext = PrefixExtents(s);
  const int x0 = TextOrigin(s);
  TextOutA(dc, x0, 0, shown.data(), static_cast<int>(shown.size()));
  // The selection is drawn only while focused, or always with ES_NOHIDESEL.
  const bool showSel = s.focused || (s.Style() & ES_NOHIDESEL);
  if (showSel && s.model.HasSelection()) {
    const size_t a = s.model.SelStart(), b = s.model.SelEnd();
    const RECT sel{x0 + ext[a], 0, x0 + ext[b], rc.bottom};
    HBRUSH hi = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
    FillRect(dc, &sel, hi);
    DeleteObject(hi);
    // The selected characters are redrawn at the same x with a transparent background, so the
    // highlight fill shows behind them.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    TextOutA(dc, sel.left, 0, shown.data() + a, static_cast<int>(b - a));
  }
  // The previous font is restored before EndPaint releases the DC.
  SelectObject(dc, oldFont);
  EndPaint(s.hwnd, &ps);
}

}  // namespace plat::edit
