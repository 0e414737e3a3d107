/*
 * A fixed ring of chunks under one mutex. Append writes behind the last chunk and, when the ring
 * is full, first drops the oldest; TakeFront, PeekFront and DropFront read or remove the front.
 * front_ and count_ locate the chunks, and dropped_ only grows.
 */
#include "media/audio/AudioFifo.h"

#include <algorithm>
#include <cstring>

#include "foundation/TraceFunc.h"

namespace SkyvaneLib {

CAudioFifo::CAudioFifo(const char* owner, size_t limit)
    : owner_(owner), limit_(limit ? limit : 1), ring_(new TempBufferAudio[limit_]) {}

void CAudioFifo::Append(const char* bytes, size_t length) {
  length = std::min<size_t>(length, TempBufferAudio::CAPACITY);
  bool firstDrop = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == limit_) {
      front_ = (front_ + 1) % limit_;
      --count_;
      firstDrop = dropped_++ == 0;
    }
    // The slot after the last chunk: with limit 32, front 30 and count 5 it is slot 3.
    TempBufferAudio& chunk = ring_[(front_ + count_) % limit_];
    std::memcpy(chunk.data, bytes, length);
    chunk.length = static_cast<int32_t>(length);
    ++count_;
  }
  // Traced after the lock is released, and only for the first drop of the object's life, since
  // dropped_ is never reset.
  if (firstDrop) {
    CStdString name = CStdString("SkyvaneLib::") + owner_ + "::Append";
    UITraceFunc::TraceAt(name.GetData(), __LINE__, "audio FIFO full (%d chunks): the oldest chunks are dropped",
                         static_cast<int>(limit_));
  }
}

long CAudioFifo::TakeFront(char* destination, size_t capacity) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == 0) return -1;
  const TempBufferAudio& chunk = ring_[front_];
  // A negative length counts as 0; bytes beyond capacity are lost with the chunk.
  const size_t length = std::min<size_t>(std::max<int32_t>(chunk.length, 0), capacity);
  std::memcpy(destination, chunk.data, length);
  front_ = (front_ + 1) % limit_;
  --count_;
  return static_cast<long>(length);
}

bool CAudioFifo::PeekFront(TempBufferAudio& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == 0) return false;
  const TempBufferAudio& chunk = ring_[front_];
  out.length = chunk.length;
  std::memcpy(out.data, chunk.data, static_cast<size_t>(std::max<int32_t>(chunk.length, 0)));
  return true;
}

bool CAudioFifo::DropFront() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == 0) return false;
  front_ = (front_ + 1) % limit_;
  --count_;
  return true;
}

void CAudioFifo::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The drop count stays as it was.
  front_ = 0;
  count_ = 0;
}

size_t CAudioFifo::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

uint64_t CAudioFifo::Dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

}  // namespace SkyvaneLib
