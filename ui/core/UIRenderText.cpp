// Render engine: plain, translucent and markup text.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/TraceFunc.h"
#include "ui/core/UIRender.h"
#include "ui/core/UIRenderInternal.h"

namespace SkyvaneLib {

using namespace render_internal;

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Text

void CRenderEngine::DrawTextA(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const char* pstrText, DWORD dwTextColor,
                              int iFont, UINT uStyle) {
  if (!hDC || !pManager || !pstrText) return;
  SetBkMode(hDC, TRANSPARENT);
  SetTextColor(hDC, ToColorRef(dwTextColor));
  // The font is selected only for this call and put back afterwards. DT_NOPREFIX is always added,
  // so an ampersand prints as itself instead of underlining the next character.
  HGDIOBJ hOldFont = SelectObject(hDC, pManager->GetFont(iFont));
  ::DrawTextA(hDC, pstrText, -1, &rc, uStyle | DT_NOPREFIX);
  SelectObject(hDC, hOldFont);
}

// Draws translucent text by copying the pixels under rc into a memory DIB, writing the text onto
// that copy, and blending the copy back with a constant alpha. Because the copy's background
// equals the destination, only the text pixels visibly change.
void CRenderEngine::DrawAlphaText(HDC hDC, RECT& rc, BYTE uAlpha, CStdString sText, DWORD dwTextColor, HFONT hFont) {
  if (!hDC) return;
  const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  HDC hMemDC = CreateCompatibleDC(hDC);
  if (!hMemDC) return;
  // CreateDib32 returns null when the width or height is 0 or less, so an empty rect frees the
  // memory DC and returns here.
  HBITMAP hDib = CreateDib32(hDC, cx, cy, true, nullptr);
  if (!hDib) {
    DeleteDC(hMemDC);
    return;
  }
  HGDIOBJ hOldBmp = SelectObject(hMemDC, hDib);
  // Without this copy the DIB's background would be blended over the destination too, darkening
  // the whole rect instead of only the text.
  BitBlt(hMemDC, 0, 0, cx, cy, hDC, rc.left, rc.top, SRCCOPY);
  HGDIOBJ hOldFont = SelectObject(hMemDC, hFont);
  SetBkMode(hMemDC, TRANSPARENT);
  SetTextColor(hMemDC, dwTextColor);
  RECT rcText = {0, 0, cx, cy};
  ::DrawTextA(hMemDC, sText.GetData(), -1, &rcText, DT_SINGLELINE | DT_VCENTER);
  // AlphaFormat is 0, so uAlpha applies to every pixel alike: at 128 each pixel ends up about half
  // text colour and half what was under it.
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, uAlpha, 0};
  BlendFunction()(hDC, rc.left, rc.top, cx, cy, hMemDC, 0, 0, cx, cy, bf);
  // The font and bitmap are deselected before deletion, because a bitmap still selected into a DC
  // cannot be deleted.
  SelectObject(hMemDC, hOldFont);
  SelectObject(hMemDC, hOldBmp);
  DeleteObject(hDib);
  DeleteDC(hMemDC);
}

// Makes plain text safe for DrawHtmlText: '<' becomes "{<}" and '{' becomes "<{>", which EscapeAt
// turns back into one character. For example, "a<b" gives "a{<}b". Closing brackets are left alone
// because outside a tag the layout prints them as text.
CStdString CRenderEngine::EscapeHtmlText(const char* pstrText) {
  CStdString sOut;
  if (!pstrText) return sOut;
  for (const char* p = pstrText; *p; p++) {
    if (*p == '<')
      sOut += "{<}";
    else if (*p == '{')
      sOut += "<{>";
    else
      sOut += *p;
  }
  return sOut;
}

