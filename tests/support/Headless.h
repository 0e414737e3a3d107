// The base of window-system tests: the headless backend and the manual clock, with a clean thread state
// before and after every test.
#pragma once

#include <gtest/gtest.h>

#include "plat/testing.h"

namespace testsupport {

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testing::UseHeadless();
    plat::testing::UseManualClock();
    plat::testing::ResetThreadState();
  }
  void TearDown() override {
    plat::testing::ResetThreadState();
    plat::testing::UseRealClock();
  }
};

}  // namespace testsupport
