// The peak meter: which segments light in which colour, clamped levels, and how levels and peaks fall.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/preview/LayerUI.h"
#include "media/preview/PeakMeterUI.h"
#include "plat/user.h"
#include "plat/winconst.h"

using namespace SkyvaneLib;

namespace {

constexpr RECT kMeter = {0, 0, 160, 80};

// The colour (0x00BBGGRR) at the middle of segment j of band 0, with bands drawn as rows: 8 segments of 20 px.
COLORREF SegmentColour(CPeakMeterUI& meter, int j) {
  CLayerUI* layer = meter.GetLayer();
  if (layer == nullptr) return 0xFFFFFFFF;
  const int bands = meter.GetBandCount();
  const int y = 80 % bands + 80 / bands / 2;
  return GetPixel(layer->LayerGetDC(), j * 20 + 10, y);
}

TEST(PeakMeter, LitSegmentsByLevel) {
  const COLORREF green = RGB(0, 255, 0), yellow = RGB(255, 255, 0), red = RGB(255, 0, 0);
  const COLORREF unlit = GetSysColor(COLOR_BTNFACE);
  const struct {
    int level;
    std::vector<COLORREF> colours;
  } cases[] = {
      {100, {green, green, green, green, yellow, yellow, red, red}},
      {50, {green, green, green, green, unlit, unlit, unlit, unlit}},
      {75, {green, green, green, green, yellow, yellow, unlit, unlit}},
      {0, {unlit, unlit, unlit, unlit, unlit, unlit, unlit, unlit}},
      {150, {green, green, green, green, yellow, yellow, red, red}},  // clamped to the maximum
  };
  for (const auto& c : cases) {
    CMultiLayerUI layers;
    CPeakMeterUI meter;
    meter.InitData(&layers);
    meter.SetMeterStyle(CPeakMeterUI::PMS_VERTICAL);
    meter.SetMeterBands(4, 8);
    const int values[4] = {c.level, 0, 0, 0};
    ASSERT_TRUE(meter.SetData(values, 0, 4, kMeter, RECT{0, 0, 0, 0}, nullptr));
    EXPECT_EQ(layers.GetAt(5), meter.GetLayer());
    for (int j = 0; j < 8; j++) EXPECT_EQ(SegmentColour(meter, j), c.colours[j]) << c.level << " segment " << j;
    layers.RemoveAllLayer();
  }
}

TEST(PeakMeter, LevelsAreClampedAndBandsRefused) {
  CMultiLayerUI layers;
  CPeakMeterUI meter;
  meter.InitData(&layers);
  meter.SetMeterBands(0, 8);
  EXPECT_EQ(meter.GetBandCount(), 0);
  meter.SetMeterBands(4, 10);
  ASSERT_EQ(meter.GetBandCount(), 4);
  EXPECT_EQ(meter.GetBand(3).level, 100);
  EXPECT_EQ(meter.GetBand(3).peak, 100);
  EXPECT_EQ(meter.GetBand(3).hold, 10);
  const int values[] = {150, -5, 0, 40, 99};
  EXPECT_TRUE(meter.SetData(values, 0, 5, kMeter, RECT{0, 0, 0, 0}, nullptr));  // the fifth has no band
  EXPECT_EQ(meter.GetBand(0).level, 100);
  EXPECT_EQ(meter.GetBand(1).level, 0);
  EXPECT_EQ(meter.GetBand(3).level, 40);
  EXPECT_TRUE(meter.IsStarted());
  EXPECT_FALSE(meter.SetData(nullptr, 0, 1, kMeter, RECT{0, 0, 0, 0}, nullptr));
  EXPECT_FALSE(meter.SetData(values, -1, 1, kMeter, RECT{0, 0, 0, 0}, nullptr));
  int low = 0, maximum = 0;
  meter.GetRangeValue(&low, nullptr, &maximum);
  EXPECT_EQ(low, 60);
  EXPECT_EQ(maximum, 100);
  // Moving the meter makes a new layer of the new size in place 5.
  ASSERT_NE(meter.GetLayer(), nullptr);
  EXPECT_EQ(meter.GetLayer()->GetRect().right, 160);
  meter.SetRectPeak(RECT{10, 10, 90, 50});
  EXPECT_FALSE(meter.IsStarted());
  ASSERT_NE(meter.GetLayer(), nullptr);
  EXPECT_EQ(layers.GetAt(5), meter.GetLayer());
  EXPECT_EQ(meter.GetLayer()->GetRect().right, 90);
  EXPECT_EQ(meter.Close(), 1);
  EXPECT_EQ(meter.GetBandCount(), 0);
  layers.RemoveAllLayer();
}

TEST(PeakMeter, LevelsFallThenPeaksAfterTheirHold) {
  CMultiLayerUI layers;
  CPeakMeterUI meter;
  meter.InitData(&layers);
  meter.SetMeterBands(1, 8);
  const int full[1] = {100};
  meter.SetData(full, 0, 1, kMeter, RECT{0, 0, 0, 0}, nullptr);
  std::vector<int> levels, peaks;
  int steps = 0;
  while (meter.IsStarted() && steps < 100) {
    meter.DoTimerProcessing(0);
    levels.push_back(meter.GetBand(0).level);
    peaks.push_back(meter.GetBand(0).peak);
    steps++;
  }
  EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + 9),
            (std::vector<int>{88, 76, 64, 52, 40, 28, 16, 4, 0}));
  // The peak holds for 9 steps and drops by 6 from the 10th on, down to 0.
  EXPECT_EQ(std::vector<int>(peaks.begin(), peaks.begin() + 12),
            (std::vector<int>{100, 100, 100, 100, 100, 100, 100, 100, 100, 94, 88, 82}));
  EXPECT_EQ(peaks[24], 4);
  EXPECT_EQ(peaks[25], 0);
  // The step after the last change finds nothing to do and stops the meter.
  EXPECT_EQ(steps, 27);
  layers.RemoveAllLayer();
}

}  // namespace
