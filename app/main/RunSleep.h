// The bounded waits of the run (the loops' shutdown waits, the information thread's cadence) sleep through
// here, so tests drive them with a clock of their own instead of waiting.
#pragma once

#include <functional>

#include "plat/wintypes.h"

void RunSleep(DWORD milliseconds);
// Tests put their clock in before any thread that sleeps here starts; an empty function restores Sleep.
void SetRunSleep(std::function<void(DWORD)> sleeper);
