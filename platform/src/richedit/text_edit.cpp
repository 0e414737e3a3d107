// Changes of the text: the maximum length, line breaks, undo, the clipboard (never for a password), and what
// follows every change: the lines broken again, the repaint, the caret and EN_CHANGE.
#include <algorithm>

#include "plat/richedit.h"
#include "plat/user.h"
#include "richedit/text_services.h"

namespace plat::richedit {

// CR, LF and CR LF each become one CR; a single-line control keeps only the text before the first
// break, so "ab\r\ncd" gives "ab".
std::u16string TextServices::Normalize(std::u16string_view text) const {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (!Multiline()) break;
      out.push_back(u'\r');
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool TextServices::Replace(long from, long to, std::u16string_view text, UndoKind kind) {
  std::u16string in = Normalize(text);
  from = doc_.Clamp(from);
  to = doc_.Clamp(to);
  if (to < from) std::swap(from, to);
  const long long kept = doc_.Length() - (to - from);
  // Room left under the limit once the replaced range is gone: maximum 10, length 8, replacing 2
  // leaves room 4.
  const long long room = std::max(0LL, static_cast<long long>(maxLength_) - kept);
  if (static_cast<long long>(in.size()) > room) {
    size_t n = static_cast<size_t>(room);
    // Cutting just after a high half would leave it alone, so the cut moves back one.
    if (n > 0 && IsHigh(in[n - 1])) --n;
    in.resize(n);
    Notify(EN_MAXTEXT, nullptr);
  }
  // Nothing to insert and nothing to remove: no undo step, no notice, and false.
  if (in.empty() && from == to) return false;
  Changed(doc_.Replace(from, to, in, kind));
  return true;
}

void TextServices::Changed(const Change& change) {
  // The layout is rebuilt around the change first, since the repaint, scrolling and caret below
  // all read its lines.
  const Layout::Touched t = layout_.Update(doc_.Text(), CurrentShape(), change);
  modified_ = true;
  // -1 drops the remembered column used by Up and Down.
  column_ = -1;
  // Lines that kept their number only changed themselves; otherwise everything below moved.
  InvalidateLines(t.first, t.before == t.after ? t.first + t.after - 1 : -1);
  UpdateScrollBars();
  ScrollTo(scrollX_, scrollY_);
  ScrollToCaret();
  PlaceCaret();
  if (eventMask_ & ENM_CHANGE) {
    CHANGENOTIFY cn{CN_TEXTCHANGED, nullptr};
    Notify(EN_CHANGE, &cn);
  }
}

void TextServices::TypeText(std::u16string_view text) {
  // The Typing kind lets consecutive characters merge into one undo step.
  if (Editable()) Replace(doc_.SelMin(), doc_.SelMax(), text, UndoKind::Typing);
}

void TextServices::DeleteBack(bool word) {
  if (!Editable()) return;
  if (doc_.HasSelection()) {
    // Deleting a selection is always a step of its own, never part of a Backspace run.
    Replace(doc_.SelMin(), doc_.SelMax(), {}, UndoKind::Step);
    return;
  }
  const long caret = doc_.Caret();
  if (caret > 0) Replace(word ? doc_.WordLeft(caret) : doc_.Prev(caret), caret, {}, UndoKind::Backspace);
}

void TextServices::DeleteForward(bool word) {
  if (!Editable()) return;
  if (doc_.HasSelection()) {
    Replace(doc_.SelMin(), doc_.SelMax(), {}, UndoKind::Step);
    return;
  }
  const long caret = doc_.Caret();
  if (caret < doc_.Length()) Replace(caret, word ? doc_.WordRight(caret) : doc_.Next(caret), {}, UndoKind::Delete);
}

void TextServices::Copy() {
  // A password never leaves the control.
  if (Password() || !doc_.HasSelection()) return;
  // The document keeps lone CRs; the clipboard gets CR LF.
  const std::u16string_view sel(doc_.Text().data() + doc_.SelMin(), static_cast<size_t>(doc_.SelMax() - doc_.SelMin()));
  SetClipboardText(WithCrLf(sel));
}

void TextServices::Cut() {
  if (Password() || !Editable() || !doc_.HasSelection()) return;
  // Copied before Replace, which empties the selection.
  Copy();
  Replace(doc_.SelMin(), doc_.SelMax(), {}, UndoKind::Step);
}

void TextServices::Paste() {
  std::u16string text;
  // Paste goes through Replace, so its line breaks are normalized and the maximum length applies.
  if (Editable() && GetClipboardText(text)) Replace(doc_.SelMin(), doc_.SelMax(), text, UndoKind::Step);
}

bool TextServices::UndoOrRedo(bool redo) {
  Change change;
  if (!(redo ? doc_.Redo(change) : doc_.Undo(change))) return false;
  // Undo and Redo changed the text directly, so the relayout, repaint and EN_CHANGE still have to
  // follow.
  Changed(change);
  return true;
}

}  // namespace plat::richedit
