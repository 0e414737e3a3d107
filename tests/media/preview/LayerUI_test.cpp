// Image layers: adjustments applied through the image kit at each draw in their fixed order, rotation that keeps
// the layer's size, transparent layers blended as they are, and the seven layer places.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "media/preview/LayerUI.h"
#include "plat/imagekit.h"
#include "support/Surface.h"

using namespace SkyvaneLib;
using testsupport::Surface;

namespace {

constexpr int kW = 4, kH = 2;
// Eight distinct colours, 0xRRGGBB, row by row from the top.
const uint32_t kPixels[kW * kH] = {0xC01020, 0x20C010, 0x1020C0, 0xC0C020, 0x802040, 0x408020, 0x204080, 0x606060};

void Fill(CLayerUI& layer) {
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      const uint32_t p = kPixels[y * kW + x];
      SetPixel(layer.LayerGetDC(), x, y, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    }
}

// The same picture through the kit, adjusted by hand in the order given, drawn at (left, top).
void Reference(Surface& out, int left, int top, const std::function<void(plat::CxImage&)>& adjust) {
  plat::CxImage image;
  image.Create(kW, kH);
  for (int i = 0; i < kW * kH; i++) image.GetBits()[i] = 0xFF000000u | kPixels[i];
  adjust(image);
  image.Draw(out.dc(), left, top, kW, kH, nullptr, false);
}

std::vector<uint32_t> Pixels(const Surface& s) {
  std::vector<uint32_t> px;
  for (int y = 0; y < s.height(); y++)
    for (int x = 0; x < s.width(); x++) px.push_back(s.Rgb(x, y));
  return px;
}

TEST(LayerUI, AdjustmentsApplyInTheirOrderAtEveryDraw) {
  const struct {
    const char* what;
    std::function<void(CLayerUI&)> set;
    std::function<void(plat::CxImage&)> expect;
  } cases[] = {
      {"flip then rotate", [](CLayerUI& l) { l.SetFlip(true); l.SetRotate(90); },
       [](plat::CxImage& i) { i.Flip(); i.Rotate(90); }},
      {"mirror then 180", [](CLayerUI& l) { l.SetMirror(true); l.SetRotate(-180); },
       [](plat::CxImage& i) { i.Mirror(); i.Rotate180(); }},
      {"grey then light", [](CLayerUI& l) { l.SetBrightness(100); l.SetContrast(30); l.SetGray(true); },
       [](plat::CxImage& i) { i.GrayScale(); i.Light(100, 30); }},
      {"light then saturation then shift",
       [](CLayerUI& l) { l.SetRed(40); l.SetSature(50); l.SetBrightness(-20); l.SetBlue(-30); l.SetGreen(10); },
       [](plat::CxImage& i) { i.Light(-20, 0); i.Saturate(50, 1); i.ShiftRGB(40, 10, -30); }},
      // A grey layer keeps no colour: saturation and channel shifts are skipped, brightness still applies.
      {"grey ignores colour", [](CLayerUI& l) { l.SetGray(true); l.SetSature(80); l.SetRed(90); l.SetBrightness(20); },
       [](plat::CxImage& i) { i.GrayScale(); i.Light(20, 0); }},
      {"rotation of 450", [](CLayerUI& l) { l.SetRotate(450); }, [](plat::CxImage& i) { i.Rotate(450); }},
      {"no adjustment", [](CLayerUI&) {}, [](plat::CxImage&) {}},
      {"adjustments set back to none", [](CLayerUI& l) { l.SetFlip(true); l.SetFlip(false); l.SetRotate(360); },
       [](plat::CxImage&) {}},
  };
  for (const auto& c : cases) {
    CLayerUI layer;
    ASSERT_TRUE(layer.PrepareLayer(RECT{2, 1, 2 + kW, 1 + kH}, true));
    Fill(layer);
    c.set(layer);
    Surface got(8, 4, 0xFFFFFFFF), want(8, 4, 0xFFFFFFFF);
    layer.DrawLayer(got.dc());
    Reference(want, 2, 1, c.expect);
    EXPECT_EQ(Pixels(got), Pixels(want)) << c.what;
    // The layer's own pixels are untouched: the next draw gives the same picture.
    Surface again(8, 4, 0xFFFFFFFF);
    layer.DrawLayer(again.dc());
    EXPECT_EQ(Pixels(again), Pixels(want)) << c.what;
  }
}

TEST(LayerUI, RotationKeepsTheLayerSizeAndWholeTurnsAreNone) {
  CLayerUI layer;
  const struct {
    int set, stored;
  } angles[] = {{360, 0}, {-360, 0}, {450, 450}, {90, 90}, {-90, -90}, {720, 720}};
  for (const auto& a : angles) {
    layer.SetRotate(a.set);
    EXPECT_EQ(layer.GetRotate(), a.stored) << a.set;
  }
  ASSERT_TRUE(layer.PrepareLayer(RECT{0, 0, kW, kH}, true));
  Fill(layer);
  layer.SetRotate(90);
  Surface s(6, 4, 0xFFFFFFFF);
  layer.DrawLayer(s.dc());
  // Still 4 x 2 where it was; the corners the turned picture does not reach are black; nothing outside.
  EXPECT_EQ(s.Rgb(0, 0), 0x000000u);
  EXPECT_EQ(s.Rgb(3, 1), 0x000000u);
  EXPECT_EQ(s.Rgb(4, 0), 0xFFFFFFu);
  EXPECT_EQ(s.Rgb(0, 2), 0xFFFFFFu);
  EXPECT_EQ(layer.GetRect().right, kW);
}

TEST(LayerUI, TransparentLayerIsBlendedAsItIs) {
  CLayerUI layer;
  ASSERT_TRUE(layer.PrepareLayer(RECT{1, 1, 5, 3}, true));
  ASSERT_TRUE(layer.ApplyTransparentBackGround(nullptr));  // no skin: the background stays fully transparent
  EXPECT_TRUE(layer.IsTransparent());
  const RECT part = {0, 0, 2, 2};
  HBRUSH red = CreateSolidBrush(RGB(200, 10, 10));
  FillRect(layer.LayerGetDC(), &part, red);
  DeleteObject(red);
  layer.SetGray(true);
  layer.SetFlip(true);
  layer.SetRed(100);
  Surface s(6, 4, 0xFF3050A0);
  layer.DrawLayer(s.dc());
  EXPECT_EQ(s.Rgb(1, 1), 0xC80A0Au);  // neither grey, flipped nor shifted
  EXPECT_EQ(s.Rgb(2, 2), 0xC80A0Au);
  EXPECT_EQ(s.Rgb(3, 1), 0x3050A0u);  // the transparent rest shows what was there
  EXPECT_EQ(s.Rgb(0, 0), 0x3050A0u);
}

TEST(LayerUI, LayerPlaces) {
  CLayerUI never;
  EXPECT_FALSE(never.DestroyLayer());
  Surface s(4, 4, 0xFFFFFFFF);
  EXPECT_TRUE(never.DrawLayer(s.dc()));
  EXPECT_EQ(s.Rgb(0, 0), 0xFFFFFFu);

  CMultiLayerUI layers;
  EXPECT_EQ(layers.Find(nullptr), -1);
  auto* a = new CLayerUI;
  a->PrepareLayer(RECT{0, 0, 2, 2}, false);
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
  const RECT all = {0, 0, 2, 2};
  FillRect(a->LayerGetDC(), &all, green);
  layers.AddLayer(a, 3);
  layers.AddLayer(nullptr, 3);
  layers.AddLayer(a, 7);
  EXPECT_EQ(layers.Find(a), 3);
  EXPECT_EQ(layers.GetAt(3), a);
  // The area is filled only before place 1, and only when place 1 holds a layer.
  HBRUSH black = CreateSolidBrush(0);
  const RECT area = {2, 2, 4, 4};
  layers.DrawAllLayer(s.dc(), area, black);
  EXPECT_EQ(s.Rgb(1, 1), 0x00C800u);
  EXPECT_EQ(s.Rgb(3, 3), 0xFFFFFFu);
  auto* b = new CLayerUI;
  b->PrepareLayer(RECT{3, 0, 4, 1}, false);
  layers.AddLayer(b, 1);
  layers.DrawAllLayer(s.dc(), area, black);
  EXPECT_EQ(s.Rgb(3, 3), 0x000000u);
  layers.RemoveAtLayer(1);
  EXPECT_EQ(layers.Find(b), -1);
  delete b;  // not owned once out of its place
  layers.RemoveAllLayer();
  EXPECT_EQ(layers.Find(a), -1);
  DeleteObject(green);
  DeleteObject(black);
}

}  // namespace
