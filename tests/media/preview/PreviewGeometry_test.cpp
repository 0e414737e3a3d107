// The preview's arithmetic: tick rates, the inset's clamps, where pictures and still images go, the overlay boxes
// and the date/time text.
#include <gtest/gtest.h>

#include <cstring>

#include "media/preview/PreviewGeometry.h"

using namespace SkyvaneLib;

namespace {

// Compares all four edges; IsRect wraps it so that a failing check prints the rectangle it got
// beside the one wanted.
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
::testing::AssertionResult IsRect(const RECT& got, RECT want) {
  if (Same(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.left << "," << got.top << "," << got.right << "," << got.bottom
                                       << ") instead of (" << want.left << "," << want.top << "," << want.right
                                       << "," << want.bottom << ")";
}

// Each rate maps to a tick count: 1 frame a second gives 100 ticks and 0.5 gives 200. Zero and
// negative rates give 0, and a rate as high as 1000 still gives 1.
TEST(PreviewGeometry, TicksBetweenFrames) {
  const struct {
    double rate;
    int ticks;
  } cases[] = {
      {25.0, 4}, {60.0, 2}, {1.0, 100},   // output rates
      {30.0, 4}, {0.5, 200}, {0.0, 0},    // sources: 30 is taken like 25, a still image every 2 s, a bank never
      {40.0, 3}, {100.0, 1}, {-5.0, 0}, {1000.0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(TicksPerFrame(c.rate), c.ticks) << c.rate;
}

// The inset is half the control's width and height. A negative offset moves it right or down, and
// the offset is clamped between minus the free space and 0. For example, -300 across a 400 px
// control leaves 200 px free, so the offset becomes -200 and the inset spans 200 to 400.
TEST(PreviewGeometry, InsetIsHalfTheControlKeptInside) {
  const struct {
    RECT control;
    int ox, oy;
    RECT inset;
    int ox2, oy2;
  } cases[] = {
      {{0, 0, 400, 300}, 0, 0, {0, 0, 200, 150}, 0, 0},
      {{0, 0, 400, 300}, -300, 0, {200, 0, 400, 150}, -200, 0},
      {{0, 0, 400, 300}, -100, -50, {100, 50, 300, 200}, -100, -50},
      {{0, 0, 400, 300}, 50, 60, {0, 0, 200, 150}, 0, 0},
      {{0, 0, 400, 300}, -1000, -1000, {200, 150, 400, 300}, -200, -150},
      {{10, 20, 411, 321}, -50, 0, {60, 20, 260, 170}, -50, 0},
  };
  // The offsets are copied because ComputeInsetRect writes the clamped values back through them,
  // and the expected corrected values are checked afterwards.
  for (const auto& c : cases) {
    int ox = c.ox, oy = c.oy;
    EXPECT_TRUE(IsRect(ComputeInsetRect(c.control, ox, oy), c.inset)) << c.ox << "," << c.oy;
    EXPECT_EQ(ox, c.ox2);
    EXPECT_EQ(oy, c.oy2);
  }
}

// Pictures keep their own proportions: a wide one keeps the target's width (letter-box), a tall one its height
// (pillar-box), centred.
TEST(PreviewGeometry, PicturesAreFittedWithTheirOwnProportions) {
  // For a 1280x720 picture in 400x300, the height is 400*720/1280 = 225, so the top is (300-225)/2
  // = 37 and the bottom 262. For 480x640, the width is 300*480/640 = 225, so the picture runs from
  // 87 to 312.
  const struct {
    int w, h, sw, sh;
    RECT place;
  } cases[] = {
      {400, 300, 1280, 720, {0, 37, 400, 262}},
      {400, 300, 640, 480, {0, 0, 400, 300}},
      {400, 300, 480, 640, {87, 0, 312, 300}},
      {400, 300, 300, 300, {50, 0, 350, 300}},
      {200, 150, 640, 480, {0, 0, 200, 150}},
      {400, 300, 1600, 300, {0, 112, 400, 187}},
      {400, 300, 0, 0, {0, 0, 400, 300}},  // no size known: the whole target
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(IsRect(FitPicture(c.w, c.h, c.sw, c.sh), c.place)) << c.sw << "x" << c.sh;
  }
}

// The box is the text size plus 8 px each way, so 250x60 gives 258x68. It is held inside the
// control, so -1000 becomes -(400-258) = -142.
TEST(PreviewGeometry, OverlayBoxStaysInsideTheMargin) {
  const RECT control = {0, 0, 400, 300};
  const struct {
    int w, h, ox, oy;
    RECT box;
    int ox2, oy2;
  } cases[] = {
      {250, 60, 0, 0, {0, 0, 258, 68}, 0, 0},             // three lines of 20 px, widest 250
      {250, 60, -1000, 0, {142, 0, 400, 68}, -142, 0},    // dragged past the right edge: stops, offset corrected
      {250, 60, -100, -100, {100, 100, 358, 168}, -100, -100},
      {250, 60, 0, -1000, {0, 232, 258, 300}, 0, -232},
      {250, 60, 30, 30, {0, 0, 258, 68}, 0, 0},
  };
  for (const auto& c : cases) {
    int ox = c.ox, oy = c.oy;
    EXPECT_TRUE(IsRect(PlaceOverlayBox(control, c.w, c.h, ox, oy), c.box)) << c.ox << "," << c.oy;
    EXPECT_EQ(ox, c.ox2);
    EXPECT_EQ(oy, c.oy2);
  }
  // Corrected at once: dragging back moves the box with the first pixel.
  int ox = -142, oy = 0;
  // Because the stored offset was already corrected to -142, changing it by one pixel to -141
  // moves the box by that pixel at once.
  EXPECT_TRUE(IsRect(PlaceOverlayBox(control, 250, 60, ox, oy), {142, 0, 400, 68}));
  ox = -141;
  EXPECT_TRUE(IsRect(PlaceOverlayBox(control, 250, 60, ox, oy), {141, 0, 399, 68}));
}

// tm_mon counts from 0, so 2 is March, which is why the date texts read 07/03/2012.
TEST(PreviewGeometry, DateAndTimeTexts) {
  struct tm t = {};
  t.tm_year = 2012 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  const struct {
    int hour, min, sec;
    EEnumTypeDate date;
    EEnumTypeTime time;
    const char* text;
  } cases[] = {
      {14, 5, 9, TYPE_DATE_DD_MM_YYYY, TYPE_TIME_24H, "07/03/2012 14:05:09"},
      {0, 30, 0, TYPE_DATE_NONE, TYPE_TIME_12H, "12:30:00 AM"},
      {12, 30, 0, TYPE_DATE_NONE, TYPE_TIME_12H, "12:30:00 PM"},
      {23, 59, 59, TYPE_DATE_NONE, TYPE_TIME_12H, "11:59:59 PM"},
      {14, 5, 9, TYPE_DATE_DD_MM_YY, TYPE_TIME_NONE, "07/03/12"},
      {14, 5, 9, TYPE_DATE_MM_DD_YY, TYPE_TIME_NONE, "03/07/12"},
      {14, 5, 9, TYPE_DATE_YYYY_MM_DD, TYPE_TIME_12H, "2012/03/07 02:05:09 PM"},
  };
  char text[100];
  for (const auto& c : cases) {
    t.tm_hour = c.hour;
    t.tm_min = c.min;
    t.tm_sec = c.sec;
    ASSERT_TRUE(FormatDateTimeText(t, c.date, c.time, text, sizeof text));
    EXPECT_STREQ(text, c.text);
  }
  // With neither a date nor a time requested, the call fails and leaves the buffer empty.
  EXPECT_FALSE(FormatDateTimeText(t, TYPE_DATE_NONE, TYPE_TIME_NONE, text, sizeof text));
  EXPECT_STREQ(text, "");
}

}  // namespace
