/*
 * Checks the markup text renderer against plain font measurements. Each case draws or measures
 * markup through CRenderEngine::DrawHtmlText on a 400×200 memory surface, then compares the result
 * with the extent of the equivalent plain string in the default 12-point DejaVu Sans. The fixture
 * helpers supply that plain width, the line height and a DT_CALCRECT measure, so layout
 * expectations are sums of these. Other cases read pixels back from a Surface to check colours,
 * underlines and image frames. Some capture trace output for font creation, and one feeds a mouse
 * move through a windowed manager to check the hovered-link colour.
 */
#include <gtest/gtest.h>

#include <string>

#include "plat/testing.h"
#include "ui/core/UIRender.h"
#include "support/Images.h"
#include "support/SkinFolder.h"
#include "support/Surface.h"
#include "support/TraceCapture.h"

using namespace SkyvaneLib;
using namespace testsupport;

namespace {

class RenderTextTest : public ::testing::Test {
 protected:
  // Every test starts from the same default font, so Extent and LineHeight agree with what
  // DrawHtmlText lays out. ColoursOfTextAndLinks changes the default itself.
  void SetUp() override { pm.SetDefaultFont("DejaVu Sans", 12, false, false, false); }

  // Width of plain text in the default font.
  int Extent(const char* text) {
    // Selects the manager's default font into the surface DC for the measurement, then restores
    // the previous object so later drawing finds the DC as it was.
    HGDIOBJ old = SelectObject(surface.dc(), pm.GetDefaultFontInfo()->hFont);
    SIZE sz = {0, 0};
    GetTextExtentPoint32(surface.dc(), text, static_cast<int>(strlen(text)), &sz);
    SelectObject(surface.dc(), old);
    return sz.cx;
  }
  int LineHeight() {
    const TEXTMETRIC& tm = pm.GetDefaultFontInfo()->tm;
    // The per-line advance the tests expect from the renderer. For example, a two-line measure is
    // expected to end at twice this value.
    return tm.tmHeight + tm.tmExternalLeading;
  }
  RECT Measure(const char* text, RECT rc, UINT style = 0) {
    int n = 0;
    // With DT_CALCRECT the renderer only lays out and shrinks rc to the text bounds, written back
    // into this local copy. n = 0 with null link arrays collects no link rectangles.
    CRenderEngine::DrawHtmlText(surface.dc(), &pm, rc, text, 0xFF000000, nullptr, nullptr, n, style | DT_CALCRECT);
    return rc;
  }

