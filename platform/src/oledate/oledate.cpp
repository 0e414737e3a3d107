// OLE dates: parts <-> DATE, arithmetic on the continuous day count, comparisons and the wall clock.
#include "plat/oledate.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "civil_days.h"

namespace {

// Adding this turns a 1970-based day count into an OLE day number, and subtracting it turns an OLE
// day number back.
constexpr int64_t kDaysFrom1970To1899 = 25569;  // 1899-12-30 is day -25569 of the 1970 count
constexpr int64_t kSecondsPerDay = 86400;

std::atomic<plat::WallClock> g_wallClock{nullptr};

using plat::civil::CivilFromDays;
using plat::civil::DaysFromCivil;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12. SetDateTime tests the month before calling this, so the table index stays in
// range.
int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// dayOfWeek runs from 0 for Sunday to 6; dayOfYear starts at 1.
struct Parts {
  int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
};

// The parts of a DATE, rounded to the nearest second.
Parts SplitDate(DATE dt) {
  // Splitting works on continuous days, so a negative DATE, whose fraction counts forward from its
  // day, splits the same way as a positive one.
  const double days = plat::OleDateToDays(dt);
  int64_t whole = static_cast<int64_t>(std::floor(days));
  int64_t seconds = std::llround((days - static_cast<double>(whole)) * kSecondsPerDay);
  // Rounding can reach a whole day: a fraction of 0.999999 gives 86400 seconds, which becomes
  // 00:00:00 of the next day.
  if (seconds >= kSecondsPerDay) {
    whole += 1;
    seconds -= kSecondsPerDay;
  }
  Parts p{};
  const int64_t unixDay = whole - kDaysFrom1970To1899;
  CivilFromDays(unixDay, p.year, p.month, p.day);
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  // The +7 keeps the result non-negative before 1970, because % keeps the sign of its left
  // operand: day -1 gives (-1+11)%7 = 3.
  p.dayOfWeek = static_cast<int>(((unixDay % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday (4)
  p.dayOfYear = static_cast<int>(unixDay - DaysFromCivil(p.year, 1, 1)) + 1;
  return p;
}

}  // namespace

namespace plat {

void SetWallClock(WallClock clock) { g_wallClock.store(clock); }

std::time_t WallClockNow() {
  const WallClock clock = g_wallClock.load();
  return clock != nullptr ? clock() : std::time(nullptr);
}

// Below zero, an OLE DATE keeps its whole part as the day, but its fraction still counts forward.
// So -1.25 is day -1 plus six hours, which is -0.75 on the continuous line that arithmetic and
// comparisons use.
double OleDateToDays(DATE dt) {
  if (dt >= 0) return dt;
  const double whole = std::trunc(dt);
  return whole + std::fabs(dt - whole);
}

// The inverse of OleDateToDays: -0.75 has floor -1 and fraction 0.25, which gives back -1.25. A
// whole negative day is returned unchanged.
DATE DaysToOleDate(double days) {
  if (days >= 0) return days;
  const double whole = std::floor(days);
  const double fraction = days - whole;
  return fraction == 0 ? whole : whole - fraction;
}

}  // namespace plat

// Example: 1 day and 12 hours give 1 + 43200/86400 = 1.5 days.
COleDateTimeSpan::COleDateTimeSpan(LONG days, int hours, int minutes, int seconds)
    : m_span(days + (hours * 3600.0 + minutes * 60.0 + seconds) / kSecondsPerDay) {}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
  SetDateTime(year, month, day, hour, minute, second);
}

COleDateTime COleDateTime::GetCurrentTime() { return FromInstant(plat::WallClockNow()); }

// Splits the instant in local time. If the conversion fails, the result is an invalid date held at
// 0.
COleDateTime COleDateTime::FromInstant(std::time_t instant) {
  COleDateTime date;
  std::tm local{};
  if (localtime_r(&instant, &local) == nullptr) {
    date.m_dt = 0;
    date.m_status = invalid;
    return date;
  }
  date.SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   local.tm_sec);
  return date;
}

// Returns 0 and a valid date, or returns 1 and leaves m_dt at 0 with the invalid status when any
// part is out of range. The day is checked against the month's real length, so day 29 of month 2
// passes only in leap years.
int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  const bool ok = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                  day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
                  second >= 0 && second <= 59;
  if (!ok) {
    m_dt = 0;
    m_status = invalid;
    return 1;
  }
  const int64_t days = DaysFromCivil(year, month, day) + kDaysFrom1970To1899;
  const double time = (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
  m_dt = plat::DaysToOleDate(static_cast<double>(days) + time);
  m_status = valid;
  return 0;
}

// Each getter splits the whole value again and returns -1 for a date that is not valid.
int COleDateTime::GetYear() const { return m_status == valid ? SplitDate(m_dt).year : -1; }
int COleDateTime::GetMonth() const { return m_status == valid ? SplitDate(m_dt).month : -1; }
int COleDateTime::GetDay() const { return m_status == valid ? SplitDate(m_dt).day : -1; }
int COleDateTime::GetHour() const { return m_status == valid ? SplitDate(m_dt).hour : -1; }
int COleDateTime::GetMinute() const { return m_status == valid ? SplitDate(m_dt).minute : -1; }
int COleDateTime::GetSecond() const { return m_status == valid ? SplitDate(m_dt).second : -1; }
// One-based here, with Sunday as 1, while GetAsTm's tm_wday keeps Sunday as 0.
int COleDateTime::GetDayOfWeek() const { return m_status == valid ? SplitDate(m_dt).dayOfWeek + 1 : -1; }
int COleDateTime::GetDayOfYear() const { return m_status == valid ? SplitDate(m_dt).dayOfYear : -1; }

bool COleDateTime::GetAsTm(std::tm& out) const {
  if (m_status != valid) return false;
  const Parts p = SplitDate(m_dt);
  out = std::tm{};
  out.tm_year = p.year - 1900;
  out.tm_mon = p.month - 1;
  out.tm_mday = p.day;
  out.tm_hour = p.hour;
  out.tm_min = p.minute;
  out.tm_sec = p.second;
  out.tm_wday = p.dayOfWeek;
  out.tm_yday = p.dayOfYear - 1;
  // A value of -1 leaves daylight saving time for the C library to work out.
  out.tm_isdst = -1;
  return true;
}

// Equal only when both the status and the stored value match exactly.
bool COleDateTime::operator==(const COleDateTime& other) const {
  return m_status == other.m_status && m_dt == other.m_dt;
}

namespace {
bool BothValid(const COleDateTime& a, const COleDateTime& b) {
  return a.m_status == COleDateTime::valid && b.m_status == COleDateTime::valid;
}
}  // namespace

// If either operand is not valid, every ordering is false. The conversion matters for negative
// values: raw -1.25 is above raw -1.75, yet as days -0.75 is below -0.25.
bool COleDateTime::operator<(const COleDateTime& other) const {
  return BothValid(*this, other) && plat::OleDateToDays(m_dt) < plat::OleDateToDays(other.m_dt);
}
bool COleDateTime::operator>(const COleDateTime& other) const {
  return BothValid(*this, other) && plat::OleDateToDays(m_dt) > plat::OleDateToDays(other.m_dt);
}
bool COleDateTime::operator<=(const COleDateTime& other) const {
  return BothValid(*this, other) && plat::OleDateToDays(m_dt) <= plat::OleDateToDays(other.m_dt);
}
bool COleDateTime::operator>=(const COleDateTime& other) const {
  return BothValid(*this, other) && plat::OleDateToDays(m_dt) >= plat::OleDateToDays(other.m_dt);
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
  COleDateTime date;
  if (m_status != valid || span.m_status != COleDateTimeSpan::valid) {
    date.m_status = invalid;
    return date;
  }
  // The span is added on the continuous day line, so adding hours to a negative date moves it
  // forward in time, and crossing zero is seamless.
  const double days = plat::OleDateToDays(m_dt) + span.m_span;
  // The years 100 to 9999, as every date.
  static const double kFirst = static_cast<double>(DaysFromCivil(100, 1, 1) + kDaysFrom1970To1899);
  static const double kEnd = static_cast<double>(DaysFromCivil(10000, 1, 1) + kDaysFrom1970To1899);
  // The negated test also rejects NaN, which fails both comparisons.
  if (!(days >= kFirst && days < kEnd)) {
    date.m_status = invalid;
    return date;
  }
  date.m_dt = plat::DaysToOleDate(days);
  return date;
}

// Subtraction adds the negated span; the copy keeps the span's status.
COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
  COleDateTimeSpan negative = span;
  negative.m_span = -span.m_span;
  return *this + negative;
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const {
  COleDateTimeSpan span;
  if (!BothValid(*this, other)) {
    span.m_status = COleDateTimeSpan::invalid;
    return span;
  }
  // Taken from continuous days, so a span across the zero date has its true length.
  span.m_span = plat::OleDateToDays(m_dt) - plat::OleDateToDays(other.m_dt);
  return span;
}
