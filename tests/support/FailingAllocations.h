// Allocations that fail on demand, for the tests of what the code does when memory runs out. This header defines
// the program's operator new and delete: include it in one source file of a test program, and only there.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace testsupport {

// While armed (0 or more), the n-th allocation of this thread from now fails, once; -1: none does.
inline thread_local long t_allocationsBeforeFailure = -1;
// Whether an armed allocation failed, on any thread, since it was last cleared.
inline std::atomic<bool> g_allocationFailed{false};

}  // namespace testsupport

void* operator new(std::size_t size) {
  if (testsupport::t_allocationsBeforeFailure == 0) {
    testsupport::t_allocationsBeforeFailure = -1;
    testsupport::g_allocationFailed = true;
    throw std::bad_alloc();
  }
  if (testsupport::t_allocationsBeforeFailure > 0) --testsupport::t_allocationsBeforeFailure;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
