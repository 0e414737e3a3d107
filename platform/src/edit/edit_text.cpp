/*
 * Keeps a single line of text with a caret and an anchor, the selection lying between them in
 * either order. Every edit goes through Replace, which cuts the insertion to the limit and saves
 * one undo snapshot; consecutive typed characters at the caret share a snapshot because typing_
 * stays set until a move, selection, deletion or undo clears it. Undo swaps the text with the
 * snapshot, so a second Undo redoes.
 */
#include "edit/edit_text.h"

#include <algorithm>
#include <utility>

namespace plat::edit {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void EditText::SetText(std::string_view text) {
  text_.assign(text);
  caret_ = anchor_ = 0;
  EmptyUndo();
}

// A negative start drops the selection at the caret; a negative or too large end means the text's
// end, so SetSel(2, -1) on "hello" gives anchor 2 and caret 5.
void EditText::SetSel(long start, long end) {
  typing_ = false;
  const size_t n = text_.size();
  if (start < 0) {
    anchor_ = caret_;
    return;
  }
  const size_t s = std::min(static_cast<size_t>(start), n);
  const size_t e = end < 0 ? n : std::min(static_cast<size_t>(end), n);
  anchor_ = s;
  caret_ = e;
}

void EditText::MoveCaret(size_t pos, bool extend) {
  typing_ = false;
  caret_ = std::min(pos, text_.size());
  if (!extend) anchor_ = caret_;
}

void EditText::Remember() {
  undo_ = Snapshot{text_, caret_, anchor_};
  canUndo_ = true;
}

bool EditText::Replace(std::string_view text, bool typing) {
  const size_t start = SelStart(), end = SelEnd();
  const size_t kept = text_.size() - (end - start);
  // With limit 10 and 8 characters of which 2 are selected, kept is 6 and room 4, so inserting
  // "abcdef" keeps "abcd".
  const size_t room = limit_ > kept ? limit_ - kept : 0;
  const std::string_view in = text.substr(0, std::min(room, text.size()));
  // Nothing to insert and no selection changes nothing and saves no snapshot, so a character typed
  // at the limit is dropped.
  if (in.empty() && start == end) return false;
  if (!(typing && typing_ && start == end)) Remember();
  typing_ = typing;
  text_.replace(start, end - start, in);
  caret_ = anchor_ = start + in.size();
  return true;
}

bool EditText::DeleteBack() {
  if (!HasSelection()) {
    if (caret_ == 0) return false;
    // One character is selected behind the caret and then replaced by nothing.
    anchor_ = caret_ - 1;
  }
  typing_ = false;
  return Replace({}, false);
}

bool EditText::DeleteForward() {
  if (!HasSelection()) {
    if (caret_ >= text_.size()) return false;
    anchor_ = caret_ + 1;
  }
  typing_ = false;
  return Replace({}, false);
}

bool EditText::Undo() {
  if (!canUndo_) return false;
  Snapshot now{text_, caret_, anchor_};
  text_ = std::move(undo_.text);
  caret_ = undo_.caret;
  anchor_ = undo_.anchor;
  undo_ = std::move(now);  // undoing again redoes
  typing_ = false;
  return true;
}

size_t EditText::WordLeft(size_t pos) const {
  pos = std::min(pos, text_.size());
  while (pos > 0 && IsBlank(text_[pos - 1])) --pos;
  while (pos > 0 && !IsBlank(text_[pos - 1])) --pos;
  return pos;
}

size_t EditText::WordRight(size_t pos) const {
  const size_t n = text_.size();
  while (pos < n && !IsBlank(text_[pos])) ++pos;
  while (pos < n && IsBlank(text_[pos])) ++pos;
  return pos;
}

}  // namespace plat::edit
