// The stop an owner may ask of the work a thread does for it (the studio's end asks it of the user actions): the
// waits that work makes end as soon as it is asked, whatever they wait for (an answer of the message loop, a
// dialog program, a peer), rather than at their own bounds. Waits on a condition variable take the thread's token
// (std::condition_variable_any); waits on descriptors poll the thread's stop descriptor beside their own. A thread
// given no token has one that never stops: its waits are what they were.
#pragma once

#include <stop_token>

#include "plat/wintypes.h"

namespace plat {

// Gives the calling thread `token` for as long as the scope lives (on that thread); the one it had comes back after.
class ThreadStopScope {
 public:
  explicit ThreadStopScope(std::stop_token token);
  ~ThreadStopScope();
  ThreadStopScope(const ThreadStopScope&) = delete;
  ThreadStopScope& operator=(const ThreadStopScope&) = delete;

  struct State;

 private:
  State* state_;
};

// The calling thread's token.
std::stop_token ThreadStopToken();
bool ThreadStopRequested();
// A descriptor that turns readable, and stays so, once the calling thread's stop is asked; -1 when its token can
// never stop (or no descriptor could be made). The scope owns it: valid while the scope lives, on its thread.
int ThreadStopDescriptor();
// Sleeps `milliseconds`, less when the calling thread's stop is asked meanwhile: false then.
bool SleepUnlessStopped(DWORD milliseconds);

}  // namespace plat
