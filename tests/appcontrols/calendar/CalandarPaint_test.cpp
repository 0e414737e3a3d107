// The calendar's painting, checked by sampling pixels: the header's gradient, today's band over the selection,
// other months, the out-of-range colour over everything, the event mark, event names and the more-events arrow,
// the grid, the weekday names cut to three letters when they do not fit, the mini form, and the DC given back
// as it was lent.
#include <gtest/gtest.h>

#include "appcontrols/calendar/support/CalendarFixture.h"
#include "foundation/XMLFile.h"
#include "support/Surface.h"

using namespace SkyvaneLib;
using calendar_test::CalendarTest;

namespace {

constexpr uint32_t kBackground = 0xFCFFFF;
constexpr uint32_t kSelected = 0xE8EFFF;
constexpr uint32_t kOtherMonth = 0xEBEBEB;
constexpr uint32_t kOutOfRange = 0xFFE1E1;
constexpr uint32_t kOrange = 0xFF6804;
constexpr uint32_t kBlue = 0x7DAFFF;
constexpr uint32_t kArrow = 0xAAAAAA;

bool IsDark(uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 110 && ((rgb >> 8) & 0xFF) < 110 && (rgb & 0xFF) < 110; }
bool IsOrangeText(uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) < 170 && (rgb & 0xFF) < 120; }

int Count(const testsupport::Surface& s, RECT rc, bool (*test)(uint32_t)) {
  int n = 0;
  for (int y = rc.top; y < rc.bottom; y++)
    for (int x = rc.left; x < rc.right; x++) n += test(s.Rgb(x, y));
  return n;
}

