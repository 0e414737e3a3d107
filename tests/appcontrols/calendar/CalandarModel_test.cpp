// The calendar's model: day keys across daylight-saving changes, the grid around a date, the current month,
// hit tests, the range and its 42-day cap, the Shift toggle list, keys, the mini form's arrows, double clicks,
// and the control the builder makes for "Calandar".
#include "appcontrols/calendar/Calandar.h"

#include <gtest/gtest.h>

#include "appcontrols/calendar/support/CalendarFixture.h"
#include "ui/core/UIDlgBuilder.h"

using namespace SkyvaneLib;
using calendar_test::CalendarTest;
using calendar_test::Zone;

namespace {

using Days = std::vector<std::string>;

// The instant a local day starts: its midnight, or the first local time after a gap at midnight.
std::time_t DayStart(int y, int m, int d) {
  for (int minute = 0; minute < 180; minute++) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_min = minute;
    t.tm_isdst = -1;
    const std::time_t at = mktime(&t);
    std::tm back{};
    localtime_r(&at, &back);
    if (back.tm_mday == d && back.tm_hour * 60 + back.tm_min == minute) return at;
  }
  return -1;
}

TEST(CalendarDayKeys, EachDayIsTheInstantItStartsAcrossDaylightSavingChanges) {
  struct Case {
    const char* zone;
    int y, m, d;  // the first of 70 days walked
  } cases[] = {{"Europe/Paris", 2012, 2, 1},    {"Europe/Paris", 2012, 9, 1}, {"America/New_York", 2011, 10, 1},
               {"America/Sao_Paulo", 2018, 10, 1},  // clocks moved at midnight: 2018-11-04 starts at 01:00
               {"Australia/Lord_Howe", 2012, 3, 1},  // half-hour changes
               {"UTC", 2011, 9, 1}};
  CCalandarUI calendar;
  for (const Case& c : cases) {
    Zone zone(c.zone);
    COleDateTime day(c.y, c.m, c.d, 0, 0, 0);
    int64_t previous = 0;
    for (int i = 0; i < 70; i++, day += COleDateTimeSpan(1, 0, 0, 0)) {
      const int64_t key = calendar.DateToSeconds(day);
      EXPECT_EQ(key, DayStart(day.GetYear(), day.GetMonth(), day.GetDay())) << c.zone << " " << day.Format("%F");
      EXPECT_GT(key, previous) << c.zone << " " << day.Format("%F");
      previous = key;
    }
  }
  Zone saoPaulo("America/Sao_Paulo");
  EXPECT_EQ(calendar.DateToSeconds(COleDateTime(2018, 11, 4, 0, 0, 0)), 1541300400);  // 03:00 UTC
}

TEST(CalendarYears, Bisextil) {
  EXPECT_FALSE(CCalandarUI::IsBisextil(1900));
  EXPECT_TRUE(CCalandarUI::IsBisextil(2000));
  EXPECT_TRUE(CCalandarUI::IsBisextil(2012));
  EXPECT_FALSE(CCalandarUI::IsBisextil(2011));
}

TEST_F(CalendarTest, ANewCalendarShowsTheCurrentMonthWithTodaySelected) {
  EXPECT_STREQ(calendar->GetClass(), "CalandarUI");
  EXPECT_EQ(calendar->GetInterface("Calandar"), calendar);
  EXPECT_EQ(calendar->GetInterface("Control"), calendar);
  EXPECT_EQ(calendar->GetInterface("IContainer"), nullptr);
  EXPECT_EQ(calendar->GetControlFlags(), static_cast<UINT>(UIFLAG_SETCURSOR));
  EXPECT_EQ(Text(calendar->GetShownDate()), "2011-10-01");
  EXPECT_EQ(Text(calendar->GetOleDateChanged()), "2011-10-01");
  EXPECT_EQ(CellText(0, 0), "2011-09-25");
  EXPECT_EQ(Selected(), Days{"2011-10-12"});
  EXPECT_EQ(calendar->GetSelectCell(), nullptr);
  calendar->SetEnabled(false);
  EXPECT_EQ(calendar->GetControlFlags(), 0u);
}

