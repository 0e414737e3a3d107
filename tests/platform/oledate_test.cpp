// OLE dates: parts and DATE values, the days before 1899-12-30, arithmetic, comparisons with invalid dates,
// texts, and the locale chosen once for dates only.
#include "plat/oledate.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempDir.h"
#include "support/UserLocale.h"

namespace {

// The table suggests days of the week run from 1 for Sunday to 7 for Saturday: 1899-12-30 gives 7
// and the day after it gives 1.
TEST(OleDate, PartsAndValues) {
  struct Case {
    int y, mo, d, h, mi, s;
    DATE dt;
    int dayOfWeek;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0, 7},      {1899, 12, 31, 12, 0, 0, 1.5, 1},
      {1899, 12, 29, 6, 0, 0, -1.25, 6},    {1900, 1, 1, 0, 0, 0, 2.0, 2},
      {2011, 10, 1, 0, 0, 0, 40817.0, 7},   {2012, 2, 29, 18, 0, 0, 40968.75, 4},
      {1970, 1, 1, 0, 0, 0, 25569.0, 5},    {9999, 12, 31, 0, 0, 0, 2958465.0, 6},
  };
  // Each case goes both ways: parts to a DATE value, then that value back to parts.
  for (const Case& c : cases) {
    COleDateTime date(c.y, c.mo, c.d, c.h, c.mi, c.s);
    // ASSERT stops the test here, so the parts of an invalid date are never compared.
    ASSERT_EQ(date.GetStatus(), COleDateTime::valid) << c.y;
    EXPECT_DOUBLE_EQ(date.m_dt, c.dt) << c.y << "-" << c.mo << "-" << c.d;
    const COleDateTime back(c.dt);
    EXPECT_EQ(back.GetYear(), c.y);
    EXPECT_EQ(back.GetMonth(), c.mo);
    EXPECT_EQ(back.GetDay(), c.d);
    EXPECT_EQ(back.GetHour(), c.h);
    EXPECT_EQ(back.GetDayOfWeek(), c.dayOfWeek) << c.y << "-" << c.mo << "-" << c.d;
  }
}

TEST(OleDate, OnlyRealDatesAreValid) {
  struct Case {
    int y, mo, d, h;
    bool valid;
  } cases[] = {{2011, 2, 29, 0, false}, {2012, 2, 29, 0, true}, {1900, 2, 29, 0, false}, {2000, 2, 29, 0, true},
               {2011, 4, 31, 0, false}, {2011, 13, 1, 0, false}, {2011, 0, 1, 0, false}, {2011, 1, 0, 0, false},
               {99, 1, 1, 0, false},     {10000, 1, 1, 0, false}, {2011, 1, 1, 24, false}};
  // The cases cover: 1900 is not a leap year but 2000 is, years must lie within 100 to 9999, and
  // hours must lie within 0 to 23.
  for (const Case& c : cases) {
    COleDateTime date;
    // The expected values show SetDateTime returning 0 on success and 1 on failure.
    EXPECT_EQ(date.SetDateTime(c.y, c.mo, c.d, c.h, 0, 0), c.valid ? 0 : 1) << c.y << "-" << c.mo << "-" << c.d;
    EXPECT_EQ(date.GetStatus(), c.valid ? COleDateTime::valid : COleDateTime::invalid);
    if (!c.valid) {
      // An invalid date reports -1 for its parts.
      EXPECT_EQ(date.GetYear(), -1);
    }
  }
}

