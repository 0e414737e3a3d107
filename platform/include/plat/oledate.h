// The OLE date: a DATE (days since 1899-12-30 00:00, the time of day as the fraction; before that day the
// fraction still counts forward from the day's start) with a status, and the span between two dates. Local
// times come from localtime_r and mktime; texts from wcsftime in the C run time's LC_TIME, turned into CP1252.
#pragma once

#include <ctime>
#include <string>

#include "plat/wintypes.h"

typedef double DATE;

class COleDateTimeSpan {
 public:
  enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

  COleDateTimeSpan() = default;
  COleDateTimeSpan(double days) : m_span(days) {}  // NOLINT: as the callers write spans of days
  COleDateTimeSpan(LONG days, int hours, int minutes, int seconds);

  DateTimeSpanStatus GetStatus() const { return m_status; }
  double GetTotalDays() const { return m_span; }
  double GetTotalSeconds() const { return m_span * 86400.0; }
  LONG GetDays() const { return static_cast<LONG>(m_span); }

  double m_span = 0.0;
  DateTimeSpanStatus m_status = valid;
};

class COleDateTime {
 public:
  enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

  COleDateTime() = default;  // 0.0, valid
  COleDateTime(DATE dt) : m_dt(dt) {}  // NOLINT
  COleDateTime(int year, int month, int day, int hour, int minute, int second);

  // Now on the wall clock (plat::SetWallClock), in local time.
  static COleDateTime GetCurrentTime();
  // The local date and time of an instant (seconds since 1970, UTC); invalid when it has no local time.
  static COleDateTime FromInstant(std::time_t instant);

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus status) { m_status = status; }
  // 0 and valid when the parts form a real date and time of the years 100 to 9999; otherwise 1 and invalid.
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);
  int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }

  // Parts of a valid date, rounded to the nearest second; -1 for a date that is not valid.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday ... 7 = Saturday
  int GetDayOfYear() const;  // 1 = 1 January
  // The broken-down time (tm_isdst -1); false for a date that is not valid.
  bool GetAsTm(std::tm& out) const;

  // strftime's conversions in the C run time's LC_TIME, as CP1252 text; "" for a null date and
  // "Invalid DateTime" for an invalid one.
  std::string Format(const char* format) const;

  operator DATE() const { return m_dt; }  // NOLINT
  // Equal: same status and value. The orderings are false when either date is not valid.
  bool operator==(const COleDateTime& other) const;
  bool operator!=(const COleDateTime& other) const { return !(*this == other); }
  bool operator<(const COleDateTime& other) const;
  bool operator>(const COleDateTime& other) const;
  bool operator<=(const COleDateTime& other) const;
  bool operator>=(const COleDateTime& other) const;
  COleDateTime operator+(const COleDateTimeSpan& span) const;
  COleDateTime operator-(const COleDateTimeSpan& span) const;
  COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
  COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }
  COleDateTimeSpan operator-(const COleDateTime& other) const;

  DATE m_dt = 0.0;
  DateTimeStatus m_status = valid;
};

namespace plat {

// The wall clock of dates (seconds since 1970, UTC); tests set a fixed one, null restores the system's.
using WallClock = std::time_t (*)();
void SetWallClock(WallClock clock);
std::time_t WallClockNow();

// The continuous day count of a DATE (days since 1899-12-30, fraction included), and back.
double OleDateToDays(DATE dt);
DATE DaysToOleDate(double days);

// Sets the C run time's LC_TIME and LC_CTYPE (never LC_NUMERIC: numbers in files keep their "."), from the
// user's environment, once per process. Start-up calls it on the UI thread before other threads run; later calls
// do nothing.
void SetUserLocale();

}  // namespace plat