namespace {

inline bool IsOpenBracket(char c) { return c == '<' || c == '{'; }
inline bool IsCloseBracket(char c) { return c == '>' || c == '}'; }
// Only lowercase letters name tags, so "<B>" is printed as text rather than read as a tag.
inline bool IsTagLetter(char c) { return c >= 'a' && c <= 'z'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A letter of Windows-1252, accented ones included: a line is never broken inside a word such as "éditeur".
inline bool IsWordLetter(char c) {
  // Digits and punctuation are not word letters, so a word break may fall right after any of them.
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x80) return IsAsciiLetter(c);
  switch (u) {
    case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F: case 0xAA: case 0xB5: case 0xBA:
      return true;
    default:
      return u >= 0xC0 && u != 0xD7 && u != 0xF7;
  }
}

// The character printed by a three-byte escape at p, or 0.
char EscapeAt(const char* p) {
  // The && chain stops at the first mismatch, so a string ending after one or two bytes is never
  // read past its terminator.
  if (p[0] == '<' && (p[1] == '{' || p[1] == '}') && p[2] == '>') return p[1];
  if (p[0] == '{' && (p[1] == '<' || p[1] == '>') && p[2] == '}') return p[1];
  return 0;
}

bool IsOpeningTag(const char* p) {
  // A tag letter must be followed by a space or a closing bracket, so "<bx>" is not a tag. Mixed
  // brackets such as "<b}" still count as one.
  return IsOpenBracket(p[0]) && IsTagLetter(p[1]) && (p[2] == ' ' || IsCloseBracket(p[2]));
}

bool IsClosingTag(const char* p) {
  // Closing tags are exactly four bytes, and the short-circuit keeps a shorter tail from being
  // overrun.
  return IsOpenBracket(p[0]) && p[1] == '/' && IsTagLetter(p[2]) && IsCloseBracket(p[3]);
}

// Where a raw section ends: the closing r tag in either bracket style, a line feed or the end.
const char* RawRunEnd(const char* p) {
  while (*p && *p != '\n') {
    // With "ab</r>cd" the loop returns the pointer to '<', leaving "ab" as the raw run.
    if (IsOpenBracket(p[0]) && p[1] == '/' && p[2] == 'r' && IsCloseBracket(p[3])) return p;
    p++;
  }
  return p;
}

// Reads one decimal argument and leaves p after it. With no arguments left it returns def, but
// with a word that is not a number it skips that word and returns 0. For example, "12 bold"
// returns 12 and leaves p at " bold".
int ReadInt(const char*& p, int def) {
  while (*p == ' ') p++;
  if (*p == '\0' || IsCloseBracket(*p)) return def;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  if (end == p) {
    while (*p && *p != ' ' && !IsCloseBracket(*p)) p++;
    return 0;
  }
  p = end;
  return static_cast<int>(v);
}

// Returns the next space-separated word and leaves p on the space or bracket that ends it.
CStdString ReadWord(const char*& p) {
  while (*p == ' ') p++;
  const char* start = p;
  while (*p && *p != ' ' && !IsCloseBracket(*p)) p++;
  return CStdString(start, static_cast<int>(p - start));
}

// The state that both passes over a line share and that is put back before the drawing pass.
struct HtmlState {
  const char* p = nullptr;
  std::vector<TFontInfo*> fonts;
  std::vector<DWORD> colors;
  std::vector<int> indents;
  bool inRaw = false;
  bool inLink = false;
  bool inSelected = false;
  int linkIndex = 0;
  POINT linkStart = {0, 0};
};

// Lays out markup line by line, optionally drawing it, and collects link rectangles. capacity_ is
// 0 unless both link arrays are given, so without them every link write is skipped.
class HtmlLayout {
 public:
  HtmlLayout(HDC hDC, CPaintManagerUI* pManager, const RECT& rc, DWORD dwTextColor, RECT* prcLinks,
             CStdString* sLinks, int nCapacity, UINT uStyle)
      : hDC_(hDC), pm_(pManager), rc_(rc), textColor_(dwTextColor), links_(prcLinks), targets_(sLinks),
        capacity_((prcLinks && sLinks) ? std::max(nCapacity, 0) : 0), style_(uStyle),
        defaultFont_(pManager->GetDefaultFontInfo()) {}

