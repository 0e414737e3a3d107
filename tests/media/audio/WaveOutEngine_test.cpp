// The refill engine the audio sources share, driven through the sound card's output half and its FIFO.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "media/audio/AudioOutput.h"
#include "media/audio/support/AudioTestSupport.h"
#include "support/TraceCapture.h"
#include "plat/wave_testing.h"

using namespace SkyvaneLib;
using audiotest::Eventually;
using audiotest::Pcm;
using testsupport::TraceCapture;
namespace wave = plat::wave::testing;

namespace {

class WaveOutEngineTest : public audiotest::NullSound {
 protected:
  void Append(int16_t value, int samples) {
    std::vector<int16_t> chunk(samples, value);
    fifo_.Append(reinterpret_cast<const char*>(chunk.data()), chunk.size() * 2);
  }
  // The 16-bit sample at a byte offset of what was played.
  static int16_t At(const std::vector<uint8_t>& played, size_t offset) {
    int16_t s;
    std::memcpy(&s, played.data() + offset, 2);
    return s;
  }

  CAudioFifo fifo_{"Test"};
  std::vector<uint8_t> played_;
  bool Played(size_t bytes) {
    return PlayedUntil([&] { return played_.size() >= bytes; });
  }
  // Collects what the device plays until the condition on it holds (at most 10 s).
  bool PlayedUntil(const std::function<bool()>& done) { return audiotest::PlayedUntil(played_, done); }
  // The first byte at or after `from` that is not silence; played_.size() when none is.
  size_t FirstSound(size_t from) const {
    size_t at = from;
    while (at < played_.size() && played_[at] == 0) ++at;
    return at;
  }
};

TEST(WaveOutEngineSizes, BuffersHoldAboutSixtyMilliseconds) {
  struct Case {
    unsigned long bytesPerSecond;
    uint64_t size;
  } cases[] = {{88200, 8192}, {176400, 16384}, {8000, 512}, {192000, 16384}, {16, 0}, {0, 0}, {34, 2}, {50, 4}};
  for (const Case& c : cases) EXPECT_EQ(WaveOutEngine::BufferSize(c.bytesPerSecond), c.size) << c.bytesPerSecond;
}

// A short chunk plays as its samples, with the volume, followed by silence to the end of its buffer.
TEST_F(WaveOutEngineTest, ShortChunksArePaddedWithSilence) {
  wave::SetNullSpeed(50.0);
  wave::RecordPlayback(true);
  CAudioOutput output(Pcm(2, 22050, 16), &fifo_);
  Append(1000, 50);  // 100 bytes
  output.SetVolume(50);
  ASSERT_EQ(output.Open(-1), 0);
  EXPECT_EQ(output.GetBufferSize(), 8192u);
  ASSERT_EQ(output.Play(), 0);
  Append(2000, 50);
  // Up to 16 buffers of silence may be queued before the chunk comes: wait for the whole buffer that carries it.
  size_t start = 0;
  ASSERT_TRUE(PlayedUntil([&] {
    start = FirstSound(16 * 8192);
    return start < played_.size() && played_.size() >= (start / 8192 + 1) * 8192;
  })) << "the second chunk never played";
  output.Terminate();
  for (int i = 0; i < 50; ++i) ASSERT_EQ(At(played_, 2 * i), 500);
  for (size_t i = 100; i < 16 * 8192; ++i) ASSERT_EQ(played_[i], 0) << i;
  EXPECT_EQ(start % 8192, 0u) << "a chunk starts its buffer";
  for (int i = 0; i < 50; ++i) ASSERT_EQ(At(played_, start + 2 * i), 1000);
  for (size_t i = start + 100; i < start + 8192; ++i) ASSERT_EQ(played_[i], 0) << i;
}

// Buffers that came back before the source was played are queued again when it plays.
TEST_F(WaveOutEngineTest, LatePlayRefillsTheIdleBuffers) {
  wave::SetNullSpeed(50.0);
  wave::RecordPlayback(true);
  CAudioOutput output(Pcm(2, 22050, 16), &fifo_);
  ASSERT_EQ(output.Open(-1), 0);
  ASSERT_TRUE(Played(16 * 8192));  // all 16 played; they come back and are not queued again
  ASSERT_EQ(output.Play(), 0);
  Append(3000, 10);
  ASSERT_TRUE(PlayedUntil([&] {
    for (size_t at = 16 * 8192; at + 2 <= played_.size(); at += 8192) {
      if (At(played_, at) == 3000) return true;
    }
    return false;
  }));
  output.Terminate();
}

// What a buffer took from the FIFO when it came back before the source was played is played first, not lost.
TEST_F(WaveOutEngineTest, ChunkTakenBeforePlayIsNotLost) {
  wave::SetNullSpeed(50.0);
  wave::RecordPlayback(true);
  CAudioOutput output(Pcm(2, 22050, 16), &fifo_);
  ASSERT_EQ(output.Open(-1), 0);
  Append(200, 10);
  ASSERT_TRUE(Eventually([&] { return fifo_.Size() == 0; }));  // a returned buffer took it
  ASSERT_EQ(output.Play(), 0);
  Append(300, 10);
  size_t first = 0;
  ASSERT_TRUE(PlayedUntil([&] {
    first = FirstSound(16 * 8192);
    return first < played_.size() && played_.size() >= first + 8192;
  })) << "nothing played after the opening buffers";
  output.Terminate();
  EXPECT_EQ(At(played_, first), 200) << "at byte " << first;
}

// Terminate ends at once even when the device never hands a buffer back: it waits for nothing, the device's reset
// hands the buffers back.
TEST_F(WaveOutEngineTest, TerminateIsBoundedAndTraced) {
  TraceCapture trace;
  wave::SetNullSpeed(0);
  CAudioOutput output(Pcm(2, 22050, 16), &fifo_);
  ASSERT_EQ(output.Open(-1), 0);
  ASSERT_EQ(output.Play(), 0);
  const auto start = std::chrono::steady_clock::now();
  output.Terminate();
  // One that waited for the buffers would never end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(output.EngineStatus(), WAVE_STATUS_CLOSED);
  const std::vector<std::string> texts = trace.Texts();
  const std::vector<std::string> expected = {"WaveOutput Device opened", "Entered CAudioOutput::Terminate",
                                             "WaveOut Close", "WaveOutput Device closed",
                                             "WaveOut Terminer", "Leaving CAudioOutput::Terminate"};
  size_t at = 0;
  for (const std::string& text : texts) {
    if (at < expected.size() && text == expected[at]) ++at;
  }
  EXPECT_EQ(at, expected.size()) << "missing or out of order: " << (at < expected.size() ? expected[at] : "");
}

// A format the volume cannot scale still plays, and the failure is traced for each buffer.
TEST_F(WaveOutEngineTest, UnscalableFormatIsTracedAndPlayed) {
  TraceCapture trace;
  wave::SetNullSpeed(50.0);
  wave::RecordPlayback(true);
  CAudioOutput output(Pcm(4, 22050, 16), &fifo_);
  Append(1234, 40);
  ASSERT_EQ(output.Open(-1), 0);
  ASSERT_EQ(output.Play(), 0);
  Append(1234, 40);
  ASSERT_TRUE(Eventually([&] {
    return trace.HasFailure("SkyvaneLib::CAudioOutput::AudioDataDone", "CAudioOutput::AudioDataDone Error compute volume");
  }));
  output.Terminate();
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::CAudioOutput::Open", "CAudioOutput::Open Error compute volume"));
  played_ = wave::TakePlayback();
  ASSERT_GE(played_.size(), 80u);
  EXPECT_EQ(At(played_, 0), 1234);  // unscaled
}

}  // namespace
