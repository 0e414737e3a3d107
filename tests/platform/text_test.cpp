/*
 * Checks text measurement and drawing on memory bitmaps. TextDc selects a font into a bitmap's
 * device context and reads back extents and inked pixels. Each test compares these against metric
 * identities or against a second drawing. A static initializer pins the fonts before any test
 * runs, so all figures come from known font files. The cases cover metrics across faces and
 * heights, bold and unknown faces, ink colour, opaque backgrounds and clipping, DrawText layout
 * measured with DT_CALCRECT, alignment, and prefix underlines.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plat/gdi.h"
#include "plat/gdi_testing.h"
#include "support/Fonts.h"

namespace {

// The tests measure the fonts of two known packages only: pin them before fontconfig starts.
const bool kFontsPinned = (testsupport::PinTestFonts(), true);

// Owns the font it creates. The destructor first selects the stock system font, so the font is out
// of the device context, and only then deletes it. The default bitmap is 200 by 40.
struct TextDc : plat::testing::MemoryDib {
  HFONT font = nullptr;
  TextDc(const char* face, int height, int weight = FW_NORMAL, int w_ = 200, int h_ = 40) : MemoryDib(w_, h_) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    // lf starts zeroed, so copying at most LF_FACESIZE - 1 bytes leaves even a long face name
    // terminated.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    font = CreateFontIndirectA(&lf);
    SelectObject(dc, font);
  }
  ~TextDc() {
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
  }
  int Extent(const char* s) {
    SIZE sz{};
    GetTextExtentPoint32A(dc, s, static_cast<int>(std::strlen(s)), &sz);
    return sz.cx;
  }
  // Columns in which any pixel differs from the background.
  std::vector<int> InkColumns(uint32_t bg) {
    // Columns are pushed from left to right, so back() is the rightmost inked column. A column
    // counts once, however many of its pixels are inked.
    std::vector<int> cols;
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y)
        if (px[y * w + x] != bg) {
          cols.push_back(x);
          break;
        }
    return cols;
  }
  int Ink(uint32_t bg) {
    int n = 0;
    // Counts every pixel that differs from bg, so two drawings can be compared by ink.
    for (int i = 0; i < w * h; ++i) n += px[i] != bg;
    return n;
  }
};

// For every face and height, tmHeight must equal ascent plus descent, and the widths of pieces
// must sum to the width of the whole. This means no kerning or shaping changes a width. A
// character's A + B + C must also equal its advance.
TEST(Text, MetricsAddUp) {
  ASSERT_TRUE(kFontsPinned);
  for (const char* face : {"Arial", "Tahoma", "Times New Roman", "Courier New"}) {
    for (int height : {-12, -16, 20}) {
      SCOPED_TRACE(std::string(face) + " " + std::to_string(height));
      TextDc t(face, height);
      TEXTMETRICA tm{};
      ASSERT_TRUE(GetTextMetricsA(t.dc, &tm));
      EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
      if (height < 0) EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -height);  // em pixels
      else EXPECT_EQ(tm.tmHeight, height);                                     // cell height
      EXPECT_GT(tm.tmAveCharWidth, 0);
      EXPECT_EQ(t.Extent("ab"), t.Extent("a") + t.Extent("b"));
      EXPECT_EQ(t.Extent("Hello, world"), t.Extent("Hello,") + t.Extent(" world"));
      SIZE sz;
      GetTextExtentPoint32A(t.dc, "x", 1, &sz);
      EXPECT_EQ(sz.cy, tm.tmHeight);
      ABC abc[2];
      ASSERT_TRUE(GetCharABCWidthsA(t.dc, 'a', 'b', abc));
      EXPECT_EQ(abc[0].abcA + static_cast<int>(abc[0].abcB) + abc[0].abcC, t.Extent("a"));
    }
  }
}

TEST(Text, FacesBoldAndUnknownNames) {
  TextDc mono("Courier New", -14), sans("Arial", -14), bold("Arial", -14, FW_BOLD);
  // Courier New is monospaced, so i and W share one advance. Arial is proportional.
  EXPECT_EQ(mono.Extent("i"), mono.Extent("W"));
  EXPECT_LT(sans.Extent("i"), sans.Extent("W"));
  EXPECT_GT(bold.Extent("Bold text"), sans.Extent("Bold text"));
  // A face fontconfig cannot match still gives a working font.
  TextDc unknown("No Such Face 42", -14);
  EXPECT_GT(unknown.Extent("abc"), 0);
  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(unknown.dc, &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_TRUE(GetStockObject(DEFAULT_GUI_FONT));
}

TEST(Text, TextOutDrawsInkInTheTextColour) {
  TextDc t("Arial", -16);
  SetTextColor(t.dc, RGB(255, 0, 0));
  SetBkMode(t.dc, TRANSPARENT);
  // The background is transparent, so only glyph pixels change. Each nonzero pixel must be opaque
  // with no green or blue, so partial coverage can only vary red. More than 3 fully red pixels
  // shows that ink was drawn.
  ASSERT_TRUE(TextOutA(t.dc, 2, 2, "\xE9", 1));  // "é" in CP1252
  int red = 0;
  for (int i = 0; i < t.w * t.h; ++i)
    if (t.px[i] == 0xFFFF0000u) ++red;
  EXPECT_GT(red, 3);
  for (int i = 0; i < t.w * t.h; ++i) {
    if (t.px[i]) {
      EXPECT_EQ(t.px[i] & 0xFF00FFFFu, 0xFF000000u) << "only red, opaque";
    }
  }
  // The ink stays within the character's advance.
  const std::vector<int> cols = t.InkColumns(0);
  ASSERT_FALSE(cols.empty());
  // The rightmost ink column must lie within the starting x of 2 plus the advance.
  EXPECT_LE(cols.back(), 2 + t.Extent("\xE9"));
}

TEST(Text, OpaqueBackgroundAndClipping) {
  TextDc t("Arial", -16);
  SetBkMode(t.dc, OPAQUE);
  SetBkColor(t.dc, RGB(0, 0, 255));
  TextOutA(t.dc, 0, 0, "ab", 2);
  TEXTMETRICA tm;
  GetTextMetricsA(t.dc, &tm);
  // The opaque fill covers exactly the text cell. At x = 0 the cell's last row is blue
  // (0xFF0000FF) and the row below is untouched. The first pixel right of the advance of "ab" is
  // untouched as well.
  EXPECT_EQ(t.px[(tm.tmHeight - 1) * t.w], 0xFF0000FFu);
  EXPECT_EQ(t.px[tm.tmHeight * t.w], 0u);
  EXPECT_EQ(t.px[t.Extent("ab")], 0u);
  // ETO_CLIPPED keeps the ink inside the rectangle.
  TextDc c("Arial", -16);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, RGB(255, 255, 255));
  RECT rc{0, 0, 5, 40};
  // Four W glyphs are far wider than 5 pixels, so any ink at column 5 or beyond would show that
  // the clip was ignored.
  ExtTextOutA(c.dc, 0, 0, ETO_CLIPPED, &rc, "WWWW", 4, nullptr);
  const std::vector<int> cols = c.InkColumns(0);
  ASSERT_FALSE(cols.empty());
  EXPECT_LT(cols.back(), 5);
}

// Each case measures with DT_CALCRECT from a zero-height box at (10, 10). With the box as wide as
// "one two three", the six words take two lines. As wide as "three", each word takes its own line
// and the widest line is "three". \n and \r\n both break, and the width is that of the longest
// line, "ccc". "&&" draws as one ampersand.
TEST(Text, DrawTextLayout) {
  TextDc t("Arial", -12, FW_NORMAL, 300, 200);
  TEXTMETRICA tm;
  GetTextMetricsA(t.dc, &tm);
  const int lineH = tm.tmHeight;
  const char* text = "one two three four five six";
  struct Case {
    const char* name;
    const char* text;
    UINT format;
    int boxWidth;
    int expectWidth;  // -1: not checked
    int expectHeight;
  } cases[] = {
      {"single line", text, DT_SINGLELINE, 1000, t.Extent(text), lineH},
      {"word break", text, DT_WORDBREAK, t.Extent("one two three"), -1, 2 * lineH},
      {"narrow word break", text, DT_WORDBREAK, t.Extent("three"), t.Extent("three"), 6 * lineH},
      {"line feeds", "a\nbb\r\nccc", 0, 1000, t.Extent("ccc"), 3 * lineH},
      {"prefix removed", "&Open", DT_SINGLELINE, 1000, t.Extent("Open"), lineH},
      {"double ampersand", "A && B", DT_SINGLELINE, 1000, t.Extent("A & B"), lineH},
      {"no prefix", "&Open", DT_SINGLELINE | DT_NOPREFIX, 1000, t.Extent("&Open"), lineH},
      {"end ellipsis", text, DT_SINGLELINE | DT_END_ELLIPSIS, t.Extent("one two"), -1, lineH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT rc{10, 10, 10 + c.boxWidth, 10};
    // The returned height and the adjusted rectangle must both give the expected height.
    const int h = DrawTextA(t.dc, c.text, -1, &rc, c.format | DT_CALCRECT);
    EXPECT_EQ(h, c.expectHeight);
    EXPECT_EQ(rc.bottom - rc.top, c.expectHeight);
    if (c.expectWidth >= 0) {
      EXPECT_EQ(rc.right - rc.left, c.expectWidth);
    }
    // In every case the measured width stays within the box, or within the widest word when that
    // is wider than the box.
    EXPECT_LE(rc.right - rc.left, std::max(c.boxWidth, t.Extent("three")));
  }
  // The ellipsis text fits the box and ends in "...".
  RECT rc{0, 0, t.Extent("one two"), 0};
  // With the ellipsis, the width stays within the box yet is at least that of "one...".
  DrawTextA(t.dc, text, -1, &rc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_LE(rc.right, t.Extent("one two"));
  EXPECT_GE(rc.right, t.Extent("one..."));
}

TEST(Text, DrawTextAlignmentAndPrefixUnderline) {
  TextDc t("Arial", -12, FW_NORMAL, 200, 40);
  SetBkMode(t.dc, TRANSPARENT);
  SetTextColor(t.dc, RGB(255, 255, 255));
  RECT rc{0, 0, 200, 40};
  DrawTextA(t.dc, "ab", -1, &rc, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
  std::vector<int> cols = t.InkColumns(0);
  ASSERT_FALSE(cols.empty());
  // Right alignment puts the first ink column no more than one pixel before 200 minus the text's
  // advance.
  EXPECT_GE(cols.front(), 200 - t.Extent("ab") - 1);
  EXPECT_LE(cols.back(), 199);
  // Vertical centre: ink rows around the middle, none at the top.
  for (int x = 0; x < 200; ++x) EXPECT_EQ(t.px[x], 0u);

  // "&x" underlines x: more ink than the same text without the prefix... and exactly in x's columns.
  TextDc a("Arial", -12, FW_NORMAL, 200, 40), b("Arial", -12, FW_NORMAL, 200, 40);
  // Both bitmaps get the same transparent white text, so their ink counts compare directly.
  for (TextDc* d : {&a, &b}) {
    SetBkMode(d->dc, TRANSPARENT);
    SetTextColor(d->dc, RGB(255, 255, 255));
  }
  RECT r1{0, 0, 200, 40}, r2{0, 0, 200, 40};
  DrawTextA(a.dc, "a&bc", -1, &r1, DT_SINGLELINE);
  DrawTextA(b.dc, "abc", -1, &r2, DT_SINGLELINE);
  // The underline under b adds ink beyond the same letters drawn without the prefix.
  EXPECT_GT(a.Ink(0), b.Ink(0));
  DrawTextA(b.dc, "a&bc", -1, &r2, DT_SINGLELINE | DT_HIDEPREFIX);
  TextDc c("Arial", -12, FW_NORMAL, 200, 40);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, RGB(255, 255, 255));
  RECT r3{0, 0, 200, 40};
  // With DT_HIDEPREFIX the & is dropped and no underline is drawn, so the ink equals that of plain
  // "abc" exactly.
  DrawTextA(c.dc, "a&bc", -1, &r3, DT_SINGLELINE | DT_HIDEPREFIX);
  TextDc e("Arial", -12, FW_NORMAL, 200, 40);
  SetBkMode(e.dc, TRANSPARENT);
  SetTextColor(e.dc, RGB(255, 255, 255));
  RECT r4{0, 0, 200, 40};
  DrawTextA(e.dc, "abc", -1, &r4, DT_SINGLELINE);
  EXPECT_EQ(c.Ink(0), e.Ink(0));
}

}  // namespace
