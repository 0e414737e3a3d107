// An audio file played through the ALSA back-end onto the "default" device, which this test's own ALSA
// configuration turns into a WAV file (the "file" plug-in over the "null" one): no sound card is touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "media/audio/FileAudio.h"
#include "media/audio/Fourier.h"
#include "media/audio/support/AudioTestSupport.h"
#include "plat/wave_testing.h"
#include "support/TempDir.h"
#include "videolib/support/MediaFixtures.h"

using namespace SkyvaneLib;
using audiotest::Eventually;
namespace wave = plat::wave::testing;

namespace {

class AlsaPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    audiotest::QuietMedia();
    // ALSA reads ~/.asoundrc beside its system configuration, on the first device opened by this process.
    std::ofstream rc(dir_.File(".asoundrc"));
    rc << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" << played_ << "\"\n  format \"wav\"\n}\n";
    rc.close();
    setenv("HOME", dir_.path().c_str(), 1);
    wave::UseBackend("alsa");
  }
  void TearDown() override { wave::UseBackend("null"); }

  // The frames of the recorded WAV file (16-bit stereo after its 44-byte header).
  std::vector<int16_t> Recorded() {
    std::ifstream in(played_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() <= 44) return {};
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
  }

  testsupport::TempDir dir_;
  std::string played_ = dir_.File("played.wav");
};

double PeakOf(const std::vector<int16_t>& stereo, size_t firstFrame, int channel, int n, double rate) {
  std::vector<float> in(n), re(n), im(n), power(n);
  for (int i = 0; i < n; ++i) in[i] = stereo[2 * (firstFrame + i) + channel];
  FFT(n, in.data(), nullptr, re.data(), im.data(), false);
  PowerSpectrum(n / 2, re.data(), im.data(), power.data());
  unsigned int index = 0;
  return PeakFrequency(n, power.data(), rate, index);
}

TEST_F(AlsaPlayback, TheDefaultDevicePlaysTheFilesTone) {
  ASSERT_STREQ(plat::wave::BackendName(), "ALSA");
  fixtures::MediaSpec media;
  media.path = dir_.File("tone.mp2");
  media.audio.present = true;  // 440 Hz on the left, 880 Hz on the right
  media.audio.codec = "mp2";
  media.audio.rate = 44100;
  media.audio.channels = 2;
  media.audio.seconds = 0.5;
  ASSERT_EQ(fixtures::writeMedia(media), "");

  UIFileAudio source;
  ASSERT_EQ(source.InitAudio(-1, 0, const_cast<char*>(media.path.c_str())), 0);
  ASSERT_EQ(source.Open(), 0);
  ASSERT_EQ(source.Play(), 0);
  ASSERT_TRUE(Eventually([&] { return source.IsAudioFileEnd(); }));
  source.Terminate();

  const std::vector<int16_t> recorded = Recorded();
  size_t first = 0;
  while (2 * first < recorded.size() && recorded[2 * first] == 0) ++first;
  ASSERT_GE(recorded.size(), 2 * (first + 8192)) << "the tone was not played";
  EXPECT_NEAR(PeakOf(recorded, first + 2048, 0, 4096, 44100), 440.0, 11.0);
  EXPECT_NEAR(PeakOf(recorded, first + 2048, 1, 4096, 44100), 880.0, 11.0);
}

}  // namespace
