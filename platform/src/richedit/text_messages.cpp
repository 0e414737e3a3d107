// The messages of the text services. A message they do not know answers S_FALSE, so the host handles it.
#include <algorithm>
#include <cstring>

#include "richedit/text_services.h"

namespace plat::richedit {

HRESULT TextServices::TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) {
  LRESULT res = 0;
  // The families are tried in order, and the chain stops at the first one that knows the message.
  // A known message that sets nothing answers 0.
  const bool known = LineMessage(msg, wparam, lparam, res) || SelectionMessage(msg, wparam, lparam, res) ||
                     EditMessage(msg, wparam, lparam, res) || ViewMessage(msg, wparam, lparam, res) ||
                     FormatMessage(msg, wparam, lparam, res) || TransferMessage(msg, wparam, lparam, res) ||
                     InputMessage(msg, wparam, lparam, res);
  if (plresult) *plresult = res;
  return known ? S_OK : S_FALSE;
}

bool TextServices::LineMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res) {
  const long len = doc_.Length();
  switch (msg) {
    case EM_GETLINECOUNT: res = layout_.Count(); return true;
    case EM_LINEINDEX: {
      // A wp of -1 asks for the line of the caret.
      const long line = static_cast<long>(wp) == -1 ? layout_.LineOf(doc_.Caret()) : static_cast<long>(wp);
      // A line outside the table answers -1.
      res = line < 0 || line >= layout_.Count() ? -1 : layout_.At(static_cast<int>(line)).start;
      return true;
    }
    case EM_LINELENGTH: {
      const long cp = static_cast<long>(wp);
      if (cp == -1) {
        // The characters of the selection's lines that are not selected.
        const Line& a = layout_.At(layout_.LineOf(doc_.SelMin()));
        const Line& b = layout_.At(layout_.LineOf(doc_.SelMax()));
        // Example: a selection 3..7 on an eop line [0,11) whose End() is 10 gives 3 characters
        // before it plus 10 - 7 = 3 after it, 6 in all.
        res = (doc_.SelMin() - a.start) + std::max(0L, b.End() - doc_.SelMax());
      } else {
        // Any other wp is a character position. The answer is the length of that position's line
        // without its CR, and a position outside 0..len answers 0.
        res = cp < 0 || cp > len ? 0 : layout_.At(layout_.LineOf(cp)).End() - layout_.At(layout_.LineOf(cp)).start;
      }
      return true;
    }
    case EM_GETLINE: {
      // The buffer's first WORD holds its size; the line is written without a terminator.
      auto* buffer = reinterpret_cast<WCHAR*>(lp);
      const long line = static_cast<long>(wp);
      // The comma sets res to 0 and still reports the message as known.
      if (!buffer || line < 0 || line >= layout_.Count()) return res = 0, true;
      WORD max = 0;
      // memcpy reads the leading WORD without treating the WCHAR buffer as a WORD object.
      std::memcpy(&max, buffer, sizeof max);
      const Line& l = layout_.At(static_cast<int>(line));
      // n is the smaller of that size and the line's length without its CR. The copy starts at the
      // buffer's first element, over the size.
      const long n = std::min<long>(max, l.End() - l.start);
      std::copy_n(doc_.Text().data() + l.start, n, buffer);
      res = n;
      return true;
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
      // EM_LINEFROMCHAR carries the position in wp, and EM_EXLINEFROMCHAR carries it in lp.
      const long cp = static_cast<long>(msg == EM_LINEFROMCHAR ? static_cast<long>(wp) : static_cast<long>(lp));
      // A negative position asks for the line of the selection start. A position past the end is
      // cut to len, which lies on the last line.
      res = layout_.LineOf(cp < 0 ? doc_.SelMin() : std::min(cp, len));
      return true;
    }
    case EM_POSFROMCHAR: {
      auto* pt = reinterpret_cast<POINTL*>(wp);
      const long cp = static_cast<long>(lp);
      // A position outside 0..len leaves the point as it was.
      if (pt && cp >= 0 && cp <= len) {
        const POINT p = PosOf(cp);
        pt->x = p.x;
        pt->y = p.y;
      }
      return true;
    }
    case EM_CHARFROMPOS: {
      const auto* pt = reinterpret_cast<const POINTL*>(lp);
      // A null point answers 0.
      res = pt ? CharFromPoint(POINT{pt->x, pt->y}) : 0;
      return true;
    }
    default: return false;
  }
}

