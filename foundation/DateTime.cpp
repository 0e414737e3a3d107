/*
 * Reads the current time from a replaceable clock source and turns it into date and time texts in
 * two static buffers, so every call overwrites the text the previous call of the same kind
 * returned. Each reading also stores the clock's seconds in timep. Date texts go to lBuff and time
 * texts to lBuff_1. SetNowSource swaps the clock for every later call, and the constructor seeds
 * rand from the same source.
 */
#include "foundation/DateTime.h"

#include "foundation/Time.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace SkyvaneLib {

char UIDateTime::lBuff[100];
char UIDateTime::lBuff_1[100];
int64_t UIDateTime::timep = 0;

namespace {

void SystemNow(int64_t* seconds, unsigned short* milliseconds) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  *seconds = ts.tv_sec;
  *milliseconds = static_cast<unsigned short>(ts.tv_nsec / 1000000);
}

// Atomic, so that SetNowSource from one thread and a reading from another never see a half-written
// pointer.
std::atomic<UIDateTime::NowSource> g_now{&SystemNow};

// Each call to LocalNow takes one reading, so the seconds and milliseconds it hands back always
// belong together.
tm LocalNow(unsigned short* milliseconds = nullptr) {
  int64_t seconds = 0;
  unsigned short ms = 0;
  g_now.load()(&seconds, &ms);
  UIDateTime::timep = seconds;
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&t, &local);
  if (milliseconds) *milliseconds = ms;
  return local;
}

}  // namespace

UIDateTime::UIDateTime() {
  int64_t seconds = 0;
  unsigned short ms = 0;
  g_now.load()(&seconds, &ms);
  std::srand(static_cast<unsigned>(seconds));
  std::memset(lBuff, 0, sizeof(lBuff));
  std::memset(lBuff_1, 0, sizeof(lBuff_1));
  // UITime's buffer is cleared here too.
  std::memset(UITime::lBuff, 0, sizeof(UITime::lBuff));
}

void UIDateTime::SetNowSource(NowSource source) { g_now = source ? source : &SystemNow; }

DWORD UIDateTime::GetCurrentDateTime() {
  int64_t seconds = 0;
  unsigned short ms = 0;
  g_now.load()(&seconds, &ms);
  timep = seconds;
  return static_cast<DWORD>(seconds);
}

char* UIDateTime::GetCurrentDate(EEnumTypeDate format) {
  static const char* const kFormats[] = {"%d/%m/%y", "%m/%d/%y", "%d/%m/%Y", "%Y/%m/%d"};
  // TYPE_DATE_NONE gives null, while any other value outside 1 to 4 gives an empty text.
  if (format == 0) return nullptr;
  const tm now = LocalNow();
  if (format < 1 || format > 4) {
    lBuff[0] = '\0';
    return lBuff;
  }
  // The format index is format - 1, so TYPE_DATE_YYYY_MM_DD (4) picks "%Y/%m/%d".
  std::strftime(lBuff, sizeof(lBuff), kFormats[format - 1], &now);
  return lBuff;
}

char* UIDateTime::GetCurrentTimeMs(EEnumTypeTime format) {
  if (format != TYPE_TIME_12H && format != TYPE_TIME_24H) return nullptr;
  unsigned short ms = 0;
  const tm now = LocalNow(&ms);
  char hour[8];
  std::strftime(hour, sizeof(hour), format == TYPE_TIME_12H ? "%I" : "%H", &now);
  if (format == TYPE_TIME_12H) {
    char marker[8];
    std::strftime(marker, sizeof(marker), "%p", &now);
    // Milliseconds are printed with no padding, so 13:05:09 and 7 ms become "13:05:09.7".
    std::snprintf(lBuff_1, sizeof(lBuff_1), "%s:%02d:%02d.%hu %s", hour, now.tm_min, now.tm_sec, ms, marker);
  } else {
    std::snprintf(lBuff_1, sizeof(lBuff_1), "%s:%02d:%02d.%hu", hour, now.tm_min, now.tm_sec, ms);
  }
  return lBuff_1;
}

char* UIDateTime::GetCurrentTimeS(EEnumTypeTime format) {
  if (format != TYPE_TIME_12H && format != TYPE_TIME_24H) return nullptr;
  const tm now = LocalNow();
  if (format == TYPE_TIME_12H) {
    // The AM or PM marker is chosen from tm_hour here, not from the locale's "%p".
    std::strftime(lBuff_1, sizeof(lBuff_1), now.tm_hour >= 12 ? "%I:%M:%S PM" : "%I:%M:%S AM", &now);
  } else {
    std::strftime(lBuff_1, sizeof(lBuff_1), "%H:%M:%S", &now);
  }
  return lBuff_1;
}

char* UIDateTime::GetCurrentDateFormatFile() {
  const tm now = LocalNow();
  std::snprintf(lBuff, sizeof(lBuff), "%04d_%02d_%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  return lBuff;
}

char* UIDateTime::GetCurrentTimeFormatFile() {
  const tm now = LocalNow();
  std::snprintf(lBuff_1, sizeof(lBuff_1), "%02d_%02d_%02d", now.tm_hour, now.tm_min, now.tm_sec);
  return lBuff_1;
}

}  // namespace SkyvaneLib