TEST_F(CalendarTest, TheGridStartsOnTheFirstWeekdayOfTheDatesWeek) {
  struct Case {
    int firstWeekday;
    const char *first, *last;
  } cases[] = {{1, "2011-09-25", "2011-11-05"}, {2, "2011-09-26", "2011-11-06"}, {7, "2011-10-01", "2011-11-11"},
               {9, "2011-09-25", "2011-11-05"}, {0, "2011-09-25", "2011-11-05"}};
  for (const Case& c : cases) {
    calendar->SetFirstWeekday(c.firstWeekday);
    calendar->Goto(Day(2011, 10, 1), false);
    EXPECT_EQ(CellText(0, 0), c.first) << c.firstWeekday;
    EXPECT_EQ(CellText(5, 6), c.last) << c.firstWeekday;
  }
  EXPECT_EQ(calendar->GetFirstWeekday(), 1);  // 0 was taken as 1
  EXPECT_EQ(Selected(), Days{"2011-10-12"});  // no reselect
  calendar->Goto(Day(2012, 2, 15), true);
  EXPECT_EQ(Selected(), Days{"2012-02-15"});
  EXPECT_EQ(CellText(0, 0), "2012-02-12");

  // Outside the allowed range or invalid: nothing changes.
  COleDateTime invalid;
  invalid.SetDate(2012, 2, 30);
  for (const COleDateTime& date : {Day(1999, 12, 31), Day(2036, 1, 1), Day(1980, 5, 5), invalid}) {
    calendar->Goto(date, true);
    EXPECT_EQ(CellText(0, 0), "2012-02-12");
    EXPECT_EQ(Selected(), Days{"2012-02-15"});
  }
  calendar->UpdateCells();
  EXPECT_EQ(Text(calendar->GetShownDate()), "2012-02-15");
}

TEST_F(CalendarTest, ClearGoesBackToTheCurrentMonthAndKeepsTheToggleList) {
  calendar->Goto(Day(2012, 2, 15), true);
  Click(Center(1, 1), MK_SHIFT);
  ASSERT_EQ(calendar->GetToggleList().size(), 2u);
  calendar_test::Now() = 1331769600;  // 2012-03-15
  calendar->Clear();
  EXPECT_EQ(Text(calendar->GetShownDate()), "2012-03-01");
  EXPECT_EQ(calendar->GetAnchor(), Key(2012, 3, 15));
  EXPECT_EQ(calendar->GetFocusKey(), Key(2012, 3, 15));
  EXPECT_EQ(calendar->GetToggleList().size(), 2u);
  calendar_test::Now() = 2208988800;  // 2040: the month is past the last day shown, the grid stays
  calendar->Clear();
  EXPECT_EQ(Text(calendar->GetShownDate()), "2012-03-01");
  EXPECT_EQ(Text(calendar->GetOleDateChanged()), "2036-01-01");
}

TEST_F(CalendarTest, HitTests) {
  RECT rc = {0, 0, 350, 260};
  struct Case {
    POINT p;
    bool hit;
    int row, column;
  } cases[] = {{{10, 20}, false, 0, 0}, {{10, 21}, true, 0, 0},  {{60, 65}, true, 1, 1},
               {{349, 259}, true, 5, 6}, {{355, 100}, false, 2, 7}, {{10, 261}, false, 6, 0}};
  for (const Case& c : cases) {
    int row = -1, column = -1;
    EXPECT_EQ(calendar->GetGridCellFromPoint(c.p, row, column, rc), c.hit) << c.p.x << "," << c.p.y;
    if (c.p.y > 20) {
      EXPECT_EQ(row, c.row);
      EXPECT_EQ(column, c.column);
    }
    EXPECT_EQ(calendar->GetCell(c.p, row, column, rc) != nullptr, c.hit);
  }
  RECT tiny = {0, 0, 6, 200};  // no pixel per column
  int row = 0, column = 0;
  EXPECT_FALSE(calendar->GetGridCellFromPoint(POINT{3, 50}, row, column, tiny));
  RECT out;
  ASSERT_TRUE(calendar->GetRectFromCell(2, 3, out, rc));
  EXPECT_EQ(out.left, 150);
  EXPECT_EQ(out.top, 100);
  EXPECT_EQ(out.right, 200);
  EXPECT_EQ(out.bottom, 140);
  EXPECT_FALSE(calendar->GetRectFromCell(6, 0, out, rc));
  EXPECT_FALSE(calendar->GetRectFromCell(0, -1, out, rc));
  EXPECT_EQ(calendar->GetCell(Key(2011, 10, 12)), &calendar->GetCellAt(2, 3));
  EXPECT_EQ(calendar->GetCell(Key(2011, 12, 12)), nullptr);
}