  // ImageFrames writes images here and expects {i} to find them by bare file name.
  SkinFolder dir;
  CPaintManagerUI pm;
  // Tests that read pixels refill this surface before drawing, since earlier draws leave ink on
  // it.
  Surface surface{400, 200};
};

TEST_F(RenderTextTest, MeasuredWidths) {
  const RECT wide = {10, 0, 400, 100};
  // The table covers both escape forms ({<} and {>} for angle brackets, <{> and <}> for braces),
  // raw spans in both bracket styles whose contents print literally, tags with no effect, and a {x
  // 7} skip.
  struct Case {
    const char* markup;
    const char* plain;  // the text whose plain width the markup measures
  } cases[] = {
      {"abc", "abc"},
      {"a<{>b", "a{b"},
      {"a{<}b{>}c<}>", "a<b>c}"},
      {"{r}{b}x{/b}<n>{/r}y", "{b}x{/b}<n>y"},
      {"<r>{c #FF0000}</r>z", "{c #FF0000}z"},
      {"{/b}{/c}{/p}{/f}{/a}abc", "abc"},  // closings without openings do nothing
      {"abc{c #FF0000", "abc"},             // an unterminated tag ends the text
      {"a{q}b{zz}", "ab{zz}"},              // other letters are tags without effect; {zz} is no tag
      {"{ a}", "{ a}"},
      {"a{n}b", "ab"},                      // single line: no new line
      {"{x 7}ab", nullptr},
  };
  for (const Case& c : cases) {
    RECT rc = Measure(c.markup, wide, DT_SINGLELINE);
    // A null plain string marks the {x 7} case, which adds 7 pixels before "ab". Its width is
    // therefore 7 plus the plain width of "ab".
    const int expected = c.plain ? Extent(c.plain) : 7 + Extent("ab");
    EXPECT_EQ(rc.right - rc.left, expected) << c.markup;
    // Under DT_SINGLELINE every case stays one line tall, including the one with {n}.
    EXPECT_EQ(rc.bottom - rc.top, LineHeight()) << c.markup;
  }
  // Never wider than the rectangle given.
  RECT narrow = Measure("a rather long line of text", {10, 0, 30, 100}, DT_SINGLELINE);
  // The rectangle is only 20 pixels wide from x = 10, so the measured right edge is clipped to 30
  // while some text still fits.
  EXPECT_LE(narrow.right, 30);
  EXPECT_GT(narrow.right, 10);
}

// {u} pushes an underlined font that {/u} pops, so the bold around it stays for the rest of the text; the
// underline itself is drawn under the glyphs.
TEST_F(RenderTextTest, UnderlineIsPushedAndPoppedInsideBold) {
  const RECT wide = {0, 0, 400, 100};
  // If {/u} fell back to the regular font instead of the bold one, the eight W's would measure
  // narrower and the two widths would differ.
  const RECT mixed = Measure("{b}x{u}y{/u}WWWWWWWW{/b}", wide, DT_SINGLELINE);
  const RECT bold = Measure("{b}xyWWWWWWWW{/b}", wide, DT_SINGLELINE);
  EXPECT_EQ(mixed.right - mixed.left, bold.right - bold.left);
  // This guarantees that bold really is wider than regular, so the equality above cannot hold by
  // accident.
  EXPECT_GT(bold.right - bold.left, Extent("xyWWWWWWWW"));

  // Returns the bounding box of non-white pixels after drawing on a fresh white surface.
  auto inkRows = [this](const char* markup) {
    Surface s(200, 60, 0xFFFFFFFF);
    RECT rc = {0, 0, 200, 60};
    int n = 0;
    CRenderEngine::DrawHtmlText(s.dc(), &pm, rc, markup, 0xFF000000, nullptr, nullptr, n, DT_SINGLELINE);
    return s.Changed(0xFFFFFF);
  };
  // "aaaa" has no descender: only the underline reaches below it.
  EXPECT_GT(inkRows("{u}aaaa{/u}").bottom, inkRows("aaaa").bottom);
}

TEST_F(RenderTextTest, EscapedOutsideTextIsNeverMarkup) {
  const char* outside = "film {b}<c #FF0000>{r}.mp4";
  CStdString escaped = CRenderEngine::EscapeHtmlText(outside);
  // The rectangle starts at x = 0, so right equals the width: the escaped text measures exactly
  // like the original taken as plain text.
  RECT rc = Measure(escaped, {0, 0, 1000, 100}, DT_SINGLELINE);
  EXPECT_EQ(rc.right, Extent(outside));
  // "<" becomes "{<}" and "{" becomes "<{>", while other characters pass through.
  EXPECT_STREQ(CRenderEngine::EscapeHtmlText("a<b{c"), "a{<}b<{>c");
}

TEST_F(RenderTextTest, LinesAndParagraphs) {
  const int h = LineHeight();
  // Without DT_SINGLELINE a "\n" starts a new line just as {n} does.
  RECT two = Measure("ab\ncd", {0, 0, 400, 200});
  EXPECT_EQ(two.bottom, 2 * h);
  RECT n = Measure("ab{n}cd", {0, 0, 400, 200});
  EXPECT_EQ(n.bottom, 2 * h);
  // {p 10} ends the line it appears in; that line and the next are 10 pixels taller.
  RECT p = Measure("ab{p 10}cd{/p}", {0, 0, 400, 200});
  // With h the line height, the result is two lines of h + 10 each.
  EXPECT_EQ(p.bottom, 2 * (h + 10));
  RECT y = Measure("{y 40}ab", {0, 0, 400, 200});
  // A single line under {y 40} is 40 pixels tall whatever the font height is.
  EXPECT_EQ(y.bottom, 40);
}

TEST_F(RenderTextTest, WordBreakAfterTheLastNonLetter) {
  // Adding 1 makes "hello, wor" fit, and the rest must move to a second line.
  const int right = Extent("hello, wor") + 1;
  RECT broken = Measure("hello, world", {0, 0, right, 200}, DT_WORDBREAK);
  // With DT_WORDBREAK the line breaks after ", ", the last non-letter, so the first line is
  // "hello, " and "world" goes below.
  EXPECT_EQ(broken.right, Extent("hello, "));
  EXPECT_EQ(broken.bottom, 2 * LineHeight());
  RECT cut = Measure("hello, world", {0, 0, right, 200});
  // Without DT_WORDBREAK the text still wraps, but at the last character that fits, so the first
  // line ends at "hello, wor".
  EXPECT_EQ(cut.right, Extent("hello, wor"));
  EXPECT_EQ(cut.bottom, 2 * LineHeight());
}

// Accented letters belong to their word: "l'éditeur" breaks after the apostrophe, never after the "é".
TEST_F(RenderTextTest, WordBreakKeepsAccentedWordsWhole) {
  const int right = Extent("site de l'édit") + 1;
  RECT broken = Measure("site de l'éditeur", {0, 0, right, 200}, DT_WORDBREAK);
  EXPECT_EQ(broken.right, Extent("site de l'"));
  EXPECT_EQ(broken.bottom, 2 * LineHeight());
}

// Without DT_CALCRECT, DrawHtmlText still rewrites rc to the placed text bounds, which is what
// these checks read.
TEST_F(RenderTextTest, SingleLineAlignment) {
  const int w = Extent("centre");
  RECT rc = {0, 0, 200, 40};
  int n = 0;
  CRenderEngine::DrawHtmlText(surface.dc(), &pm, rc, "centre", 0xFF000000, nullptr, nullptr, n,
                              DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  // Centred in a 200-wide rectangle. For example, w = 41 gives left = 100 - 20 = 80.
  EXPECT_EQ(rc.left, 100 - w / 2);
  EXPECT_EQ(rc.right, rc.left + w);
  // Vertically centred in 40 pixels: half the line height above the middle row, 20.
  EXPECT_EQ(rc.top, 20 - LineHeight() / 2);
  EXPECT_EQ(rc.bottom, rc.top + LineHeight());
  RECT changed = surface.Changed(0xFFFFFF);
  // The drawn ink lies horizontally inside the reported rectangle.
  EXPECT_GE(changed.left, rc.left);
  EXPECT_LE(changed.right, rc.right);
  RECT right = {0, 0, 200, 40};
  CRenderEngine::DrawHtmlText(surface.dc(), &pm, right, "centre", 0xFF000000, nullptr, nullptr, n,
                              DT_SINGLELINE | DT_RIGHT);
  EXPECT_EQ(right.left, 200 - w);
}

TEST_F(RenderTextTest, LinkRectangles) {
  // n carries the capacity of links and targets in, and the number of rectangles filled out.
  RECT links[8];
  CStdString targets[8];
  RECT rc = {5, 5, 300, 100};
  int n = 8;
  CRenderEngine::DrawHtmlText(surface.dc(), &pm, rc, "go {a http-target}link{/a} now", 0xFF000000, links, targets, n,
                              0);
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(targets[0], "http-target");
  EXPECT_EQ(links[0].left, 5 + Extent("go "));
  // The tolerance of 2 allows for the link being laid out in an underlined variant of the font,
  // whose extent may differ.
  EXPECT_NEAR(links[0].right - links[0].left, Extent("link"), 2);  // underlined variant of the font
  EXPECT_EQ(links[0].top, 5);
  EXPECT_EQ(links[0].bottom, 5 + LineHeight());

  RECT untouched = {1, 2, 3, 4};
  links[0] = untouched;
  targets[0] = "old";
  // A capacity of 0 writes no rectangle or target, so the previous entries survive unchanged.
  n = 0;
  CRenderEngine::DrawHtmlText(surface.dc(), &pm, rc, "{a http-target}link{/a}", 0xFF000000, links, targets, n, 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(links[0].right, 3);
  EXPECT_STREQ(targets[0], "old");

  // A link that wraps takes one rectangle per line, each with the target.
  RECT narrow = {0, 0, Extent("aaaa bb"), 100};
  n = 8;
  CRenderEngine::DrawHtmlText(surface.dc(), &pm, narrow, "{a t}aaaa bbbb{/a}", 0xFF000000, links, targets, n,
                              DT_WORDBREAK);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(targets[0], "t");
  EXPECT_STREQ(targets[1], "t");
  EXPECT_EQ(links[0].left, 0);
  EXPECT_EQ(links[1].left, 0);
  EXPECT_EQ(links[1].top, links[0].bottom);
  EXPECT_GT(links[1].right, 0);
}

TEST_F(RenderTextTest, ImageFrames) {
  // A 40×10 strip of four 10-pixel frames. Colours are 0xRRGGBBAA, so frames 0 to 3 are red,
  // green, blue and yellow.
  Rgba strip(40, 10, 0xFF0000FF);
  const uint32_t colours[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00FF};
  for (int i = 0; i < 4; i++)
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 10; x++) strip.Set(i * 10 + x, y, colours[i]);
  dir.Write("icons.png", PngBytes(strip));
  struct Case {
    const char* markup;
    uint32_t rgb;
  } cases[] = {{"{i icons.png 4 2}", 0x0000FF}, {"{i icons.png 4 9}", 0xFF0000}, {"<i icons.png>", 0xFF0000}};
  for (const Case& c : cases) {
    surface.Fill(0xFFFFFFFF);
    RECT rc = {0, 0, 100, 10};
    int n = 0;
    CRenderEngine::DrawHtmlText(surface.dc(), &pm, rc, c.markup, 0xFF000000, nullptr, nullptr, n, DT_SINGLELINE);
    EXPECT_EQ(surface.Rgb(5, 5), c.rgb) << c.markup;
  }
  RECT size = Measure("{i icons.png 4 1}", {0, 0, 100, 100}, DT_SINGLELINE);
  // One frame of four is 40 / 4 = 10 pixels wide.
  EXPECT_EQ(size.right, 10);
  RECT missing = Measure("{i nothere.png}ab", {0, 0, 100, 100}, DT_SINGLELINE);
  // A missing image takes no width, so only "ab" is measured.
  EXPECT_EQ(missing.right, Extent("ab"));
}

TEST_F(RenderTextTest, FontsByFaceAreCreatedOnceAndTraced) {
  TraceCapture trace;
  const DWORD before = pm.GetCustomFontCount();
  Measure("{f Sansface 14 Bold}x{/f}", {0, 0, 100, 100});
  // Only the case of "Bold" differs from the line above. The count, which grows by exactly one,
  // and the single trace line show that the second tag reuses the first font.
  Measure("{f Sansface 14 bold}x{/f}", {0, 0, 100, 100});
  trace.Close();
  EXPECT_EQ(pm.GetCustomFontCount(), before + 1);
  ASSERT_NE(pm.GetFont("Sansface", 14, true, false, false), nullptr);
  const std::string s = trace.Text();
  EXPECT_NE(s.find("create font Sansface"), std::string::npos) << s;
  // find equal to rfind means the trace line appears exactly once.
  EXPECT_EQ(s.find("create font Sansface"), s.rfind("create font Sansface"));
  // {b} asks for the bold variant of the current font.
  Measure("a {b}bold{/b} c", {0, 0, 100, 100});
  EXPECT_NE(pm.GetFont("DejaVu Sans", 12, true, false, false), nullptr);
}

TEST_F(RenderTextTest, PlainTextAndTranslucentText) {
  RECT rc = {0, 0, 300, 50};
  // DT_CALCRECT makes this a measurement only.
  CRenderEngine::DrawTextA(surface.dc(), &pm, rc, "a&b", 0xFF000000, -1, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(rc.right - rc.left, Extent("a&b"));  // the ampersand is printed, not a prefix
  surface.Fill(0xFFFFFFFF);
  RECT area = {10, 10, 110, 40};
  // With alpha 0 nothing reaches the surface, so Changed reports the empty rectangle.
  CRenderEngine::DrawAlphaText(surface.dc(), area, 0, "Hello", RGB(0, 0, 0), pm.GetDefaultFontInfo()->hFont);
  EXPECT_EQ(surface.Changed(0xFFFFFF).right, 0);
  CRenderEngine::DrawAlphaText(surface.dc(), area, 255, "Hello", RGB(0, 0, 0), pm.GetDefaultFontInfo()->hFont);
  RECT changed = surface.Changed(0xFFFFFF);
  EXPECT_GT(changed.right, 0);
  // With full alpha the text is drawn, and only inside area.
  EXPECT_GE(changed.left, 10);
  EXPECT_LE(changed.bottom, 40);
}

// Whether some pixel of the surface has exactly this colour (glyph stems are fully covered).
bool HasColour(const Surface& s, uint32_t rgb) {
  for (int y = 0; y < s.height(); y++)
    for (int x = 0; x < s.width(); x++)
      if (s.Rgb(x, y) == rgb) return true;
  return false;
}

TEST_F(RenderTextTest, ColoursOfTextAndLinks) {
  // A bold 24-point face gives stems wide enough for some pixels to carry the exact text colour
  // HasColour looks for.
  pm.SetDefaultFont("DejaVu Sans", 24, true, false, false);
  struct Case {
    const char* markup;
    uint32_t rgb;
  } cases[] = {{"{c #FFFF0000}HHH{/c}", 0xFF0000}, {"{c FF0000}HHH{/c}", 0xFF0000}, {"<c #0000FF>HHH</c>", 0x0000FF},
               {"{a x}HHH{/a}", 0x0000FF}, {"HHH", 0x00FF00}};
  for (const Case& c : cases) {
    surface.Fill(0xFFFFFFFF);
    RECT rc = {0, 0, 300, 60};
    int n = 0;
    CRenderEngine::DrawHtmlText(surface.dc(), &pm, rc, c.markup, 0xFF00FF00, nullptr, nullptr, n, DT_SINGLELINE);
    EXPECT_TRUE(HasColour(surface, c.rgb)) << c.markup;
  }
  // A link under the mouse takes the hovered-link colour.
  RECT links[4];
  CStdString targets[4];
  int n = 4;
  RECT rc = {0, 0, 300, 60};
  // This first draw only records where the link lies, so the mouse can be placed on it below.
  CRenderEngine::DrawHtmlText(surface.dc(), &pm, rc, "{a x}HHH{/a}", 0xFF000000, links, targets, n, DT_SINGLELINE);
  ASSERT_EQ(n, 1);
  // The manager learns the mouse position from its window's messages.
  plat::testing::UseHeadless();
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "UiCoreHoverTest";
  RegisterClassExA(&wc);
  HWND hwnd = CreateWindowExA(0, "UiCoreHoverTest", "t", WS_POPUP, 0, 0, 300, 60, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  {
    // This manager lives in its own scope so it is destroyed before DestroyWindow.
    CPaintManagerUI windowed;
    windowed.Init(hwnd);
    // The windowed manager takes its resources from pm, so the link is laid out as in the first
    // draw.
    windowed.UseParentResource(&pm);
    LRESULT lres = 0;
    // Moves the mouse 2 pixels inside the link's top-left corner, so the next draw finds the link
    // under the pointer.
    windowed.MessageHandler(WM_MOUSEMOVE, 0, MAKELPARAM(links[0].left + 2, links[0].top + 2), lres);
    surface.Fill(0xFFFFFFFF);
    n = 4;
    CRenderEngine::DrawHtmlText(surface.dc(), &windowed, rc, "{a x}HHH{/a}", 0xFF000000, links, targets, n,
                                DT_SINGLELINE);
    EXPECT_TRUE(HasColour(surface, 0xD3215F));
    // The hovered colour replaces the normal link blue entirely.
    EXPECT_FALSE(HasColour(surface, 0x0000FF));
  }
  DestroyWindow(hwnd);
  plat::testing::ResetThreadState();
}

}  // namespace
