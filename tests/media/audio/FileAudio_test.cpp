// The audio file source on files written at test time, played on the null device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/audio/FileAudio.h"
#include "media/audio/support/AudioTestSupport.h"
#include "support/TraceCapture.h"
#include "plat/wave_testing.h"
#include "videolib/Decoder.h"
#include "support/TempDir.h"
#include "videolib/support/MediaFixtures.h"

using namespace SkyvaneLib;
using audiotest::Eventually;
using testsupport::TraceCapture;
namespace wave = plat::wave::testing;

namespace {

class FileAudioTest : public audiotest::NullSound {
 protected:
  // A file of the given sound (and no picture) in the test's folder.
  std::string Sound(const std::string& name, const char* codec, int rate, int channels, double seconds) {
    fixtures::MediaSpec media;
    media.path = dir_.File(name);
    media.audio.present = true;
    media.audio.codec = codec;
    media.audio.rate = rate;
    media.audio.channels = channels;
    media.audio.seconds = seconds;
    EXPECT_EQ(fixtures::writeMedia(media), "");
    return media.path;
  }

  // Every sample block the video library decodes from a file, one after the other.
  static std::vector<uint8_t> Decoded(const std::string& path) {
    MireluneLib::Decoder decoder(path.c_str());
    std::vector<uint8_t> all;
    if (decoder.open() != MireluneLib::OkCode) return all;
    while (decoder.nextAudioFrame(true) == MireluneLib::OkCode) {
      int16_t* samples = decoder.getAudioSamples();
      const int bytes = decoder.getAudioSamplesSize();
      if (samples) all.insert(all.end(), reinterpret_cast<uint8_t*>(samples), reinterpret_cast<uint8_t*>(samples) + bytes);
      std::free(samples);
    }
    return all;
  }

  testsupport::TempDir dir_;
};

TEST_F(FileAudioTest, FilesThatCannotPlayFailInitialisation) {
  fixtures::MediaSpec silent;
  silent.path = dir_.File("picture.avi");
  silent.video.present = true;
  silent.video.frames = 5;
  ASSERT_EQ(fixtures::writeMedia(silent), "");
  const std::string missing = dir_.File("missing.wav");
  struct Case {
    const char* what;
    void* path;
  } cases[] = {{"no path", nullptr},
               {"no such file", const_cast<char*>(missing.c_str())},
               {"no sound track", const_cast<char*>(silent.path.c_str())}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UIFileAudio source;
    EXPECT_EQ(source.InitAudio(-1, 0, c.path), 1);
  }
}

// MP2 at 44.1 kHz decodes in blocks of 4,608 bytes: buffers of four blocks, played one after the other after the
// 16 silent buffers of Open, then silence once the file has ended.
TEST_F(FileAudioTest, BlocksPackIntoBuffersAndTheEndIsSilence) {
  const std::string path = Sound("tone.mp2", "mp2", 44100, 2, 1.0);
  TraceCapture trace;
  wave::SetNullSpeed(50.0);
  wave::RecordPlayback(true);
  UIFileAudio source;
  ASSERT_EQ(source.InitAudio(-1, 0, const_cast<char*>(path.c_str())), 0);
  EXPECT_EQ(source.TypeMedia(), TYPE_MEDIA_AUDIO);
  EXPECT_EQ(source.GetWaveFormat()->nChannels, 2);
  EXPECT_EQ(source.GetWaveFormat()->nAvgBytesPerSec, 176400u);
  EXPECT_TRUE(trace.Has("File Audio info: SampleRate=44100 BitRate=128 Channels=2"));
  ASSERT_EQ(source.Open(), 0);
  EXPECT_EQ(source.GetBufferSize(), 18432u);
  EXPECT_FALSE(source.IsAudioFileEnd());
  ASSERT_EQ(source.Play(), 0);
  ASSERT_TRUE(Eventually([&] { return source.IsAudioFileEnd(); }));
  std::vector<uint8_t> played;
  ASSERT_TRUE(Eventually([&] {
    std::vector<uint8_t> more = wave::TakePlayback();
    played.insert(played.end(), more.begin(), more.end());
    return played.size() >= 22u * 18432 + 4 * 18432;  // the file's buffers and a few after it
  }));
  source.Terminate();

  const std::vector<uint8_t> decoded = Decoded(path);
  ASSERT_GT(decoded.size(), 4u * 18432);
  const size_t start = 16 * 18432;
  for (size_t i = 0; i < start; ++i) ASSERT_EQ(played[i], 0) << i;
  // The last, partly filled buffer of the file is silenced with the buffers after it.
  const size_t whole = decoded.size() / 18432 * 18432;
  ASSERT_GE(played.size(), start + whole + 18432);
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.begin() + whole, played.begin() + start));
  for (size_t i = start + whole; i < start + whole + 18432; ++i) ASSERT_EQ(played[i], 0) << i;
  EXPECT_TRUE(trace.Has("Fin"));
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::UIFileAudio::AudioDataDone", "UIFileAudio::AudioDataDone dwBytes == 0"));
  EXPECT_TRUE(source.IsAudioFileEnd());  // stays set
}

