// Namespaces of a test's own for what the studio names in fixed ways (its sections, its ports).
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// Moves the calling thread (and what it starts afterwards) into new namespaces (CLONE_NEW* flags): with the
// rights to, the namespaces alone; otherwise inside a user namespace of its own where our ids keep their
// numbers, which needs a process of a single thread. False when the machine refuses.
bool EnterNamespaces(int flags);

// In a mount namespace of its own: mounts are no longer shared with the machine, and /dev/shm is a fresh,
// empty one. False when it cannot be made.
bool MountFreshSharedMemory();

// A file system of `bytes` (in memory) over `folder`, in a mount namespace of the calling thread's own: seen by it
// and what it starts afterwards only, and gone with them. False when it cannot be made.
bool MountSmallDisk(const std::string& folder, size_t bytes);

// The studio's live sections ("vozovovi_shmem" and its RTSP twin) kept to the test that runs the studio
// program: the calling thread gets a /dev/shm of its own (once per process). Where the machine refuses, the
// sections that were not there before are removed when the object goes.
class StudioSections {
 public:
  StudioSections();
  ~StudioSections();
  StudioSections(const StudioSections&) = delete;
  StudioSections& operator=(const StudioSections&) = delete;
  bool isolated() const { return isolated_; }

 private:
  bool isolated_;
  bool existed_[2];
};

}  // namespace testsupport
