#include "support/ProcessCounts.h"

#include <dirent.h>

#include <thread>

namespace testsupport {

namespace {
int CountEntries(const char* dir) {
  DIR* d = ::opendir(dir);
  if (d == nullptr) return -1;
  int n = 0;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n;
}
}  // namespace

int CountThreads() {
  // ThreadSanitizer starts a helper thread with the process's first thread: let it start before anything is
  // counted, so that only the test's and the code's threads count.
  static const bool helperStarted = (std::thread([] {}).join(), true);
  (void)helperStarted;
  return CountEntries("/proc/self/task");
}

int CountOpenFds() { return CountEntries("/proc/self/fd"); }

}  // namespace testsupport