TEST_F(CalendarTest, DraggingSelectsARangeCutTo42DaysEndingAtTheFocus) {
  Send(UIEVENT_BUTTONDOWN, Center(0, 2));  // 2011-09-27
  EXPECT_TRUE(calendar->IsSelecting());
  Send(UIEVENT_MOUSEMOVE, Center(1, 1));
  Send(UIEVENT_BUTTONUP, Center(1, 1));
  EXPECT_FALSE(calendar->IsSelecting());
  EXPECT_EQ(Selected(), (Days{"2011-09-27", "2011-09-28", "2011-09-29", "2011-09-30", "2011-10-01", "2011-10-02",
                              "2011-10-03"}));
  // The host moves the grid while the button is still down.
  Send(UIEVENT_BUTTONDOWN, Center(0, 0));  // 2011-09-25
  calendar->Goto(Day(2011, 12, 1), false);
  Send(UIEVENT_MOUSEMOVE, Center(5, 6));  // 2012-01-07
  Send(UIEVENT_BUTTONUP, Center(5, 6));
  const Days range = Selected();
  ASSERT_EQ(range.size(), 42u);
  EXPECT_EQ(range.front(), "2011-11-27");
  EXPECT_EQ(range.back(), "2012-01-07");
  // Released in the header: the range ends where it started.
  Send(UIEVENT_BUTTONDOWN, Center(2, 2));
  Send(UIEVENT_BUTTONUP, POINT{100, 5});
  EXPECT_EQ(Selected(), Days{"2011-12-13"});
}

TEST_F(CalendarTest, ClicksInTheHeaderOrOnDaysOutOfRangeSelectNothing) {
  calendar->Goto(Day(2035, 12, 20), true);
  Click(POINT{100, 10});
  EXPECT_EQ(Selected(), Days{"2035-12-20"});
  Click(Center(5, 3));  // 2036-01-23
  EXPECT_EQ(Selected(), Days{"2035-12-20"});
  EXPECT_FALSE(calendar->IsSelecting());
}

TEST_F(CalendarTest, ShiftClicksToggleSingleDays) {
  Click(Center(1, 1));  // 2011-10-03
  Click(Center(1, 3), MK_SHIFT);  // 2011-10-05: both days join the list
  EXPECT_EQ(Selected(), (Days{"2011-10-03", "2011-10-05"}));
  EXPECT_EQ(calendar->GetListCursor(), Key(2011, 10, 5));
  Click(Center(2, 0), MK_SHIFT);  // 2011-10-09 joins
  Click(Center(1, 1), MK_SHIFT);  // and 2011-10-03 leaves
  EXPECT_EQ(Selected(), (Days{"2011-10-05", "2011-10-09"}));
  Click(POINT{10, 10}, MK_SHIFT);  // elsewhere: nothing
  EXPECT_EQ(Selected(), (Days{"2011-10-05", "2011-10-09"}));
  Click(Center(3, 3), MK_SHIFT | MK_CONTROL);  // Control too: an ordinary click
  EXPECT_EQ(Selected(), Days{"2011-10-19"});
  EXPECT_TRUE(calendar->GetToggleList().empty());
  EXPECT_EQ(calendar->GetListCursor(), 0);
}

TEST_F(CalendarTest, TheToggleListNeverHoldsMoreThan42Days) {
  Click(Center(0, 0));
  for (int k = 0; k < 42; k++) Click(Center(k / 7, k % 7), MK_SHIFT);
  EXPECT_EQ(calendar->GetToggleList().size(), 42u);
  calendar->Goto(Day(2011, 12, 1), false);
  Click(Center(3, 3), MK_SHIFT);
  Click(Center(4, 4), MK_SHIFT);
  EXPECT_EQ(calendar->GetToggleList().size(), 42u);
}

TEST_F(CalendarTest, Keys) {
  Key(VK_RIGHT);
  EXPECT_EQ(Selected(), Days{"2011-10-13"});
  Key(VK_DOWN, MK_SHIFT);  // the range grows from the anchor
  EXPECT_EQ(Selected().size(), 8u);
  Key(VK_UP);
  EXPECT_EQ(Selected(), Days{"2011-10-13"});
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  Key(VK_RIGHT);  // from Saturday to the next row's Sunday
  EXPECT_EQ(Selected(), Days{"2011-10-16"});
  Key(VK_LEFT);
  EXPECT_EQ(Selected(), Days{"2011-10-15"});

  // Control: the anchor enters the list and the cursor follows the focus; Control-Space toggles.
  Key(VK_LEFT, MK_CONTROL);
  EXPECT_EQ(calendar->GetListCursor(), Key(2011, 10, 14));
  Key(VK_SPACE, MK_CONTROL);
  EXPECT_EQ(Selected(), (Days{"2011-10-15", "2011-10-14"}));
  Key(VK_SPACE, MK_CONTROL);
  EXPECT_EQ(Selected(), Days{"2011-10-15"});
  Key(VK_SPACE);  // without Control: nothing
  EXPECT_EQ(Selected(), Days{"2011-10-15"});

  // The grid does not move: the first and the last cells keep the focus.
  calendar->Goto(Day(2011, 9, 25), true);
  Key(VK_LEFT);
  Key(VK_UP);
  EXPECT_EQ(Selected(), Days{"2011-09-25"});
  calendar->Goto(Day(2011, 10, 1), false);
  Click(Center(5, 6));  // 2011-11-05
  Key(VK_RIGHT);
  Key(VK_DOWN);
  EXPECT_EQ(Selected(), Days{"2011-11-05"});

  Notes();
  Key(VK_RETURN);
  EXPECT_EQ(calendar->GetSelectCell(), &calendar->GetCellAt(5, 6));
  EXPECT_EQ(Notes(), std::vector<std::string>{"return"});
  // A focus outside the shown weeks reports the first cell.
  calendar->Goto(Day(2012, 6, 1), false);
  Key(VK_RETURN);
  EXPECT_EQ(calendar->GetSelectCell(), &calendar->GetCellAt(0, 0));
}