namespace {

// Copies [from, to) of the text and a terminator; answers the characters copied.
LRESULT CopyOut(const std::u16string& text, long from, long to, WCHAR* out) {
  // A reversed range gives n = 0, so only the terminator is written. The output needs room for n +
  // 1 characters.
  const long n = std::max(0L, to - from);
  std::copy_n(text.data() + from, n, out);
  out[n] = 0;
  return n;
}

}  // namespace

bool TextServices::SelectionMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res) {
  const long len = doc_.Length();
  // A start of -1 takes the selection away, the caret staying, unless the end is -1 too: then the caret goes
  // to the end of the text. An end of -1 is the end of the text.
  auto select = [&](long from, long to) {
    if (from < 0 && to >= 0) Select(doc_.Caret(), doc_.Caret());
    else Select(from < 0 ? len : from, to < 0 ? len : to);
    // res answers the caret where Select left it.
    res = doc_.Caret();
  };
  switch (msg) {
    case EM_EXGETSEL:
      // The range is given as min and max, whichever way the selection was made.
      if (auto* cr = reinterpret_cast<CHARRANGE*>(lp)) *cr = CHARRANGE{static_cast<LONG>(doc_.SelMin()), static_cast<LONG>(doc_.SelMax())};
      return true;
    case EM_EXSETSEL:
      if (const auto* cr = reinterpret_cast<const CHARRANGE*>(lp)) select(cr->cpMin, cr->cpMax);
      return true;
    case EM_GETSEL:
      if (auto* start = reinterpret_cast<DWORD*>(wp)) *start = static_cast<DWORD>(doc_.SelMin());
      if (auto* end = reinterpret_cast<DWORD*>(lp)) *end = static_cast<DWORD>(doc_.SelMax());
      // The packed answer has two 16-bit halves, so each is capped at 0xFFFF; the full values go
      // through the DWORD pointers. A selection 10..70000 answers low 10 and high 0xFFFF.
      res = MAKELONG(std::min(doc_.SelMin(), 0xFFFFL), std::min(doc_.SelMax(), 0xFFFFL));
      return true;
    case EM_SETSEL: select(static_cast<long>(wp), static_cast<long>(lp)); return true;
    case EM_GETSELTEXT:
      if (auto* out = reinterpret_cast<WCHAR*>(lp)) res = CopyOut(doc_.Text(), doc_.SelMin(), doc_.SelMax(), out);
      return true;
    case EM_SELECTIONTYPE: {
      const long n = doc_.SelMax() - doc_.SelMin();
      // One selected character is SEL_TEXT alone; two or more add SEL_MULTICHAR.
      res = n == 0 ? SEL_EMPTY : (SEL_TEXT | (n > 1 ? SEL_MULTICHAR : 0));
      return true;
    }
    case EM_HIDESELECTION:
      selectionHidden_ = wp != 0;
      // Everything is repainted, since the flag changes how the selection is drawn.
      InvalidateAll();
      return true;
    case EM_GETTEXTRANGE: {
      auto* tr = reinterpret_cast<TEXTRANGEW*>(lp);
      if (!tr || !tr->lpstrText) return true;
      const long from = tr->chrg.cpMin;
      // A negative cpMax means the end of the text; a larger cpMax is cut to len.
      const long to = tr->chrg.cpMax < 0 ? len : std::min<long>(tr->chrg.cpMax, len);
      // A negative start, or a start after the end, writes only a terminator and answers 0.
      res = from < 0 || from > to ? CopyOut(doc_.Text(), 0, 0, tr->lpstrText)
                                  : CopyOut(doc_.Text(), from, to, tr->lpstrText);
      return true;
    }
    default: return false;
  }
}

