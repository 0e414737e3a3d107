// Clocks of the system: a frame clock in seconds from the performance counter, a stopwatch in seconds of the
// day, and duration texts in a shared buffer that the next call overwrites.
#pragma once

#include <cstdint>
#include <ctime>

#include "foundation/DateTime.h"
#include "plat/wintypes.h"

namespace SkyvaneLib {

// The millisecond time record of the last clock reading.
struct UITimeB {
  int64_t time = 0;             // seconds since 1970
  unsigned short millitm = 0;   // 0 to 999
  short timezone = 0;           // minutes west of UTC
  short dstflag = 0;
};

class UITime {
 public:
  UITime();

  static void InitFrameTime();
  // Seconds since InitFrameTime.
  static float GetFrameTime();

  bool StartTime();
  bool StopTime();
  // Seconds of the day now minus the start; 0 before any StartTime.
  int GetElapsedTime();
  int GetCumulTime();

  // "%d h %d m %d s"; 0 or less gives "0 h 0 m 0 s".
  char* GetTimeToTxt(int seconds);
  // "%02d:%02d:%02d" of whole seconds; 0 or less gives "00:00:00".
  static char* GetDurationToTxt(double seconds);

  // The C run time's local time of now, in a record the next call overwrites.
  static struct tm* GetCurrentTmTime();
  // The milliseconds part (0 to 999) of now.
  static int GetCurrentMiliSec();
  // Seconds since 1 January 1970.
  DWORD GetCurrentTimeSeconde();

  static uint64_t ticksPerSecond;
  static float timeAtGameStart;
  static inline int64_t& timep = UIDateTime::timep;  // one clock reading shared with the date texts
  static UITimeB tstruct;
  static char lBuff[20];

 private:
  static int SecondsOfDayNow();

  int32_t m_iStart = 0;
  int32_t m_iStop = 0;
  int32_t m_iElapsed = 0;
  int32_t m_iCumulated = 0;
  struct tm* m_pLastTime = nullptr;
};

}  // namespace SkyvaneLib
