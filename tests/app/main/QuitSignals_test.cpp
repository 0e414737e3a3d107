// The watcher of the quit signals and the process's end.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "app/main/QuitSignals.h"

namespace {

// A run may end through exit() from anywhere (Xlib's default on a lost display, a library): the watcher, a static
// thread object, must not be joinable then, or the end aborts into a crash report.
TEST(QuitSignals, AnExitFromAnywhereEndsTheRunCleanly) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!StartQuitSignals()) _exit(3);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

}  // namespace
