// A disk that fills for a moment under the trace log.
#pragma once

#include <string>

namespace testsupport {

// The real one: a file system of 512 KiB (in memory) of its own over `folder`, seen by the calling thread and
// what it starts afterwards only (a mount namespace of its own, which goes with them). Where the machine refuses
// it, the trace's own writes stand in: from the moment it fills they stop at the size the log has then, as a
// full disk's do, the last one short.
class FullDisk {
 public:
  explicit FullDisk(const std::string& folder);
  ~FullDisk();  // freed, and the trace writes as before
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool real() const { return real_; }
  // What stands for the disk, for the test's output.
  const char* Kind() const;
  // Takes every free block but what the log at `log` already holds.
  void Fill(const std::string& log);
  void Free();

 private:
  std::string folder_;
  bool real_;
};

}  // namespace testsupport
