// A machine of the run's own inside this one: a network namespace (its loopback brought up) so the studio's fixed
// ports are its own, and a mount namespace with a fresh /dev/shm (plus an IPC namespace) so its fixed section
// names are too. Everything the process starts afterwards lives there. Where the machine refuses namespaces the
// run stays on the shared loopback and /dev/shm, and says so.
#pragma once

#include <string>

namespace e2e {

struct Isolation {
  bool isolated = false;  // in namespaces of its own
  bool usable = true;     // false: namespaces were made but the loopback could not be brought up
  std::string how;        // for the test's output: which mode ran, and why when the plain one did
};

// Must run while the process has a single thread (a new user namespace demands it); call once.
Isolation IsolateProcess();

}  // namespace e2e
