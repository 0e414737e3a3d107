/*
 * Moves the calling thread into new namespaces, falling back to a user namespace where plain ones
 * are refused, and mounts private tmpfs file systems there. StudioSections does this once per
 * process for /dev/shm, and otherwise removes what its test created.
 */
#include "support/Namespaces.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace testsupport {

namespace {

const char* const kStudioSections[2] = {"/vozovovi_shmem", "/vozovovi_shmem_rtsp"};

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// Our own ids keep their numbers inside, so files keep their owners.
bool MapOwnIds(uid_t uid, gid_t gid) {
  // setgroups must be denied before an unprivileged process may write gid_map. Each map line reads
  // inside id, outside id, count.
  return WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") &&
         WriteProcFile("/proc/self/setgroups", "deny") &&
         WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n");
}

bool Exists(const char* section) {
  struct stat st;
  return stat((std::string("/dev/shm") + section).c_str(), &st) == 0;
}

// What is mounted from now on stays in this namespace.
bool MountsOwnOnly() { return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0; }

}  // namespace

bool EnterNamespaces(int flags) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  // The ids are read before unsharing, while they still have their outside values. Plain unshare
  // is tried first.
  return unshare(flags) == 0 || (unshare(flags | CLONE_NEWUSER) == 0 && MapOwnIds(uid, gid));
}

bool MountFreshSharedMemory() {
  // Making every mount private first keeps the new /dev/shm out of the machine's mounts; mode=1777
  // is the usual sticky, world-writable mode.
  return MountsOwnOnly() && mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
}

bool MountSmallDisk(const std::string& folder, size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  return EnterNamespaces(CLONE_NEWNS) && MountsOwnOnly() &&
         mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

StudioSections::StudioSections() : isolated_(false), existed_{} {
  // Not the IPC namespace: the display's server shares System V segments with the studio (MIT-SHM).
  static const bool isolated = EnterNamespaces(CLONE_NEWNS) && MountFreshSharedMemory();
  // The result is a function static, so only the first object enters the namespaces and later ones
  // reuse its answer.
  isolated_ = isolated;
  for (int i = 0; i < 2; ++i) existed_[i] = Exists(kStudioSections[i]);
}

StudioSections::~StudioSections() {
  if (isolated_) return;
  for (int i = 0; i < 2; ++i) {
    // Only sections this object found missing are removed, so ones that existed before survive.
    if (!existed_[i]) shm_unlink(kStudioSections[i]);
  }
}

}  // namespace testsupport
