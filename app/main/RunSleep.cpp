/*
 * Sleeps through the function installed by SetRunSleep when one is set, and through Sleep
 * otherwise; one static holds it.
 */
#include "app/main/RunSleep.h"

#include "plat/kernel.h"

namespace {
std::function<void(DWORD)>& Sleeper() {
  static std::function<void(DWORD)> sleeper;
  return sleeper;
}
}  // namespace

void RunSleep(DWORD milliseconds) {
  if (Sleeper()) {
    Sleeper()(milliseconds);
  } else {
    Sleep(milliseconds);
  }
}

void SetRunSleep(std::function<void(DWORD)> sleeper) { Sleeper() = std::move(sleeper); }
