/*
 * Holds the fixed lists of output picture sizes and frame rates, each entry a display text. The
 * numeric width, height or rate is read back out of that text, so the text is the only record of
 * the value. Every lookup checks its index against the table size first.
 */
#include "app/main/OutputFormats.h"

#include <cstdio>
#include <iterator>

namespace {

// Only sizes whose 24-bit picture fits the 4 MiB sections the readers map: 1920x1080 (6,220,854 bytes) could never
// be published, and choosing it froze the broadcast.
const char* const kResolutions[] = {
    "80x60",   "88x72",   "128x96",  "160x80",  "160x120", "160x240",  "176x144",  "240x176",   "240x180",  "256x192",
    "320x180", "320x192", "320x240", "352x240", "352x288", "384x288",  "400x300",  "480x288",   "480x360",  "560x420",
    "640x240", "640x360", "640x480", "648x486", "704x480", "704x576",  "720x240",  "720x288",   "720x380",  "720x400",
    "720x480", "720x576", "768x576", "1024x768", "1024x1080", "1280x720", "1280x1080",
};
// The asserted counts make any change to a table fail to compile until the count is updated too.
static_assert(std::size(kResolutions) == 37);

const char* const kFrameRates[] = {"1 fps",  "4 fps",  "5 fps",  "6 fps",  "8 fps",  "10 fps", "12 fps",
                                   "15 fps", "20 fps", "24 fps", "25 fps", "30 fps", "60 fps"};
static_assert(std::size(kFrameRates) == 13);

}  // namespace

int OutputResolutionCount() { return static_cast<int>(std::size(kResolutions)); }

const char* OutputResolutionText(int index) {
  return index >= 0 && index < OutputResolutionCount() ? kResolutions[index] : nullptr;
}

bool OutputResolution(int index, int& width, int& height) {
  const char* text = OutputResolutionText(index);
  // Succeeds only when the index is valid and both numbers parse; "640x480" gives width 640 and
  // height 480.
  return text && std::sscanf(text, "%dx%d", &width, &height) == 2;
}

int OutputFrameRateCount() { return static_cast<int>(std::size(kFrameRates)); }

const char* OutputFrameRateText(int index) {
  return index >= 0 && index < OutputFrameRateCount() ? kFrameRates[index] : nullptr;
}

int OutputFrameRate(int index) {
  const char* text = OutputFrameRateText(index);
  int rate = 0;
  char unit[8];
  // The rate needs a unit word after it, read into the 8-byte buffer by "%7s"; "25 fps" gives 25,
  // and an index outside the table gives 0.
  return text && std::sscanf(text, "%d %7s", &rate, unit) == 2 ? rate : 0;
}