  void Run(const char* pstrText, const CStdString& sHoverLink, bool bHover);
  // The largest image bottom seen, used by DrawHtmlText as a lower bound for the measured height.
  int cyMinHeight = 0;
  // The largest x reached, an absolute coordinate and not a width.
  int cxMaxWidth = 0;
  int y = 0;
  int cyLine = 0;
  int linkCount = 0;

 private:
  TFontInfo* Font() const { return st_.fonts.empty() ? defaultFont_ : st_.fonts.back(); }
  // Metrics are cached in the shared TFontInfo the first time they are needed, with tmHeight 0
  // meaning not yet measured. The font is selected only for the query.
  const TEXTMETRIC& Tm(TFontInfo* f) {
    if (f->tm.tmHeight == 0) {
      HGDIOBJ old = SelectObject(hDC_, f->hFont);
      GetTextMetrics(hDC_, &f->tm);
      SelectObject(hDC_, old);
    }
    return f->tm;
  }
  int Indent() const { return st_.indents.empty() ? 0 : st_.indents.back(); }
  int FontLineHeight() { return Tm(Font()).tmHeight + Tm(Font()).tmExternalLeading; }
  DWORD Color() const { return st_.colors.empty() ? textColor_ : st_.colors.back(); }
  // Needed after the state is restored, because the measuring pass left the DC with the font and
  // colour in effect at the end of the line.
  void ApplyDcState() {
    SelectObject(hDC_, Font()->hFont);
    SetTextColor(hDC_, ToColorRef(Color()));
    SetBkMode(hDC_, (st_.inSelected && drawing_) ? OPAQUE : TRANSPARENT);
  }
  // A null font, one that could not be made, is ignored. Otherwise the line grows to hold the new
  // font plus the current indent.
  void PushFont(TFontInfo* f) {
    if (!f) return;
    st_.fonts.push_back(f);
    SelectObject(hDC_, f->hFont);
    cyLine = std::max(cyLine, Indent() + FontLineHeight());
  }
  void PopFont() {
    if (st_.fonts.empty()) return;  // a closing tag without its opening one
    TFontInfo* leaving = st_.fonts.back();
    // The space's ABC widths are taken while the italic font is still selected. GetCharABCWidths
    // fails on non-TrueType fonts, and then abc stays zero and nothing shifts.
    const bool wasItalic = Tm(leaving).tmItalic != 0;
    ABC abc = {0, 0, 0};
    if (wasItalic) GetCharABCWidths(hDC_, ' ', ' ', &abc);
    st_.fonts.pop_back();
    SelectObject(hDC_, Font()->hFont);
    // Only on leaving italic for upright text x moves by half the space's C width; with abcC of -2
    // that is -1.
    if (wasItalic && Tm(Font()).tmItalic == 0) x_ += abc.abcC / 2;
  }
  void PopColor() {
    // An unmatched closing c leaves the stack empty and falls back to the caller's colour.
    if (!st_.colors.empty()) st_.colors.pop_back();
    SetTextColor(hDC_, ToColorRef(Color()));
  }
  TFontInfo* StyledFont(const char* face, int size, bool bold, bool underline, bool italic) {
    // Looks the font up in the manager and adds it when missing. The result is null only when
    // neither call yields a font.
    HFONT hFont = pm_->GetFont(face, size, bold, underline, italic);
    if (!hFont) {
      UITraceFunc trace("CDialogBuilder::Create");
      UITraceFunc::TraceLine("create font ", face);
      hFont = pm_->AddFont(face, size, bold, underline, italic);
    }
    return hFont ? pm_->GetFontInfo(hFont) : nullptr;
  }
  TFontInfo* Variant(bool bold, bool underline, bool italic) {
    TFontInfo* f = Font();
    // Styles are ORed with the current font's, so b inside i gives bold italic.
    return StyledFont(f->sFontName, f->iSize, f->bBold || bold, f->bUnderline || underline, f->bItalic || italic);
  }
  void Line(bool draw, int cyLineForDrawing);
  bool OpeningTag(const char*& p, int cyLineForDrawing);
  void ClosingTag(char letter);
  void TextRun(const char* start, int length, bool isRunOfRaw, int cyLineForDrawing);
  void CloseLinkRect() {
    if (st_.linkIndex < capacity_) {
      // This bottom is provisional, since Line later sets every rect of the line to the line's
      // full bottom.
      const int bottom = y + FontLineHeight();
      links_[st_.linkIndex] = {st_.linkStart.x, st_.linkStart.y, x_, bottom};
      st_.linkIndex++;
    }
  }

