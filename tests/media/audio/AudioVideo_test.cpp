// A video file's sound track played from the decoder of the video file source that shows its pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "media/audio/AudioVideo.h"
#include "media/audio/support/AudioTestSupport.h"
#include "media/sources/UIFileVideo.h"
#include "plat/testing.h"
#include "plat/wave_testing.h"
#include "support/TempDir.h"
#include "videolib/support/MediaFixtures.h"

using namespace SkyvaneLib;
using audiotest::Eventually;
namespace wave = plat::wave::testing;

namespace {

class AudioVideoTest : public audiotest::NullSound {
 protected:
  void SetUp() override {
    NullSound::SetUp();
    plat::testing::UseManualClock();
  }
  void TearDown() override {
    plat::testing::UseRealClock();
    NullSound::TearDown();
  }
  testsupport::TempDir dir_;
};

TEST_F(AudioVideoTest, PlaysTheSoundTheVideoSourceReads) {
  fixtures::MediaSpec media;  // 2 s of 25 fps pictures with MP2 stereo at 44.1 kHz
  media.path = dir_.File("clip.avi");
  media.video.present = true;
  media.audio.present = true;
  media.audio.seconds = 2.0;
  ASSERT_EQ(fixtures::writeMedia(media), "");

  UIFileVideo video;
  ASSERT_EQ(video.vcCaptureVideo(media.path.data()), 0);
  CAudioVideoUI none;
  EXPECT_EQ(none.InitAudio(-1, 0, nullptr), 1);

  wave::SetNullSpeed(20.0);
  wave::RecordPlayback(true);
  CAudioVideoUI sound;
  ASSERT_EQ(sound.InitAudio(-1, 0, &video), 0);
  EXPECT_EQ(sound.TypeMedia(), TYPE_MEDIA_VIDEO);
  EXPECT_EQ(sound.GetWaveFormat()->nChannels, 2);
  EXPECT_EQ(sound.GetWaveFormat()->nSamplesPerSec, 44100u);
  ASSERT_EQ(sound.Open(), 0);
  EXPECT_EQ(sound.GetBufferSize(), 16384u);  // about 60 ms
  ASSERT_EQ(sound.Play(), 0);
  video.PlayVideo();
  // The picture grabs read the file on; the sound packets they meet are what the sound track decodes.
  for (int ms = 0; ms < 2000; ms += 40) {
    plat::testing::AdvanceClock(40);
    video.sgGrabData();
  }
  std::vector<uint8_t> played;
  ASSERT_TRUE(Eventually([&] {
    std::vector<uint8_t> more = wave::TakePlayback();
    played.insert(played.end(), more.begin(), more.end());
    return played.size() > 16u * 16384 &&
           std::any_of(played.begin() + 16 * 16384, played.end(), [](uint8_t b) { return b != 0; });
  }));
  sound.Playstop();  // before its video source goes
  EXPECT_EQ(sound.GetDeviceStatus(), WAVE_STATUS_CLOSED);
  EXPECT_EQ(sound.GetTime(), 0.0);
  EXPECT_FALSE(sound.IsAudioFileEnd());
}

// Vorbis decodes in blocks of two sizes, some larger than a buffer: the track plays without a byte lost, blocks
// running on from one buffer into the next.
TEST_F(AudioVideoTest, VorbisTrackPlaysWithoutLoss) {
  const std::string path = dir_.File("clip.ogg");
  ASSERT_TRUE(audiotest::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f", "lavfi", "-i",
                                 "sine=frequency=1000:sample_rate=44100", "-t", "1", "-ac", "2", "-c:v", "libtheora",
                                 "-c:a", "libvorbis", path}));
  UIFileVideo video;
  ASSERT_EQ(video.vcCaptureVideo(const_cast<char*>(path.c_str())), 0);
  video.PlayVideo();
  // The grabs read the file through; the sound packets they meet wait for the sound track.
  for (int ms = 0; ms < 2000 && !video.IsVideoFileEnd(); ms += 40) {
    plat::testing::AdvanceClock(40);
    video.sgGrabData();
  }

  wave::SetNullSpeed(8.0);
  wave::RecordPlayback(true);
  CAudioVideoUI sound;
  ASSERT_EQ(sound.InitAudio(-1, 0, &video), 0);
  ASSERT_EQ(sound.Open(), 0);
  ASSERT_EQ(sound.Play(), 0);
  const std::vector<uint8_t> decoded = fixtures::decodedSound(path);
  const size_t checked = 44100 * 4 * 8 / 10;  // the first 0.8 s
  ASSERT_GT(decoded.size(), checked);
  std::vector<uint8_t> played;
  ASSERT_TRUE(Eventually([&] {
    std::vector<uint8_t> more = wave::TakePlayback();
    played.insert(played.end(), more.begin(), more.end());
    return played.size() > 16 * sound.GetBufferSize() + checked;
  }));
  sound.Playstop();
  const size_t start = fixtures::soundStart(played, decoded);
  ASSERT_GE(played.size(), start + checked);
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.begin() + checked, played.begin() + start))
      << "played differs from decoded at byte "
      << std::mismatch(decoded.begin(), decoded.begin() + checked, played.begin() + start).first - decoded.begin();
}

}  // namespace
