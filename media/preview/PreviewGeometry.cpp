/*
 * Pure arithmetic for the preview, with no GDI calls, so each rule can be followed by hand. Tick
 * counts turn a frame rate into a number of 10 ms ticks. Three placement functions move a box by
 * minus a stored offset, keep it inside a bound, and write the corrected offset back through their
 * reference parameters, so a later drag continues from where the box really is. FormatDateTimeText
 * builds the date/time overlay text from strftime formats picked by the two enums.
 */
#include "media/preview/PreviewGeometry.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace SkyvaneLib {

// The negated test also sends NaN to 0. Worked values: 25 fps gives 4 ticks, 30 gives ceil(3.33) =
// 4, 60 gives 2 and 0.5 gives 200.
int TicksPerFrame(double rate) {
  if (!(rate > 0.0)) return 0;
  return static_cast<int>(std::ceil(100.0 / rate));
}

// Trace for a control of 0..400 by 0..300 with ox = -300: left 300, right 500. Since 400 <= 500
// the inset snaps to the right half, 200..400, and ox becomes -200. A box pushed past the right or
// bottom edge takes the far half; one pushed past the left or top edge takes the near half.
RECT ComputeInsetRect(const RECT& r, int& ox, int& oy) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  RECT inset = {r.left - ox, r.top - oy, r.left + w / 2 - ox, r.top + h / 2 - oy};
  if (r.bottom <= inset.bottom) {
    inset.top = r.top + h / 2;
    oy = -(h / 2);
    inset.bottom = r.bottom;
  }
  if (r.right <= inset.right) {
    inset.left = r.left + w / 2;
    ox = -(w / 2);
    inset.right = r.right;
  }
  if (inset.left < r.left) {
    inset.left = r.left;
    ox = 0;
    inset.right = r.left + w / 2;
  }
  if (inset.top < r.top) {
    inset.top = r.top;
    oy = 0;
    inset.bottom = r.top + h / 2;
  }
  return inset;
}

// The cross-multiplication is done in 64 bits so that large sizes cannot overflow. Trace for a
// 400x300 target and a 1920x1080 source: 576000 >= 432000, so the picture is wide. newH = 865920 /
// 3840 = 225, yoff = 37, giving {0, 37, 400, 262}.
RECT FitPicture(int w, int h, int srcWidth, int srcHeight) {
  if (srcWidth <= 0 || srcHeight <= 0) return RECT{0, 0, w, h};
  const int64_t sw = srcWidth, sh = srcHeight;
  if (sw * h >= sh * w) {
    const int newH = static_cast<int>((2 * w * sh + sw) / (2 * sw));  // rounded
    const int yoff = (h - newH) / 2;
    return RECT{0, yoff, w, yoff + newH};
  }
  const int newW = static_cast<int>((2 * h * sw + sh) / (2 * sh));
  const int xoff = (w - newW) / 2;
  return RECT{xoff, 0, xoff + newW, h};
}

// After clamping to the bottom, oy = in.top - in.bottom + h, which makes in.top - oy equal to
// in.bottom - h, so the next call places the box at the same spot without clamping again.
RECT PlaceOverlayBox(const RECT& r, int w, int h, int& ox, int& oy) {
  const RECT in = {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
  RECT box = {in.left - ox, in.top - oy, in.left - ox + w, in.top - oy + h};
  if (in.bottom < box.bottom) {
    box.bottom = in.bottom;
    box.top = in.bottom - h;
    oy = in.top - in.bottom + h;
  }
  if (in.right < box.right) {
    box.right = in.right;
    box.left = in.right - w;
    ox = in.left - in.right + w;
  }
  if (box.left < in.left) {
    box.left = in.left;
    ox = 0;
    box.right = in.left + w;
  }
  if (box.top < in.top) {
    box.top = in.top;
    oy = 0;
    box.bottom = in.top + h;
  }
  return RECT{box.left - 4, box.top - 4, box.right + 4, box.bottom + 4};
}

// out is cleared first, so a false return leaves an empty string. The 12-hour suffix comes from
// tm_hour and not from %p, so it does not follow the locale. Each part is built in a 64-byte
// buffer, and snprintf cuts the result to size.
bool FormatDateTimeText(const struct tm& local, EEnumTypeDate date, EEnumTypeTime time, char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = '\0';
  const char* dateFormat = nullptr;
  switch (date) {
    case TYPE_DATE_DD_MM_YY: dateFormat = "%d/%m/%y"; break;
    case TYPE_DATE_MM_DD_YY: dateFormat = "%m/%d/%y"; break;
    case TYPE_DATE_DD_MM_YYYY: dateFormat = "%d/%m/%Y"; break;
    case TYPE_DATE_YYYY_MM_DD: dateFormat = "%Y/%m/%d"; break;
    default: break;
  }
  const char* timeFormat = nullptr;
  switch (time) {
    case TYPE_TIME_12H: timeFormat = local.tm_hour < 12 ? "%I:%M:%S AM" : "%I:%M:%S PM"; break;
    case TYPE_TIME_24H: timeFormat = "%H:%M:%S"; break;
    default: break;
  }
  char datePart[64] = "", timePart[64] = "";
  if (dateFormat) strftime(datePart, sizeof datePart, dateFormat, &local);
  if (timeFormat) strftime(timePart, sizeof timePart, timeFormat, &local);
  if (dateFormat && timeFormat) {
    snprintf(out, size, "%s %s", datePart, timePart);
  } else if (dateFormat || timeFormat) {
    snprintf(out, size, "%s", dateFormat ? datePart : timePart);
  } else {
    return false;
  }
  return true;
}

}  // namespace SkyvaneLib
