// The worker threads of the small windows: started at the lowest priority, and waited for with a deadline
// (a thread never is ended from outside; one past its deadline goes on, detached, with what it uses kept alive).
#pragma once

#include "plat/kernel.h"

namespace SkyvaneLib {

class UIThread;

// A new thread object running `procedure` with `parameter` at priority -2; null (traced by the thread table)
// when it cannot start.
UIThread* StartWorker(LPTHREAD_START_ROUTINE procedure, void* parameter);

// Waits up to `milliseconds` for the thread of `thread` to end; true when it ended (or there is none).
bool WaitForWorker(UIThread* thread, DWORD milliseconds);

}  // namespace SkyvaneLib
