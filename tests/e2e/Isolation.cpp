#include "e2e/Isolation.h"

#include <errno.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/Namespaces.h"

namespace e2e {

namespace {

// A new network namespace has only its loopback, and it is down.
bool LoopbackUp() {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  if (up) {
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
    up = ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  }
  close(s);
  return up;
}

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

Isolation IsolateProcess() {
  if (!testsupport::EnterNamespaces(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWIPC))
    return {false, true, "shared loopback and /dev/shm (" + Reason("namespaces refused") + ")"};
  // Inside a network namespace there is no going back to the shared loopback.
  if (!LoopbackUp()) return {false, false, Reason("private network without a loopback")};
  if (!testsupport::MountFreshSharedMemory())
    return {false, true, "private network, shared /dev/shm (" + Reason("no private /dev/shm") + ")"};
  // The run's own X server (started with -displayfd, so without a lock file) does not see the abstract sockets of
  // the displays outside and may take the number of the one the tests run on: its socket file, which it replaces
  // and deletes when it ends, must be in a folder of its own.
  mkdir("/tmp/.X11-unix", 01777);  // absent on a machine that never ran an X server
  if (mount("tmpfs", "/tmp/.X11-unix", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
    return {false, false, Reason("private network without X socket folder of its own")};
  return {true, true, "private network, shared-memory and X socket namespaces"};
}

}  // namespace e2e
