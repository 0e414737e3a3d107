#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "media/audio/WaveDevice.h"
#include "plat/wave_testing.h"

namespace audiotest {

// FFmpeg's notes about the files the tests write are not test output.
void QuietMedia();

// Every test runs on the null sound device at real-time pace, with no failure armed and nothing recorded.
class NullSound : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

SkyvaneLib::WaveFormat Pcm(unsigned short channels, unsigned long rate, unsigned short bits);

// Records what a device hands its handler; `onEvent` runs inside the callback (to queue a buffer again).
class EventLog : public SkyvaneLib::IWaveNotifyHandler {
 public:
  struct Event {
    unsigned int message;
    SkyvaneLib::WaveBuffer* buffer;
    SkyvaneLib::IWaveDevice* device;
  };

  void ProcessEvent(SkyvaneLib::IWaveDevice* device, unsigned int message, SkyvaneLib::WaveBuffer* buffer) override;
  std::vector<Event> Events();
  size_t Count(unsigned int message);
  // Waits (at most 10 s) until `count` events of the message arrived.
  bool WaitFor(unsigned int message, size_t count);

  std::function<void(const Event&)> onEvent;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// Waits (at most 10 s) until the condition holds, checking every millisecond.
bool Eventually(const std::function<bool()>& condition);
// Adds what the null wave-out devices play to `played` until the condition holds (at most 10 s).
bool PlayedUntil(std::vector<uint8_t>& played, const std::function<bool()>& enough);

// Writes a file with the ffmpeg program (its arguments after the common ones); false when it failed.
bool Ffmpeg(std::vector<std::string> args);
// The ffmpeg program's decoding of a file's first sound track: 16-bit stereo at the track's own rate; empty when
// it failed.
std::vector<uint8_t> FfmpegSound(const std::string& path);

// Test pictures (16:9) beside seeded noise, which no stretch of its sound repeats: followed by the length and codecs.
extern const std::vector<std::string> kNoise;
// Writes 4 s of the noise clip (MPEG-4 pictures, PCM sound) to `path` (UTF-8).
bool WriteNoiseClip(const std::string& path);
// Bytes of 16-bit stereo sound at 44.1 kHz in `ms`.
size_t StereoBytes(double ms);
// Where the first byte that is not silence lies.
size_t FirstSound(const std::vector<uint8_t>& bytes);

}  // namespace audiotest
