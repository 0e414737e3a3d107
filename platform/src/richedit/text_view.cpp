// What the text services show: the lines placed in the host's client rectangle, scrolled in pixels, with the
// caret, the host's scroll bars and the drawing of the visible lines.
#include <algorithm>
#include <climits>

#include "gdi_internal.h"
#include "plat/gdi.h"
#include "plat/kernel.h"
#include "richedit/text_services.h"

namespace plat::richedit {
namespace {

// Rectangles with no overlap give an inverted result, which Empty treats as empty.
RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

Shape TextServices::CurrentShape() {
  Shape shape;
  shape.advances = &font_;
  shape.mask = Mask();
  shape.multiline = Multiline();
  // A wrap width of 0 means no wrapping: only a multiline control with TXTBIT_WORDWRAP wraps at
  // the client width.
  shape.wrap = Multiline() && Has(TXTBIT_WORDWRAP) ? ClientWidth() : 0;
  // The first tab stop in twips (its low 24 bits), or 720 when no stop is set.
  const LONG twips = pf_.cTabCount > 0 ? (pf_.rgxTabs[0] & 0xFFFFFF) : 720;
  // Twips to pixels: 720 at 96 dpi is 48 px, and zoom 3/2 makes it 72. The floor of 1 keeps the
  // tab step from being zero.
  int tab = MulDiv(twips > 0 ? twips : 720, dpi_, 1440);
  if (zoomNum_ > 0 && zoomDen_ > 0) tab = MulDiv(tab, zoomNum_, zoomDen_);
  shape.tab = std::max(1, tab);
  return shape;
}

// The layout has to be rebuilt whenever the text, font, wrap width or tabs change, because every
// position and paint reads it.
void TextServices::Relayout() { layout_.Build(doc_.Text(), CurrentShape()); }

int TextServices::TextWidth() const {
  // Wrapped text is never wider than the client, so it never scrolls sideways.
  if (Multiline() && Has(TXTBIT_WORDWRAP) && ClientWidth() > 0) return ClientWidth();
  // Room for the caret after the longest line.
  return layout_.MaxWidth() + 1;
}

int TextServices::AlignOffset(int line) const {
  const int free = ClientWidth() - layout_.At(line).width - 1;
  if (free <= 0) return 0;
  if (pf_.wAlignment == PFA_CENTER) return free / 2;
  if (pf_.wAlignment == PFA_RIGHT) return free;
  return 0;
}

POINT TextServices::PosOf(long cp) {
  // X is the client origin less the scroll, plus the alignment, plus the layout offset; y is the
  // top of the line.
  const int line = layout_.LineOf(cp);
  return POINT{client_.left - scrollX_ + AlignOffset(line) + layout_.XOf(doc_.Text(), CurrentShape(), line, cp),
               client_.top - scrollY_ + line * LineHeight()};
}

long TextServices::CharFromPoint(POINT pt) {
  const int y = pt.y - client_.top + scrollY_;
  const int line = y < 0 ? 0 : std::min(layout_.Count() - 1, y / LineHeight());
  const int x = pt.x - client_.left + scrollX_ - AlignOffset(line);
  return layout_.CharAt(doc_.Text(), CurrentShape(), line, x);
}

void TextServices::ScrollTo(int x, int y) {
  // Single-line controls never scroll vertically, and each maximum is the content size less the
  // client size, never below 0.
  const int maxY = Multiline() ? std::max(0, ContentHeight() - ClientHeight()) : 0;
  const int maxX = std::max(0, TextWidth() - ClientWidth());
  x = std::clamp(x, 0, maxX);
  y = std::clamp(y, 0, maxY);
  // An unchanged position returns early, with no bar, caret or redraw work.
  if (x == scrollX_ && y == scrollY_) return;
  scrollX_ = x;
  scrollY_ = y;
  UpdateScrollBars();
  PlaceCaret();
  InvalidateAll();
}

void TextServices::ScrollToCaret() {
  if (ClientHeight() <= 0 || ClientWidth() <= 0) return;
  const long caret = doc_.Caret();
  const int line = layout_.LineOf(caret);
  const int cy = line * LineHeight();
  const int cx = AlignOffset(line) + layout_.XOf(doc_.Text(), CurrentShape(), line, caret);
  int x = scrollX_, y = scrollY_;
  if (cy < y) y = cy;
  else if (cy + LineHeight() > y + ClientHeight()) y = cy + LineHeight() - ClientHeight();
  if (cx < x) x = cx;
  else if (cx + 1 > x + ClientWidth()) x = cx + 1 - ClientWidth();
  ScrollTo(x, y);
}

void TextServices::ScrollBy(UINT msg, WORD code, int thumb) {
  const bool vertical = msg == WM_VSCROLL;
  // A horizontal line step is the width of 'x', at least 1 pixel.
  const int line = vertical ? LineHeight() : std::max(1, font_.Of(U'x'));
  // A page is the client extent, but never less than one line.
  const int page = std::max(line, vertical ? ClientHeight() : ClientWidth());
  int pos = vertical ? scrollY_ : scrollX_;
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = thumb; break;
    case SB_TOP: pos = 0; break;
    // A position past any maximum; ScrollTo clamps it to the end.
    case SB_BOTTOM: pos = INT_MAX / 2; break;
    // Other codes, such as SB_ENDSCROLL, leave the position as it is.
    default: return;
  }
  vertical ? ScrollTo(scrollX_, pos) : ScrollTo(pos, scrollY_);
}

void TextServices::UpdateScrollBars() {
  // The host's range is the maximum less the client size: the maxima here are the content's sizes.
  if (scrollBars_ & WS_VSCROLL) {
    // The shown* fields cache what the host was last given, so the host is called only when a
    // value changes.
    const int range = ContentHeight();
    if (range != shownRangeV_) {
      shownRangeV_ = range;
      host_->TxSetScrollRange(SB_VERT, 0, range, TRUE);
    }
    if (scrollY_ != shownPosV_) {
      shownPosV_ = scrollY_;
      host_->TxSetScrollPos(SB_VERT, scrollY_, TRUE);
    }
  }
  if (scrollBars_ & WS_HSCROLL) {
    const int range = TextWidth();
    if (range != shownRangeH_) {
      shownRangeH_ = range;
      host_->TxSetScrollRange(SB_HORZ, 0, range, TRUE);
    }
    if (scrollX_ != shownPosH_) {
      shownPosH_ = scrollX_;
      host_->TxSetScrollPos(SB_HORZ, scrollX_, TRUE);
    }
  }
}

void TextServices::PlaceCaret() {
  // The caret shows only with focus, activity and no selection, and only while its line overlaps
  // the client vertically and its x lies within it.
  bool show = focused_ && active_ && !doc_.HasSelection();
  POINT pt{};
  if (show) {
    pt = PosOf(doc_.Caret());
    show = pt.y < client_.bottom && pt.y + LineHeight() > client_.top && pt.x >= client_.left &&
           pt.x <= client_.right;
  }
  if (!show) {
    // caretShown_ mirrors the host's caret, so hide and show calls are not repeated.
    if (caretShown_) host_->TxShowCaret(FALSE);
    caretShown_ = false;
    return;
  }
  host_->TxSetCaretPos(pt.x, pt.y);
  if (!caretShown_) host_->TxShowCaret(TRUE);
  caretShown_ = true;
}

void TextServices::InvalidateLines(int first, int last) {
  // A negative `last` means everything down to the bottom of the client.
  RECT rc{client_.left, client_.top + first * LineHeight() - scrollY_, client_.right,
          last < 0 ? client_.bottom : client_.top + (last + 1) * LineHeight() - scrollY_};
  rc = Intersect(rc, client_);
  if (!Empty(rc)) host_->TxInvalidateRect(&rc, FALSE);
}

void TextServices::InvalidateAll() {
  host_->TxInvalidateRect(nullptr, FALSE);
  host_->TxViewChange(TRUE);
}

void TextServices::SetZoom(int num, int den) {
  // A 1:1 zoom is stored as 0/0, and CurrentShape scales only when both parts are positive.
  if (num == den) num = den = 0;
  zoomNum_ = num;
  zoomDen_ = den;
  font_.Set(cf_, dpi_, zoomNum_, zoomDen_);
  Refresh(true, true);
  ScrollToCaret();
}

void TextServices::Refresh(bool relayout, bool newCaret) {
  if (relayout) Relayout();
  // The new caret has the current line height; caretShown_ is cleared so that PlaceCaret shows it
  // again.
  if (newCaret && focused_) {
    host_->TxCreateCaret(nullptr, 1, LineHeight());
    caretShown_ = false;
  }
  UpdateScrollBars();
  // The position is re-clamped to the new content size; ScrollTo does nothing when the position is
  // unchanged, so the steps after it still run.
  ScrollTo(scrollX_, scrollY_);
  PlaceCaret();
  InvalidateAll();
}

void TextServices::Paint(HDC dc, const RECT& bounds, const RECT& update) {
  const RECT area = Intersect(bounds, update);
  if (Empty(area)) return;
  // Saving the DC lets the clip, font, background mode and text color be restored at the end.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  if (back_ == TXTBACK_OPAQUE) {
    HBRUSH brush = CreateSolidBrush(host_->TxGetSysColor(COLOR_WINDOW));
    FillRect(dc, &area, brush);
    DeleteObject(brush);
  }
  SelectObject(dc, font_.Handle());
  SetBkMode(dc, TRANSPARENT);
  const Shape shape = CurrentShape();
  const int lh = LineHeight();
  const int top = bounds.top - scrollY_;
  const int first = std::max(0, (area.top - top) / lh);
  const int last = std::min(layout_.Count() - 1, (area.bottom - 1 - top) / lh);
  const bool showSelection =
      doc_.HasSelection() && !selectionHidden_ && (focused_ || !Has(TXTBIT_HIDESELECTION));
  for (int line = first; line <= last; ++line)
    PaintLine(dc, shape, line, bounds.left - scrollX_ + AlignOffset(line), top + line * lh, showSelection);
  RestoreDC(dc, saved);
}

