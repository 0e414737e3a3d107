/*
 * Draws onto Surface pixel buffers through CRenderEngine fills, blends, gradients, outlines and
 * colour adjustment, and through CRenderClip clip regions. Results are read back with Rgb, which
 * drops the top byte, with At for the whole word, and with Changed(colour). Changed gives the
 * bounding box of pixels that differ from that colour, and its right edge is 0 when nothing
 * differs. Blended cases compare each channel with a tolerance to allow for rounding.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "plat/gdi_testing.h"
#include "ui/core/UIRender.h"
#include "support/Surface.h"

using namespace SkyvaneLib;
using namespace testsupport;

namespace {

// Extracts the 8-bit channel at the given bit shift: 0 for the lowest byte, 8 for the middle and
// 16 for the highest of the RGB word.
int Channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// Fill rectangles exclude their right and bottom edges, so (12,8) stays white while (5,5) is
// painted.
TEST(RenderFillTest, DrawColor) {
  struct Case {
    DWORD color;
    BYTE fade;
    uint32_t expected;  // over white
    int tolerance;
  } cases[] = {
      {0xFF3366CC, 255, 0x3366CC, 0},
      {0x803366CC, 255, 0x3366CC, 0},  // the alpha byte only selects the blend; the fade is the opacity
      {0x803366CC, 128, 0x99B2E5, 2},  // about half over white
      {0x013366CC, 0, 0xFFFFFF, 0},
  };
  // In the half-fade case, 0x33 over white gives 51 × 128/255 + 255 × 127/255 ≈ 26 + 127 = 153,
  // which is 0x99. The other channels work out the same way.
  for (const Case& c : cases) {
    Surface s(20, 10, 0xFFFFFFFF);
    RECT rc = {2, 2, 12, 8};
    CRenderEngine::DrawColor(s.dc(), rc, c.color, c.fade);
    const uint32_t got = s.Rgb(5, 5);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(Channel(got, shift), Channel(c.expected, shift), c.tolerance) << std::hex << c.color;
    EXPECT_EQ(s.Rgb(1, 1), 0xFFFFFFu);
    EXPECT_EQ(s.Rgb(12, 8), 0xFFFFFFu);
  }
}

// The source holds straight, not premultiplied, colour. Red 255 at alpha 128 over blue therefore
// gives red ≈ 128 and blue ≈ 255 × 127/255 = 127. The destination's alpha byte ends up as 0.
TEST(RenderFillTest, AlphaBitBltBlendsStraightColours) {
  Surface src(4, 4, 0x80FF0000);  // red, alpha 128, not premultiplied
  Surface dst(4, 4, 0xFF0000FF);  // blue
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  EXPECT_EQ(CRenderEngine::AlphaBitBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 4, 4, bf), 1);
  const uint32_t got = dst.Rgb(2, 2);
  EXPECT_NEAR(Channel(got, 16), 128, 1);
  EXPECT_NEAR(Channel(got, 0), 127, 1);
  EXPECT_EQ(dst.At(2, 2) >> 24, 0u);
}

// Red stays 255 because red is drawn over white. At alpha 128, (128/255)² ≈ 0.252, so green falls
// to about 255 − 64 = 191. Pixels outside the rectangle are untouched.
TEST(RenderFillTest, DrawAlphaDcShowsTheSourceWithSquaredOpacity) {
  struct Case {
    BYTE alpha;
    int red;  // over white, the green channel falls to 255 - 255 * (alpha / 255)^2
    int tolerance;
  } cases[] = {{255, 0, 0}, {128, 191, 3}, {0, 255, 0}};
  for (const Case& c : cases) {
    Surface src(10, 10, 0xFFFF0000);
    Surface dst(20, 20, 0xFFFFFFFF);
    RECT rc = {5, 5, 15, 15};
    CRenderEngine::DrawAlphaDC(dst.dc(), rc, c.alpha, src.dc());
    EXPECT_EQ(Channel(dst.Rgb(10, 10), 16), 255) << int(c.alpha);
    EXPECT_NEAR(Channel(dst.Rgb(10, 10), 8), c.red, c.tolerance) << int(c.alpha);
    EXPECT_EQ(dst.Rgb(4, 4), 0xFFFFFFu);
  }
}

TEST(RenderFillTest, SteppedGradientWithoutTheSystemFunction) {
  // Removes the system GradientFill so DrawGradient must take its own stepped path.
  // ResetBuiltinProcs at the end restores it for later tests.
  plat::testing::SetBuiltinProc("GradientFill", nullptr);
  struct Case {
    int steps;
    size_t bands;
  } cases[] = {{64, 64}, {16, 16}, {15, 8}, {1, 2}, {0, 2}};
  for (const Case& c : cases) {
    Surface s(8, 128, 0xFFFF0000);
    RECT rc = {0, 0, 8, 128};
    CRenderEngine::DrawGradient(s.dc(), rc, 0xFF000000, 0xFFFFFFFF, true, c.steps);
    std::set<uint32_t> colours;
    for (int y = 0; y < 128; y++) colours.insert(s.Rgb(4, y));
    EXPECT_EQ(colours.size(), c.bands) << c.steps;
    EXPECT_EQ(colours.count(0xFF0000), 0u) << c.steps;  // every row covered
    // Band 0, at the bottom, has the second colour; the top band is the nearest to the first.
    EXPECT_EQ(s.Rgb(4, 127), 0xFFFFFFu) << c.steps;
    EXPECT_LT(Channel(s.Rgb(4, 0), 0), 0x80) << c.steps;
  }
  // Horizontal: band 0 at the right end.
  Surface s(64, 4, 0xFFFF0000);
  RECT rc = {0, 0, 64, 4};
  CRenderEngine::DrawGradient(s.dc(), rc, 0xFF000000, 0xFF0000FF, false, 4);
  // With 4 steps from black to blue, the rightmost band is full blue. The leftmost is 0x3F, about
  // a quarter of 0xFF.
  EXPECT_EQ(s.Rgb(63, 1), 0x0000FFu);
  EXPECT_EQ(s.Rgb(0, 1), 0x00003Fu);
  plat::testing::ResetBuiltinProcs();
}

// Colours whose alpha bytes are zero leave the surface untouched. Opaque black paints over it.
TEST(RenderFillTest, GradientOpacity) {
  Surface s(10, 10, 0xFFFFFFFF);
  RECT rc = {0, 0, 10, 10};
  CRenderEngine::DrawGradient(s.dc(), rc, 0x00000000, 0x00000000, true, 16);
  EXPECT_EQ(s.Changed(0xFFFFFF).right, 0);
  CRenderEngine::DrawGradient(s.dc(), rc, 0xFF000000, 0xFF000000, true, 16);
  EXPECT_EQ(s.Rgb(5, 5), 0u);
}

TEST(RenderFillTest, RoundClipReachesTheLastColumnAndRow) {
  Surface s(120, 40, 0xFFFFFFFF);
  RECT all = {0, 0, 120, 40};
  {
    CRenderClip clip;
    RECT item = {0, 0, 100, 30};
    // The round clip covers columns 0 to 99 and rows 0 to 29 of the item, and its corners are cut
    // away.
    CRenderClip::GenerateRoundClip(s.dc(), item, item, 6, 6, clip);
    CRenderEngine::DrawColor(s.dc(), all, 0xFFFF0000);
    EXPECT_EQ(s.Rgb(99, 15), 0xFF0000u);
    EXPECT_EQ(s.Rgb(50, 29), 0xFF0000u);
    EXPECT_EQ(s.Rgb(100, 15), 0xFFFFFFu);
    EXPECT_EQ(s.Rgb(50, 30), 0xFFFFFFu);
    EXPECT_EQ(s.Rgb(0, 0), 0xFFFFFFu);  // a rounded corner
    // Children painted between the pair are clipped only by the previous clip box.
    CRenderClip::UseOldClipBegin(s.dc(), clip);
    RECT below = {0, 35, 120, 40};
    CRenderEngine::DrawColor(s.dc(), below, 0xFF00FF00);
    CRenderClip::UseOldClipEnd(s.dc(), clip);
    EXPECT_EQ(s.Rgb(110, 37), 0x00FF00u);
  }
  // Gone with the clip object.
  CRenderEngine::DrawColor(s.dc(), all, 0xFF0000FF);
  EXPECT_EQ(s.Rgb(110, 5), 0x0000FFu);
  {
    CRenderClip clip;
    RECT item = {10, 10, 20, 20};
    // A plain clip on {10,10,20,20} must confine the black fill to exactly that box, right and
    // bottom edges excluded.
    CRenderClip::GenerateClip(s.dc(), item, clip);
    CRenderEngine::DrawColor(s.dc(), all, 0xFF000000);
  }
  RECT changed = s.Changed(0x0000FF);
  EXPECT_EQ(changed.left, 10);
  EXPECT_EQ(changed.top, 10);
  EXPECT_EQ(changed.right, 20);
  EXPECT_EQ(changed.bottom, 20);
}

// Each outline of pen width w must cover columns 10 to 10+w−1 inside rc. Nothing may be painted
// outside rc, and the centre must stay unfilled.
TEST(RenderFillTest, LinesAndOutlinesStayInside) {
  struct Case {
    const char* name;
    int width;
  } cases[] = {{"rect 1", 1}, {"rect 3", 3}, {"round 1", 1}, {"round 3", 3}};
  for (const Case& c : cases) {
    Surface s(40, 40, 0xFFFFFFFF);
    RECT rc = {10, 10, 30, 30};
    if (std::string(c.name).rfind("round", 0) == 0)
      CRenderEngine::DrawRoundRect(s.dc(), rc, c.width, 6, 6, 0xFF000000);  // pen width, then the corners
    else
      CRenderEngine::DrawRect(s.dc(), rc, c.width, 0xFF000000);
    RECT ch = s.Changed(0xFFFFFF);
    EXPECT_GE(ch.left, 10) << c.name;
    EXPECT_GE(ch.top, 10) << c.name;
    EXPECT_LE(ch.right, 30) << c.name;
    EXPECT_LE(ch.bottom, 30) << c.name;
    EXPECT_EQ(s.Rgb(20, 20), 0xFFFFFFu) << c.name;  // not filled
    EXPECT_EQ(s.Rgb(10 + c.width - 1, 20), 0u) << c.name;
    EXPECT_EQ(s.Rgb(10 + c.width, 20), 0xFFFFFFu) << c.name;
  }
  Surface s(40, 40, 0xFFFFFFFF);
  RECT line = {0, 0, 20, 20};
  // The diagonal from (0,0) to (20,20) passes through (10,10) but not (10,5).
  CRenderEngine::DrawLine(s.dc(), line, 1, 0xFF00FF00);
  EXPECT_EQ(s.Rgb(10, 10), 0x00FF00u);
  EXPECT_EQ(s.Rgb(10, 5), 0xFFFFFFu);
}

// Hue 180, saturation 100 and lightness 100 are the neutral values that return the input
// unchanged. Lightness 50 halves a full channel to 0x80, lightness 200 gives white, and saturation
// 0 gives grey. The alpha byte passes through untouched in every case.
TEST(RenderFillTest, AdjustColor) {
  struct Case {
    DWORD in;
    short h, s, l;
    DWORD out;
    int tolerance;
  } cases[] = {
      {0x80123456, 180, 100, 100, 0x80123456, 0},
      {0xFFFF0000, 180, 100, 50, 0xFF800000, 1},  // half the lightness
      {0xFF808080, 90, 100, 100, 0xFF808080, 1},  // grey keeps hue 0
      {0xFF808080, 300, 150, 100, 0xFF808080, 1},
      {0x40FF0000, 180, 0, 100, 0x40808080, 1},  // no saturation: grey, alpha kept
      {0xFFFF0000, 180, 100, 200, 0xFFFFFFFF, 0},
      {0xFF0000FF, 60, 100, 100, 0xFFFF0000, 1},  // the lowest byte is the first channel: shifts run mirrored
  };
  for (const Case& c : cases) {
    const DWORD got = CRenderEngine::AdjustColor(c.in, c.h, c.s, c.l);
    EXPECT_EQ(got >> 24, c.out >> 24) << std::hex << c.in;
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(Channel(got, shift), Channel(c.out, shift), c.tolerance) << std::hex << c.in << " " << c.h;
  }
}

}  // namespace
