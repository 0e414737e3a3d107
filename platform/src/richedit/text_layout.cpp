/*
 * Keeps the table of display lines for UTF-16 text. A CR splits paragraphs, and each paragraph is
 * wrapped at blanks to Shape::wrap using the advances from Shape::Width; when no blank comes
 * before the overflow, the paragraph is cut inside a word. Build makes the whole table. Update
 * takes the table as it was before a Change and the text as it is after it, breaks again only the
 * paragraphs the change touched, and shifts the starts of the later lines. LineOf, XOf and CharAt
 * map between positions, lines and pixel x, measuring from a line's start. Update keeps the
 * untouched lines, so it needs the same Shape the table was built with.
 */
#include "richedit/text_layout.h"

#include <algorithm>

namespace plat::richedit {
namespace {

// Only space and tab count as blanks: break points and trailing space. CRs never reach the
// breaking, because Break splits paragraphs at them first.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The second half of a pair: it has no advance and nothing breaks before it.
bool Follows(const std::u16string& text, long i, long from) {
  // The test is against from rather than 0, so a low surrogate standing at from is still measured
  // and a line never starts with a skipped character.
  return i > from && IsLow(text[static_cast<size_t>(i)]) && IsHigh(text[static_cast<size_t>(i - 1)]);
}

}  // namespace

// The pair test comes before the mask test, so a masked pair shows one mask character. A masked
// tab takes the mask's advance. Tab example: with tab 48, a tab at x 50 gets 46 and reaches the
// stop at 96; a tab at x 48 gets a full 48.
int Shape::Width(const std::u16string& text, long i, int x) const {
  const char16_t c = text[static_cast<size_t>(i)];
  if (IsLow(c) && i > 0 && IsHigh(text[static_cast<size_t>(i - 1)])) return 0;
  if (mask) return advances->Of(mask);
  if (c == u'\t') return tab > 0 ? tab - x % tab : 0;
  // A high surrogate followed by a low one is decoded to its code point. D83D DE00 gives 0x10000 +
  // (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate falls through and is measured as itself.
  if (IsHigh(c) && static_cast<size_t>(i + 1) < text.size() && IsLow(text[static_cast<size_t>(i + 1)]))
    return advances->Of(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[static_cast<size_t>(i + 1)] - 0xDC00));
  return advances->Of(c);
}

namespace {

char16_t Shown(const Shape& shape, char16_t c) { return shape.mask ? shape.mask : c; }

// The width of [from, to) without its trailing blanks.
int VisibleWidth(const std::u16string& text, const Shape& shape, long from, long to) {
  // visible holds x as it stood after the last shown non-blank. For "ab" of widths 10 and 10
  // followed by two blanks of 5, the answer is 20, not 30.
  int x = 0, visible = 0;
  for (long i = from; i < to; ++i) {
    const char16_t c = text[static_cast<size_t>(i)];
    x += shape.Width(text, i, x);
    if (!IsBlank(Shown(shape, c))) visible = x;
  }
  return visible;
}

// x starts at 0 at from, so tabs are measured as if from began a line; callers pass a line start.
int Extent(const std::u16string& text, const Shape& shape, long from, long to) {
  int x = 0;
  for (long i = from; i < to; ++i) x += shape.Width(text, i, x);
  return x;
}

}  // namespace

void Layout::BreakParagraph(const std::u16string& text, const Shape& shape, long from, long end, bool eop,
                            std::vector<Line>& out) {
  // tail counts the CR into the paragraph's last line, so the lines cover the text with no gaps.
  const long tail = eop ? 1 : 0;
  if (!shape.multiline || shape.wrap <= 0) {
    out.push_back(Line{from, end - from + tail, VisibleWidth(text, shape, from, end), eop});
    return;
  }
  long lineStart = from, breakAt = -1;
  int x = 0;
  for (long i = from; i < end; ++i) {
    const char16_t c = Shown(shape, text[static_cast<size_t>(i)]);
    // Second halves add nothing and never start a line.
    if (Follows(text, i, lineStart)) continue;
    const int w = shape.Width(text, i, x);
    if (IsBlank(c)) {
      // Blanks hang past the edge: they never push a line over.
      x += w;
      // The position after the latest blank is the preferred place to break.
      breakAt = i + 1;
      continue;
    }
    // The test i > lineStart lets a line keep its first character even when that character is
    // wider than wrap, so every line gets at least one character. Example: wrap 100, letters of
    // 20, a blank of 10, "aaa bbb". The second b reaches 110, so [0,4) becomes a line of width 60.
    if (x + w > shape.wrap && i > lineStart) {
      // When no blank has come since lineStart, the word is cut just before i.
      const long at = breakAt > lineStart ? breakAt : i;
      out.push_back(Line{lineStart, at - lineStart, VisibleWidth(text, shape, lineStart, at), false});
      lineStart = at;
      breakAt = -1;
      // x is measured again from the new start, because tabs carried over to the new line change
      // width with their x.
      x = Extent(text, shape, lineStart, i);
    }
    // Width is called again instead of reusing w, since x may just have changed.
    x += shape.Width(text, i, x);
  }
  // An empty paragraph still gives one line: length 1 with its CR, or 0 at the end of the text.
  out.push_back(Line{lineStart, end - lineStart + tail, VisibleWidth(text, shape, lineStart, end), eop});
}

void Layout::Break(const std::u16string& text, const Shape& shape, long from, long to, bool last,
                   std::vector<Line>& out) {
  // before lets the final check see whether this call appended any line.
  const size_t before = out.size();
  long p = from;
  while (p < to) {
    // find searches beyond to, so its result is checked against to.
    const size_t cr = text.find(u'\r', static_cast<size_t>(p));
    if (cr != std::u16string::npos && static_cast<long>(cr) < to) {
      BreakParagraph(text, shape, p, static_cast<long>(cr), true, out);
      p = static_cast<long>(cr) + 1;
    } else {
      BreakParagraph(text, shape, p, to, false, out);
      p = to;
    }
  }
  // After a final CR (or in an empty text) there is one more, empty line: the caret can stand there.
  if (last && (out.size() == before || out.back().eop))
    out.push_back(Line{to, 0, 0, false});
}

void Layout::Build(const std::u16string& text, const Shape& shape) {
  lines_.clear();
  Break(text, shape, 0, static_cast<long>(text.size()), true, lines_);
}

Layout::Touched Layout::Update(const std::u16string& text, const Shape& shape, const Change& change) {
  // lines_ must still describe the text before the change, and text the text after it. first walks
  // back to the start of its paragraph, because an edit can let a word move up onto an earlier
  // line of the same paragraph.
  int first = LineOf(change.pos);
  while (first > 0 && !lines_[static_cast<size_t>(first - 1)].eop) --first;
  // Taking the line of pos + removed reaches into the next paragraph when a CR was deleted, so the
  // joined text is broken as one paragraph. Example: in "a\rb", deleting the CR at 1 gives last =
  // 1 and the new range [0,2), holding "ab". last then walks forward to the paragraph's last line.
  int last = LineOf(change.pos + change.removed);
  while (!lines_[static_cast<size_t>(last)].eop && last + 1 < Count()) ++last;
  const long delta = change.inserted - change.removed;
  const long from = lines_[static_cast<size_t>(first)].start;
  // oldEnd includes the CR of the last line; adding delta gives the same point in the new text.
  const long oldEnd = lines_[static_cast<size_t>(last)].start + lines_[static_cast<size_t>(last)].length;

  std::vector<Line> fresh;
  // Only a range that reaches the end of the table may get the empty line after a final CR.
  Break(text, shape, from, oldEnd + delta, last + 1 == Count(), fresh);
  const auto firstIt = lines_.begin() + first;
  lines_.erase(firstIt, lines_.begin() + last + 1);
  const auto after = lines_.insert(lines_.begin() + first, fresh.begin(), fresh.end()) + static_cast<long>(fresh.size());
  // Lines after the range keep their breaks and only move by delta.
  for (auto it = after; it != lines_.end(); ++it) it->start += delta;
  return Touched{first, last - first + 1, static_cast<int>(fresh.size())};
}

int Layout::LineOf(long cp) const {
  // upper_bound finds the first line starting after cp, so the one before it is the last line with
  // start <= cp. This needs ascending starts, as Break appends them. A cp before every start gives
  // 0.
  const auto it = std::upper_bound(lines_.begin(), lines_.end(), cp,
                                   [](long pos, const Line& line) { return pos < line.start; });
  return it == lines_.begin() ? 0 : static_cast<int>(it - lines_.begin()) - 1;
}

int Layout::MaxWidth() const {
  int w = 0;
  for (const Line& line : lines_) w = std::max(w, line.width);
  return w;
}

int Layout::XOf(const std::u16string& text, const Shape& shape, int line, long cp) const {
  const Line& l = At(line);
  // cp is clamped into the line, so a position beyond it gives the x of End().
  return Extent(text, shape, l.start, std::clamp(cp, l.start, l.End()));
}

long Layout::CharAt(const std::u16string& text, const Shape& shape, int line, int x) const {
  const Line& l = At(line);
  long end = l.End();
  // Past the end of a wrapped line the caret stays before the blank the line was broken after.
  if (!l.eop && line + 1 < Count() && end > l.start && IsBlank(text[static_cast<size_t>(end - 1)])) --end;
  int pos = 0;
  for (long i = l.start; i < end; ++i) {
    if (Follows(text, i, l.start)) continue;
    const int w = shape.Width(text, i, pos);
    // A position is taken when x lies in the left half of its character, with (w+1)/2 rounding up.
    // For width 10, x 4 answers i, while x 5 moves on to the next character.
    if (x < pos + (w + 1) / 2) return i;
    pos += w;
  }
  return end;
}

}  // namespace plat::richedit