void TextServices::PaintLine(HDC dc, const Shape& shape, int line, int x, int y, bool showSelection) {
  const std::u16string& text = doc_.Text();
  const Line& l = layout_.At(line);
  const long end = l.End();
  // Selection bounds are clamped to this line; with no selection shown, both equal `end` and
  // nothing is marked.
  const long selA = showSelection ? std::clamp(doc_.SelMin(), l.start, end) : end;
  const long selB = showSelection ? std::clamp(doc_.SelMax(), l.start, end) : end;
  // The highlight is drawn when part of the line is selected or the selection runs past its
  // paragraph end.
  if (showSelection && (selA < selB || (l.eop && doc_.SelMin() <= end && doc_.SelMax() > end))) {
    // A selected paragraph end shows as a blank's width of highlight.
    const int x1 = x + layout_.XOf(text, shape, line, selA);
    int x2 = x + layout_.XOf(text, shape, line, selB);
    if (l.eop && doc_.SelMax() > end) x2 += std::max(1, font_.Of(U' '));
    HBRUSH brush = CreateSolidBrush(host_->TxGetSysColor(COLOR_HIGHLIGHT));
    const RECT rc{x1, y, x2, y + LineHeight()};
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
  }
  const COLORREF normal =
      (cf_.dwEffects & CFE_AUTOCOLOR) ? host_->TxGetSysColor(COLOR_WINDOWTEXT) : cf_.crTextColor;
  const COLORREF highlighted = host_->TxGetSysColor(COLOR_HIGHLIGHTTEXT);
  std::u16string run;
  int runX = x, pos = 0;
  bool runSelected = false;
  // Each run is drawn in one call with one color, and it is split only at selection edges and
  // tabs.
  auto flush = [&] {
    if (run.empty()) return;
    SetTextColor(dc, runSelected ? highlighted : normal);
    gdi::WideTextOut(dc, runX, y, run.data(), static_cast<int>(run.size()));
    run.clear();
  };
  for (long i = l.start; i < end; ++i) {
    const char16_t c = text[static_cast<size_t>(i)];
    const bool selected = i >= selA && i < selB;
    // The low half of a surrogate pair never splits a run, so the pair is drawn together.
    const bool second = IsLow(c) && i > l.start && IsHigh(text[static_cast<size_t>(i - 1)]);
    const int w = shape.Width(text, i, pos);
    // An unmasked tab ends the current run and draws nothing; the next run starts at the advanced
    // `pos`.
    if ((c == u'\t' && !shape.mask) || (selected != runSelected && !second)) flush();
    if (c == u'\t' && !shape.mask) {
      pos += w;
      continue;
    }
    if (run.empty()) {
      runX = x + pos;
      runSelected = selected;
    }
    // Masked text draws one mask character per character, so a surrogate pair gets a single mask.
    if (!shape.mask) run.push_back(c);
    else if (!second) run.push_back(shape.mask);
    pos += w;
  }
  flush();
}

}  // namespace plat::richedit
