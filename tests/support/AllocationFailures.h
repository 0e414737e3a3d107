// The switches of the failing allocations (FailingAllocations.h), for the other source files of a test program
// whose one file defines them.
#pragma once

#include <atomic>

namespace testsupport {

// While armed (0 or more), the n-th allocation of this thread from now fails, once; -1: none does.
inline thread_local long t_allocationsBeforeFailure = -1;
// Whether an armed allocation failed, on any thread, since it was last cleared.
inline std::atomic<bool> g_allocationFailed{false};

}  // namespace testsupport
