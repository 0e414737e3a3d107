#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media/audio/AudioFifo.h"

using namespace SkyvaneLib;

namespace {

void Push(CAudioFifo& fifo, char value, size_t length) {
  std::string bytes(length, value);
  fifo.Append(bytes.data(), bytes.size());
}

TEST(AudioFifo, FirstInFirstOutWithinTheCapacity) {
  CAudioFifo fifo("Test");
  char out[16384];
  EXPECT_EQ(fifo.TakeFront(out, sizeof out), -1);
  Push(fifo, 'a', 100);
  Push(fifo, 'b', 20000);  // cut to one chunk's 16384 bytes
  EXPECT_EQ(fifo.Size(), 2u);
  EXPECT_EQ(fifo.TakeFront(out, 50), 50);  // the smaller of the chunk and the room
  EXPECT_EQ(out[49], 'a');
  EXPECT_EQ(fifo.TakeFront(out, sizeof out), 16384);
  EXPECT_EQ(out[16383], 'b');
  EXPECT_EQ(fifo.Size(), 0u);
}

TEST(AudioFifo, BoundedByDroppingTheOldest) {
  CAudioFifo fifo("Test", 32);
  for (int i = 0; i < 40; ++i) Push(fifo, char(i), 10);
  EXPECT_EQ(fifo.Size(), 32u);
  EXPECT_EQ(fifo.Dropped(), 8u);
  char out[10];
  ASSERT_EQ(fifo.TakeFront(out, sizeof out), 10);
  EXPECT_EQ(out[0], 8);  // the eight oldest went
  fifo.Clear();
  EXPECT_EQ(fifo.Size(), 0u);
}

// One producer and one consumer, as the capture and playback callbacks: every chunk arrives whole and in order.
TEST(AudioFifo, ProducerAndConsumerThreads) {
  constexpr int kChunks = 2000;
  CAudioFifo fifo("Test", kChunks);  // room for all: nothing is dropped
  std::thread producer([&] {
    for (int i = 0; i < kChunks; ++i) {
      char chunk[64];
      std::memset(chunk, i % 128, sizeof chunk);
      fifo.Append(chunk, sizeof chunk);
      if (i % 64 == 0) std::this_thread::yield();
    }
  });
  std::vector<std::string> received;
  while (received.size() < kChunks) {
    char chunk[64];
    const long n = fifo.TakeFront(chunk, sizeof chunk);
    if (n < 0) {
      std::this_thread::yield();
      continue;
    }
    received.emplace_back(chunk, static_cast<size_t>(n));
  }
  producer.join();
  for (int i = 0; i < kChunks; ++i) ASSERT_EQ(received[i], std::string(64, char(i % 128))) << "chunk " << i;
  EXPECT_EQ(fifo.Dropped(), 0u);
}

}  // namespace
