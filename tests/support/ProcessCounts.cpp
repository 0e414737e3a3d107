#include "support/ProcessCounts.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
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

int CountChildren(bool zombies_only) {
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return -1;
  const std::string me = std::to_string(::getpid());
  int children = 0;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name may hold spaces and parentheses: the fields start after the last ")".
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 > line.size()) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me && (!zombies_only || state == "Z")) ++children;
  }
  ::closedir(d);
  return children;
}

}  // namespace testsupport
