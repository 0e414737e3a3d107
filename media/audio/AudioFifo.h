// Chunks of sound passed from a producer thread to a wave-out refill: the sound-card capture to its output, the
// robot's receive thread to the robot's sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/StdString.h"

namespace SkyvaneLib {

// One chunk, copied by value.
struct TempBufferAudio {
  enum { CAPACITY = 16384 };
  char data[CAPACITY];
  int32_t length;  // bytes used
};
static_assert(sizeof(TempBufferAudio) == 16388, "16384 sample bytes and a 32-bit length");

// First in, first out, each append and each take one step with respect to the other side. A consumer slower than
// its producer would make it grow without end: beyond its limit the oldest chunk is dropped (traced once).
class CAudioFifo {
 public:
  enum { DEFAULT_LIMIT = 32 };

  // owner names the class in the trace line.
  explicit CAudioFifo(const char* owner, size_t limit = DEFAULT_LIMIT);
  CAudioFifo(const CAudioFifo&) = delete;
  CAudioFifo& operator=(const CAudioFifo&) = delete;

  // Appends a chunk of at most CAPACITY bytes (more is cut).
  void Append(const char* bytes, size_t length);
  // Copies the front chunk's first min(length, capacity) bytes and removes the chunk; -1 when empty.
  long TakeFront(char* destination, size_t capacity);
  // Copies the front chunk whole, leaving it in place; false when empty.
  bool PeekFront(TempBufferAudio& out) const;
  // Removes the front chunk; false when empty.
  bool DropFront();
  void Clear();
  size_t Size() const;
  uint64_t Dropped() const;

 private:
  CStdString owner_;
  const size_t limit_;
  mutable std::mutex mutex_;  // guards the ring, its counts and the drop state
  std::unique_ptr<TempBufferAudio[]> ring_;  // allocated once: appends never allocate
  size_t front_ = 0;
  size_t count_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace SkyvaneLib
