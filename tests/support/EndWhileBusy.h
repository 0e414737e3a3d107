// A process that ends while threads it left running are at work: nothing those threads touch may be freed by
// the end of the process (static destruction, library clean-ups) while they run.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace testsupport {

// Runs `start` in a fresh run of this test program, which then ends as a program ends (exit: static destruction
// and all) while the threads `start` left are busy. Passes when that run ends with status 0 and without a
// sanitizer's report. `start` must leave nothing behind outside the process (files, sections): the run ends
// without unwinding its stack.
// In that run, assertions go unseen: a step that fails ends it at once with status 3 and says which.
inline void RequireInRun(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "failed: %s\n", what);
  std::_Exit(3);
}

inline void ExpectCleanEndWhileBusy(const std::function<void()>& start) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        start();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("Sanitizer")));
}

}  // namespace testsupport