TEST_F(FileAudioTest, SurroundPlaysAsStereo) {
  const std::string path = Sound("surround.ac3", "ac3", 48000, 6, 0.5);
  TraceCapture trace;
  wave::SetNullSpeed(50.0);
  UIFileAudio source;
  ASSERT_EQ(source.InitAudio(-1, 0, const_cast<char*>(path.c_str())), 0);
  EXPECT_TRUE(trace.Contains("File Audio info: SampleRate=48000"));
  EXPECT_TRUE(trace.Contains("Channels=6"));
  const WaveFormat& f = source.GetWaveFormat();
  EXPECT_EQ(f->nChannels, 2);
  EXPECT_EQ(f->nBlockAlign, 4);
  EXPECT_EQ(f->nAvgBytesPerSec, 192000u);
  ASSERT_EQ(source.Open(), 0);
  EXPECT_EQ(source.GetBufferSize(), 1536u * 4 * 4);  // a block of 1,536 stereo frames, four blocks a buffer
  source.Terminate();
}

TEST_F(FileAudioTest, SetTimeMovesThePosition) {
  const std::string path = Sound("long.wav", "pcm_s16le", 8000, 1, 31.0);
  wave::SetNullSpeed(50.0);
  UIFileAudio source;
  ASSERT_EQ(source.InitAudio(-1, 0, const_cast<char*>(path.c_str())), 0);
  ASSERT_EQ(source.Open(), 0);
  EXPECT_NEAR(source.GetTime(), 0.0, 0.1);
  // The position lands on a block of the file (256 ms here).
  source.SetTime(30.0);
  EXPECT_NEAR(source.GetTime(), 30.0, 0.3);
  source.SetTime(2.0);  // backwards
  EXPECT_NEAR(source.GetTime(), 2.0, 0.3);
  source.Terminate();
  EXPECT_EQ(source.GetTime(), 0.0);  // no decoder any more
}

TEST_F(FileAudioTest, PauseLetsSixteenBuffersComeBackFirst) {
  const std::string path = Sound("pause.wav", "pcm_s16le", 8000, 1, 20.0);
  wave::SetNullSpeed(50.0);
  UIFileAudio source;
  ASSERT_EQ(source.InitAudio(-1, 0, const_cast<char*>(path.c_str())), 0);
  ASSERT_EQ(source.Open(), 0);
  ASSERT_EQ(source.Play(), 0);
  EXPECT_EQ(source.GetDeviceStatus(), WAVE_STATUS_STARTED);
  EXPECT_EQ(source.Pause(), 0);
  EXPECT_EQ(source.GetDeviceStatus(), WAVE_STATUS_PAUSED);
  const double paused = source.GetTime();
  EXPECT_GT(paused, 0.0);
  EXPECT_EQ(source.Play(), 0);
  EXPECT_EQ(source.GetDeviceStatus(), WAVE_STATUS_STARTED);
  ASSERT_TRUE(Eventually([&] { return source.GetTime() > paused; }));
  source.Playstop();
  EXPECT_EQ(source.GetDeviceStatus(), WAVE_STATUS_CLOSED);
}

// A device that takes each buffer at once may hand it back before the opener has counted it queued (a loaded
// machine leaves the opener waiting while the device thread runs). Every buffer must still come back into play
// with the file, or the file never ends.
TEST_F(FileAudioTest, BuffersHandedBackWhileOpeningPlayAgain) {
  const std::string path = Sound("short.mp2", "mp2", 44100, 2, 0.5);
  wave::SetNullSpeed(1000.0);
  wave::HoldWritesUntilHandedBack(true);
  UIFileAudio source;
  ASSERT_EQ(source.InitAudio(-1, 0, const_cast<char*>(path.c_str())), 0);
  ASSERT_EQ(source.Open(), 0);
  wave::HoldWritesUntilHandedBack(false);
  ASSERT_EQ(source.Play(), 0);
  EXPECT_TRUE(Eventually([&] { return source.IsAudioFileEnd(); }));
  source.Terminate();
}

}  // namespace
