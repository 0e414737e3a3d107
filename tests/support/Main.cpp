// The test programs' main. CTest runs a whole test suite in one process (cmake/TestSuites.cmake) and counts it
// skipped only when this line says no case of it ran to a result: a case that skips must not hide one that fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  if (result == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0) {
    std::printf("tessaly-tests: every case skipped\n");
  }
  return result;
}
