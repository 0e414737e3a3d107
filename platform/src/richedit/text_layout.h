// The line table of the text services: each paragraph broken into lines at blanks to fit the wrap width (a
// word wider than the width is broken between characters), or one line per paragraph without wrap. After an
// edit only the paragraphs it touched are broken again; the lines after them only move.
#pragma once

#include <string>
#include <vector>

#include "richedit/text_doc.h"

namespace plat::richedit {

// The pixel advance of a character in the current font.
class Advances {
 public:
  virtual int Of(char32_t cp) = 0;

 protected:
  ~Advances() = default;
};

// What the breaking depends on besides the text.
struct Shape {
  Advances* advances = nullptr;
  char16_t mask = 0;   // password mode: every character is shown as this one
  int wrap = 0;        // the wrap width; no wrap at 0 or less
  int tab = 48;        // distance between tab stops
  bool multiline = true;

  // The advance of the character at i, x pixels from the line's start: tabs go to the next stop, a
  // surrogate pair is one character and its second half has no advance.
  int Width(const std::u16string& text, long i, int x) const;
};

struct Line {
  long start = 0;
  long length = 0;  // with the CR that ends a paragraph
  int width = 0;    // of the shown characters, trailing blanks and CR left out
  bool eop = false;

  long End() const { return start + length - (eop ? 1 : 0); }  // before the CR
};

class Layout {
 public:
  void Build(const std::u16string& text, const Shape& shape);
  // Breaks again the paragraphs a change touched, given the text after it. Answers the lines that were
  // broken again: the first one's index, and how many there were before and after.
  struct Touched {
    int first = 0, before = 0, after = 0;
  };
  Touched Update(const std::u16string& text, const Shape& shape, const Change& change);

  int Count() const { return static_cast<int>(lines_.size()); }
  const Line& At(int i) const { return lines_[static_cast<size_t>(i)]; }
  // The line holding a position; a position at a wrap belongs to the line that starts there.
  int LineOf(long cp) const;
  int MaxWidth() const;

  // The x of a position from its line's start, and the position nearest to an x on a line.
  int XOf(const std::u16string& text, const Shape& shape, int line, long cp) const;
  long CharAt(const std::u16string& text, const Shape& shape, int line, int x) const;

 private:
  // Appends the lines of [from, to): whole paragraphs, to ending at a CR or at the end of the text. `last`:
  // these are the table's last lines, so the empty line after a final CR belongs to them.
  static void Break(const std::u16string& text, const Shape& shape, long from, long to, bool last,
                    std::vector<Line>& out);
  static void BreakParagraph(const std::u16string& text, const Shape& shape, long from, long end, bool eop,
                             std::vector<Line>& out);

  std::vector<Line> lines_{Line{}};
};

}  // namespace plat::richedit
