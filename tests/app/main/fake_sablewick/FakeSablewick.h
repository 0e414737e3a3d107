// Control of the fake RTSP library: counts of the calls and a loop that returns only when the test says so.
#pragma once

namespace fakesablewick {

struct Counts {
  int constructed, destroyed, init, start, loopsEntered, loopsLeft;
};

// Every count to 0; loops return as soon as they see the stop bytes.
void Reset();
Counts GetCounts();
// Loops entered from now on return only after the stop bytes are set and ReleaseLoops was called.
void HoldLoops();
void ReleaseLoops();
// Waits (up to 10 s of real time) until `count` loops were entered.
bool WaitLoopsEntered(int count);

}  // namespace fakesablewick
