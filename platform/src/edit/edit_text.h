// The text of a single-line edit control: CP1252 characters, the caret and the selection anchor, the character
// limit of typing and pasting, and the one-step undo of the system's edit control (undo again redoes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat::edit {

class EditText {
 public:
  const std::string& Text() const { return text_; }
  size_t Caret() const { return caret_; }
  size_t Anchor() const { return anchor_; }
  size_t SelStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
  size_t SelEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
  bool HasSelection() const { return caret_ != anchor_; }
  std::string Selected() const { return text_.substr(SelStart(), SelEnd() - SelStart()); }

  size_t Limit() const { return limit_; }
  void SetLimit(size_t limit) { limit_ = limit; }

  // Replaces the whole text, beyond the limit if need be; the caret goes to the start and undo is forgotten.
  void SetText(std::string_view text);
  // The selection as EM_SETSEL gives it: a negative start removes it, a negative end means the end of the text;
  // the caret goes to `end`.
  void SetSel(long start, long end);
  void MoveCaret(size_t pos, bool extend);
  void SelectAll() { SetSel(0, -1); }

  // Replaces the selection with as much of `text` as the limit lets in. Typed characters that follow one
  // another make one undo step. False when nothing changed.
  bool Replace(std::string_view text, bool typing);
  // Backspace and Delete: the selection, or the character before / after the caret.
  bool DeleteBack();
  bool DeleteForward();

  bool CanUndo() const { return canUndo_; }
  bool Undo();
  void EmptyUndo() { canUndo_ = false; typing_ = false; }
  // Caret moves and selections end a run of typing.
  void EndTyping() { typing_ = false; }

  // Word boundaries for Ctrl+arrows and double clicks: words are runs of non-blank characters.
  size_t WordLeft(size_t pos) const;
  size_t WordRight(size_t pos) const;

 private:
  struct Snapshot {
    std::string text;
    size_t caret = 0, anchor = 0;
  };
  void Remember();

  std::string text_;
  size_t caret_ = 0, anchor_ = 0;
  size_t limit_ = 30000;
  Snapshot undo_;
  bool canUndo_ = false;
  bool typing_ = false;
};

}  // namespace plat::edit
