// What scripts/run builds, the target "studio": the program with everything it loads and ships beside it, and no
// test program (a first start would otherwise build the whole test suite too).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/Programs.h"

namespace {

TEST(StudioBuild, HoldsTheProgramAndWhatItLoadsButNoTest) {
  const std::string build = std::string(TESSALY_BIN_DIR) + "/..";
  if (access((build + "/build.ninja").c_str(), R_OK) != 0) GTEST_SKIP() << "not a Ninja build";
  std::string commands;
  ASSERT_EQ(testsupport::RunProgramOutput({"ninja", "-C", build, "-t", "commands", "studio"}, commands), 0);
  for (const char* output : {"bin/Tessaly", "bin/libCorvinel.so", "bin/libMirelune.so", "bin/libplat.so",
                             "bin/libSablewick.so", "bin/plugin/TestRobot.so", "bin/tessaly-shmread"})
    EXPECT_NE(commands.find(std::string(" -o ") + output), std::string::npos) << output;
  EXPECT_EQ(commands.find("_test.cpp"), std::string::npos);
  EXPECT_EQ(commands.find("gtest"), std::string::npos);
}

}  // namespace
