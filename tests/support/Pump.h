// Waiting for the window system without sleeping on a timer: pump our messages until a condition holds.
#pragma once

#include <unistd.h>

#include "plat/testing.h"

namespace testsupport {

// Pumps pending messages until `done` holds, for a bounded number of 10 ms rounds (at least 30 s by default, a
// bound only to tell what never comes from what comes late on a busy machine): the X server, outside programs
// and worker threads answer asynchronously. False when the bound ran out.
template <typename F>
bool PumpUntil(F done, int rounds = 3000) {
  for (int i = 0; i < rounds; ++i) {
    plat::testing::PumpPending();
    if (done()) return true;
    usleep(10000);
  }
  return false;
}

}  // namespace testsupport
