// Allocations that fail on demand, for the tests of what the code does when memory runs out. This header defines
// the program's operator new and delete: include it in one source file of a test program, and only there (the
// program's other files reach its switches through AllocationFailures.h).
#pragma once

#include <cstdlib>
#include <new>

#include "support/AllocationFailures.h"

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
// The other forms over the same two, so that every pair matches (a sanitizer's own forms would not).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
