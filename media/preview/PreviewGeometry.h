// The preview's arithmetic, free of GDI: tick rates, where the inset, a source picture, a still image and the
// overlay boxes go, and the date/time text.
#pragma once

#include <cstddef>
#include <ctime>

#include "media/preview/PreviewIHM.h"
#include "plat/wintypes.h"

namespace SkyvaneLib {

// Ticks of the 10 ms timer between two frames at `rate` per second: ceil(100 / rate); 0 when the rate is 0 or
// less (never by the tick rule).
int TicksPerFrame(double rate);

// The inset in control coordinates: half the control's width and height, moved by minus the offset (ox, oy) and
// kept inside the control; the offset is corrected when the inset had to be moved back.
RECT ComputeInsetRect(const RECT& control, int& ox, int& oy);

// Where a picture of srcWidth x srcHeight goes in a target of width x height (relative to the target): as large
// as it fits with its own proportions, centred; a wide picture keeps the target's width, a tall one its height.
RECT FitPicture(int width, int height, int srcWidth, int srcHeight);

// An overlay box of w x h inside the control less a 4-pixel margin, moved by minus the offset and kept inside,
// the offset corrected when it was moved back; the result includes the 4-pixel margin on every side.
RECT PlaceOverlayBox(const RECT& control, int w, int h, int& ox, int& oy);

// The date/time overlay's text for a local time: "<date> <time>", either part alone, or false (and an empty
// text) when both formats are 0.
bool FormatDateTimeText(const struct tm& local, EEnumTypeDate date, EEnumTypeTime time, char* out, size_t size);

}  // namespace SkyvaneLib