bool TextServices::EditMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res) {
  switch (msg) {
    case EM_REPLACESEL: {
      // The program's own change: read-only does not stop it.
      const auto* text = reinterpret_cast<const WCHAR*>(lp);
      // A null text deletes the selection. A nonzero wp records the change as an undo step; 0
      // records none.
      Replace(doc_.SelMin(), doc_.SelMax(), text ? std::u16string_view(text) : std::u16string_view(),
              wp ? UndoKind::Step : UndoKind::None);
      return true;
    }
    case WM_COPY: Copy(); return true;
    case WM_CUT: Cut(); return true;
    case WM_PASTE: Paste(); return true;
    case WM_CLEAR:
      // Unlike EM_REPLACESEL, this respects read-only and does nothing without a selection.
      if (Editable() && doc_.HasSelection()) Replace(doc_.SelMin(), doc_.SelMax(), {}, UndoKind::Step);
      return true;
    case WM_UNDO:
    case EM_UNDO: res = UndoOrRedo(false); return true;
    case EM_REDO: res = UndoOrRedo(true); return true;
    case EM_CANUNDO: res = doc_.CanUndo(); return true;
    case EM_CANREDO: res = doc_.CanRedo(); return true;
    case EM_EMPTYUNDOBUFFER: doc_.EmptyUndo(); return true;
    case EM_SETUNDOLIMIT: res = static_cast<LRESULT>(doc_.SetUndoLimit(wp)); return true;
    case EM_STOPGROUPTYPING: doc_.StopGrouping(); return true;
    case EM_GETMODIFY: res = modified_ ? 1 : 0; return true;
    case EM_SETMODIFY: modified_ = wp != 0; return true;
    default: return false;
  }
}

bool TextServices::ViewMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res) {
  switch (msg) {
    case EM_LINESCROLL:
      if (!Multiline()) return true;
      // wp counts columns as the advance of 'x', at least 1 so that a zero advance still scrolls.
      // lp counts lines of LineHeight. A single-line text ignores the message and answers 0.
      ScrollTo(scrollX_ + static_cast<int>(wp) * std::max(1, font_.Of(U'x')),
               scrollY_ + static_cast<int>(lp) * LineHeight());
      res = TRUE;
      return true;
    case EM_SCROLLCARET: ScrollToCaret(); return true;
    case EM_GETZOOM:
      if (auto* num = reinterpret_cast<int*>(wp)) *num = zoomNum_;
      if (auto* den = reinterpret_cast<int*>(lp)) *den = zoomDen_;
      res = TRUE;
      return true;
    case EM_SETZOOM: {
      const long long num = static_cast<long long>(wp), den = static_cast<long long>(lp);
      // 0/0 turns zoom off; otherwise the ratio must lie between 1/64 and 64.
      const bool off = num == 0 && den == 0;
      // The values are taken as long long, so num * 64 and den * 64 do not overflow. 1/64 and 64/1
      // pass; 1/65 fails, since 64 < 65.
      if (!off && (num <= 0 || den <= 0 || num * 64 < den || num > den * 64)) return res = FALSE, true;
      SetZoom(static_cast<int>(num), static_cast<int>(den));
      res = TRUE;
      return true;
    }
    case EM_GETEVENTMASK: res = eventMask_; return true;
    case EM_SETEVENTMASK:
      // The answer is the previous mask.
      res = eventMask_;
      eventMask_ = static_cast<DWORD>(lp);
      return true;
    case EM_GETLANGOPTIONS: res = langOptions_; return true;
    case EM_SETLANGOPTIONS:
      langOptions_ = static_cast<DWORD>(lp);
      res = TRUE;
      return true;
    case EM_GETAUTOURLDETECT: res = autoUrl_; return true;
    case EM_AUTOURLDETECT: autoUrl_ = wp != 0; return true;
    default: return false;
  }
}

bool TextServices::FormatMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res) {
  switch (msg) {
    // A null structure answers 0 without reaching the getter or setter.
    case EM_GETCHARFORMAT: res = lp ? GetCharFormat(wp, reinterpret_cast<void*>(lp)) : 0; return true;
    case EM_SETCHARFORMAT: res = lp ? SetCharFormat(wp, reinterpret_cast<const void*>(lp)) : 0; return true;
    case EM_GETPARAFORMAT: res = lp ? GetParaFormat(reinterpret_cast<void*>(lp)) : 0; return true;
    case EM_SETPARAFORMAT: res = lp ? SetParaFormat(reinterpret_cast<const void*>(lp)) : 0; return true;
    default: return false;
  }
}

bool TextServices::TransferMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res) {
  switch (msg) {
    case EM_STREAMIN: res = StreamIn(wp, reinterpret_cast<EDITSTREAM*>(lp)); return true;
    case EM_STREAMOUT: res = StreamOut(wp, reinterpret_cast<EDITSTREAM*>(lp)); return true;
    case EM_GETTEXTEX: res = GetTextEx(reinterpret_cast<const GETTEXTEX*>(wp), reinterpret_cast<void*>(lp)); return true;
    case EM_GETTEXTLENGTHEX: res = GetTextLengthEx(reinterpret_cast<const GETTEXTLENGTHEX*>(wp)); return true;
    default: return false;
  }
}

}  // namespace plat::richedit
