// The text of the layer's text services: UTF-16 characters whose paragraphs end with CR, the selection (anchor
// and caret) and the undo and redo stacks. Typing that follows on makes one undo step, and so do runs of
// Backspace or Delete; the undo stack keeps at most its limit of steps.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace plat::richedit {

// The two halves of a surrogate pair.
inline bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// Paragraph ends as CR LF, as plain text outside the text services has them.
std::u16string WithCrLf(std::u16string_view text);

// A replacement of `removed` characters at `pos` by `inserted` characters.
struct Change {
  long pos = 0;
  long removed = 0;
  long inserted = 0;
};

// How a replacement is remembered: not at all (it also forgets every earlier step, whose positions it would
// falsify), as a step of its own, or as part of a run of typing or deleting.
enum class UndoKind { None, Step, Typing, Backspace, Delete };

class TextDoc {
 public:
  static constexpr size_t kDefaultUndoLimit = 100;

  const std::u16string& Text() const { return text_; }
  long Length() const { return static_cast<long>(text_.size()); }
  long Caret() const { return caret_; }
  long Anchor() const { return anchor_; }
  long SelMin() const { return caret_ < anchor_ ? caret_ : anchor_; }
  long SelMax() const { return caret_ < anchor_ ? anchor_ : caret_; }
  bool HasSelection() const { return caret_ != anchor_; }

  // Replaces the whole text; the caret goes to the start and undo and redo are forgotten.
  void SetText(std::u16string text);
  // Both ends are clamped to the text and kept off the middle of a surrogate pair. Ends a run of typing.
  void SetSel(long anchor, long caret);

  // Replaces [from, to) with `text` and puts the caret after it. Ends are clamped as SetSel clamps them.
  Change Replace(long from, long to, std::u16string_view text, UndoKind kind);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // Each gives the change it made to the text; false when there was nothing to undo or redo.
  bool Undo(Change& change);
  bool Redo(Change& change);
  void EmptyUndo();
  // 0 turns undo off; a smaller limit drops the oldest steps. Answers the limit now in force.
  size_t SetUndoLimit(size_t limit);
  size_t UndoLimit() const { return limit_; }
  // The next typed character starts a new undo step.
  void StopGrouping() { grouping_ = false; }

  // Position helpers: one step left or right over a surrogate pair, and word boundaries for Ctrl+arrows and
  // double clicks (words are runs of characters other than blanks and CR).
  long Prev(long pos) const;
  long Next(long pos) const;
  long WordLeft(long pos) const;
  long WordRight(long pos) const;
  long WordStart(long pos) const;
  long WordEnd(long pos) const;
  long Clamp(long pos) const;

 private:
  struct Step {
    long pos = 0;
    std::u16string removed;
    std::u16string inserted;
    UndoKind kind = UndoKind::Step;
  };
  bool Merge(long from, long to, std::u16string_view text, UndoKind kind);
  void Remember(Step step);
  Change Apply(long pos, long removed, std::u16string_view text);

  std::u16string text_;
  long caret_ = 0, anchor_ = 0;
  std::deque<Step> undo_;
  std::vector<Step> redo_;
  size_t limit_ = kDefaultUndoLimit;
  bool grouping_ = false;
};

}  // namespace plat::richedit
