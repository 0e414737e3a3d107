/*
 * Tests UIDateTime's date and time texts against a fixed clock. The fixture installs FixedNow as
 * the time source and forces TZ to UTC, so the seconds that SetNow builds with timegm print back
 * as the same wall-clock fields. TearDown restores the real source and the caller's TZ.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "foundation/DateTime.h"

using namespace SkyvaneLib;

namespace {

// These hold the fake current time, as UTC epoch seconds and milliseconds, and FixedNow hands them
// to UIDateTime.
int64_t g_seconds = 0;
unsigned short g_ms = 0;
void FixedNow(int64_t* seconds, unsigned short* ms) {
  *seconds = g_seconds;
  *ms = g_ms;
}

void SetNow(int year, int month, int day, int hour, int minute, int second, unsigned short ms) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  g_seconds = timegm(&t);
  g_ms = ms;
}

class DateTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    // timegm works in UTC, so local-time formatting must also be UTC, or the expected texts would
    // shift by the host's offset.
    setenv("TZ", "UTC", 1);
    tzset();
    UIDateTime::SetNowSource(&FixedNow);
  }
  void TearDown() override {
    UIDateTime::SetNowSource(nullptr);
    if (hadTz_) setenv("TZ", savedTz_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  std::string savedTz_;
  bool hadTz_ = false;
};

// A null result is turned into "(null)" so that it can be compared like any other text.
std::string Text(const char* s) { return s ? s : "(null)"; }

TEST_F(DateTexts, Dates) {
  SetNow(2026, 3, 5, 8, 4, 5, 9);
  const std::pair<int, const char*> cases[] = {
      {1, "05/03/26"}, {2, "03/05/26"}, {3, "05/03/2026"}, {4, "2026/03/05"}, {0, "(null)"}, {7, ""}};
  for (const auto& [format, expected] : cases) {
    // Format 0 gives null and the unknown format 7 gives an empty text.
    EXPECT_EQ(Text(UIDateTime::GetCurrentDate(static_cast<EEnumTypeDate>(format))), expected) << format;
  }
  EXPECT_EQ(Text(UIDateTime::GetCurrentDateFormatFile()), "2026_03_05");
  UIDateTime clock;
  EXPECT_EQ(clock.GetCurrentDateTime(), static_cast<DWORD>(g_seconds));
}

TEST_F(DateTexts, Times) {
  struct Case {
    int hour, minute, second;
    unsigned short ms;
    int format;
    const char* withMs;
    const char* withoutMs;
  };
  // Milliseconds are printed without zero padding, so 9 gives ".9". Format 1 is 12-hour, where
  // hour 0 becomes 12 AM and hour 13 becomes 01 PM. Format 3 gives null.
  const Case cases[] = {
      {8, 4, 5, 9, 2, "08:04:05.9", "08:04:05"},
      {8, 4, 5, 9, 1, "08:04:05.9 AM", "08:04:05 AM"},
      {13, 0, 0, 120, 1, "01:00:00.120 PM", "01:00:00 PM"},
      {13, 0, 0, 0, 2, "13:00:00.0", "13:00:00"},
      {0, 30, 0, 999, 1, "12:30:00.999 AM", "12:30:00 AM"},
      {13, 0, 0, 0, 3, "(null)", "(null)"},
  };
  for (const Case& c : cases) {
    SetNow(2026, 3, 5, c.hour, c.minute, c.second, c.ms);
    const auto format = static_cast<EEnumTypeTime>(c.format);
    EXPECT_EQ(Text(UIDateTime::GetCurrentTimeMs(format)), c.withMs);
    EXPECT_EQ(Text(UIDateTime::GetCurrentTimeS(format)), c.withoutMs);
  }
  SetNow(2026, 3, 5, 13, 2, 9, 0);
  EXPECT_EQ(Text(UIDateTime::GetCurrentTimeFormatFile()), "13_02_09");
}

}  // namespace
