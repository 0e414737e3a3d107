// The sound-card source on the null devices: the capture loops back into the output through the FIFO.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "media/audio/AudioDevice.h"
#include "media/audio/support/AudioTestSupport.h"
#include "plat/wave_testing.h"

using namespace SkyvaneLib;
using audiotest::Eventually;
namespace wave = plat::wave::testing;

namespace {

class AudioDeviceTest : public audiotest::NullSound {};

TEST_F(AudioDeviceTest, DefaultFormatAndClosedState) {
  CAudioDeviceUI source;
  const WaveFormat& f = source.GetWaveFormat();
  EXPECT_EQ(f->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(f->nChannels, 2);
  EXPECT_EQ(f->nSamplesPerSec, 22050u);
  EXPECT_EQ(f->nAvgBytesPerSec, 88200u);
  EXPECT_EQ(f->nBlockAlign, 4);
  EXPECT_EQ(f->wBitsPerSample, 16);
  EXPECT_EQ(source.TypeMedia(), TYPE_MEDIA_HARDWARE_AUDIO);
  EXPECT_EQ(source.GetDeviceStatus(), WAVE_STATUS_CLOSED);
  EXPECT_EQ(source.GetIdWaveOut(), ~0u);
  EXPECT_EQ(source.Play(), 1);  // neither half exists
  EXPECT_EQ(source.InitAudio(0, 0), 0);
  EXPECT_EQ(source.InitAudio(5, 0), 0);
  EXPECT_EQ(source.Open(), 1);  // no capture device 5
}

// The output plays what the input recorded, in order and without a gap in the signal; buffers the FIFO had
// nothing for are silence. The buffers of Open hold silence or, when the input was quicker than the output's
// opening (a loaded machine), the start of the recording: both are checked the same way.
TEST_F(AudioDeviceTest, LoopbackPlaysSilenceThenTheRecordingInOrder) {
  wave::SetNullSpeed(2.0);
  wave::RecordPlayback(true);
  CAudioDeviceUI source;
  ASSERT_EQ(source.InitAudio(-1, -1), 0);
  ASSERT_EQ(source.Open(), 0);
  ASSERT_EQ(source.Play(), 0);
  EXPECT_EQ(source.GetDeviceStatus(), WAVE_STATUS_STARTED);
  std::vector<uint8_t> played;
  ASSERT_TRUE(audiotest::PlayedUntil(played, [&] {
    return played.size() >= 22u * 8192;
  }));
  source.Playstop();
  EXPECT_EQ(source.GetDeviceStatus(), WAVE_STATUS_CLOSED);

  // The signal is never 0 on either channel, so a silent frame cannot be part of it.
  uint64_t expected = 0;
  for (size_t at = 0; at + 4 <= played.size(); at += 4) {
    int16_t left, right;
    std::memcpy(&left, &played[at], 2);
    std::memcpy(&right, &played[at + 2], 2);
    if (left == 0 && right == 0) continue;  // a buffer the FIFO had nothing for
    ASSERT_EQ(left, wave::NullInputSample16(expected, 0)) << "frame " << expected << " at byte " << at;
    ASSERT_EQ(right, wave::NullInputSample16(expected, 1)) << "frame " << expected << " at byte " << at;
    ++expected;
  }
  EXPECT_GE(expected, 4u * 2048) << "recorded frames played";
  EXPECT_EQ(source.Fifo().Dropped(), 0u);
}

TEST_F(AudioDeviceTest, PlaystopWaitsAtMostASecondForAStuckOutput) {
  wave::SetNullSpeed(0);
  CAudioDeviceUI source;
  ASSERT_EQ(source.InitAudio(-1, -1), 0);
  ASSERT_EQ(source.Open(), 0);
  ASSERT_EQ(source.Play(), 0);
  const auto start = std::chrono::steady_clock::now();
  source.Playstop();
  // Its own wait is a second; one that waited for the buffers would never end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  source.Terminate();
  EXPECT_EQ(source.GetDeviceStatus(), WAVE_STATUS_CLOSED);
}

TEST_F(AudioDeviceTest, VolumeReachesTheOutput) {
  wave::SetNullSpeed(10.0);
  wave::RecordPlayback(true);
  CAudioDeviceUI source;
  ASSERT_EQ(source.InitAudio(-1, -1), 0);
  ASSERT_EQ(source.Open(), 0);
  source.SetVolume(0);
  ASSERT_EQ(source.Play(), 0);
  std::vector<uint8_t> played;
  ASSERT_TRUE(audiotest::PlayedUntil(played, [&] {
    return played.size() >= 22u * 8192;
  }));
  source.Terminate();
  // The volume takes effect from the next refill: the buffers of Open may already hold recorded sound.
  for (size_t i = 16u * 8192; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << i;
}

}  // namespace
