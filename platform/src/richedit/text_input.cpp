// The keyboard and the mouse: caret moves and selection, typing, line breaks (Enter is taken on its key-down,
// so a host that withholds the key-down keeps the line break out), editing keys, clicks and drags, the wheel
// (Ctrl+wheel zooms) and the focus.
#include <algorithm>

#include "plat/codepage.h"
#include "plat/gdi.h"
#include "plat/kernel.h"
#include "plat/user.h"
#include "richedit/text_services.h"

namespace plat::richedit {
namespace {

// GetKeyState sets the high bit, making the value negative, while the key is down.
bool Down(int vk) { return GetKeyState(vk) < 0; }

// Zoom steps of the wheel, in hundredths.
constexpr int kZoomStep = 10, kZoomMin = 10, kZoomMax = 500;

}  // namespace

// Repaints the lines spanned by the old and new selections together, and only when either was
// non-empty, so a bare caret move repaints nothing.
void TextServices::Select(long anchor, long caret, bool keepColumn) {
  const long oldMin = doc_.SelMin(), oldMax = doc_.SelMax();
  doc_.SetSel(anchor, caret);
  if (!keepColumn) column_ = -1;
  if (oldMin != oldMax || doc_.HasSelection())
    InvalidateLines(layout_.LineOf(std::min(oldMin, doc_.SelMin())), layout_.LineOf(std::max(oldMax, doc_.SelMax())));
  ScrollToCaret();
  PlaceCaret();
}

void TextServices::MoveCaret(long pos, bool extend, bool keepColumn) {
  // Extending keeps the current anchor; otherwise anchor and caret meet at pos.
  Select(extend ? doc_.Anchor() : pos, pos, keepColumn);
}

void TextServices::VerticalMove(int lines, bool extend) {
  const long caret = doc_.Caret();
  const int line = layout_.LineOf(caret);
  const Shape shape = CurrentShape();
  // The column is the caret's x in pixels, alignment included, taken once per run of vertical
  // moves.
  if (column_ < 0) column_ = AlignOffset(line) + layout_.XOf(doc_.Text(), shape, line, caret);
  const int target = std::clamp(line + lines, 0, layout_.Count() - 1);
  const int column = column_;
  MoveCaret(layout_.CharAt(doc_.Text(), shape, target, column - AlignOffset(target)), extend, true);
  // Kept across the move, so Up and then Up again aim at the first x even after passing a shorter
  // line.
  column_ = column;
}

bool TextServices::OnKeyDown(WPARAM vk) {
  const bool shift = Down(VK_SHIFT), ctrl = Down(VK_CONTROL);
  const long caret = doc_.Caret();
  const int line = layout_.LineOf(caret);
  // Lines that fit in the client area, at least 1 so Page Up and Page Down always move.
  const int page = std::max(1, ClientHeight() / LineHeight());
  switch (vk) {
    case VK_LEFT:
      // Without Shift, a selection collapses to its start instead of moving.
      if (!shift && doc_.HasSelection()) MoveCaret(doc_.SelMin(), false);
      else MoveCaret(ctrl ? doc_.WordLeft(caret) : doc_.Prev(caret), shift);
      return true;
    case VK_RIGHT:
      if (!shift && doc_.HasSelection()) MoveCaret(doc_.SelMax(), false);
      else MoveCaret(ctrl ? doc_.WordRight(caret) : doc_.Next(caret), shift);
      return true;
    case VK_UP: if (Multiline()) VerticalMove(-1, shift); return true;
    case VK_DOWN: if (Multiline()) VerticalMove(1, shift); return true;
    case VK_PRIOR:
      if (!Multiline()) return true;
      ScrollTo(scrollX_, scrollY_ - page * LineHeight());
      VerticalMove(-page, shift);
      return true;
    case VK_NEXT:
      if (!Multiline()) return true;
      ScrollTo(scrollX_, scrollY_ + page * LineHeight());
      VerticalMove(page, shift);
      return true;
    case VK_HOME: MoveCaret(ctrl ? 0 : layout_.At(line).start, shift); return true;
    case VK_END:
      // An x far past any line's width gives the last position on the caret's line.
      MoveCaret(ctrl ? doc_.Length() : layout_.CharAt(doc_.Text(), CurrentShape(), line, 0x3FFFFFFF), shift);
      return true;
    case VK_DELETE:
      if (shift) Cut();
      else DeleteForward(ctrl);
      return true;
    case VK_INSERT:
      if (ctrl) Copy();
      else if (shift) Paste();
      return true;
    case VK_RETURN:
      // Left unhandled in a single-line control, so the host still sees Enter.
      if (!Multiline()) return false;
      TypeText(u"\r");
      return true;
    default: break;
  }
  // Letters act as shortcuts only with Ctrl; keys not taken return false to the host.
  if (!ctrl) return false;
  switch (vk) {
    case 'A': Select(0, doc_.Length()); return true;
    case 'C': Copy(); return true;
    case 'X': Cut(); return true;
    case 'V': Paste(); return true;
    // On a read-only control Undo and Redo do nothing, but the key is still taken.
    case 'Z': if (Editable()) UndoOrRedo(false); return true;
    case 'Y': if (Editable()) UndoOrRedo(true); return true;
    default: return false;
  }
}

void TextServices::OnChar(char32_t cp) {
  if (cp == 8) return DeleteBack(false);
  if (cp == 0x7F) return DeleteBack(true);  // Ctrl+Backspace
  // Other control characters (Enter's CR, Ctrl+letters) were keys already.
  if (cp < 0x20 && cp != U'\t') return;
  // Values beyond Unicode and lone surrogate halves are dropped.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
  if (cp < 0x10000) {
    const char16_t c = static_cast<char16_t>(cp);
    TypeText(std::u16string_view(&c, 1));
  } else {
    // Example: U+1F600 less 0x10000 is 0xF600, giving the pair D83D DE00.
    const char16_t pair[2] = {static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                              static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
    TypeText(std::u16string_view(pair, 2));
  }
}

void TextServices::OnButtonDown(POINT pt, bool shift, bool dbl) {
  const long cp = CharFromPoint(pt);
  if (dbl) {
    long a = doc_.WordStart(cp), b = doc_.WordEnd(cp);
    // A click with blanks on both sides gives an empty word, so the one character there is
    // selected instead.
    if (a == b) b = doc_.Next(cp);
    Select(a, b);
    return;
  }
  MoveCaret(cp, shift);
  dragging_ = true;
  // Capture keeps mouse moves coming while the button is held outside the control.
  host_->TxSetCapture(TRUE);
}

void TextServices::OnMouseMove(POINT pt) { MoveCaret(CharFromPoint(pt), true); }

void TextServices::OnWheel(WPARAM wp) {
  const int delta = static_cast<short>(HIWORD(wp));
  if (LOWORD(wp) & MK_CONTROL) {
    // Current zoom in percent, 100 when none is set: 3/2 gives 150, and one notch up makes 160.
    const int now = zoomNum_ > 0 && zoomDen_ > 0 ? MulDiv(zoomNum_, 100, zoomDen_) : 100;
    const int next = std::clamp(now + (delta > 0 ? kZoomStep : -kZoomStep), kZoomMin, kZoomMax);
    SetZoom(next, 100);
    return;
  }
  // Three lines per wheel notch of WHEEL_DELTA; a positive delta scrolls toward the top.
  ScrollTo(scrollX_, scrollY_ - delta * 3 * LineHeight() / WHEEL_DELTA);
}

void TextServices::SetFocused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  if (focused) {
    // A caret one pixel wide and one line high; caretShown_ is false because the new caret starts
    // hidden.
    host_->TxCreateCaret(nullptr, 1, LineHeight());
    caretShown_ = false;
  } else {
    // Losing focus ends the current typing or deleting run, and any drag along with its capture.
    doc_.StopGrouping();
    if (dragging_) host_->TxSetCapture(FALSE);
    dragging_ = false;
  }
  PlaceCaret();
  // A hidden selection shows and hides with the focus.
  if (doc_.HasSelection()) InvalidateAll();
}

bool TextServices::InputMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res) {
  // Coordinates are signed shorts, so positions left of or above the client area stay negative.
  const POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  switch (msg) {
    case WM_KEYDOWN: return OnKeyDown(wp);
    case WM_CHAR:
    // These carry one code-page 1252 byte, widened before use.
    case WM_IME_CHAR: OnChar(Cp1252ToUnicode(static_cast<unsigned char>(wp))); return true;
    case WM_UNICHAR:
      // Asked whether it takes WM_UNICHAR at all.
      if (wp == UNICODE_NOCHAR) res = TRUE;
      else OnChar(static_cast<char32_t>(wp));
      return true;
    case WM_LBUTTONDOWN: OnButtonDown(pt, (wp & MK_SHIFT) != 0, false); return true;
    case WM_LBUTTONDBLCLK: OnButtonDown(pt, false, true); return true;
    case WM_MOUSEMOVE:
      // A release we never saw ends the drag.
      if (dragging_ && !(wp & MK_LBUTTON)) {
        dragging_ = false;
        host_->TxSetCapture(FALSE);
      }
      if (dragging_) OnMouseMove(pt);
      return true;
    case WM_LBUTTONUP:
      if (dragging_) host_->TxSetCapture(FALSE);
      dragging_ = false;
      return true;
    case WM_RBUTTONDOWN:
    // Right clicks are taken and do nothing.
    case WM_RBUTTONUP: return true;
    case WM_MOUSEWHEEL: OnWheel(wp); return true;
    case WM_SETCURSOR: {
      POINT at{};
      GetCursorPos(&at);
      host_->TxScreenToClient(&at);
      // The I-beam shows only over the client area; the message is taken either way.
      if (Inside(client_, at)) host_->TxSetCursor(LoadCursorA(nullptr, IDC_IBEAM), TRUE);
      return true;
    }
    case WM_SETFOCUS: SetFocused(true); return true;
    case WM_KILLFOCUS: SetFocused(false); return true;
    case WM_VSCROLL:
    case WM_HSCROLL: ScrollBy(msg, LOWORD(wp), HIWORD(wp)); return true;
    // False leaves the message to the host.
    default: return false;
  }
}

}  // namespace plat::richedit