  HDC hDC_;
  CPaintManagerUI* pm_;
  RECT rc_;
  DWORD textColor_;
  RECT* links_;
  CStdString* targets_;
  int capacity_;
  UINT style_;
  TFontInfo* defaultFont_;
  HtmlState st_;
  int x_ = 0;
  bool lineEnd_ = false;
  bool drawing_ = false;
  // Lets Run add one more empty line when the text ends with a line feed.
  bool endedWithFeed_ = false;
  CStdString hoverLink_;
  bool hover_ = false;
};

// Each line is laid out twice: a measuring pass finds the line height from its tallest font or
// image, then the drawing pass replays it so text and images sit on the line's bottom. With
// DT_CALCRECT only the measuring pass runs.
void HtmlLayout::Run(const char* pstrText, const CStdString& sHoverLink, bool bHover) {
  hoverLink_ = sHoverLink;
  hover_ = bHover;
  const bool bDraw = (style_ & DT_CALCRECT) == 0;
  st_.p = pstrText;
  y = rc_.top;
  x_ = rc_.left;
  st_.linkStart = {rc_.left, rc_.top};
  cyLine = FontLineHeight();
  for (;;) {
    const HtmlState saved = st_;
    const int lineStartY = y;
    Line(false, 0);
    const int measured = cyLine;
    const char* after = st_.p;
    if (bDraw) {
      st_ = saved;
      y = lineStartY;
      ApplyDcState();
      // Line only ever grows cyLine, so the drawing pass must start again from the height of the
      // current font.
      cyLine = Indent() + FontLineHeight();
      Line(true, measured);
      st_.p = after;  // both passes end at the same place; this keeps a stuck line from looping
      cyLine = measured;
    }
    const bool progressed = st_.p != saved.p;
    if (style_ & DT_SINGLELINE) break;
    // A text ending in a line feed keeps going once, so the empty last line is counted. "a\n"
    // therefore measures two line heights while "a" measures one.
    if (*st_.p == '\0' && !endedWithFeed_) break;
    if (!progressed) break;
    y += cyLine;
    // When drawing, lines below the rect are not laid out at all.
    if (bDraw && y > rc_.bottom) break;
    cyLine = FontLineHeight() + Indent();
    if (*st_.p == '\0') break;
  }
  linkCount = st_.linkIndex;
}

// Consumes text from st_.p until a line feed, the right edge, or a tag or run that sets lineEnd_.
void HtmlLayout::Line(bool draw, int cyLineForDrawing) {
  drawing_ = draw;
  // Selected text gets the opaque background, the colour DrawHtmlText sets, only while drawing.
  SetBkMode(hDC_, (st_.inSelected && drawing_) ? OPAQUE : TRANSPARENT);
  x_ = rc_.left;
  lineEnd_ = false;
  endedWithFeed_ = false;
  const int firstLinkOfLine = st_.linkIndex;
  // A link still open from the previous line starts its new rect at the left edge of this line.
  if (st_.inLink) st_.linkStart = {rc_.left, y};
  const char*& p = st_.p;
  while (*p != '\0') {
    if (lineEnd_ || x_ >= rc_.right) break;
    if (*p == '\n') {
      p++;
      endedWithFeed_ = true;
      break;
    }
    if (st_.inRaw) {
      const char* end = RawRunEnd(p);
      // end equals p at a closing r tag, a feed or the end. Only the tag is skipped here; the loop
      // handles the other two cases.
      if (end == p) {
        if (IsOpenBracket(*p)) {
          p += 4;  // the closing r tag
          st_.inRaw = false;
        }
        continue;
      }
      TextRun(p, static_cast<int>(end - p), true, cyLineForDrawing);
      continue;
    }
    if (IsOpenBracket(*p)) {
      // The character is printed from a local buffer, so TextRun advances p by one at most. p then
      // stays put when nothing fitted, leaving the escape for the next line.
      if (const char ch = EscapeAt(p)) {
        const char one[2] = {ch, '\0'};
        const char* before = p;
        TextRun(one, 1, false, cyLineForDrawing);
        // TextRun advanced over the one character; an escape is three bytes.
        if (p != before) p = before + 3;
        continue;
      }
      if (IsClosingTag(p)) {
        ClosingTag(p[2]);
        p += 4;
        continue;
      }
      if (IsOpeningTag(p)) {
        if (!OpeningTag(p, cyLineForDrawing)) break;  // an image that goes to the next line
        continue;
      }
      // This bracket is not a tag, so it is printed alone.
      TextRun(p, 1, false, cyLineForDrawing);  // a bracket that is no tag
      continue;
    }
    if (*p == ' ') {
      TextRun(p, 1, false, cyLineForDrawing);
      continue;
    }
    const char* end = p;
    while (*end && !IsOpenBracket(*end) && *end != '\n') end++;
    TextRun(p, static_cast<int>(end - p), false, cyLineForDrawing);
  }
  // Links still open at the end of the line take the part on this line and continue on the next.
  if (st_.inLink && st_.linkIndex < capacity_) {
    // The part on this line is clipped to the right edge, and the next slot takes the same target.
    // A link wrapped over two lines thus gives two rects with one target.
    links_[st_.linkIndex] = {st_.linkStart.x, st_.linkStart.y, std::min<LONG>(x_, rc_.right), y + FontLineHeight()};
    st_.linkIndex++;
    if (st_.linkIndex < capacity_) targets_[st_.linkIndex] = targets_[st_.linkIndex - 1];
  }
  // Every link rect of the line spans the full line height, so its hit area covers the tallest
  // item on the line.
  for (int i = firstLinkOfLine; i < st_.linkIndex && i < capacity_; i++) links_[i].bottom = y + cyLine;
}

void HtmlLayout::TextRun(const char* start, int length, bool isRunOfRaw, int cyLineForDrawing) {
  const char*& p = st_.p;
  int cch = length;
  SIZE sz = {0, 0};
  int fit = 0;
  // fit receives how many characters fit in the room left on the line.
  GetTextExtentExPoint(hDC_, start, length, std::max<int>(rc_.right - x_, 0), &fit, nullptr, &sz);
  bool cut = false;
  if (x_ + sz.cx > rc_.right) {
    cut = true;
    cch = fit;
    // This backs up to just after the last non-letter. With "hello world" and room for 8
    // characters, fit is 8, the space at index 5 gives 6, and "hello " is kept. A run with no
    // non-letter is cut at fit, inside the word.
    if (style_ & DT_WORDBREAK) {
      int lastWordEnd = 0;
      for (int i = 1; i <= cch; i++)
        if (!IsWordLetter(start[i - 1])) lastWordEnd = i;
      if (lastWordEnd > 0) cch = lastWordEnd;
    }
    // Two characters are dropped to make room for the "...".
    if (style_ & DT_END_ELLIPSIS) cch -= (cch >= 2 ? 2 : (cch >= 1 ? 1 : 0));
    if (cch == 0 && x_ == rc_.left) cch = 1;  // never a line without progress
    GetTextExtentPoint32(hDC_, start, cch, &sz);
    lineEnd_ = true;
  }
  if (drawing_ && cch > 0) {
    const TEXTMETRIC& tm = Tm(Font());
    // Bottom-aligns text in the measured line. With a 32-pixel line and a 16-pixel font, the text
    // top is y + 16.
    const int top = y + cyLineForDrawing - tm.tmHeight - tm.tmExternalLeading;
    TextOut(hDC_, x_, top, start, cch);
    if (cut && (style_ & DT_END_ELLIPSIS)) TextOut(hDC_, x_ + sz.cx, y, "...", 3);
  }
  if (cut && (style_ & DT_END_ELLIPSIS))
    x_ = rc_.right;
  else
    x_ += sz.cx;
  cxMaxWidth = std::max(cxMaxWidth, x_);
  // p moves only for text read from the source. When cch is 0 it stays put and lineEnd_ sends the
  // run to the next line.
  if (start == p) p += cch;
  else if (cch > 0) p += 1;  // an escape or a one-character run printed from elsewhere
  (void)isRunOfRaw;
}

// Reads the tag letter and the arguments up to the closing bracket. For example, "<f Arial 12
// bold>" gives face Arial, size 12, bold, and "<f 3>" gives font index 3.
bool HtmlLayout::OpeningTag(const char*& p, int cyLineForDrawing) {
  const char* const tagStart = p;
  const char letter = p[1];
  const char* a = p + 2;
  if (*a == ' ') a++;
  const char* argsStart = a;
  const char* close = a;
  while (*close && !IsCloseBracket(*close)) close++;
  const CStdString args(argsStart, static_cast<int>(close - argsStart));
  // An unterminated tag ends the text.
  const char* next = *close ? close + 1 : close;
  const char* q = args.GetData();
  switch (letter) {
    case 'a': {
      CStdString target = args;
      // The target goes into the slot that the rect for this link will fill.
      if (st_.linkIndex < capacity_) targets_[st_.linkIndex] = target;
      const bool hovered = hover_ && target == hoverLink_;
      st_.colors.push_back(hovered ? pm_->GetDefaultLinkHoverFontColor() : pm_->GetDefaultLinkFontColor());
      SetTextColor(hDC_, ToColorRef(Color()));
      if (!Font()->bUnderline) PushFont(Variant(false, true, false));
      st_.inLink = true;
      st_.linkStart = {x_, y};
      break;
    }
    case 'b':
      if (!Font()->bBold) PushFont(Variant(true, false, false));
      break;
    case 'c': {
      // "<c #FF0000>" gives 0xFF0000, drawn as red. A value strtoul cannot read gives 0, which is
      // black.
      if (*q == '#') q++;
      st_.colors.push_back(static_cast<DWORD>(std::strtoul(q, nullptr, 16)));
      SetTextColor(hDC_, ToColorRef(Color()));
      break;
    }
    case 'f': {
      while (*q == ' ') q++;
      if (*q >= '0' && *q <= '9') {
        PushFont(pm_->GetFontInfo(std::atoi(q)));
      } else {
        CStdString face = ReadWord(q);
        // The size is 10 when it is omitted.
        int size = ReadInt(q, 10);
        CStdString styles(q);
        styles.MakeLower();
        PushFont(StyledFont(face, size, styles.Find("bold") >= 0, styles.Find("underline") >= 0,
                            styles.Find("italic") >= 0));
      }
      break;
    }
    case 'i': {
      while (*q == ' ') q++;
      if (*q == '\0') {
        if (!Font()->bItalic) PushFont(Variant(false, false, true));
        break;
      }
      CStdString name = ReadWord(q);
      // "<i name 4 2>" splits the image into 4 frames and shows frame 2. For a 64-pixel-wide image
      // w is 16 and the part is x 32 to 48.
      int frames = ReadInt(q, 1);
      if (frames < 1) frames = 1;
      int frame = ReadInt(q, 0);
      if (frame < 0 || frame >= frames) frame = 0;
      const TImageInfo* img = pm_->GetImageEx(name, nullptr, 0);
      if (!img) break;
      int w = img->nX;
      if (frames > 1) w /= frames;
      const int h = img->nY;
      // An image that does not fit is still placed when it starts the line or the text is
      // single-line, so the layout always progresses.
      if (x_ + w <= rc_.right || x_ == rc_.left || (style_ & DT_SINGLELINE)) {
        if (drawing_) {
          RECT rcImage = {x_, y + cyLineForDrawing - h, x_ + w, y + cyLineForDrawing};
          // A shorter image is centred in the line: with a 30-pixel line and h of 20, it spans y +
          // 5 to y + 25.
          if (h < cyLineForDrawing) {
            rcImage.bottom -= (cyLineForDrawing - h) / 2;
            rcImage.top = rcImage.bottom - h;
          }
          const RECT rcBmpPart = {frame * w, 0, (frame + 1) * w, h};
          const RECT rcCorner = {0, 0, 0, 0};
          CRenderEngine::DrawImage(hDC_, img->hBitmap, rcImage, rcImage, rcBmpPart, rcCorner, img->alphaChannel, 255,
                                   1);
        }
        cyLine = std::max(cyLine, h);
        x_ += w;
        cxMaxWidth = std::max(cxMaxWidth, x_);
        cyMinHeight = y + h;
      } else {
        lineEnd_ = true;
        // Leaving p on the tag makes the next line read the image again.
        p = tagStart;  // read again at the start of the next line
        return false;
      }
      break;
    }
    case 'n':
      if (!(style_ & DT_SINGLELINE)) lineEnd_ = true;
      break;
    case 'p': {
      if (x_ > rc_.left) lineEnd_ = true;
      // The spacing is added to the line height, not to x: "<p 5>" with a 16-pixel font gives
      // lines at least 21 pixels high.
      const int spacing = ReadInt(q, 0);
      st_.indents.push_back(spacing);
      cyLine = std::max(cyLine, spacing + FontLineHeight());
      break;
    }
    case 'r':
      st_.inRaw = true;
      break;
    case 's':
      st_.inSelected = !st_.inSelected;
      SetBkMode(hDC_, (st_.inSelected && drawing_) ? OPAQUE : TRANSPARENT);
      break;
    case 'u':
      if (!Font()->bUnderline) PushFont(Variant(false, true, false));
      break;
    case 'x':
      x_ += ReadInt(q, 0);
      cxMaxWidth = std::max(cxMaxWidth, x_);
      break;
    case 'y':
      // This sets the line height outright, possibly smaller. Later fonts or images can still grow
      // it.
      cyLine = ReadInt(q, 0);
      break;
    default:
      break;
  }
  p = next;
  return true;
}

void HtmlLayout::ClosingTag(char letter) {
  switch (letter) {
    case 'a':
      // The link's final rect is written only while a link is open.
      if (st_.inLink) CloseLinkRect();
      PopColor();
      st_.inLink = false;
      PopFont();
      break;
    case 'b':
    case 'f':
    case 'i':
    case 'u':
      PopFont();
      break;
    case 'c':
      PopColor();
      break;
    case 'p':
      if (x_ > rc_.left) lineEnd_ = true;
      // Popping the indent lets the line grow to the outer indent plus the font height.
      if (!st_.indents.empty()) st_.indents.pop_back();
      cyLine = std::max(cyLine, Indent() + FontLineHeight());
      break;
    case 's':
      st_.inSelected = !st_.inSelected;
      SetBkMode(hDC_, (st_.inSelected && drawing_) ? OPAQUE : TRANSPARENT);
      break;
    default:
      break;
  }
}

}  // namespace

