#include "coverage.h"

#include <cstdint>
#include <cstring>

namespace fuzzdriver {

namespace {

constexpr std::size_t kMapSize = std::size_t{1} << 16;
std::uint8_t g_hits[kMapSize];   // this run; written by every thread of the program (races only blur counts)
std::uint8_t g_seen[kMapSize];   // buckets seen so far, one bit each
std::size_t g_edges = 0;
thread_local std::uintptr_t t_previous = 0;

std::uint8_t Bucket(std::uint8_t hits) {
  if (hits == 0) return 0;
  if (hits <= 3) return static_cast<std::uint8_t>(1u << (hits - 1));
  if (hits <= 7) return 8;
  if (hits <= 15) return 16;
  if (hits <= 31) return 32;
  if (hits <= 127) return 64;
  return 128;
}

}  // namespace

void ResetCoverage() { std::memset(g_hits, 0, sizeof(g_hits)); }

// Runs once per input over the whole map: words of eight counters are skipped while they are all zero.
__attribute__((no_sanitize("address"))) std::size_t MergeCoverage() {
  std::size_t fresh = 0;
  for (std::size_t word = 0; word < kMapSize; word += 8) {
    std::uint64_t any;
    std::memcpy(&any, g_hits + word, sizeof(any));
    if (!any) continue;
    for (std::size_t i = word; i < word + 8; i++) {
      if (!g_hits[i]) continue;
      const std::uint8_t bucket = Bucket(g_hits[i]);
      if (g_seen[i] & bucket) continue;
      if (!g_seen[i]) g_edges++;
      g_seen[i] |= bucket;
      fresh++;
    }
  }
  return fresh;
}

std::size_t EdgesSeen() { return g_edges; }

}  // namespace fuzzdriver

// Called by the compiler at every basic block of instrumented code: it must itself stay uninstrumented and call
// nothing that is.
extern "C" __attribute__((no_sanitize_coverage, no_sanitize("address", "undefined"))) void
__sanitizer_cov_trace_pc() {
  using namespace fuzzdriver;
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  const std::uintptr_t block = (pc ^ (pc >> 16)) * 0x9E3779B1u;
  const std::uint8_t saturated = g_hits[(block ^ t_previous) & (kMapSize - 1)];
  if (saturated != 255) g_hits[(block ^ t_previous) & (kMapSize - 1)] = static_cast<std::uint8_t>(saturated + 1);
  t_previous = block >> 1;
}
