/*
 * Holds the edited text with its selection and undo history, and answers caret positions. Every
 * edit goes through Replace, which records an undo step (or merges into the last one while
 * grouping_ is on) from the text still unchanged, then has Apply rewrite text_ and the caret. Undo
 * and Redo pop one stack, reuse Apply and push onto the other; any new edit empties redo.
 * Positions passed in are clamped so none splits a surrogate pair.
 */
#include "richedit/text_doc.h"

#include <algorithm>
#include <utility>

namespace plat::richedit {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == 0xA0; }

}  // namespace

// Every CR gains an LF after it, so "a\rb" becomes "a\r\nb"; the reserve is only a first guess.
std::u16string WithCrLf(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'\r') out += u"\r\n";
    else out.push_back(c);
  }
  return out;
}

// Example: with "a" followed by a pair at 1 and 2, pos 2 falls back to 1 and pos 5 clamps to 3.
long TextDoc::Clamp(long pos) const {
  pos = std::clamp(pos, 0L, Length());
  // Never between the two halves of a pair.
  if (pos > 0 && pos < Length() && IsLow(text_[pos]) && IsHigh(text_[pos - 1])) --pos;
  return pos;
}

void TextDoc::SetText(std::u16string text) {
  text_ = std::move(text);
  caret_ = anchor_ = 0;
  EmptyUndo();
}

void TextDoc::SetSel(long anchor, long caret) {
  anchor_ = Clamp(anchor);
  caret_ = Clamp(caret);
  grouping_ = false;
}

Change TextDoc::Apply(long pos, long removed, std::u16string_view text) {
  text_.replace(static_cast<size_t>(pos), static_cast<size_t>(removed), text);
  caret_ = anchor_ = pos + static_cast<long>(text.size());
  return Change{pos, removed, static_cast<long>(text.size())};
}

bool TextDoc::Merge(long from, long to, std::u16string_view text, UndoKind kind) {
  if (!grouping_ || undo_.empty() || undo_.back().kind != kind) return false;
  Step& last = undo_.back();
  // Built before Apply changes text_, so it still holds the characters about to go.
  const std::u16string_view gone(text_.data() + from, static_cast<size_t>(to - from));
  switch (kind) {
    case UndoKind::Typing:
      // Typing joins only when it removes nothing and inserts right at the end of the last step's
      // inserted text.
      if (from != to || last.pos + static_cast<long>(last.inserted.size()) != from) return false;
      last.inserted.append(text);
      return true;
    case UndoKind::Backspace:
      // Backspace joins when its range ends where the last step began; the step then starts
      // earlier and its removed text grows at the front, so deleting [4,5) then [3,4) leaves pos 3
      // with both characters.
      if (!text.empty() || to != last.pos) return false;
      last.removed.insert(0, gone);
      last.pos = from;
      return true;
    case UndoKind::Delete:
      // Delete stays put while the following characters shift onto it, so each new one is
      // appended.
      if (!text.empty() || from != last.pos) return false;
      last.removed.append(gone);
      return true;
    default:
      return false;
  }
}

void TextDoc::Remember(Step step) {
  if (limit_ == 0) return;
  undo_.push_back(std::move(step));
  while (undo_.size() > limit_) undo_.pop_front();
}

Change TextDoc::Replace(long from, long to, std::u16string_view text, UndoKind kind) {
  from = Clamp(from);
  to = Clamp(to);
  if (to < from) std::swap(from, to);
  if (kind == UndoKind::None) {
    EmptyUndo();
  } else {
    redo_.clear();
    if (!Merge(from, to, text, kind))
      Remember(Step{from, text_.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)),
                    std::u16string(text), kind});
  }
  // Set after Merge, so the first edit of a run becomes a fresh step and only later ones join it.
  grouping_ = kind == UndoKind::Typing || kind == UndoKind::Backspace || kind == UndoKind::Delete;
  return Apply(from, to - from, text);
}

bool TextDoc::Undo(Change& change) {
  if (undo_.empty()) return false;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  // The inserted length is swapped back for the removed text, leaving the caret after that text.
  change = Apply(step.pos, static_cast<long>(step.inserted.size()), step.removed);
  // The text the step had removed comes back selected.
  anchor_ = step.pos;
  redo_.push_back(std::move(step));
  grouping_ = false;
  return true;
}

bool TextDoc::Redo(Change& change) {
  if (redo_.empty()) return false;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  change = Apply(step.pos, static_cast<long>(step.removed.size()), step.inserted);
  undo_.push_back(std::move(step));
  grouping_ = false;
  return true;
}

void TextDoc::EmptyUndo() {
  undo_.clear();
  redo_.clear();
  grouping_ = false;
}

size_t TextDoc::SetUndoLimit(size_t limit) {
  limit_ = limit;
  while (undo_.size() > limit_) undo_.pop_front();
  if (limit_ == 0) redo_.clear();
  grouping_ = false;
  return limit_;
}

long TextDoc::Prev(long pos) const {
  pos = Clamp(pos);
  if (pos == 0) return 0;
  return Clamp(pos - 1);
}

long TextDoc::Next(long pos) const {
  pos = Clamp(pos);
  if (pos >= Length()) return Length();
  if (IsHigh(text_[pos]) && pos + 1 < Length() && IsLow(text_[pos + 1])) return pos + 2;
  return pos + 1;
}

// Skips blanks left of pos, then the word before them: in "ab  cd" 6 goes to 4 and 4 goes to 0.
long TextDoc::WordLeft(long pos) const {
  pos = Clamp(pos);
  while (pos > 0 && IsBlank(text_[pos - 1])) --pos;
  while (pos > 0 && !IsBlank(text_[pos - 1])) --pos;
  return pos;
}

// Skips to the word's end, then the blanks after it but stops at a CR, so it never crosses a
// paragraph end: in "ab  cd" 0 goes to 4.
long TextDoc::WordRight(long pos) const {
  pos = Clamp(pos);
  const long n = Length();
  while (pos < n && !IsBlank(text_[pos])) ++pos;
  while (pos < n && IsBlank(text_[pos]) && text_[pos] != u'\r') ++pos;
  return pos;
}

long TextDoc::WordStart(long pos) const {
  pos = Clamp(pos);
  while (pos > 0 && !IsBlank(text_[pos - 1])) --pos;
  return pos;
}

long TextDoc::WordEnd(long pos) const {
  pos = Clamp(pos);
  const long n = Length();
  while (pos < n && !IsBlank(text_[pos])) ++pos;
  return pos;
}

}  // namespace plat::richedit