// Sets the clip, the font and the colours on hDC, aligns single-line text, then runs HtmlLayout.
// On return nLinkRects holds the rects written, and with DT_CALCRECT rc holds the measured bounds.
void CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const char* pstrText,
                                 DWORD dwTextColor, RECT* prcLinks, CStdString* sLinks, int& nLinkRects,
                                 UINT uStyle) {
  if (!hDC || !pManager || !pstrText) return;
  // An empty rect returns before nLinkRects is changed.
  if (rc.left >= rc.right || rc.top >= rc.bottom) return;
  const bool bDraw = (uStyle & DT_CALCRECT) == 0;

  RECT rcClip = {0, 0, 0, 0};
  GetClipBox(hDC, &rcClip);
  // The current clip box is kept as a rectangle region and put back when drawing ends.
  HRGN hOldRgn = CreateRectRgnIndirect(&rcClip);
  HRGN hRgn = CreateRectRgnIndirect(&rc);
  if (bDraw) ExtSelectClipRgn(hDC, hRgn, RGN_AND);

  HGDIOBJ hOldFont = SelectObject(hDC, pManager->GetDefaultFontInfo()->hFont);
  const int iOldBkMode = SetBkMode(hDC, TRANSPARENT);
  const COLORREF clrOldText = SetTextColor(hDC, ToColorRef(dwTextColor));
  // This becomes the background of selected text, which is drawn opaque.
  const COLORREF clrOldBk = SetBkColor(hDC, ToColorRef(pManager->GetDefaultSelectedBkColor()));

  if ((uStyle & DT_SINGLELINE) && bDraw) {
    const UINT aligns[] = {DT_VCENTER, DT_CENTER, DT_RIGHT};
    for (UINT align : aligns) {
      if (!(uStyle & align)) continue;
      // The measuring call has room for any line and passes no link arrays, so nothing is drawn or
      // written. With rc 200 wide and text 80 wide, DT_CENTER moves left by 60 and sets the width
      // to 80.
      RECT rcText = {0, 0, 9999, 100};
      int nLinks = 0;
      DrawHtmlText(hDC, pManager, rcText, pstrText, dwTextColor, nullptr, nullptr, nLinks, uStyle | DT_CALCRECT);
      const LONG width = rcText.right - rcText.left, height = rcText.bottom - rcText.top;
      if (align == DT_VCENTER) {
        rc.top = rc.top + (rc.bottom - rc.top) / 2 - height / 2;
        rc.bottom = rc.top + height;
      } else if (align == DT_CENTER) {
        rc.left = rc.left + (rc.right - rc.left) / 2 - width / 2;
        rc.right = rc.left + width;
      } else {
        rc.left = rc.right - width;
      }
    }
  }

  CStdString sHoverLink;
  bool bHoverLink = false;
  // The rects from the previous call are hit-tested against the mouse, so on input nLinkRects is
  // both the array capacity and the count of valid rects.
  if (prcLinks && sLinks) {
    const POINT ptMouse = pManager->GetMousePos();
    for (int i = 0; !bHoverLink && i < nLinkRects; i++) {
      const RECT& r = prcLinks[i];
      if (ptMouse.x >= r.left && ptMouse.x < r.right && ptMouse.y >= r.top && ptMouse.y < r.bottom) {
        sHoverLink = sLinks[i];
        bHoverLink = true;
      }
    }
  }

  HtmlLayout layout(hDC, pManager, rc, dwTextColor, prcLinks, sLinks, nLinkRects, uStyle);
  layout.Run(pstrText, sHoverLink, bHoverLink);
  nLinkRects = layout.linkCount;

  if (!bDraw) {
    // The bottom is the lower of the last line's bottom and the lowest image. The right is cut
    // back to the farthest x reached.
    rc.bottom = std::max(layout.cyMinHeight, layout.y + layout.cyLine);
    rc.right = std::min<LONG>(rc.right, layout.cxMaxWidth);
  }

  SetBkColor(hDC, clrOldBk);
  SetTextColor(hDC, clrOldText);
  SetBkMode(hDC, iOldBkMode);
  SelectObject(hDC, hOldFont);
  // The clip is restored only when it was changed above.
  if (bDraw) SelectClipRgn(hDC, hOldRgn);
  DeleteObject(hOldRgn);
  DeleteObject(hRgn);
}

}  // namespace SkyvaneLib
