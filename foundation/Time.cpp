/*
 * Implements UITime's clocks. The frame clock divides the performance counter by ticksPerSecond
 * and falls back to GetTickCount milliseconds. The stopwatch counts seconds of the local day. The
 * text helpers write into the static lBuff, which all callers share. Each wall-clock reading also
 * stores the current time in the shared timep. InitFrameTime sets the clock and the base that
 * GetFrameTime subtracts.
 */
#include "foundation/Time.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat/kernel.h"
#include "plat/user.h"

namespace SkyvaneLib {

uint64_t UITime::ticksPerSecond = 1000;
float UITime::timeAtGameStart = 0.0f;
UITimeB UITime::tstruct;
char UITime::lBuff[20];

namespace {

// The performance counter, or the millisecond clock when it cannot be read.
float CounterSeconds() {
  LARGE_INTEGER now;
  // ticksPerSecond stays 1000 until InitFrameTime finds a counter frequency, so 1000 selects the
  // millisecond clock.
  if (UITime::ticksPerSecond != 1000 && QueryPerformanceCounter(&now))
    return static_cast<float>(now.QuadPart) / static_cast<float>(UITime::ticksPerSecond);
  return static_cast<float>(GetTickCount()) / 1000.0f;
}

struct tm* LocalNow() {
  static struct tm record;  // shared, as the C run time's own
  const time_t now = time(nullptr);
  // The reading goes into timep, which is shared with the date texts.
  UITime::timep = now;
  localtime_r(&now, &record);
  return &record;
}

}  // namespace

UITime::UITime() {
  srand(static_cast<unsigned>(time(nullptr)));
  memset(lBuff, 0, sizeof lBuff);
}

void UITime::InitFrameTime() {
  LARGE_INTEGER f;
  // A failed or zero frequency leaves 1000, so timeAtGameStart and later readings both come from
  // GetTickCount.
  ticksPerSecond = QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? static_cast<uint64_t>(f.QuadPart) : 1000;
  timeAtGameStart = CounterSeconds();
}

float UITime::GetFrameTime() { return CounterSeconds() - timeAtGameStart; }

int UITime::SecondsOfDayNow() {
  const struct tm* t = LocalNow();
  // For example, 13:05:09 gives 13*3600 + 5*60 + 9 = 47109.
  return t->tm_hour * 3600 + t->tm_min * 60 + t->tm_sec;
}

bool UITime::StartTime() {
  m_iStart = SecondsOfDayNow();
  return true;
}

bool UITime::StopTime() {
  m_iStop = SecondsOfDayNow();
  m_iElapsed = m_iStop - m_iStart;
  m_iCumulated += m_iElapsed;
  return true;
}

int UITime::GetElapsedTime() {
  // A start of 0 counts as never started; a StartTime at exactly midnight also reads 0.
  if (m_iStart == 0) return 0;
  return SecondsOfDayNow() - m_iStart;
}

int UITime::GetCumulTime() { return m_iCumulated; }

char* UITime::GetTimeToTxt(int seconds) {
  if (seconds < 0) seconds = 0;
  // For example, 3725 gives "1 h 2 m 5 s".
  snprintf(lBuff, sizeof lBuff, "%d h %d m %d s", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  return lBuff;
}

char* UITime::GetDurationToTxt(double seconds) {
  // Whole seconds only; durations past the buffer's reach are cut by snprintf, never overrun it.
  int64_t whole = seconds > 0 ? (seconds < 9.0e18 ? static_cast<int64_t>(seconds) : INT64_MAX) : 0;
  char text[64];
  snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
           static_cast<long long>((whole / 60) % 60), static_cast<long long>(whole % 60));
  // Hours can make the text longer than lBuff's 19 characters; the copy cuts it to fit. For
  // example, 3725.9 gives "01:02:05".
  const size_t n = std::min(strlen(text), sizeof lBuff - 1);
  memcpy(lBuff, text, n);
  lBuff[n] = 0;
  return lBuff;
}

struct tm* UITime::GetCurrentTmTime() { return LocalNow(); }

int UITime::GetCurrentMiliSec() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  timep = tv.tv_sec;
  tstruct.time = tv.tv_sec;
  // tv_usec / 1000 is always 0 to 999; tstruct's timezone and dstflag are left unchanged.
  tstruct.millitm = static_cast<unsigned short>(tv.tv_usec / 1000);
  return tstruct.millitm;
}

DWORD UITime::GetCurrentTimeSeconde() {
  const time_t now = time(nullptr);
  timep = now;
  return static_cast<DWORD>(now);
}

}  // namespace SkyvaneLib
