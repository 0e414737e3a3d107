// Date and time texts of the local clock, in static buffers that every call overwrites.
#pragma once

#include <cstdint>

#include "plat/wintypes.h"

namespace SkyvaneLib {

enum EEnumTypeDate {
  TYPE_DATE_NONE = 0,        // no date part (the preview's date overlay)
  TYPE_DATE_DD_MM_YY = 1,    // "%d/%m/%y"
  TYPE_DATE_MM_DD_YY = 2,    // "%m/%d/%y"
  TYPE_DATE_DD_MM_YYYY = 3,  // "%d/%m/%Y"
  TYPE_DATE_YYYY_MM_DD = 4,  // "%Y/%m/%d"
};

enum EEnumTypeTime {
  TYPE_TIME_NONE = 0,  // no time part (the preview's date overlay)
  TYPE_TIME_12H = 1,  // twelve-hour clock with AM or PM
  TYPE_TIME_24H = 2,
};

class UIDateTime {
 public:
  UIDateTime();

  // Seconds since 1 January 1970, the low 32 bits.
  DWORD GetCurrentDateTime();
  static char* GetCurrentDate(EEnumTypeDate format);
  static char* GetCurrentTimeMs(EEnumTypeTime format);
  static char* GetCurrentTimeS(EEnumTypeTime format);
  static char* GetCurrentDateFormatFile();
  static char* GetCurrentTimeFormatFile();

  // The clock the texts read: seconds since 1970 and milliseconds. Tests set a fixed one; null restores the system's.
  typedef void (*NowSource)(int64_t* seconds, unsigned short* milliseconds);
  static void SetNowSource(NowSource source);

  static char lBuff[100];    // date texts
  static char lBuff_1[100];  // time texts
  static int64_t timep;      // the last clock reading
};

}  // namespace SkyvaneLib