// Width of the dark pixels' span in a band.
int DarkWidth(const testsupport::Surface& s, RECT rc) {
  int left = rc.right, right = rc.left;
  for (int y = rc.top; y < rc.bottom; y++)
    for (int x = rc.left; x < rc.right; x++)
      if (IsDark(s.Rgb(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
  return right > left ? right - left : 0;
}

class CalendarPaintTest : public CalendarTest {
 protected:
  testsupport::Surface& Paint() {
    surface.Fill(0xFFFFFFFF);
    calendar->DoPaint(surface.dc(), RECT{0, 0, 350, height});
    return surface;
  }
  void Events(const std::string& xml) {
    ASSERT_EQ(events.LoadFromStream(reinterpret_cast<const unsigned char*>(xml.data()), xml.size()), 1);
    calendar->SetEventXml(&events);
    calendar->UpdateCells();
  }
  testsupport::Surface surface{350, 400};
  CXMLFile events;
};

TEST_F(CalendarPaintTest, TodayIsABandAboveTheSelection) {
  const testsupport::Surface& s = Paint();
  EXPECT_EQ(s.Rgb(1, 19), 0xB4CDFFu);  // the header's darkest line is its lowest
  EXPECT_EQ(s.Rgb(1, 0), 0xEDF3FFu);
  // 2011-10-12 is cell (2, 3): x 150-200, y 100-140; today and selected.
  EXPECT_EQ(s.Rgb(152, 114), 0xB4CDFFu);  // GetFadedBlue(0)
  EXPECT_EQ(s.Rgb(152, 101), 0xEEF3FFu);  // GetFadedBlue(78); the grid line covers the top one
  EXPECT_EQ(s.Rgb(152, 130), kSelected);
  EXPECT_EQ(Count(s, RECT{151, 101, 199, 139}, IsOrangeText), 0);  // today's number stays black
  EXPECT_GT(Count(s, RECT{151, 101, 199, 139}, IsDark), 0);
  EXPECT_EQ(s.Rgb(2, 50), kOtherMonth);   // 2011-09-25
  EXPECT_EQ(s.Rgb(302, 50), kBackground);  // 2011-10-01
  EXPECT_EQ(s.Rgb(50, 150), kBlue);        // grid lines
  EXPECT_EQ(s.Rgb(25, 60), kBlue);
}

TEST_F(CalendarPaintTest, ASelectedDayIsFilledAndItsNumberOrange) {
  Click(Center(1, 3));  // 2011-10-05: x 150-200, y 60-100
  const testsupport::Surface& s = Paint();
  EXPECT_EQ(s.Rgb(152, 62), kSelected);
  EXPECT_GT(Count(s, RECT{151, 61, 199, 99}, IsOrangeText), 0);
  EXPECT_EQ(s.Rgb(152, 130), kBackground);  // today, no longer selected, below its band
}

TEST_F(CalendarPaintTest, DaysOutOfRangeHaveTheirOwnColourOverEverything) {
  calendar->Goto(Day(2035, 12, 20), true);  // the grid runs from 2035-12-16 to 2036-01-26
  Click(Center(2, 1));                      // 2035-12-31 selected
  const testsupport::Surface& s = Paint();
  EXPECT_EQ(s.Rgb(52, 130), kSelected);
  EXPECT_EQ(s.Rgb(102, 130), kOutOfRange);  // 2036-01-01, another month too
  EXPECT_EQ(s.Rgb(302, 230), kOutOfRange);
}

TEST_F(CalendarPaintTest, AnEventMarksItsDay) {
  Events("<evenement><e><nom_event date=\"2011-10-20\">Concert</nom_event></e></evenement>");
  const testsupport::Surface& s = Paint();
  // 2011-10-20 is cell (3, 4): x 200-250, y 140-180.
  EXPECT_EQ(s.Rgb(205, 145), kOrange);
  EXPECT_EQ(s.Rgb(201, 145), kBackground);
  EXPECT_GT(Count(s, RECT{209, 155, 248, 179}, IsDark), 0);  // the name
}

// A cell shows its day as a number ("1", never "01"); the first of a month and the grid's first cell show the
// month before it, by its short name when the long one is wider than the cell.
TEST_F(CalendarPaintTest, ACellShowsItsDayNumberAndTheMonthOnAFirst) {
  const struct {
    int row, column;  // October 2011's grid starts on Sunday 25 September
    int width;
    const char* text;
  } cases[] = {
      {0, 6, 1000, "October 1"}, {0, 6, 8, "Oct 1"},   {2, 0, 1000, "9"},         {2, 1, 1000, "10"},
      {1, 0, 1000, "2"},         {5, 2, 1000, "November 1"}, {0, 0, 1000, "September 25"}, {0, 0, 8, "Sep 25"},
  };
  HDC dc = surface.dc();
  const HGDIOBJ old = ::SelectObject(dc, calendar->GetFont());
  for (const auto& c : cases)
    EXPECT_EQ(calendar->DayText(dc, calendar->GetCellAt(c.row, c.column), c.width), c.text)
        << CellText(c.row, c.column) << " in " << c.width;
  ::SelectObject(dc, old);
}

class TallCalendarPaintTest : public CalendarPaintTest {
 protected:
  TallCalendarPaintTest() { height = 380; }  // rows of 60
};

TEST_F(TallCalendarPaintTest, NamesThatDoNotFitBecomeAnArrow) {
  Events("<evenement><e><nom_event date=\"2011-10-20\">Un</nom_event></e><f><nom_event date=\"2011-10-20\">Deux"
         "</nom_event></f><g><nom_event date=\"2011-10-20\">Trois</nom_event></g></evenement>");
  const testsupport::Surface& s = Paint();
  // Cell (3, 4): x 200-250, y 200-260; its text area is one pixel in.
  EXPECT_EQ(s.Rgb(205, 223), kBlue);  // bullets of names 0 and 1
  EXPECT_EQ(s.Rgb(205, 238), kBlue);
  EXPECT_NE(s.Rgb(205, 253), kBlue);  // no third
  EXPECT_GT(Count(s, RECT{210, 216, 247, 230}, IsDark), 0);
  EXPECT_GT(Count(s, RECT{210, 231, 247, 245}, IsDark), 0);
  EXPECT_EQ(s.Rgb(244, 255), kArrow);
  EXPECT_EQ(s.Rgb(247, 254), kArrow);
  EXPECT_NE(s.Rgb(247, 256), kArrow);
  EXPECT_TRUE(calendar->GetCellAt(3, 4).bMoreEvents);
  EXPECT_FALSE(calendar->GetCellAt(3, 3).bMoreEvents);
}

TEST(CalendarWeekdays, NamesTooWideForTheirColumnAreCutToThreeLetters) {
  calendar_test::Zone zone("UTC");
  struct Case {
    int width;
    bool cut;
  } cases[] = {{350, true}, {840, false}};
  for (const Case& c : cases) {
    CCalandarUI calendar;
    calendar.Goto(COleDateTime(2011, 10, 1, 0, 0, 0), false);
    calendar.SetPos(RECT{0, 0, c.width, 260});
    testsupport::Surface s(c.width, 260);
    calendar.DoPaint(s.dc(), RECT{0, 0, c.width, 260});
    const int w = c.width / 7;
    const int wednesday = DarkWidth(s, RECT{3 * w, 0, 4 * w, 20});
    if (c.cut)
      EXPECT_LT(wednesday, 36) << c.width;  // "Wed"
    else
      EXPECT_GT(wednesday, 50) << c.width;  // "Wednesday"
  }
}

TEST_F(CalendarPaintTest, TheDcIsGivenBackAsItWasLent) {
  HDC dc = surface.dc();
  const HGDIOBJ font = ::GetCurrentObject(dc, OBJ_FONT);
  const HGDIOBJ pen = ::GetCurrentObject(dc, OBJ_PEN);
  const HGDIOBJ brush = ::GetCurrentObject(dc, OBJ_BRUSH);
  ::SetBkMode(dc, OPAQUE);
  Paint();
  EXPECT_EQ(::GetCurrentObject(dc, OBJ_FONT), font);
  EXPECT_EQ(::GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(::GetCurrentObject(dc, OBJ_BRUSH), brush);
  EXPECT_EQ(::SetBkMode(dc, OPAQUE), OPAQUE);
}

TEST(CalendarColours, FadedBlue) {
  struct Case {
    BYTE value;
    COLORREF colour;
  } cases[] = {{0, RGB(180, 205, 255)}, {84, RGB(243, 247, 255)}, {6, RGB(184, 207, 255)}, {255, RGB(115, 76, 255)}};
  for (const Case& c : cases) EXPECT_EQ(CCalandarUI::GetFadedBlue(c.value), c.colour) << int(c.value);
}

class MiniCalendarPaintTest : public CalendarPaintTest {
 protected:
  MiniCalendarPaintTest() {
    attributes = {{"mini", "true"}};
    height = 160;
  }
};

TEST_F(MiniCalendarPaintTest, TheMiniFormHasATitleWeekdayInitialsAndNoGrid) {
  const testsupport::Surface& s = Paint();
  EXPECT_GT(Count(s, RECT{60, 0, 290, 20}, IsDark), 0);  // "October 2011"
  EXPECT_GT(Count(s, RECT{0, 20, 350, 40},
                  [](uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 150 && ((rgb >> 8) & 0xFF) < 200 && ((rgb >> 16) & 0xFF) > ((rgb >> 8) & 0xFF) + 20; }),
            0);  // the weekday initials in their pink
  EXPECT_EQ(s.Rgb(50, 100), kBackground);  // no grid line
  EXPECT_EQ(s.Rgb(2, 50), kBackground);    // no other-month fill
  EXPECT_EQ(calendar->DayText(surface.dc(), calendar->GetCellAt(0, 6), 1000), "1");  // no month in the mini form
}

}  // namespace
