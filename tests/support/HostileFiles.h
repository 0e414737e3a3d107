// Paths a reader may be pointed at that are no small ordinary file, and a way to tell a reader that never ends
// from a slow one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/TempDir.h"

namespace testsupport {

// In `dir`, each name given with `suffix` (".png", ".ini"): "fifo" a named pipe nobody writes to (opening it
// for reading waits for a writer), "zero" a link to /dev/zero (endless), "huge" `head` followed by zeros up to
// `hugeBytes` (sparse: it costs no disk).
struct HostileFiles {
  HostileFiles(const TempDir& dir, const std::string& suffix, std::string_view head,
               std::uint64_t hugeBytes = std::uint64_t(2) << 30);
  std::string fifo;
  std::string zero;
  std::string huge;
};

// Runs `work` in a child process and answers whether it ended within `seconds`; a child still running then is
// killed. Only to tell a stall from slowness: give it seconds, generously (the bound grows in a sanitizer's build). The child's results are lost, so a
// test checks them afterwards by running the work again in its own process.
bool EndsWithin(double seconds, const std::function<void()>& work);

// How far this process's resident memory rose, at the highest, above what it held when the object was made, in kB
// (-1 when the system does not tell). Its peak starts again from there: what came before does not count.
class PeakMemoryGrowth {
 public:
  PeakMemoryGrowth();
  long Kb() const;

 private:
  long start_;
};

// Runs `work` in a child process and answers how far its resident memory rose above what it held when `work`
// began, at the highest, in kB; -1 when the child did not end normally. For reads whose memory must stay in
// proportion to their input: measured in a child, what earlier tests left in this process does not count.
long PeakMemoryGrowthKb(const std::function<void()>& work);

}  // namespace testsupport