TEST(OleDate, ArithmeticAndComparisons) {
  const COleDateTime day(1899, 12, 30, 0, 0, 0);
  // Across the day the count starts from, where DATE values run backwards within a day.
  const COleDateTime earlier = day - COleDateTimeSpan(0, 18, 0, 0);
  // 18 hours before day 0 is 1899-12-29 06:00; its value keeps the whole day (-1) and writes the
  // time with the same sign, giving -1.25 rather than -0.75.
  EXPECT_DOUBLE_EQ(earlier.m_dt, -1.25);
  EXPECT_EQ(earlier.GetHour(), 6);
  // The span is 0.75 days, even though the two values differ by 1.25.
  EXPECT_DOUBLE_EQ((day - earlier).GetTotalDays(), 0.75);
  EXPECT_TRUE(earlier < day);
  // February 2012 has 29 days, so 29 days before 1 March is 1 February.
  EXPECT_DOUBLE_EQ((COleDateTime(2012, 3, 1, 0, 0, 0) - COleDateTimeSpan(29, 0, 0, 0)).m_dt,
                   COleDateTime(2012, 2, 1, 0, 0, 0).m_dt);
  // One day past 9999-12-31 leaves the valid range, so the result is marked invalid.
  EXPECT_EQ((COleDateTime(9999, 12, 31, 0, 0, 0) + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);

  COleDateTime bad;
  bad.SetDate(2011, 2, 30);
  const COleDateTime good(2011, 2, 1, 0, 0, 0);
  // Every ordering comparison with an invalid date is false; only != holds.
  EXPECT_FALSE(bad < good);
  EXPECT_FALSE(bad > good);
  EXPECT_FALSE(good <= bad);
  EXPECT_FALSE(good >= bad);
  EXPECT_TRUE(good != bad);
  EXPECT_EQ((bad + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
}

TEST(OleDate, LocalTimeOfInstantsAndTheWallClock) {
  // TZ is set for the whole process and put back at the end, so later tests see the usual zone.
  setenv("TZ", "Europe/Paris", 1);
  tzset();
  // 2012-03-25 01:00 UTC is 03:00 in Paris, the first second of summer time.
  COleDateTime local = COleDateTime::FromInstant(1332637200);
  EXPECT_EQ(local.GetDay(), 25);
  EXPECT_EQ(local.GetHour(), 3);
  plat::SetWallClock([] { return static_cast<std::time_t>(1317427200); });  // 2011-10-01 00:00 UTC
  // With the wall clock fixed, midnight UTC on 2011-10-01 reads as 02:00 in Paris, where summer
  // time is UTC+2.
  EXPECT_EQ(COleDateTime::GetCurrentTime().GetHour(), 2);
  plat::SetWallClock(nullptr);
  unsetenv("TZ");
  tzset();
}

TEST(OleDate, Texts) {
  const COleDateTime date(2012, 2, 1, 9, 5, 0);
  EXPECT_EQ(date.Format("%A %d %B %Y %H:%M"), "Wednesday 01 February 2012 09:05");
  EXPECT_EQ(date.Format("%b %a"), "Feb Wed");
  EXPECT_EQ(date.Format(""), "");
  COleDateTime bad;
  bad.SetDate(2012, 2, 30);
  // An invalid date formats as a fixed text, and a null one, below, as an empty string.
  EXPECT_EQ(bad.Format("%d"), "Invalid DateTime");
  bad.SetStatus(COleDateTime::null);
  EXPECT_EQ(bad.Format("%d"), "");
}

// In a process of its own: the locale is chosen once per process.
TEST(OleDateLocale, DatesFollowTheUserButNumbersKeepTheirPoint) {
  // The threadsafe style runs the test binary again for the child, so the locale setting stays out
  // of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testsupport::TempDir dir("tessaly-locale");
  // The French locale is built in a temporary directory, and the child finds it through LOCPATH.
  testsupport::MakeFrenchLocale(dir.path());
  const std::string locpath = dir.path();
  // Exit code 0 means dates are French while numbers keep ".", 1 means a mismatch, and 2 means the
  // test locale could not be made.
  EXPECT_EXIT(
      {
        setenv("LOCPATH", locpath.c_str(), 1);
        setenv("LC_ALL", testsupport::kFrenchLocale, 1);
        const bool made = std::setlocale(LC_NUMERIC, testsupport::kFrenchLocale) != nullptr;
        std::setlocale(LC_NUMERIC, "C");
        plat::SetUserLocale();
        plat::SetUserLocale();
        // This run ends without unwinding: its own copy of the locale goes now that it is loaded.
        std::filesystem::remove_all(locpath);
        if (!made) std::exit(2);  // no test locale
        char number[16];
        std::snprintf(number, sizeof number, "%.1f", 1.5);
        const std::string month = COleDateTime(2012, 2, 1, 0, 0, 0).Format("%B %A");
        std::exit(std::string(number) == "1.5" && month == "f\xE9vrier mercredi" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
