#include "app/main/PlaybackSteps.h"

#include <cstdlib>

namespace SkyvaneLib {

PositionTickPlan PlanPositionTick(bool ended, bool ending, bool replayPending, bool loop, bool fileSelected) {
  PositionTickPlan plan;
  if (replayPending || !(ended || (ending && loop && fileSelected))) return plan;
  if (loop && fileSelected) {
    plan.showDuration = plan.load = true;
    return plan;
  }
  // Loop off, or nothing to replay: the file stops, so that a video at its end is no longer grabbed (each grab
  // past the end would trace it again).
  plan.closeTimer = plan.stop = true;
  if (fileSelected) plan.showDuration = plan.resetElapsed = true;
  return plan;
}

bool SlideshowStep(SlideshowList& list, bool shuffle, bool loop, int random) {
  const int count = list.Count();
  if (count <= 0) return false;
  int candidate = shuffle ? (count > 1 ? std::abs(random % (count - 1)) : 0) : list.Selection() + 1;
  bool stop = false;
  for (int examined = 1; examined <= 5; ++examined) {
    bool last = examined == 5;
    if (candidate > count - 1) {
      if (loop) {
        candidate = 0;
      } else {
        candidate = count - 1;
        stop = last = true;
      }
    }
    if (!list.IsFolder(candidate)) {
      list.Select(candidate, shuffle);
      return stop || examined == 5;
    }
    list.RevealFolder(candidate);
    if (last) break;
    ++candidate;
  }
  return true;
}

}  // namespace SkyvaneLib