TEST_F(CalendarTest, DoubleClicksChooseACellAndTell) {
  Notes();
  Send(UIEVENT_DBLCLICK, Center(2, 3));
  EXPECT_EQ(calendar->GetSelectCell(), &calendar->GetCellAt(2, 3));
  Send(UIEVENT_DBLCLICK, POINT{100, 10});
  EXPECT_EQ(calendar->GetSelectCell(), nullptr);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"dblclick", "dblclick"}));
  EXPECT_TRUE(calendar->Activate());
  EXPECT_EQ(Notes(), std::vector<std::string>{"click"});
  calendar->SetEnabled(false);
  Send(UIEVENT_DBLCLICK, Center(2, 3));
  EXPECT_TRUE(Notes().empty());
}

class MiniCalendarTest : public CalendarTest {
 protected:
  MiniCalendarTest() {
    attributes = {{"mini", "true"}};
    height = 160;  // rows of 20 below the 40-pixel header
  }
};

TEST_F(MiniCalendarTest, MonthArrowsMoveTheMiniCalendar) {
  EXPECT_TRUE(calendar->IsMini());
  calendar->Goto(Day(2012, 3, 1), false);
  Notes();
  Send(UIEVENT_BUTTONDOWN, POINT{5, 10});
  EXPECT_EQ(Text(calendar->GetOleDateChanged()), "2012-02-01");  // back by February's 29 days
  EXPECT_EQ(Text(calendar->GetShownDate()), "2012-02-01");
  Send(UIEVENT_BUTTONUP, POINT{5, 10});
  Send(UIEVENT_BUTTONDOWN, POINT{320, 10});
  EXPECT_EQ(Text(calendar->GetOleDateChanged()), "2012-03-01");
  Send(UIEVENT_BUTTONUP, POINT{320, 10});
  calendar->Goto(Day(2012, 1, 10), false);
  Send(UIEVENT_BUTTONDOWN, POINT{5, 10});  // December has 31 days
  EXPECT_EQ(Text(calendar->GetOleDateChanged()), "2011-12-10");
  Send(UIEVENT_BUTTONDOWN, POINT{200, 10});  // not an arrow: nothing
  EXPECT_EQ(Notes(), (std::vector<std::string>{"calchanged", "calchanged", "calchanged"}));
  // A double click on an arrow is not a double click on the calendar.
  Send(UIEVENT_DBLCLICK, POINT{5, 10});
  EXPECT_TRUE(Notes().empty());
  // Past the last day shown the grid stays, and the host is still told.
  calendar->Goto(Day(2035, 12, 15), false);
  Send(UIEVENT_BUTTONDOWN, POINT{320, 10});
  EXPECT_EQ(Text(calendar->GetShownDate()), "2035-12-15");
  EXPECT_EQ(Notes(), std::vector<std::string>{"calchanged"});
}

TEST_F(MiniCalendarTest, APressBelowTheTitleFallsOnTheFirstRow) {
  calendar->Goto(Day(2011, 10, 1), false);
  Click(POINT{75, 30});  // in the weekday row
  EXPECT_EQ(Selected(), Days{"2011-09-26"});
}

TEST(CalendarBuilder, TheTagMakesTheCalendar) {
  CContainerUI parent;
  CDialogBuilder builder;
  CControlUI* made = builder.Create(
      "<Window><Calandar name=\"cal_mini\" mini=\"true\" width=\"180\"><Label name=\"lost\" /></Calandar></Window>",
      nullptr, nullptr, nullptr, &parent);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetClass(), "CalandarUI");
  EXPECT_TRUE(static_cast<CCalandarUI*>(made->GetInterface("Calandar"))->IsMini());
  EXPECT_EQ(made->GetFixedWidth(), 180);
  EXPECT_EQ(parent.GetCount(), 1);
  EXPECT_FALSE(CDialogBuilder::SetControlFactory("Calandar", [] { return static_cast<CControlUI*>(nullptr); }));
  CCalandarUI other;
  other.SetAttribute("mini", "yes");
  EXPECT_FALSE(other.IsMini());
}

}  // namespace
